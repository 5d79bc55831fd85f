/*
 * Answers whether auto-arrange is on, taking a missing preference as off, and supplies the link to
 * the Automation privacy settings.
 */
#include "main/core/options/DesktopArranger.h"

#include "platform/Preferences.h"

namespace cv {

bool DesktopArranger::autoArrange() {
    return mac::Preferences::standard().boolean(autoArrangeKey).value_or(false);
}

const std::string& DesktopArranger::automationSettingsURL() {
    static const std::string url =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation";
    return url;
}

}  // namespace cv
