#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "main/core/keys/EventFlags.h"
#include "platform/PrefValue.h"

namespace cv {

// A key code with Shift, Control, Option and Command. The flags are masked with `modifierMask`
// when a shortcut is made, so Caps Lock and the flags that arrow keys carry never take part.
struct Shortcut {
    int64_t code = 0;
    uint64_t mods = 0;

    Shortcut(int64_t code, uint64_t flags) : code(code), mods(flags & modifierMask) {}

    // The modifier symbols in the order ⌃ ⌥ ⇧ ⌘, then the key name, with no separators.
    std::string display() const;
    // A key code's display name: a fixed name for arrows, function keys and the like, else
    // what the key types on the keyboard layout in use, upper-cased; "Key " and the code when it
    // types nothing.
    static std::string keyName(int64_t code);
    // Whether the key has one of the fixed names (arrows, Tab, Space, function keys...) rather
    // than what it types.
    static bool hasSpecialName(int64_t code);
    // Whether `code` is one of F1 to F19, the only keys a shortcut may use without a modifier
    // other than Shift.
    static bool isFunctionKey(int64_t code);

    // The stored form: a dictionary with the integers "code" and "mods".
    mac::PrefValue stored() const;
    // A shortcut from its stored form; nothing unless the value is a dictionary holding both
    // keys as integers.
    static std::optional<Shortcut> fromStored(const mac::PrefValue& value);

    bool operator==(const Shortcut&) const = default;
    auto operator<=>(const Shortcut&) const = default;
};

}  // namespace cv
