#pragma once

#include <optional>
#include <string>

namespace mac {

// Facts about the running system that change how the application draws.
namespace System {
// The major version of the operating system (14, 15, 26, ...).
int majorVersion();
// The user's accessibility setting to reduce motion; animations are left out while it is on.
bool reduceMotion();
// The system's human-readable version text, such as "Version 15.5 (Build 24F74)".
std::string operatingSystemVersionString();
// The machine's model identifier, the system value named "hw.model"; nothing when unreadable.
std::optional<std::string> hardwareModel();
}  // namespace System

}  // namespace mac
