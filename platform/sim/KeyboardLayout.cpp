/*
 * Exposes the simulated layout to the platform interface: lookups go to KeyLayout, change handlers
 * to the desktop.
 */
#include "platform/KeyboardLayout.h"

#include "platform/sim/Desktop.h"
#include "platform/sim/KeyLayout.h"

namespace mac::KeyboardLayout {

std::string currentIdentifier() {
    return sim::KeyLayout::current();
}

std::string characters(uint16_t keyCode, bool shift) {
    return sim::KeyLayout::text(keyCode, shift);
}

uint64_t addChangeHandler(std::function<void()> handler) {
    return sim::Desktop::shared().addKeyboardLayoutHandler(std::move(handler));
}

void removeChangeHandler(uint64_t token) {
    // A token may be handed back after the desktop is gone; there is then nothing to remove.
    if (sim::Desktop::exists())
        sim::Desktop::shared().removeKeyboardLayoutHandler(token);
}

}  // namespace mac::KeyboardLayout
