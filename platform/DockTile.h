#pragma once

#include <cstdint>
#include <optional>

#include "platform/Geometry.h"
#include "platform/Image.h"

namespace mac {

// The Dock's tile for this application, or for one of its windows while it is minimised. The
// application may replace the tile's picture with its own drawing; without one the Dock shows
// the application's icon (or the window's picture).
class DockTile {
  public:
    static DockTile application();
    static DockTile window(uint32_t windowNumber);

    // Sets the tile's own content, or takes it away (nothing) so the normal picture is back.
    void setContent(std::optional<Image> picture) const;
    bool hasContent() const;
    std::optional<Image> content() const;
    // Asks the Dock to draw the tile's content again.
    void display() const;
    // How often the tile was drawn again since it got its own content; replacing that content
    // with a new picture keeps the count.
    uint64_t displayCount() const;
    // The tile's size in points.
    Size size() const;

  private:
    explicit DockTile(uint32_t windowNumber) : window_(windowNumber) {}
    uint32_t window_;  // 0 for the application's tile
};

}  // namespace mac
