#pragma once

#include <functional>
#include <memory>

#include "platform/ui/Switch.h"

namespace cv {

// A switch that runs a callback with its new state. Made by frame it has no callback and does
// nothing when used.
class ClosureSwitch : public mac::Switch {
  public:
    using Handler = std::function<void(bool on)>;

    explicit ClosureSwitch(mac::Rect frame = {});
    // A switch with a zero frame whose own action calls `action` with its state.
    explicit ClosureSwitch(Handler action);

    Handler handler;

    std::string className() const override { return "ClosureSwitch"; }

  private:
    void run();
};

}  // namespace cv
