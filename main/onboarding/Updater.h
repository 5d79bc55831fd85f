#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "main/onboarding/UpdateController.h"
#include "main/onboarding/UpdateDriverDelegate.h"
#include "main/onboarding/UpdaterDelegate.h"
#include "platform/RunLoop.h"

namespace cv {

class UpdateBadge;

// The application's side of software updates: makes and starts the framework's controller,
// checks once 15 seconds after launch, and starts the checks the user asks for.
class Updater {
  public:
    // `environment` is handed to the controller when it is made.
    Updater(UpdateBadge& badge, UpdateController::Environment environment);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // The framework's controller, made and started on first use.
    UpdateController& controller();
    // Activates the application and starts a check the user asked for.
    void checkNow();
    bool canCheck();
    // 15 seconds from now: a background check when checking automatically, able to check and
    // idle; otherwise nothing, and no retry.
    void checkOnLaunch();
    // The feed's query parameters: ("v", the running short version, "?" when missing).
    static std::vector<std::pair<std::string, std::string>> feedParameters();

  private:
    UpdaterDelegate delegate_;
    UpdateDriverDelegate driverDelegate_;
    UpdateController::Environment environment_;
    std::unique_ptr<UpdateController> controller_;
    mac::WorkItem launchCheck_;
};

}  // namespace cv
