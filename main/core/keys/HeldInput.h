#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>

#include "platform/Events.h"

namespace cv {

// The button of a press or release: 0 left, 1 right, the event's own number for the others.
inline int64_t buttonOf(mac::EventType type, const mac::Event& event) {
    using T = mac::EventType;
    if (type == T::leftMouseDown || type == T::leftMouseUp)
        return 0;
    if (type == T::rightMouseDown || type == T::rightMouseUp)
        return 1;
    return event.integerValue(mac::EventField::mouseButtonNumber);
}

// The keys and mouse buttons the user holds down now, as the active tap saw them go down and up.
// Fixed sets indexed by key code and button number, so following them never allocates inside
// the tap; a code beyond the 128 of a keyboard or a button beyond the 32 a mouse can have is
// never held.
class HeldInput {
  public:
    using Keys = std::bitset<128>;
    using Buttons = std::bitset<32>;

    void keyChanged(uint16_t code, bool down) {
        if (code < keys_.size())
            keys_[code] = down;
    }
    void buttonChanged(int64_t button, bool down) { setButton(buttons_, button, down); }

    const Keys& keys() const { return keys_; }
    const Buttons& buttons() const { return buttons_; }

    // Sets or clears a button's bit and answers whether it was set.
    static bool setButton(Buttons& buttons, int64_t button, bool down) {
        if (button < 0 || button >= static_cast<int64_t>(buttons.size()))
            return false;
        const bool was = buttons.test(static_cast<size_t>(button));
        buttons.set(static_cast<size_t>(button), down);
        return was;
    }

  private:
    Keys keys_;
    Buttons buttons_;
};

}  // namespace cv
