#pragma once

#include <cstdint>

namespace cv {

// Bits of an event's flag word that the fixes test and set.
namespace Flag {
constexpr uint64_t shift = 0x20000;
constexpr uint64_t control = 0x40000;
constexpr uint64_t option = 0x80000;
constexpr uint64_t command = 0x100000;
constexpr uint64_t numericPad = 0x200000;
constexpr uint64_t secondaryFn = 0x800000;
}  // namespace Flag

// Shift, Control, Option and Command. Every test of which modifiers are held masks the flags
// with this first and compares for equality, so Caps Lock, fn and device bits never matter.
constexpr uint64_t modifierMask = Flag::shift | Flag::control | Flag::option | Flag::command;
static_assert(modifierMask == 0x1E0000);

// The flags a real arrow key carries; a rewrite into an arrow key adds them.
constexpr uint64_t arrowFlags = Flag::numericPad | Flag::secondaryFn;
static_assert(arrowFlags == 0xA00000);

// The modifiers held in `flags`, for comparing with a wanted combination.
constexpr uint64_t heldModifiers(uint64_t flags) {
    return flags & modifierMask;
}

}  // namespace cv
