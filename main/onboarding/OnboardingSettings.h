/*
 * Declares an adapter between the settings window's abstract options and the onboarding objects.
 * It is built once from a bundle of references and owns none of them, so its methods are usable
 * only while those objects exist.
 */
#pragma once

#include "main/core/options/OnboardingOptions.h"

namespace cv {

// Forward declarations are enough because Parts holds only references; the source file includes
// the full types.
class FeedbackPage;
class UpdateBadge;
class Updater;
class WelcomeController;
class WhatsNewController;

// Onboarding's options as the settings window sees them: the stored crash-report choice, the
// feedback form, the welcome guide, the news emails and the updates. Made by the application's
// owner; main thread only.
class OnboardingSettings : public OnboardingOptions {
  public:
    // All five must outlive the OnboardingSettings built from them. Being references, they can't
    // be null or be pointed at another object later.
    struct Parts {
        FeedbackPage& feedback;
        WelcomeController& welcome;
        Updater& updater;
        UpdateBadge& badge;
        WhatsNewController& whatsNew;
    };
    // Copying the struct copies the references, so the caller's Parts may be a temporary.
    explicit OnboardingSettings(Parts parts) : parts_(parts) {}

    OptionChoices crashReportChoices() const override;
    void chooseCrashReports(size_t index) override;
    std::shared_ptr<mac::View> feedbackForm(double width) override;
    void showWelcomeGuide(bool permission) override;
    bool newsOn() const override;
    std::optional<std::string> newsAddress() const override;
    std::optional<mac::Date> newsSignedUpAt() const override;
    std::optional<std::string> askForNewsAddress(const std::string& title,
                                                 const std::optional<std::string>& current) override;
    void subscribeNews(const std::string& address, NewsDone done) override;
    void unsubscribeNews(NewsDone done) override;
    void changeNewsAddress(const std::string& address, NewsDone done) override;
    bool checksForUpdates() const override;
    void setChecksForUpdates(bool on) override;
    bool installsUpdates() const override;
    void setInstallsUpdates(bool on) override;
    std::optional<mac::Date> lastUpdateCheck() const override;
    bool canCheckForUpdates() override;
    void checkForUpdates() override;
    std::optional<std::string> waitingUpdate() const override;
    bool waitingUpdateInstallsNow() const override;
    void openWaitingUpdate() override;
    std::optional<ReleaseNotes> releaseNotes(const std::string& version) const override;
    void showWhatsNew() override;

  private:
    // Const doesn't reach through a reference, so the const methods above may still call non-const
    // members of these objects.
    Parts parts_;
};

}  // namespace cv
