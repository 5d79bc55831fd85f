// Key events of the event stream as the toolkit's windows receive them.
#include "platform/ui/Event.h"

#include "platform/sim/KeyLayout.h"

namespace mac {

std::optional<KeyEvent> keyEventFrom(const Event& event) {
    if (event.type() != EventType::keyDown && event.type() != EventType::keyUp)
        return std::nullopt;
    // Bits outside the device-independent mask are dropped before the flags are tested or handed
    // on.
    const uint64_t flags = event.flags() & ModifierFlag::deviceIndependentMask;
    KeyEvent e;
    e.isDown = event.type() == EventType::keyDown;
    e.keyCode = event.keyCode();
    e.charactersIgnoringModifiers = sim::KeyLayout::text(event.keyCode(), false);
    // Text carried by the event wins. Without it the key layout supplies the character, with shift
    // as the one modifier it takes into account.
    e.characters = event.text().empty()
                       ? sim::KeyLayout::text(event.keyCode(), (flags & ModifierFlag::shift) != 0)
                       : event.text();
    e.modifierFlags = flags;
    e.isRepeat = event.integerValue(EventField::keyboardAutorepeat) != 0;
    return e;
}

}  // namespace mac
