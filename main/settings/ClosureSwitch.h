#pragma once

#include <functional>
#include <memory>

#include "platform/ui/Switch.h"

namespace cv {

// An on/off switch that runs a callback with its new state each time the user flips it.
class ClosureSwitch : public mac::Switch {
  public:
    using Handler = std::function<void(bool)>;

    // A switch with a zero frame running `action` when flipped. The caller sets its state and
    // accessibility label.
    static std::shared_ptr<ClosureSwitch> make(Handler action);
    // A switch with no handler: flipping it does nothing more.
    explicit ClosureSwitch(mac::Rect frame = {});

    Handler handler;

  private:
    void run();
};

}  // namespace cv
