#include "main/onboarding/WelcomeController.h"

#include "platform/Accessibility.h"
#include "platform/Preferences.h"

namespace cv {

bool WelcomeController::hasFinished() {
    return mac::Preferences::standard().boolean("welcomeFinished").value_or(false);
}

void WelcomeController::showIfNeeded() {
    bool trusted = mac::Accessibility::isProcessTrusted();
    if (!trusted)
        show(hasFinished() ? Page::permission : Page::welcome);
    else if (!hasFinished())
        show(Page::done);
}

void WelcomeController::show(Page page) {
    page_ = page;
    if (page == Page::permission && !pollTimer_)
        pollTimer_ = mac::mainLoop().scheduleTimer(1.0, true, [this](mac::Timer&) { poll(); });
}

void WelcomeController::poll() {
    if (!mac::Accessibility::isProcessTrusted())
        return;
    pollTimer_->invalidate();
    pollTimer_.reset();
    page_ = Page::done;
    if (onPermissionGranted)
        onPermissionGranted();
}

}  // namespace cv
