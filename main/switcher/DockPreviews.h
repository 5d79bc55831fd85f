#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/core/app/AXHelpers.h"
#include "main/core/keys/InputEnvironment.h"
#include "main/core/keys/PointerWatcher.h"
#include "main/switcher/LivePreviews.h"
#include "main/windows/SwitchableWindow.h"
#include "main/windows/WindowPreviews.h"
#include "main/windows/WindowRaiser.h"
#include "platform/Accessibility.h"
#include "platform/Geometry.h"
#include "platform/RunLoop.h"
#include "platform/Workspace.h"
#include "platform/ui/Window.h"

namespace cv {

class DockTile;

// Window previews above the Dock: when the pointer rests on a running application's Dock icon,
// a small dark panel beside the icon shows a tile per window of that application (its title, or
// a moving picture when pictures are on and allowed); clicking a tile brings that window forward.
// It also finds the Dock and its application icons for the other Dock features. The Dock is
// asked through its own application element with a short time-out, so a busy Dock never stalls
// the event taps. Made by the application's owner; main thread only.
class DockPreviews : public PointerWatcher {
  public:
    static constexpr const char* dockBundle = "com.apple.dock";
    static constexpr std::string_view sizeKey = "dockPreviewSize";
    static constexpr double dockMessagingTimeout = mainThreadTimeout;
    static constexpr double frameCacheTime = 3;
    static constexpr double lookupInterval = 0.08;
    static constexpr double showDelay = 0.45;
    static constexpr double switchDelay = 0.05;
    static constexpr double hideDelay = 0.3;
    static constexpr double panelSlack = 6;
    static constexpr double dockSlack = 2;
    static constexpr double recheckTimes[] = {0.4, 0.8, 1.4, 2.2, 3.5};

    enum class Size { small, medium, large };
    static const std::vector<Size>& allSizes();
    static std::string rawValue(Size size);
    static std::string title(Size size);
    static double scale(Size size);
    // The option "dockPreviewSize": anything but "medium" or "large" reads as small.
    static Size size();
    static void setSize(Size size);
    // 200 × 64 points without pictures; with them the small tile (220 × 170) times the scale.
    static mac::Size tileSize(bool previews, Size size);

    // Where the panel and its tiles go for an icon (screen coordinates) on a usable area.
    struct Layout {
        bool side = false;
        size_t count = 0;
        mac::Rect panel;               // screen coordinates
        std::vector<mac::Rect> tiles;  // in the panel's content view
    };
    // `orientation` is the Dock's "orientation" preference ("left", "right", else bottom).
    static Layout layout(const mac::Rect& icon, const mac::Rect& area, std::string_view orientation,
                         size_t windows, mac::Size tile);

    DockPreviews(InputEnvironment& env, WindowPreviews& previews, WindowRaiser& raiser, mac::RunLoop& loop);
    ~DockPreviews() override;
    DockPreviews(const DockPreviews&) = delete;
    DockPreviews& operator=(const DockPreviews&) = delete;

    // From the event taps: every mouse move while the fix is on or the panel shows, and left
    // clicks while the panel shows.
    Follows follows() const override { return {.moves = true}; }
    void moved(mac::Point at, mac::Date now, InputEnvironment& env) override;
    PressDecision pressed(const ButtonPress& press, InputEnvironment& env) override;

    // Hover tracking for a pointer position in window-server coordinates, at `now` (the run
    // loop's time when not given).
    void mouseMoved(mac::Point at) { mouseMoved(at, loop_.now()); }
    void mouseMoved(mac::Point at, mac::Date now);
    // Hides the panel when the click lies outside it.
    void clicked(mac::Point at);
    // A new window was asked of `app` from its Dock icon: the panel catches up when it shows.
    void windowOpened(const mac::RunningApplication& app);

    // The Dock's icon list frame, through a cache of 3 seconds; nothing until one was read.
    std::optional<mac::Rect> findDockQuickly();
    // Forgets the cache and reads the frame now.
    std::optional<mac::Rect> findDock();
    // The Dock's application items in Dock order.
    std::vector<mac::AXElement> dockAppItems();
    // Presses the application item at `index` (from 0); nothing when there are fewer.
    void openDockApp(int index);
    // The Dock's element under a point (window-server coordinates), asked with the short time-out.
    std::optional<mac::AXElement> dockItemAt(mac::Point at) const;
    // The running application whose bundle a Dock item's file URL names, first in workspace order.
    static std::optional<mac::RunningApplication> runningApplication(const std::string& url);
    // A file URL's path in a standard form: no scheme, escapes decoded, no trailing slash, no "."
    // or ".." steps.
    static std::string standardPath(std::string url);

    void show(const mac::RunningApplication& app, const mac::Rect& icon);
    void hide();
    // Shows the panel of the first application in the Dock that has windows, as resting on its
    // icon does, and answers the panel's window; nothing when no such application runs.
    mac::Window* showForChecks();
    // The application's windows as the switcher lists them, windowless entries left out.
    static std::vector<SwitchableWindow> windows(const mac::RunningApplication& app);

    bool isShowing() const { return showing_; }
    std::optional<int32_t> shownFor() const { return shownFor_; }
    std::optional<int32_t> hoverApp() const;
    mac::Window* panel() const { return panel_.get(); }
    size_t tileCount() const { return tiles_.size(); }
    // A tile's title, the centre of it in window-server coordinates, and whether a picture of
    // the window shows in it.
    std::string tileTitle(size_t index) const;
    mac::Point tileCentre(size_t index) const;
    // A tile's frame in the panel; empty when there is no such tile.
    mac::Rect tileFrame(size_t index) const;
    bool tileHasPicture(size_t index) const;
    const std::shared_ptr<LivePreviews>& live() const { return live_; }

  private:
    // The Dock's application element, asked with the short time-out; none when it does not run.
    std::optional<mac::AXElement> dockApp() const;
    std::optional<mac::AXElement> iconList() const;
    // Reads the Dock's frame again (the caller asks when the cached one is older than
    // `frameCacheTime`).
    void refreshDockFrame(mac::Date now);
    // Whether the pointer is on the shown panel, which then stays.
    bool overPanel(mac::Point at);
    // The pointer is on the Dock: the hovered item, looked up at most every `lookupInterval`.
    void overDock(mac::Point at, mac::Date now);
    struct Hit {
        mac::RunningApplication app;
        mac::Rect icon;
    };
    std::optional<Hit> dockItem(mac::Point at) const;
    void leftDockItem();
    // The show timer's end: the panel for `app`, or back to idle when its moment has passed.
    void showTimerFired(const mac::RunningApplication& app, const mac::Rect& icon);
    void recheck(int32_t pid);

    InputEnvironment& env_;
    WindowPreviews& previews_;
    WindowRaiser& raiser_;
    mac::RunLoop& loop_;

    mac::Rect dockFrame_;
    mac::Date dockCheckedAt_{};
    mac::Date lastLookup_{};
    std::optional<mac::RunningApplication> hoverApp_;
    mac::Rect hoverIcon_;
    mac::TimerRef showTimer_;
    mac::TimerRef hideTimer_;
    std::shared_ptr<mac::Window> panel_;
    std::vector<std::shared_ptr<DockTile>> tiles_;
    std::optional<int32_t> shownFor_;
    size_t shownCount_ = 0;
    bool showing_ = false;
    std::shared_ptr<LivePreviews> live_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
