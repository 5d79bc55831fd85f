#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Button.h"

namespace cv {

// A push button that runs a callback when clicked.
class ClosureButton : public mac::Button {
  public:
    using Handler = std::function<void()>;

    // A push button with a zero frame and that title, running `action` when clicked.
    static std::shared_ptr<ClosureButton> make(const std::string& title, Handler action);
    // An ordinary button with no handler.
    explicit ClosureButton(mac::Rect frame = {});

    Handler handler;

  private:
    void run();
};

// Gives any button a callback to run when clicked, for buttons made without one.
void setHandler(mac::Button& button, ClosureButton::Handler handler);

}  // namespace cv
