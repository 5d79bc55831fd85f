#pragma once

#include <memory>
#include <optional>

#include "main/core/app/AXHelpers.h"
#include "main/core/keys/PointerWatcher.h"
#include "platform/Accessibility.h"
#include "platform/Geometry.h"

namespace cv {

class SnapAssist;
class WindowMemory;

// The green button fills the screen: a click on another application's green (full-screen or
// zoom) button makes its window fill its screen's usable area, and a click on a filled window
// puts it back. Option-clicks and Corvalen's own windows keep the system's behaviour. The press
// is taken at the head of the stream (its release too), the work queued. Main thread only.
class GreenButton : public PointerWatcher {
  public:
    // How long the application under the click may take to answer before the click goes on.
    static constexpr double lookupTimeout = mainThreadTimeout;
    // The frame a filled window without a saved frame gets back: the centred share of the area.
    static constexpr double restoreWidthPercent = 15;
    static constexpr double restoreHeightPercent = 12;

    GreenButton(InputEnvironment& env, WindowMemory& memory, SnapAssist& assist)
        : env_(env), memory_(memory), assist_(assist) {}

    // The window whose green button lies at a point (window-server coordinates), or nothing.
    static std::optional<mac::AXElement> greenButtonWindow(mac::Point at);
    void fillOrRestore(const mac::AXElement& window);

    PressDecision pressed(const ButtonPress& press, InputEnvironment& env) override;

  private:
    InputEnvironment& env_;
    WindowMemory& memory_;
    SnapAssist& assist_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
