#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/core/keys/InputEnvironment.h"
#include "main/core/keys/KeyStep.h"
#include "main/core/keys/PointerWatcher.h"
#include "main/placement/DragSnap.h"
#include "main/windows/SwitchableWindow.h"
#include "platform/Accessibility.h"
#include "platform/Geometry.h"
#include "platform/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace mac {
class Window;
}

namespace cv {

class WindowMemory;
class WindowPreviews;
class WindowRaiser;

// One window offered by Snap Assist: its picture (the application's icon until a picture
// arrives), a small icon and the title. A press on it runs `action`.
class AssistTile : public mac::View {
  public:
    explicit AssistTile(mac::Rect frame) : mac::View(frame) {}

    std::function<void()> action;
    std::shared_ptr<mac::ImageView> picture;
    bool isSelected = false;

    void mouseDown(const mac::MouseEvent& e) override;
    bool acceptsFirstMouse() const override { return true; }
    std::string className() const override { return "AssistTile"; }
};

// Snap Assist: right after a window was snapped to the left or right half, a dark panel over
// the free half offers the user's other windows; choosing one brings it forward and snaps it
// there. It joins the key road as an open panel and watches presses for clicks outside it.
// Main thread only.
class SnapAssist : public KeyStep, public PointerWatcher {
  public:
    static constexpr size_t maxWindows = 6;
    static constexpr double delay = 0.25;
    static constexpr double inset = 10;
    static constexpr double fadeIn = 0.15;
    static constexpr const char* heading = "Choose a window for this side  \u00B7  Esc to skip";

    SnapAssist(mac::RunLoop& loop, InputEnvironment& env, WindowMemory& memory, WindowRaiser& raiser,
               WindowPreviews& previews);
    ~SnapAssist() override;
    SnapAssist(const SnapAssist&) = delete;
    SnapAssist& operator=(const SnapAssist&) = delete;

    // Lets the panel show while the self-test runs (the scripted tests set it).
    bool allowDuringSelfTest = false;

    // Offers the other windows for the free half after a snap to `zone`. Any offer still pending
    // or showing is cancelled first, whatever the zone.
    void offer(DragSnap::Zone zone, const mac::AXElement& snapped, const mac::Rect& area);
    // The other half of the area after a left or right snap; nothing for any other zone.
    static std::optional<mac::Rect> freeHalf(DragSnap::Zone zone, const mac::Rect& area);

    // A newer snap, fill, restore or move of a window: the pending offer is dropped and a panel
    // already showing hides.
    void cancel();

    // True when the key was the panel's (it is swallowed); the work is queued. A key held with
    // Control, Option or Command is never the panel's: the panel hides and the key goes on.
    bool handleKey(int64_t code, uint64_t flags = 0);
    void clicked(mac::Point at);
    void choose(size_t index);
    void hide();
    // Used by the UI explorer: shows the panel at once over the right half of `area` (window-server
    // coordinates), offering the windows a left snap would, with nothing snapped and whether or
    // not the fix is on; `hide` ends it.
    void showForChecks(const mac::Rect& area);

    bool isShowing() const { return showing_; }
    std::vector<std::string> offeredTitles() const;
    int selected() const { return selected_; }
    const std::vector<std::shared_ptr<AssistTile>>& tiles() const { return tiles_; }
    mac::Window* panel() const { return panel_.get(); }
    std::optional<mac::Rect> target() const { return target_; }

    // The key road and the pointer road.
    KeyDecision decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) override;
    // Every key while the panel shows, none otherwise.
    void markKeys(KeyInterest& keys, InputEnvironment& env) override;
    PressDecision pressed(const ButtonPress& press, InputEnvironment& env) override;

  private:
    // The pending offer's time has come: it shows only if its moment has not passed.
    void offerNow(DragSnap::Zone zone, const mac::AXElement& snapped, const mac::Rect& area,
                  const mac::Rect& target);
    void show(const std::vector<SwitchableWindow>& windows, const mac::Rect& target);
    void select(int index);

    mac::RunLoop& loop_;
    InputEnvironment& env_;
    WindowMemory& memory_;
    WindowRaiser& raiser_;
    WindowPreviews& previews_;

    std::shared_ptr<mac::Window> panel_;
    std::vector<std::shared_ptr<AssistTile>> tiles_;
    std::vector<SwitchableWindow> candidates_;
    std::optional<mac::Rect> target_;
    DragSnap::Zone targetZone_ = DragSnap::Zone::right;
    mac::Rect area_;
    int selected_ = 0;
    bool showing_ = false;
    mac::TimerRef timer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
