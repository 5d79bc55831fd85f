/*
 * Starting or ending a pause writes or removes one stored date and then posts a notice; the
 * queries all go through `until`, which reads that date afresh.
 */
#include "main/core/fixes/Pause.h"

#include "main/core/look/TimeText.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"

namespace cv::Pause {

std::optional<mac::Date> until(mac::Date now) {
    auto end = mac::Preferences::standard().date(storedKey);
    // An end equal to `now` already counts as over.
    if (end && *end > now)
        return end;
    return std::nullopt;
}

std::optional<mac::Date> until() {
    return until(mac::mainLoop().now());
}

bool isPaused(mac::Date now) {
    return until(now).has_value();
}

bool isPaused() {
    return isPaused(mac::mainLoop().now());
}

void pause(double seconds) {
    // Stored before the notice goes out, so an observer reading again finds the new end.
    mac::Preferences::standard().set(storedKey, mac::mainLoop().now() + seconds);
    changed();
    // A pause of 3600 seconds posts again after 3601. `resume` does not cancel this timer, which
    // then just prompts another reading.
    mac::mainLoop().scheduleTimer(seconds + 1.0, false, [](mac::Timer&) { changed(); });
}

void resume() {
    mac::Preferences::standard().remove(storedKey);
    changed();
}

void changed() {
    mac::NotificationCenter::defaultCenter().post(std::string(changedNotice));
}

std::string untilText() {
    auto end = until();
    return end ? TimeText::shortTime(*end) : std::string();
}

}  // namespace cv::Pause
