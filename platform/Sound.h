#pragma once

#include <cstdint>

namespace mac {

// The system beep, the alert sound the user chose.
void beep();

}  // namespace mac
