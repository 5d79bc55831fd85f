#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "main/placement/DragSnap.h"
#include "platform/Geometry.h"
#include "platform/RunLoop.h"

namespace cv {

class SnapAssist;
class WindowMemory;

// Keyboard snapping of the focused window through the zones and back, moving it to the
// neighbouring screen, and minimising every window. The dispatcher runs these for their
// shortcuts and counts their use; they count nothing themselves. Main thread only.
class SnapMove {
  public:
    // Where one snapping key leads: a zone, or back to the frame from before the first snap.
    struct Result {
        enum class Kind : uint8_t { go, restore };
        Kind kind = Kind::restore;
        DragSnap::Zone zone = DragSnap::Zone::left;

        static Result go(DragSnap::Zone zone) { return {Kind::go, zone}; }
        static Result restore() { return {}; }
        bool operator==(const Result&) const = default;
    };

    // How close a frame must be to a zone to count as in it, and how far in its left edge may lie.
    static constexpr double spotTolerance = 24;
    static constexpr double spotLeftInset = 160;
    // How close a window must still be to the frame of its last snap for that zone to be trusted.
    static constexpr double lastSnapTolerance = 6;
    static constexpr double settledTolerance = 4;
    static constexpr double firstCheck = 0.15;
    static constexpr double secondCheck = 0.6;

    SnapMove(mac::RunLoop& loop, WindowMemory& memory, SnapAssist& assist);
    ~SnapMove();
    SnapMove(const SnapMove&) = delete;
    SnapMove& operator=(const SnapMove&) = delete;

    // The zone a frame occupies in an area, or none.
    static std::optional<DragSnap::Zone> spot(const mac::Rect& frame, const mac::Rect& area);
    static Result next(std::optional<DragSnap::Zone> spot, int64_t key);
    // A rectangle as the trace writes it: "(0.0, 25.0, 720.0, 875.0)".
    static std::string describe(const mac::Rect& r);

    // One arrow key with Control and Option (left 123, right 124, down 125, up 126).
    void snap(int64_t key);
    void moveToNextScreen(bool right);
    void minimiseAll();

    // The last keyboard snap to a zone and its follow-up checks; read by the scripted tests.
    const std::vector<std::string>& snapTrace() const { return trace_; }
    int64_t snapGeneration() const { return generation_; }

  private:
    void followUp(int64_t generation, const mac::AXElement& window, mac::Date start, const mac::Rect& target);

    mac::RunLoop& loop_;
    WindowMemory& memory_;
    SnapAssist& assist_;
    std::vector<std::string> trace_;
    int64_t generation_ = 0;
    std::vector<mac::TimerRef> checks_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
