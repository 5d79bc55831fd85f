#pragma once

#include <string_view>

#include "platform/Preferences.h"

namespace cv {

// Which modifier the Alt-Tab switcher listens for: Option by default, Command when the user
// asked for it. The switcher, the welcome guide and the settings window all read it.
namespace AltTabKey {

// The preferences key: true for Command-Tab, false or missing for Option-Tab.
inline constexpr std::string_view useCommandKey = "altTabUseCommand";

// The stored choice, read afresh.
inline bool useCommand() {
    return mac::Preferences::standard().boolean(useCommandKey).value_or(false);
}

}  // namespace AltTabKey

}  // namespace cv
