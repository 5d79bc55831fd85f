/*
 * Configures a window for pop-ups and returns it in a shared pointer, without showing it.
 */
#include "main/core/look/DarkPanel.h"

namespace cv {

std::shared_ptr<mac::Window> makeDarkPanel(mac::Rect frame, int level) {
    auto panel = std::make_shared<mac::Window>(frame, mac::StyleMask::nonactivatingPanel, true);
    panel->setLevel(level);
    // Needed together with the clear background, or the window would paint behind content that has
    // rounded corners.
    panel->setOpaque(false);
    panel->setBackgroundColor(mac::Color::clear());
    panel->setHasShadow(true);
    panel->setAppearance(mac::Appearance::darkAqua);
    panel->setCollectionBehavior(mac::CollectionBehavior::canJoinAllSpaces |
                                 mac::CollectionBehavior::transient | mac::CollectionBehavior::ignoresCycle);
    // The shared pointer owns the window, so closing it must not release it as well.
    panel->setReleasedWhenClosed(false);
    return panel;
}

}  // namespace cv
