#include "main/finder/DesktopArrange.h"

#include "main/core/fixes/FixSwitches.h"
#include "main/core/fixes/Pause.h"
#include "platform/Preferences.h"

namespace cv {

bool DesktopArrange::autoArrange() {
    return mac::Preferences::standard().boolean("desktopAutoArrange").value_or(false);
}

void DesktopArrange::refresh() {
    running_ = switches_.isSwitchedOn(Fix::desktopTopLeft) && !Pause::isPaused();
}

void DesktopArrange::switchedOn() {
    refresh();
}

}  // namespace cv
