/*
 * Puts the update controller behind a few calls and makes it on first use. The badge's check and
 * the launch check both go through controller(), which starts it once and returns the same one
 * afterwards. The delayed launch check captures this object, so the destructor cancels it.
 */
#include "main/onboarding/Updater.h"

#include "main/onboarding/UpdateBadge.h"
#include "platform/Bundle.h"
#include "platform/Workspace.h"

namespace cv {

Updater::Updater(UpdateBadge& badge, UpdateController::Environment environment)
    : delegate_(badge), driverDelegate_(badge), environment_(std::move(environment)) {
    badge.setUserCheck([this] { checkNow(); });
}

Updater::~Updater() {
    launchCheck_.cancel();
}

UpdateController& Updater::controller() {
    if (!controller_) {
        controller_ = std::make_unique<UpdateController>(delegate_, driverDelegate_, environment_);
        controller_->start();
    }
    return *controller_;
}

void Updater::checkNow() {
    mac::RunningApplication::current().activate();
    controller().checkForUpdates();
}

bool Updater::canCheck() {
    return controller().canCheckForUpdates();
}

void Updater::checkOnLaunch() {
    // Calling this again restarts the 15 seconds instead of queuing a second check.
    launchCheck_.cancel();
    launchCheck_ = mac::mainLoop().asyncAfter(15.0, [this] {
        // Conditions are read when the delay ends, not when it is set.
        UpdateController& updater = controller();
        if (updater.automaticallyChecksForUpdates() && updater.canCheckForUpdates() &&
            !updater.sessionInProgress())
            updater.checkForUpdatesInBackground();
    });
}

std::vector<std::pair<std::string, std::string>> Updater::feedParameters() {
    return {{"v", mac::Bundle::main().shortVersion().value_or("?")}};
}

}  // namespace cv
