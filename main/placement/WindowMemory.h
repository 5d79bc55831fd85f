#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "main/placement/DragSnap.h"
#include "platform/Accessibility.h"
#include "platform/Geometry.h"

namespace cv {

// Which window an entry belongs to: its process and window number, or, for a window that
// withholds its number, its element compared by equality.
struct WindowKey {
    int32_t pid = 0;
    uint32_t number = 0;
    mac::AXElement element;

    static WindowKey of(const mac::AXElement& window);
    bool operator==(const WindowKey& other) const;
};

// What placement remembers of each window for the life of the process: the frame it had before
// it was first snapped or filled (for a restore), and the zone it was last snapped to with the
// frame it took then. Entries of windows that are gone are dropped whenever an entry is written.
class WindowMemory {
  public:
    struct LastSnap {
        DragSnap::Zone zone;
        mac::Rect frame;
    };

    std::optional<mac::Rect> savedFrame(const WindowKey& key) const;
    // Keeps the first saved frame: a frame is stored only when the window has none.
    void saveFrameOnce(const WindowKey& key, const mac::Rect& frame);
    // Removes and answers the saved frame.
    std::optional<mac::Rect> takeSavedFrame(const WindowKey& key);

    std::optional<LastSnap> lastSnap(const WindowKey& key) const;
    void setLastSnap(const WindowKey& key, LastSnap snap);
    void forgetLastSnap(const WindowKey& key);

    size_t savedCount() const { return saved_.size(); }
    size_t lastSnapCount() const { return last_.size(); }

  private:
    // Drops the entries of windows that no longer exist.
    void prune();

    std::vector<std::pair<WindowKey, mac::Rect>> saved_;
    std::vector<std::pair<WindowKey, LastSnap>> last_;
};

}  // namespace cv
