#pragma once

#include <cstdint>
#include <map>

#include "platform/sim/SimApp.h"
#include "platform/ui/View.h"

namespace mac::sim {

class HostWindows;

// Accessibility of this process's toolkit windows: each element view (role, label, value,
// identifier, enabled state, frame, children, press) gets a number within its window, and the
// system's Accessibility reads and drives the views through those numbers.
class ToolkitAccessibility : public HostAccessibility {
  public:
    explicit ToolkitAccessibility(const HostWindows& windows) : windows_(windows) {}

    std::vector<uint32_t> children(uint32_t window, uint32_t element) const override;
    AXResult<AXValue> attribute(uint32_t window, uint32_t element, std::string_view name) const override;
    bool isSettable(uint32_t window, uint32_t element, std::string_view name) const override;
    AXError setAttribute(uint32_t window, uint32_t element, std::string_view name,
                         const AXValue& value) override;
    AXError performAction(uint32_t window, uint32_t element, std::string_view action) override;
    uint32_t elementAt(uint32_t window, Point local) const override;
    uint32_t focusedElement() const override;

  private:
    // The number of a view; views keep theirs for as long as this object lives.
    uint32_t idOf(const View* view) const;
    // The element view with this number in a window, if it is still there.
    View* resolve(uint32_t window, uint32_t element) const;
    // The view's frame in window-server coordinates.
    Rect serverFrame(Window& window, View& view) const;

    const HostWindows& windows_;
    mutable std::map<const View*, uint32_t> ids_;
    mutable uint32_t nextId_ = 1;
};

}  // namespace mac::sim
