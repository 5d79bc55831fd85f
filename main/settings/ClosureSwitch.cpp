/*
 * The control's action is wired once in the constructor and reads the public callback at each
 * flip, so the callback can be set or replaced later.
 */
#include "main/settings/ClosureSwitch.h"

namespace cv {

ClosureSwitch::ClosureSwitch(mac::Rect frame) : mac::Switch(frame) {
    setAction([](mac::Control& control) { static_cast<ClosureSwitch&>(control).run(); });
}

std::shared_ptr<ClosureSwitch> ClosureSwitch::make(Handler action) {
    auto view = mac::make<ClosureSwitch>();
    view->handler = std::move(action);
    return view;
}

void ClosureSwitch::run() {
    if (handler)
        handler(isOn());
}

}  // namespace cv
