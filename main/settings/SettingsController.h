#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/blocks/PageBlocks.h"
#include "main/blocks/WindowPalette.h"
#include "main/core/fixes/Fix.h"
#include "main/settings/FixCards.h"
#include "main/settings/GeneralPage.h"
#include "main/settings/HelpPage.h"
#include "main/settings/NavRow.h"
#include "main/settings/SettingsSection.h"
#include "main/settings/SettingsServices.h"
#include "main/settings/UpdatePage.h"
#include "main/settings/UsagePage.h"
#include "platform/RunLoop.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchField.h"
#include "platform/ui/Switch.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace cv {

class Core;

// The settings window: a fixed-size window with a grey sidebar (icon, wordmark, a search over
// every page and one row per page) and the selected page, which scrolls. It is built on the
// first show and afterwards only hidden; pages are rebuilt whole whenever what they show
// changes, and a refresh once a second while the window is open writes live values into the
// controls it keeps. Main thread only.
class SettingsController {
  public:
    using Section = SettingsSection;

    static constexpr double windowWidth = 780;
    static constexpr double sidebarWidth = 210;
    static constexpr double pageWidth = windowWidth - sidebarWidth - 1;
    static constexpr double maximumHeight = 720;
    // The window stays usable on a short screen: the page scrolls.
    static constexpr double minimumHeight = 400;

    explicit SettingsController(Core& core);
    ~SettingsController();
    SettingsController(const SettingsController&) = delete;
    SettingsController& operator=(const SettingsController&) = delete;

    // The window's height on the main screen now.
    static double windowHeight();

    // Opens the window on `section`, or on the page shown last; centres it and starts the
    // refresh.
    void show(std::optional<Section> section = std::nullopt);
    // Reopening the application: brings a visible window to the front where it is, else opens
    // the General page.
    void showForReopen();
    // Shows `section`, its page built afresh.
    void select(Section section);
    // Rebuilds the page shown, keeping its scroll position.
    void reloadPage();
    // Writes live values into the page and rebuilds it when what it shows changed.
    void refresh();
    // Reloads the page when the window is visible and shows `section`.
    void refreshIfShowing(Section section);
    // A new view holding the whole window content for the current selection.
    std::shared_ptr<mac::View> makeContent();

    // Pictures for checks: one PNG per page into `folder`, without opening the window; and the
    // real window captured in dark and then in light.
    void snapshotAll(const std::filesystem::path& folder);
    void appearanceCheck(const std::filesystem::path& folder);

    // "showAllDescriptions": every row description shown on the collapsible pages.
    static bool showAllDescriptions();
    static void setShowAllDescriptions(bool on);

    // What the window shows now.
    mac::Window* window() const { return window_.get(); }
    bool isShowing(Section section) const;
    Section selected() const { return selected_; }
    const std::map<Section::Value, std::shared_ptr<NavRow>>& navRows() const { return navRows_; }
    const std::vector<std::shared_ptr<mac::View>>& navDividers() const { return navDividers_; }
    mac::SearchField* searchField() const { return searchField_.get(); }
    mac::View* pageHost() const { return pageHost_.get(); }
    // The scroll view of the page shown, if any.
    mac::ScrollView* pageScroll() const;
    mac::Switch* showAllSwitch() const { return showAllSwitch_.get(); }
    const std::map<Fix::Value, std::shared_ptr<mac::Switch>>& fixSwitches() const { return fixSwitches_; }
    const std::vector<std::string>& searchWords() const { return searchWords_; }
    // Whether the refresh timer runs.
    bool isRefreshing() const { return refreshTimer_ && refreshTimer_->isValid(); }

    // Hands the pages what they use of the other subsystems.
    void connect(SettingsServices services) { services_ = std::move(services); }
    const SettingsServices& services() const { return services_; }
    Core& core() { return core_; }
    GeneralPage& generalPage() { return general_; }
    UsagePage& usagePage() { return usage_; }
    UpdatePage& updatePage() { return update_; }

    PageBlocks& blocks() { return blocks_; }
    FixCards& cards() { return cards_; }
    // The facts the fixes' descriptions are built from.
    FixDetailFacts detailFacts() const;
    // A handle that callbacks hold instead of the controller.
    std::weak_ptr<SettingsController*> weakSelf() const { return self_; }
    void enterFixSwitch(Fix fix, std::shared_ptr<mac::Switch> control) {
        fixSwitches_[fix] = std::move(control);
    }

  private:
    void buildWindow();
    std::shared_ptr<mac::ScrollView> makePage(Section section);
    void searchChanged(const std::string& text);
    void showAllChanged(bool on);
    void startRefreshTimer();
    void stopRefreshTimer();
    // The body of the pages that are not made of fixes, and the Shortcuts page's last row.
    void addOwnContent(Section section, mac::StackView& stack);
    std::string generalSignature() const;
    std::string usageSignature() const;

    Core& core_;
    std::shared_ptr<SettingsController*> self_ = std::make_shared<SettingsController*>(this);
    PageBlocks blocks_;
    FixCards cards_;
    std::shared_ptr<mac::Window> window_;
    mac::AppearanceCenter::Token appearanceWatch_;
    mac::TimerRef refreshTimer_;
    Section selected_ = Section::general;
    std::map<Section::Value, std::shared_ptr<NavRow>> navRows_;
    std::vector<std::shared_ptr<mac::View>> navDividers_;
    std::shared_ptr<mac::SearchField> searchField_;
    std::shared_ptr<mac::View> pageHost_;
    std::map<Fix::Value, std::shared_ptr<mac::Switch>> fixSwitches_;
    std::optional<std::string> shownGeneral_;
    std::optional<std::string> shownUsage_;
    std::shared_ptr<mac::Switch> showAllSwitch_;
    std::vector<std::string> searchWords_;
    SettingsServices services_;
    GeneralPage general_{*this};
    UsagePage usage_{*this};
    UpdatePage update_{*this};
    HelpPage help_{*this};
};

}  // namespace cv
