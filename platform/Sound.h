#pragma once

#include <cstdint>
#include <string_view>

namespace mac {

// The system beep, the alert sound the user chose.
void beep();
// Plays one of the system's named sounds ("Pop", "Bottle", ...); an unknown name plays nothing.
void playSystemSound(std::string_view name);

}  // namespace mac
