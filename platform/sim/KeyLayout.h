#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mac::sim {

// The US keyboard layout: which text a virtual key types and which key types a character.
namespace KeyLayout {

// What the key types, shifted or not; empty for keys that type nothing.
std::string text(uint16_t keyCode, bool shift);

struct Stroke {
    uint16_t keyCode = 0;
    bool shift = false;
};
// The key (and whether Shift is needed) for one ASCII character; nothing for others.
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
