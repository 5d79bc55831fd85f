/*
 * Turns the framework's decision not to show an update into a badge, and lets the badge clear
 * afterwards.
 */
#include "main/onboarding/UpdateDriverDelegate.h"

#include "main/onboarding/UpdateBadge.h"

namespace cv {

void UpdateDriverDelegate::willHandleShowingUpdate(bool handleShowing, const UpdateItem& item) {
    if (!handleShowing)
        badge_.show(item.displayVersion);
}

void UpdateDriverDelegate::willFinishUpdateSession() {
    badge_.clearUnlessReady();
}

}  // namespace cv
