#include "main/finder/DesktopArrange.h"

#include "main/core/fixes/FixSwitches.h"
#include "main/core/fixes/Pause.h"
#include "platform/Preferences.h"

namespace cv {

DesktopArrange& DesktopArrange::shared() {
    static DesktopArrange instance;
    return instance;
}

bool DesktopArrange::autoArrange() {
    return mac::Preferences::standard().boolean("desktopAutoArrange").value_or(false);
}

void DesktopArrange::refresh() {
    ++refreshCalls;
    running_ = isSwitchedOn(Fix::desktopTopLeft) && !Pause::isPaused();
}

void DesktopArrange::switchedOn() {
    ++switchedOnCalls;
    refresh();
}

}  // namespace cv
