/*
 * Runs two diagnostic tasks by name and leaves their results in log files. handleHook() only
 * queues the work on the main loop; the tasks can also be called directly. The newsletter check
 * chains its sign-off inside the sign-up's reply and restores the saved preferences inside the
 * sign-off's reply, so its steps can't overlap.
 */
#include "main/onboarding/OnboardingHooks.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "main/onboarding/NewsEmails.h"
#include "main/onboarding/WelcomeController.h"
#include "platform/LogFiles.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"

namespace cv {

// The branches of handleHook() test for these same words, so the two must change together.
const std::vector<std::string_view>& OnboardingHooks::names() {
    static const std::vector<std::string_view> names = {"welcomesnapshot", "newssendcheck"};
    return names;
}

void OnboardingHooks::handleHook(std::string_view name, const mac::DistributedNotification&) {
    // The work runs on the next turn of the main queue, outside the notification's delivery.
    std::weak_ptr<bool> alive = alive_;
    if (name == "welcomesnapshot")
        mac::mainLoop().async([this, alive] {
            // alive_ is the only lasting owner of the flag, so the weak pointer expires with this
            // object and a task still queued then does nothing.
            if (alive.lock())
                welcomeSnapshot();
        });
    else if (name == "newssendcheck")
        mac::mainLoop().async([this, alive] {
            if (alive.lock())
                newsSendCheck();
        });
}

void OnboardingHooks::welcomeSnapshot() {
    welcome_.snapshotPages(mac::LogFiles::path("welcome", ""));
}

void OnboardingHooks::newsSendCheck() {
    // Without this key NewsEmails would fall back to the product's own site, so a missing or empty
    // value ends the check before any request.
    if (mac::Preferences::standard().text("CVNewsURL").value_or("").empty()) {
        mac::LogFiles::writeText("newssend", "SKIP  not sent: CVNewsURL isn't set to a test server\n");
        return;
    }
    // The user's own subscription is kept aside and put back after the sign-off, so the check
    // leaves neither the test address nor the newsletter switched off behind.
    std::vector<std::pair<std::string, std::optional<mac::PrefValue>>> kept;
    // A missing key is kept as an empty optional, so that it is removed again later rather than
    // stored with a default.
    for (const char* key : {"newsEmail", "newsOn", "newsSignedUpAt"})
        kept.emplace_back(key, mac::Preferences::standard().value(key));
    NewsEmails::subscribe(testAddress, [kept](NewsEmails::Outcome signUp) {
        const bool signedUp = !signUp && NewsEmails::isOn();
        NewsEmails::unsubscribe([signedUp, signUp, kept](NewsEmails::Outcome signOff) {
            // This is read before the kept values go back, since isOn() would then describe the
            // user's own subscription.
            const bool unsubscribed = !signOff && !NewsEmails::isOn();
            std::string line = signedUp && unsubscribed ? "PASS" : "FAIL";
            line += std::string("  signed up ") + (signedUp ? "true" : "false") + ", unsubscribed " +
                    (unsubscribed ? "true" : "false") + " " + signUp.value_or("") + " " +
                    signOff.value_or("") + "\n";
            mac::LogFiles::writeText("newssend", line);
            auto prefs = mac::Preferences::standard();
            for (const auto& [key, value] : kept) {
                if (value)
                    prefs.set(key, *value);
                else
                    prefs.remove(key);
            }
        });
    });
}

}  // namespace cv
