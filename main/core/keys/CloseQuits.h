#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "main/core/app/AXHelpers.h"
#include "main/core/keys/PointerWatcher.h"
#include "platform/RunLoop.h"

namespace cv {

// Close means close: a left press on a window's close button asks the application to quit once
// the window has closed and it has no window left on any Space.
class CloseQuits : public PointerWatcher {
  public:
    // Applications that keep running without windows.
    static constexpr std::array<std::string_view, 3> excluded = {"com.apple.finder", "com.apple.Music",
                                                                 "com.spotify.client"};
    // How long an application gets to close the window before its windows are counted.
    static constexpr double delay = 0.8;
    // How long the application under the pointer may take to say what was clicked.
    static constexpr double lookupTimeout = mainThreadTimeout;

    CloseQuits() = default;
    ~CloseQuits() override;
    CloseQuits(const CloseQuits&) = delete;
    CloseQuits& operator=(const CloseQuits&) = delete;

    PressDecision pressed(const ButtonPress& press, InputEnvironment& env) override;
    // The check for a left press at a window-server point.
    void check(mac::Point at, InputEnvironment& env);

  private:
    std::vector<mac::TimerRef> timers_;
};

}  // namespace cv
