/*
 * Translates the settings window's calls into calls on onboarding's own parts. Crash-report
 * choices and news emails go to namespace-level functions that keep the state themselves, while
 * the rest goes to the objects held in parts_. Nothing is cached here, so a getter asks its source
 * anew on each call. Most methods forward directly; the crash-report choices and the release notes
 * are also converted into the window's own types.
 */
#include "main/onboarding/OnboardingSettings.h"

#include "main/onboarding/CrashReports.h"
#include "main/onboarding/FeedbackPage.h"
#include "main/onboarding/NewsEmails.h"
#include "main/onboarding/UpdateBadge.h"
#include "main/onboarding/UpdateController.h"
#include "main/onboarding/Updater.h"
#include "main/onboarding/WelcomeController.h"
#include "main/onboarding/WhatsNewController.h"

namespace cv {

// The titles follow the order of CrashReports::allCases, so a position in them is the index that
// chooseCrashReports() expects back.
OptionChoices OnboardingSettings::crashReportChoices() const {
    OptionChoices out;
    const CrashReports::Choice stored = CrashReports::choice();
    for (size_t i = 0; i < CrashReports::allCases.size(); ++i) {
        out.titles.emplace_back(CrashReports::title(CrashReports::allCases[i]));
        if (CrashReports::allCases[i] == stored)
            out.chosen = i;
    }
    return out;
}

void OnboardingSettings::chooseCrashReports(size_t index) {
    // An index past the last case is ignored and the stored choice stays.
    if (index < CrashReports::allCases.size())
        CrashReports::setChoice(CrashReports::allCases[index]);
}

std::shared_ptr<mac::View> OnboardingSettings::feedbackForm(double width) {
    return parts_.feedback.makeView(width);
}

void OnboardingSettings::showWelcomeGuide(bool permission) {
    parts_.welcome.show(permission ? WelcomeController::Page::permission : WelcomeController::Page::welcome);
}

bool OnboardingSettings::newsOn() const {
    return NewsEmails::isOn();
}

std::optional<std::string> OnboardingSettings::newsAddress() const {
    return NewsEmails::email();
}

std::optional<mac::Date> OnboardingSettings::newsSignedUpAt() const {
    return NewsEmails::signedUpAt();
}

std::optional<std::string> OnboardingSettings::askForNewsAddress(const std::string& title,
                                                                 const std::optional<std::string>& current) {
    return NewsEmails::askForEmail(title, current);
}

void OnboardingSettings::subscribeNews(const std::string& address, NewsDone done) {
    NewsEmails::subscribe(address, std::move(done));
}

// With no address stored, `done` runs before this method returns; otherwise it waits for the
// site's reply.
void OnboardingSettings::unsubscribeNews(NewsDone done) {
    NewsEmails::unsubscribe(std::move(done));
}

void OnboardingSettings::changeNewsAddress(const std::string& address, NewsDone done) {
    NewsEmails::change(address, std::move(done));
}

bool OnboardingSettings::checksForUpdates() const {
    return parts_.updater.controller().automaticallyChecksForUpdates();
}

void OnboardingSettings::setChecksForUpdates(bool on) {
    parts_.updater.controller().setAutomaticallyChecksForUpdates(on);
}

// The window's "installs updates" option is the controller's automatic download setting, read here
// and written by setInstallsUpdates().
bool OnboardingSettings::installsUpdates() const {
    return parts_.updater.controller().automaticallyDownloadsUpdates();
}

void OnboardingSettings::setInstallsUpdates(bool on) {
    parts_.updater.controller().setAutomaticallyDownloadsUpdates(on);
}

std::optional<mac::Date> OnboardingSettings::lastUpdateCheck() const {
    return parts_.updater.controller().lastUpdateCheckDate();
}

bool OnboardingSettings::canCheckForUpdates() {
    return parts_.updater.canCheck();
}

void OnboardingSettings::checkForUpdates() {
    parts_.updater.checkNow();
}

std::optional<std::string> OnboardingSettings::waitingUpdate() const {
    return parts_.badge.version();
}

bool OnboardingSettings::waitingUpdateInstallsNow() const {
    return parts_.badge.hasInstallNow();
}

void OnboardingSettings::openWaitingUpdate() {
    parts_.badge.open();
}

// Versions are compared as exact text, so "1.2" doesn't find "1.2.0". The first match is used, and
// a version without an entry gives nothing.
std::optional<OnboardingOptions::ReleaseNotes> OnboardingSettings::releaseNotes(
    const std::string& version) const {
    for (const auto& release : WhatsNewController::releases())
        if (release.version == version) {
            ReleaseNotes out{.date = release.date, .notes = {}};
            for (const auto& note : release.notes) {
                // The two halves are local to this turn of the loop, so they can be moved into the
                // result, which keeps the notes in their listed order.
                auto [name, text] = WhatsNewController::split(note);
                out.notes.push_back({std::move(name), std::move(text)});
            }
            return out;
        }
    return std::nullopt;
}

void OnboardingSettings::showWhatsNew() {
    parts_.whatsNew.show();
}

}  // namespace cv
