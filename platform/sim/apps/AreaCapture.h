#pragma once

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/sim/SimApp.h"

namespace mac::sim {

// Shift+Command+4: a crosshair over the main screen asks for an area; a drag over it takes the
// picture of that area, which goes to a file on the Desktop, or to the clipboard when Control was
// held. Escape gives up.
class AreaCapture : public SimApp {
  public:
    static constexpr const char* bundleID = "com.apple.screencaptureui";
    static constexpr int32_t layer = 1500;

    AreaCapture();
    void begin(bool toClipboard);
    bool isSelecting() const { return overlay_ != 0; }
    // The file the last picture went to, when it went to one.
    const std::optional<std::filesystem::path>& lastFile() const { return lastFile_; }

    void keyEvent(const Event& event) override;
    void mouseEvent(uint32_t window, Point local, const Event& event) override;
    void windowClosed(uint32_t window) override;

  private:
    void end();
    void capture(const Rect& area);
    void paint(cairo_t* cr, double width, double height) const;

    uint32_t overlay_ = 0;
    bool toClipboard_ = false;
    std::optional<Point> start_;
    Point now_;
    std::optional<std::filesystem::path> lastFile_;
};

}  // namespace mac::sim
