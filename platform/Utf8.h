#pragma once

#include <string>
#include <string_view>

namespace mac {

// The text decoded as UTF-8 with each invalid sequence replaced by U+FFFD (one replacement for
// each maximal invalid part, as text decoders on the Mac do). Valid text comes back unchanged.
std::string repairedUtf8(std::string_view bytes);

}  // namespace mac
