#include "main/finder/FoldersFirst.h"

#include "platform/Preferences.h"

namespace cv::FoldersFirst {

namespace {
mac::Preferences finder() {
    return mac::Preferences::domain(mac::Preferences::finderDomain);
}
}  // namespace

bool isOn() {
    return finder().boolean("_FXSortFoldersFirst").value_or(false);
}

void set(bool on) {
    if (on == isOn())
        return;
    auto prefs = finder();
    prefs.set("_FXSortFoldersFirst", on);
    prefs.set("_FXSortFoldersFirstOnDesktop", on);
    prefs.synchronize();
    // Offering to restart Finder comes with the Finder subsystem.
}

}  // namespace cv::FoldersFirst
