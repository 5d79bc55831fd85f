// The keyboard in the fuzz programs, which do not link the simulated desktop that holds the
// layout: no layout is chosen, no key types a character, and the layout never changes.
#include "platform/KeyboardLayout.h"

namespace mac::KeyboardLayout {

std::string currentIdentifier() {
    return "";
}

std::string characters(uint16_t, bool) {
    return "";
}

uint64_t addChangeHandler(std::function<void()>) {
    return 0;
}

void removeChangeHandler(uint64_t) {}

}  // namespace mac::KeyboardLayout
