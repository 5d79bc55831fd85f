/*
 * Queues an answer that goes through a modal window's views once, filling in the first editable
 * text field and ticking check boxes on request, then presses the button with the given title.
 */
#include "platform/sim/ui/ModalScript.h"

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace mac::sim {

void ModalScript::pressButton(const std::string& title, bool tickSuppression,
                              std::optional<std::string> typeText) {
    answerWindow([title, tickSuppression, typeText](Window& window) {
        Button* target = nullptr;
        // Starts true when there is no text, which also keeps typeText from being read while
        // empty.
        bool typed = !typeText;
        for (View* v : allViews(window.contentView())) {
            if (auto* field = dynamic_cast<TextField*>(v); field && !typed && field->isEditable()) {
                field->setStringValue(*typeText);
                typed = true;
            }
            auto* button = dynamic_cast<Button*>(v);
            if (!button || button->isHiddenOrHasHiddenAncestor())
                continue;
            if (tickSuppression && button->buttonType() == ButtonType::checkBox &&
                button->state() == ControlState::off)
                button->performClick();
            if (button->title() == title && !target)
                target = button;
        }
        // Pressed after the loop, so fields and check boxes that come after the button are handled
        // too.
        if (target)
            target->accessibilityPerformPress();
    });
}

}  // namespace mac::sim
