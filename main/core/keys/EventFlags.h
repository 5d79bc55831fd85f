#pragma once

#include <cstdint>

#include "platform/Events.h"

namespace cv {

// Bits of an event's flag word that the fixes test and set.
namespace Flag = mac::EventFlag;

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
