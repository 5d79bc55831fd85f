#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/core/options/OptionChoices.h"
#include "platform/Clock.h"

namespace mac {
class View;
}

namespace cv {

// What the settings window shows and changes of onboarding and outreach: the crash-report
// choice, the feedback form, the welcome guide, the news emails and the updates. Onboarding
// implements it; the owner hands it to the settings window. Main thread only.
class OnboardingOptions {
  public:
    virtual ~OnboardingOptions() = default;
    // What happens to a crash report: ask, always send or never send.
    virtual OptionChoices crashReportChoices() const = 0;
    // An index past the choices changes nothing.
    virtual void chooseCrashReports(size_t index) = 0;
    // The Feedback page's form, `width` points wide.
    virtual std::shared_ptr<mac::View> feedbackForm(double width) = 0;

    // Opens the welcome guide at its first page, or at the Accessibility page when `permission`.
    virtual void showWelcomeGuide(bool permission) = 0;

    // What a news sign-up or sign-off came to: nothing for success, else the text to show.
    using NewsDone = std::function<void(std::optional<std::string>)>;
    // Signed up for the news emails, with an address stored.
    virtual bool newsOn() const = 0;
    virtual std::optional<std::string> newsAddress() const = 0;
    virtual std::optional<mac::Date> newsSignedUpAt() const = 0;
    // Asks for an address until a valid one is typed; nothing when the user cancelled.
    virtual std::optional<std::string> askForNewsAddress(const std::string& title,
                                                         const std::optional<std::string>& current) = 0;
    // `done` gets the outcome on the main thread.
    virtual void subscribeNews(const std::string& address, NewsDone done) = 0;
    virtual void unsubscribeNews(NewsDone done) = 0;
    // Signs `address` up and, once that succeeded, the one stored before off.
    virtual void changeNewsAddress(const std::string& address, NewsDone done) = 0;

    // The updater's daily check and automatic install, and when it last checked.
    virtual bool checksForUpdates() const = 0;
    virtual void setChecksForUpdates(bool on) = 0;
    virtual bool installsUpdates() const = 0;
    virtual void setInstallsUpdates(bool on) = 0;
    virtual std::optional<mac::Date> lastUpdateCheck() const = 0;
    // Whether a check may start now, and starting one.
    virtual bool canCheckForUpdates() = 0;
    virtual void checkForUpdates() = 0;
    // The version of the update found and waiting; nothing when there is none.
    virtual std::optional<std::string> waitingUpdate() const = 0;
    // Whether the waiting update is downloaded and installs on relaunch.
    virtual bool waitingUpdateInstallsNow() const = 0;
    // Opens the waiting update's window, or installs and relaunches.
    virtual void openWaitingUpdate() = 0;

    // A note of the shipped release notes: its name, if it has one, and its text.
    struct ReleaseNote {
        std::optional<std::string> name;
        std::string text;
    };
    struct ReleaseNotes {
        std::string date;
        std::vector<ReleaseNote> notes;
    };
    // The shipped notes of `version`; nothing when it has none.
    virtual std::optional<ReleaseNotes> releaseNotes(const std::string& version) const = 0;
    // Opens the "What's New" window.
    virtual void showWhatsNew() = 0;
};

}  // namespace cv
