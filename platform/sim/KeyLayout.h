#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mac::sim {

// The keyboard layouts of the simulated Mac: which text a virtual key types and which key types
// a character, on the layout the user chose in System Settings (U.S. until then).
namespace KeyLayout {

struct Layout {
    const char* identifier;  // "com.apple.keylayout.US"
    const char* name;        // as System Settings shows it
};
// The layouts the simulated Mac offers: U.S., French (AZERTY) and German (QWERTZ).
const std::vector<Layout>& layouts();
// Where the text input system keeps the layout the user chose, across restarts.
constexpr const char* preferencesDomain = "com.apple.HIToolbox";
constexpr const char* preferencesKey = "AppleCurrentKeyboardLayoutInputSourceID";
// The desktop's layout in use; U.S. without a desktop or for an identifier it does not know.
std::string current();
// Makes a layout the desktop's one in use, telling its handlers; false for an unknown identifier.
bool select(const std::string& identifier);

// What the key types on the layout in use, shifted or not; empty for keys that type nothing. A
// dead key (an accent typed on the next letter) gives its accent.
std::string text(uint16_t keyCode, bool shift);

struct Stroke {
    uint16_t keyCode = 0;
    bool shift = false;
};
// The key (and whether Shift is needed) that types one ASCII character on the layout in use;
// nothing for others.
std::optional<Stroke> strokeFor(char c);

// The virtual key of a modifier flag (left-hand keys), or nothing.
std::optional<uint16_t> modifierKey(uint64_t flag);
// The flag of a modifier key, 0 for other keys.
uint64_t modifierFlag(uint16_t keyCode);
// Keys whose events carry the numeric-pad and function flags (arrows) or only the function flag
// (Home, End, Page Up, Page Down, forward Delete, function keys).
uint64_t deviceFlags(uint16_t keyCode);

}  // namespace KeyLayout

}  // namespace mac::sim
