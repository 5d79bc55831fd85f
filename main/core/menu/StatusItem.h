#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/StatusItem.h"

namespace cv {

// Corvalen's item in the menu bar: a template image of its own, the update badge right of it,
// its accessibility label, and a dimmed look while paused (the button stays clickable).
class StatusItem {
  public:
    static constexpr double imageSize = 18;

    // Takes a variable-length item from the system status bar; it leaves the bar with this.
    StatusItem();
    ~StatusItem();
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;

    mac::StatusItem& item() { return *item_; }
    // The item's button; nothing when the item has none.
    mac::StatusBarButton* button() { return item_->button(); }

    // Gives the button its image: the "MenuBarIcon" resource, else a system symbol, else none.
    void setUpIcon();
    // Shows the red "!" and its label while an update waits; clears both otherwise.
    void showUpdateBadge(const std::optional<std::string>& updateVersion);
    // Dims the button without disabling it.
    void setDimmed(bool dimmed);

  private:
    std::shared_ptr<mac::StatusItem> item_;
};

}  // namespace cv
