/*
 * Keeps the gate's in-memory switches and pause in step with the preferences, and tells the
 * listeners when a single switch changes.
 */
#include "main/core/fixes/FixSwitches.h"

#include "main/core/fixes/ExcludedApps.h"
#include "main/core/fixes/Pause.h"

namespace cv {

FixSwitches::FixSwitches(mac::Preferences defaults, const ExcludedApps& excluded) : defaults_(defaults) {
    gate_.followExclusions(&excluded);
    reload();
    pauseObserver_ = mac::NotificationCenter::defaultCenter().addObserver(
        std::string(Pause::changedNotice), [this](const mac::Notification&) { readPause(); });
}

void FixSwitches::setOn(Fix fix, bool on) {
    // A fix with an external write leaves storing to that function; the preferences and the held
    // switch are not touched here.
    if (const auto& write = externalWrites_[fix.index()]) {
        write(on);
    } else {
        defaults_.set(fix.rawValue(), on);
        gate_.setSwitchedOn(fix, on);
    }
    // Comes last, so a listener that asks the gate already sees the new held value.
    for (FixSwitchListener* listener : listeners_)
        listener->fixSwitched(fix, on);
}

void FixSwitches::storedElsewhere(Fix fix) {
    const bool on = defaults_.boolean(fix.rawValue()).value_or(fix.defaultOn());
    gate_.setSwitchedOn(fix, on);
    for (FixSwitchListener* listener : listeners_)
        listener->fixSwitched(fix, on);
}

// Refreshes the gate without telling the listeners.
void FixSwitches::reload() {
    for (Fix fix : Fix::allCases)
        gate_.setSwitchedOn(fix, defaults_.boolean(fix.rawValue()).value_or(fix.defaultOn()));
    readPause();
}

void FixSwitches::readPause() {
    gate_.setPausedUntil(defaults_.date(Pause::storedKey));
}

}  // namespace cv
