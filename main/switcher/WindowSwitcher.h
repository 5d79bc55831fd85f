#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/core/fixes/ExcludedApps.h"
#include "main/core/fixes/FixSwitches.h"
#include "main/core/keys/AltTabKey.h"
#include "main/core/keys/InputEnvironment.h"
#include "main/core/keys/KeyStep.h"
#include "main/core/look/RoundedMask.h"
#include "main/switcher/LivePreviews.h"
#include "main/switcher/SwitcherPanel.h"
#include "main/windows/SwitchableWindow.h"
#include "main/windows/WindowPreviews.h"
#include "main/windows/WindowRaiser.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/ui/Picture.h"

namespace cv {

// The Alt-Tab switcher: while the user holds Option (or Command, with "altTabUseCommand") and
// presses Tab, it lists the windows, lets the user move through them, narrow them by typing and
// close them, and on release raises the chosen one. The key road offers it modifier changes and
// key-downs; those calls only decide and record, every piece of work is queued behind them.
// Made by the application's owner with what it needs; main thread only.
class WindowSwitcher : public KeyStep {
  public:
    static constexpr std::string_view useCommandKey = AltTabKey::useCommandKey;
    static constexpr std::string_view searchKey = "altTabSearch";
    static constexpr std::string_view animateKey = "altTabAnimate";
    static constexpr double panelDelay = 0.15;
    static constexpr double permissionDelay = 1.5;
    static constexpr double closeCheckInterval = 0.1;
    static constexpr int closeChecks = 10;
    // The most tiles the panel draws (and Tab steps through): the top of the whole list, or of
    // the filtered list while the user types.
    static constexpr size_t maxTiles = 30;

    WindowSwitcher(InputEnvironment& env, FixSwitches& switches, ExcludedApps& excluded, mac::RunLoop& loop,
                   WindowPreviews& previews, WindowRaiser& raiser);
    ~WindowSwitcher() override;
    WindowSwitcher(const WindowSwitcher&) = delete;
    WindowSwitcher& operator=(const WindowSwitcher&) = delete;

    // Options, read afresh on every use.
    static bool useCommand() { return AltTabKey::useCommand(); }
    static bool typeToSearch();
    static void setTypeToSearch(bool on);
    static bool animates();
    static void setAnimates(bool on);

    // A square black rounded rectangle of that corner radius, stretchable with cap insets equal
    // to the radius: the mask of the rounded visual-effect backgrounds of the panels.
    static mac::Picture roundedMask(double radius) { return cv::roundedMask(radius); }

    // Starts following application activations, most recent first.
    void start();
    bool started() const { return started_; }

    // From the key road: a key-down it takes is swallowed with its key-up.
    KeyDecision decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) override;
    // Tab with its modifiers while the switcher is closed, every key while it is open.
    void markKeys(KeyInterest& keys, InputEnvironment& env) override;
    void modifiersChanged(uint64_t flags) override;
    bool handleKey(int64_t code, uint64_t flags);

    // The operations the keys queue; the panel's tiles call them too.
    void step(int delta);
    void typed(std::optional<std::string> character);
    void closeWindow(size_t index);
    void close(bool switching);
    // Builds (or rebuilds) the panel for the current list; `forcePreviews` lays out picture or
    // icon tiles whatever the option says.
    void showPanel(std::optional<bool> forcePreviews = std::nullopt);

    // What the last switch did, one line per event; read by the self-test.
    const std::vector<std::string>& trace() const { return trace_; }
    // Replaces the trace; the self-test starts it afresh before a switch it watches.
    void setTrace(std::vector<std::string> lines) { trace_ = std::move(lines); }

    // What the scripted tests and the layout checks read.
    bool active() const { return active_; }
    bool panelShowing() const { return panel_.isShowing(); }
    // The entries drawn, at most `maxTiles`; the whole list the search filters.
    size_t windowCount() const { return windows_.size(); }
    size_t listedCount() const { return allWindows_.size(); }
    int selectedIndex() const { return selected_; }
    std::string selectedTitle() const;
    const std::vector<SwitchableWindow>& windows() const { return windows_; }
    const std::vector<int32_t>& appOrder() const { return appOrder_; }
    const std::string& query() const { return query_; }
    SwitcherPanel& panel() { return panel_; }
    const std::shared_ptr<LivePreviews>& live() const { return live_; }
    // The centre of tile `index` and of its close button, in window-server coordinates.
    struct TilePoints {
        mac::Point centre;
        mac::Point close;
    };
    std::optional<TilePoints> tilePoints(size_t index) const;

    // Used by the layout checks: takes `list` as the list of a running switch and shows the panel.
    void openForChecks(std::vector<SwitchableWindow> list, bool previews);
    // Moves the highlight to `index` as Tab does.
    void select(int index);
    void markTiles();
    // Whether the trigger modifier is down in the keyboard's combined state.
    bool triggerHeld() const;

  private:
    uint64_t triggerFlag() const;
    std::string triggerSymbol() const;
    void open(uint64_t generation);
    void checkClosed(SwitchableWindow window, int check, uint64_t generation);
    void appendTrace(std::string line) { trace_.push_back(std::move(line)); }

    InputEnvironment& env_;
    FixSwitches& switches_;
    ExcludedApps& excluded_;
    mac::RunLoop& loop_;
    WindowPreviews& previews_;
    WindowRaiser& raiser_;

    std::string query_;
    // The whole list of the switch; `windows_` holds the entries drawn.
    std::vector<SwitchableWindow> allWindows_;
    std::vector<std::optional<std::string>> earlyTyping_;
    bool active_ = false;
    std::vector<SwitchableWindow> closing_;
    std::vector<SwitchableWindow> windows_;
    int selected_ = 0;
    int pendingSteps_ = 0;
    bool listReady_ = false;
    SwitcherPanel panel_;
    std::vector<int32_t> appOrder_;
    std::shared_ptr<LivePreviews> live_;
    std::vector<std::string> trace_;
    // Moves on with every switch, so that timers and checks act only on the switch that
    // scheduled them.
    uint64_t generation_ = 0;
    // Moves on with every build of the panel, so that pictures meant for an earlier one are dropped.
    uint64_t showing_ = 0;
    mac::NotificationObserver activationObserver_;
    bool started_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
