#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "main/core/app/AXHelpers.h"
#include "main/core/keys/PointerWatcher.h"
#include "platform/Accessibility.h"
#include "platform/Cursor.h"
#include "platform/Geometry.h"
#include "platform/RunLoop.h"

namespace cv {

class ExcludedApps;
class KeepOnTop;
class SnapAssist;

// Moving and resizing another application's window by holding Control and Option and dragging
// anywhere inside it: the left button moves, the right button (or Shift added) resizes from the
// nearest edges. The grab owns the pointer while it lasts: none of its events reach the
// application. Writes are coalesced to one per turn of the main run loop and go out without
// waiting. Main thread only.
class GrabMove : public PointerWatcher {
  public:
    enum class Mode : uint8_t { move, resize };
    struct Edges {
        bool left = false, right = false, top = false, bottom = false;
        bool operator==(const Edges&) const = default;
    };

    static constexpr mac::Size minSize{160, 100};
    static constexpr double lookupTimeout = mainThreadTimeout;

    GrabMove(mac::RunLoop& loop, InputEnvironment& env, ExcludedApps& excluded, KeepOnTop& keepOnTop,
             SnapAssist& assist);
    ~GrabMove() override;
    GrabMove(const GrabMove&) = delete;
    GrabMove& operator=(const GrabMove&) = delete;

    // The grab that a press with these flags starts, or none.
    static std::optional<Mode> mode(uint64_t flags, bool rightButton);
    // The edges a grab at a point moves: by thirds of the window, the bottom-right corner from the
    // middle.
    static Edges edges(mac::Point at, const mac::Rect& frame);
    // The frame a resize by (dx, dy) gives, never smaller than `minSize`, the other edges fixed.
    static mac::Rect resized(const mac::Rect& frame, double dx, double dy, Edges edges);
    // The cursor of a grab and its name.
    static std::pair<mac::CursorShape, std::string> pointer(Mode mode, Edges edges, int systemVersion);
    // The grabbable window under a point with its frame: not Corvalen's own, not an excluded
    // application's, not full screen; a standard window, dialog or floating window.
    std::optional<std::pair<mac::AXElement, mac::Rect>> window(mac::Point at) const;
    // Whether the cursor may be set while another application is active; worked out once.
    bool allowPointerInBackground();

    bool begin(mac::Point at, Mode mode);
    void drag(mac::Point to);
    void end(mac::Point at);

    bool active() const { return active_; }
    const std::string& lastTrace() const { return lastTrace_; }
    const std::string& pointerName() const { return pointerName_; }
    // The pointer shape the running grab has set; none between grabs.
    const std::optional<mac::CursorShape>& pointer() const { return pointer_; }

    PressDecision pressed(const ButtonPress& press, InputEnvironment& env) override;
    Follows follows() const override { return {.holds = true}; }
    bool holdsPointer() const override { return active_; }
    void heldDrag(mac::Point at) override { drag(at); }
    void heldEnd(mac::Point at) override { end(at); }

  private:
    // Sends the frame of the last drag; `written` hears how the write went.
    void apply(std::function<void(mac::AXError)> written = nullptr);
    void reset();
    void showPointer();

    mac::RunLoop& loop_;
    InputEnvironment& env_;
    ExcludedApps& excluded_;
    KeepOnTop& keepOnTop_;
    SnapAssist& assist_;

    bool active_ = false;
    std::optional<mac::AXElement> window_;
    Mode mode_ = Mode::move;
    mac::Point startPoint_;
    mac::Rect startFrame_;
    Edges edges_;
    std::optional<mac::Point> pending_;
    bool scheduled_ = false;
    bool changed_ = false;
    std::string lastTrace_;
    std::optional<mac::CursorShape> pointer_;
    std::string pointerName_;
    std::optional<bool> backgroundPointer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
