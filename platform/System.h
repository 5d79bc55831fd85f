#pragma once

namespace mac {

// Facts about the running system that change how the application draws.
namespace System {
// The major version of the operating system (14, 15, 26, ...).
int majorVersion();
// The user's accessibility setting to reduce motion; animations are left out while it is on.
bool reduceMotion();
}  // namespace System

}  // namespace mac
