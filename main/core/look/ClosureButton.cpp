/*
 * Sends clicks to a plain callback through the button's action, which make() points at run() and
 * setHandler() replaces with a closure of its own.
 */
#include "main/core/look/ClosureButton.h"

namespace cv {

ClosureButton::ClosureButton(mac::Rect frame) : mac::Button(frame) {}

std::shared_ptr<ClosureButton> ClosureButton::make(const std::string& title, Handler action) {
    auto button = mac::make<ClosureButton>();
    button->setTitle(title);
    button->handler = std::move(action);
    // The action reads `handler` at click time, so assigning it later takes effect. The cast holds
    // because make() installs this only on a ClosureButton.
    button->setAction([](mac::Control& control) { static_cast<ClosureButton&>(control).run(); });
    return button;
}

void ClosureButton::run() {
    if (handler)
        handler();
}

void setHandler(mac::Button& button, ClosureButton::Handler handler) {
    button.setAction([handler = std::move(handler)](mac::Control&) {
        if (handler)
            handler();
    });
}

}  // namespace cv
