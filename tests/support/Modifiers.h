#pragma once

#include <cstdint>

#include "platform/Events.h"

// Short names for the modifier flags in tables of key and mouse events, shared by the tests of
// one program (its files are compiled together, so each name is defined once).
namespace cv::test::modifiers {

inline constexpr uint64_t S = mac::EventFlag::shift, C = mac::EventFlag::control, O = mac::EventFlag::option,
                          M = mac::EventFlag::command;
inline constexpr uint64_t shift = S, control = C, option = O, command = M;

}  // namespace cv::test::modifiers
