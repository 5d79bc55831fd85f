#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/core/fixes/Fix.h"
#include "main/onboarding/ChoiceCard.h"
#include "main/onboarding/PracticeBox.h"
#include "platform/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace cv {

// The welcome guide: four pages (welcome, permission, done, try it) in one window that leads a
// new user through the usage question, the Accessibility permission, start at login, the
// newsletter and a Home and End practice. The permission page is also where the status menu
// and the settings window send the user whenever Accessibility is missing.
class WelcomeController {
  public:
    enum class Page : uint8_t { welcome, permission, done, tryIt };
    static constexpr double pageWidth = 540;
    static constexpr double pageHeight = 620;
    static constexpr double contentWidth = 460;
    static constexpr const char* settingsBundle = "com.apple.systempreferences";
    static constexpr const char* accessibilityPane =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

    // `setFixOn` switches a fix as the rest of the application does.
    explicit WelcomeController(std::function<void(Fix, bool)> setFixOn);
    ~WelcomeController();
    WelcomeController(const WelcomeController&) = delete;
    WelcomeController& operator=(const WelcomeController&) = delete;

    // The stored "welcomeFinished".
    static bool hasFinished();
    static void setHasFinished(bool finished);
    // The stored usage answer: "both" (uses Windows too) or "switched".
    static bool usesBoth();
    static void setUsesBoth(bool both);

    // Run once, when the permission page's poll first sees Accessibility arrive.
    std::function<void()> onPermissionGranted;

    // The launch step: the page the user needs, or nothing.
    void showIfNeeded();
    // Shows the window at `page`, built anew.
    void show(Page page);
    // Writes a 1080 × 1240 picture of every page into `folder`.
    void snapshotPages(const std::filesystem::path& folder);

    // Applies the usage answer to the fixes, once per installation.
    void applyUsageChoice();
    // The welcome page's answer cards chose "both" (true) or "switched".
    void choose(bool both);
    // The done page's check boxes.
    void toggleLogin(mac::Button& sender);
    void toggleNews(mac::Button& sender);
    // Signs up for the newsletter when its box is ticked; false keeps the user on the page.
    bool sendNewsSignUp();

    // Building blocks of the pages.
    static std::shared_ptr<mac::View> groupHeading(const std::string& text);
    static std::shared_ptr<mac::View> tileRow(const std::string& symbol, const std::string& text);
    static std::shared_ptr<mac::View> padded(const std::shared_ptr<mac::View>& view);
    static std::shared_ptr<mac::View> box(const std::vector<std::shared_ptr<mac::View>>& views);

    // What is on screen, for the application and for checks.
    std::optional<Page> page() const { return page_; }
    mac::Window* window() const { return window_.get(); }
    const std::vector<std::shared_ptr<ChoiceCard>>& usageCards() const { return usageCards_; }
    PracticeBox* practice() const { return practice_.get(); }
    mac::Button* newsCheck() const { return newsCheck_.get(); }
    mac::TextField& newsField() const { return *newsField_; }
    mac::TextField& newsNote() const { return *newsNote_; }

  private:
    std::shared_ptr<mac::View> build(Page page);
    std::shared_ptr<mac::View> welcomePage();
    std::shared_ptr<mac::View> permissionPage();
    std::shared_ptr<mac::View> donePage();
    std::shared_ptr<mac::View> tryItPage();
    // The page: the step dots, the content, and the page's buttons in a row whose last, the
    // page's main button, stands in one place on every page.
    std::shared_ptr<mac::View> framed(const std::shared_ptr<mac::View>& content, int step,
                                      const std::vector<std::shared_ptr<mac::View>>& buttons);
    struct PermissionCard {
        std::string title, tag, what, without, steps;
        std::function<bool()> allowed;
        std::function<void()> allow;
    };
    std::shared_ptr<mac::View> permissionCard(const PermissionCard& card);
    void openSettingsForPermission();
    void startWaiting();
    void stopPoll();
    void close();
    // Runs `action` while this controller lives.
    std::function<void()> guarded(std::function<void()> action);

    std::function<void(Fix, bool)> setFixOn_;
    std::shared_ptr<mac::Window> window_;
    mac::TimerRef pollTimer_;
    std::vector<std::shared_ptr<ChoiceCard>> usageCards_;
    std::vector<std::function<void()>> permissionUpdaters_;
    std::unique_ptr<PracticeBox> practice_;
    std::shared_ptr<mac::Button> newsCheck_;
    std::shared_ptr<mac::TextField> newsField_;
    std::shared_ptr<mac::TextField> newsNote_;
    bool askedMacOS_ = false;
    std::optional<bool> settingsWasAlreadyOpen_;
    // Whether Accessibility was granted when the permission page was shown.
    bool grantedWhenShown_ = false;
    std::optional<Page> page_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
