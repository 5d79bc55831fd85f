#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/sim/SimApp.h"

namespace mac::sim {

// The Dock: one tile per kept or running application (Finder first), then one per minimised
// window, along the side of the primary screen its "orientation" preference names. Pressing an
// application's tile opens the application or brings it forward; pressing a window's tile puts
// the window back. Accessibility sees the Dock window as a list of items with their URLs and
// frames. It runs as the system's Dock process (`Desktop::dockPid`).
class Dock : public SimApp {
  public:
    static constexpr const char* bundleID = "com.apple.dock";
    static constexpr double iconSize = 48;
    static constexpr double gap = 10;

    struct Item {
        enum Kind { application, minimisedWindow, folder, bin } kind = application;
        std::string bundleIdentifier;
        std::string name;
        std::string path;  // the application bundle, or the folder
        int32_t pid = 0;   // 0 when the application is not running
        uint32_t window = 0;
        Rect frame;  // window-server coordinates
    };

    Dock();
    // Starts the Dock in a desktop under its system process identifier.
    static Dock& start(Desktop& desktop);

    // Reads the preferences again and lays the Dock out anew, as a restarted Dock does.
    void restart();
    // "bottom", "left" or "right".
    const std::string& orientation() const { return orientation_; }
    uint32_t dockWindow() const { return window_; }
    // The items as the Dock shows them now.
    std::vector<Item> items() const;
    // Applications the Dock keeps even when they are not running, in order (after Finder).
    std::vector<std::string> keptApplications = {"com.apple.TextEdit", "com.apple.ActivityMonitor",
                                                 "com.apple.systempreferences"};
    // Folders kept after the applications, and whether the Bin ends the Dock; none by default.
    std::vector<std::string> keptFolders;
    bool showsBin = false;
    // Presses the item: opens or activates its application, or puts its window back.
    void press(size_t index);
    int restarts = 0;

    void didFinishLaunching() override;
    // The Dock grows and shrinks with its items.
    void desktopChanged() override;
    void mouseEvent(uint32_t window, Point local, const Event& event) override;
    std::vector<uint32_t> axChildren(uint32_t window, uint32_t element) const override;
    AXResult<AXValue> axAttribute(uint32_t window, uint32_t element, std::string_view name) const override;
    AXError axPerformAction(uint32_t window, uint32_t element, std::string_view action) override;
    uint32_t axElementAt(uint32_t window, Point local) const override;

  private:
    Rect frameFor(size_t count) const;
    void layOut();
    void paint(cairo_t* cr, double w, double h) const;
    // Whether the Bin holds anything, so that its icon shows it full.
    bool binHasItems() const;

    std::string orientation_ = "bottom";
    uint32_t window_ = 0;
};

}  // namespace mac::sim
