#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/core/app/SelfTestState.h"
#include "main/core/fixes/FixSwitches.h"
#include "main/core/fixes/Usage.h"
#include "main/core/keys/PointerWatcher.h"
#include "main/core/keys/PostedEvents.h"
#include "platform/Accessibility.h"
#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/Workspace.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Color.h"

namespace cv {

class PinnedWindow;

// Keeping windows on top: up to three windows of other applications are pinned. A pinned window
// stays where it is; a floating panel frames it with a coloured border and, while other windows
// cover it, shows a live copy of it whose clicks and scrolls go to the real window. A watch
// decides every 0.12 seconds, and at every activation, what each pin shows. Pins are not saved.
// Made by the application's owner; main thread only.
class KeepOnTop : public PointerWatcher {
  public:
    // The most windows pinned at once.
    static constexpr int maxPinned = 3;
    // Written into the source user-data field of scroll events forwarded to a pinned window.
    static constexpr int64_t passedScrollMark = cv::passedScrollMark;
    static constexpr double watchInterval = 0.12;
    static constexpr double watchTolerance = 0.03;
    static constexpr std::string_view borderKey = "keepOnTopBorder";
    static constexpr std::string_view colourKey = "keepOnTopColour";
    static constexpr std::string_view thicknessKey = "keepOnTopThickness";
    static constexpr std::string_view soundKey = "keepOnTopSound";

    enum class BorderColour { accent, blue, purple, pink, red, orange, yellow, green, graphite };
    static const std::vector<BorderColour>& allColours();
    // The question asked when a pin needs Screen Recording: Allow… or Not Now.
    static mac::Alert permissionAlert();
    static std::string rawValue(BorderColour colour);
    static std::optional<BorderColour> colourFromRaw(std::string_view raw);
    static std::string title(BorderColour colour);
    // A dynamic system colour: it follows the appearance and the user's accent colour.
    static mac::Color colour(BorderColour colour);

    enum class Thickness { thin = 2, medium = 4, thick = 6 };
    static const std::vector<Thickness>& allThicknesses();
    static std::string title(Thickness thickness);

    // The options. Reads never fail: a missing or wrong-typed value reads as the default.
    static bool showBorder();
    static BorderColour borderColour();
    static Thickness thickness();
    static bool playSound();
    // The border's width in points: the thickness, or 0 with the border off.
    static double border();
    // Setters store the option; the style options then restyle every pin at once.
    void setShowBorder(bool on);
    void setBorderColour(BorderColour colour);
    void setThickness(Thickness thickness);
    static void setPlaySound(bool on);

    // The window to act on: the focused window of the frontmost application other than this one.
    struct FrontWindow {
        mac::AXElement element;
        uint32_t id = 0;
        mac::RunningApplication app;
    };
    static std::optional<FrontWindow> frontWindow();
    static bool hasFrontWindow() { return frontWindow().has_value(); }

    struct Environment {
        // The fix's switch, the pause, one use of the fix, whether the self-test runs.
        std::function<bool()> switchedOn;
        std::function<bool()> paused;
        std::function<void()> countUse;
        std::function<bool()> selfTestRunning;
    };
    KeepOnTop(Environment environment, mac::RunLoop& loop);
    // The environment of the running application, from its core.
    KeepOnTop(FixSwitches& switches, Usage& usage, SelfTestState& selfTest, mac::RunLoop& loop);
    ~KeepOnTop() override;
    KeepOnTop(const KeepOnTop&) = delete;
    KeepOnTop& operator=(const KeepOnTop&) = delete;

    // Pins the front window, or unpins it when it is pinned. Beeps when there is nothing to pin.
    void toggleFrontWindow();
    void unpin(const std::shared_ptr<PinnedWindow>& pin);
    void unpinAll();
    // One pass of the watch.
    void tick();
    // Moves every shown panel to its window's current frame; during drags.
    void followDrag();
    // A window was moved to `frame` (window-server coordinates) by a drag of Corvalen's own.
    void windowMoved(const mac::AXElement& element, const mac::Rect& frame);
    // Every pin takes the current border options.
    void styleChanged();

    bool frontIsPinned() const;
    std::vector<uint32_t> pinnedIDs() const;
    const std::vector<std::shared_ptr<PinnedWindow>>& pins() const { return pins_; }
    bool watching() const { return timer_ != nullptr; }

    // The listen-only tap: drags and releases of the left button move the panels along.
    Follows follows() const override { return {.drags = true, .releases = true}; }
    void dragged(mac::Point at, InputEnvironment& env) override;
    void released(mac::Point at, InputEnvironment& env) override;

    // What the window list tells of one window.
    struct WindowState {
        mac::Rect frame;
        bool onScreen = false;
    };
    static std::optional<WindowState> windowInfo(uint32_t id);
    struct Above {
        uint32_t id = 0;
        mac::Rect frame;
    };
    // The ordinary windows in front of `id` big and opaque enough to hide it, front to back.
    static std::vector<Above> windowsAbove(uint32_t id, const std::vector<uint32_t>& ignoring = {});
    // Whether any of `others` overlaps `frame` by more than 4 × 4 points.
    static bool isCovered(const mac::Rect& frame, const std::vector<mac::Rect>& others);
    // The panel of a window of `frame` (window-server coordinates), in screen coordinates, grown
    // by the border.
    static mac::Rect panelFrame(const mac::Rect& frame);
    // Everything in front of `id`, unfiltered, as one line.
    static std::string describeWindowsAbove(uint32_t id);
    // The vertical scroll bar's value of the first scroll area inside a window.
    static std::optional<double> scrollPosition(const mac::AXElement& window);
    static void setScrollPosition(const mac::AXElement& window, double value);

    // Pins that window at the end of the pins (the self-test puts a user's pin back with it).
    void pin(const FrontWindow& window);

  private:
    void startWatching();
    void stopWatching();
    bool mayPin() const;
    void sound(const char* name) const;

    Environment env_;
    mac::RunLoop& loop_;
    std::vector<std::shared_ptr<PinnedWindow>> pins_;
    mac::TimerRef timer_;
    std::optional<mac::NotificationObserver> observer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
