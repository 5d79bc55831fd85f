#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace cv {

// Stops every fix for a while. The end of the pause is stored under "pausedUntil"; nothing needs
// to happen when it passes, since every question compares the end with the time.
namespace Pause {

// The in-process notice that the pause state may have changed and should be read again.
constexpr std::string_view changedNotice = "corvalenPauseChanged";
// The preferences key of the pause's end.
constexpr std::string_view storedKey = "pausedUntil";

// The stored end when it is a date later than `now`; otherwise nothing.
std::optional<mac::Date> until(mac::Date now);
std::optional<mac::Date> until();
bool isPaused(mac::Date now);
bool isPaused();

// Pauses for `seconds` from now, posts the change notice, and posts it again one second after
// the end so that observers notice the end.
void pause(double seconds = 3600);
void resume();
// Posts the change notice.
void changed();
// The end of the pause as a short time of day; empty when not paused.
std::string untilText();

}  // namespace Pause

}  // namespace cv
