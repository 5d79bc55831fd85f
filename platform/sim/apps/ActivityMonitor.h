#pragma once

#include "platform/sim/SimApp.h"

namespace mac::sim {

// The system's process viewer: it opens its one window when launched and quits when asked.
class ActivityMonitor : public SimApp {
  public:
    static constexpr const char* bundleID = "com.apple.ActivityMonitor";
    ActivityMonitor() : SimApp(bundleID, "Activity Monitor") {}
    void didFinishLaunching() override;
    uint32_t mainWindow() const { return window_; }

  private:
    uint32_t window_ = 0;
};

}  // namespace mac::sim
