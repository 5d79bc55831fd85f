#include "main/onboarding/WhatsNewController.h"

#include "platform/Bundle.h"
#include "platform/Preferences.h"

namespace cv {

void WhatsNewController::checkAfterUpdate(bool existingUser) {
    std::string current = mac::Bundle::main().shortVersion().value_or("0");
    mac::Preferences::standard().set("lastRunVersion", current);
}

}  // namespace cv
