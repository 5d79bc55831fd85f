#include "main/core/fixes/FixSwitches.h"

#include "main/core/fixes/ExcludedApps.h"
#include "main/core/fixes/Pause.h"
#include "platform/RunLoop.h"

namespace cv {

FixSwitches::FixSwitches(mac::Preferences defaults, ExcludedApps& excluded)
    : defaults_(defaults), excluded_(excluded) {
    reload();
    pauseObserver_ = mac::NotificationCenter::defaultCenter().addObserver(
        std::string(Pause::changedNotice), [this](const mac::Notification&) { readPause(); });
}

bool FixSwitches::pausedNow() const {
    return isPaused(mac::mainLoop().now());
}

void FixSwitches::setOn(Fix fix, bool on) {
    const size_t i = fix.index();
    if (externalSwitches_[i].write) {
        externalSwitches_[i].write(on);
    } else {
        defaults_.set(fix.rawValue(), on);
        switchedOn_[i] = on;
    }
    for (FixSwitchListener* listener : listeners_)
        listener->fixSwitched(fix, on);
}

void FixSwitches::storedElsewhere(Fix fix) {
    const bool on = defaults_.boolean(fix.rawValue()).value_or(fix.defaultOn());
    switchedOn_[fix.index()] = on;
    for (FixSwitchListener* listener : listeners_)
        listener->fixSwitched(fix, on);
}

void FixSwitches::reload() {
    for (Fix fix : Fix::allCases)
        switchedOn_[fix.index()] = defaults_.boolean(fix.rawValue()).value_or(fix.defaultOn());
    readPause();
}

void FixSwitches::readPause() {
    pausedUntil_ = defaults_.date(Pause::storedKey);
}

}  // namespace cv
