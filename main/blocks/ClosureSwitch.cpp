/*
 * Routes the control's action to run, which passes the switch's state to the handler if one is
 * set.
 */
#include "main/blocks/ClosureSwitch.h"

namespace cv {

ClosureSwitch::ClosureSwitch(mac::Rect frame) : mac::Switch(frame) {}

ClosureSwitch::ClosureSwitch(Handler action) : mac::Switch(mac::Rect{}), handler(std::move(action)) {
    setAction([](mac::Control& control) { static_cast<ClosureSwitch&>(control).run(); });
}

void ClosureSwitch::run() {
    if (handler)
        handler(isOn());
}

}  // namespace cv
