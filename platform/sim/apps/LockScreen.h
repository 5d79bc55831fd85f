#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/SimApp.h"

namespace mac::sim {

// The lock screen (Control+Command+Q): a window over each screen, above everything, with the
// clock, the person's name and a password field. This simulated Mac keeps no password, and the
// screen says so: Return unlocks it, whatever was typed.
class LockScreen : public SimApp {
  public:
    static constexpr const char* bundleID = "com.apple.loginwindow.lockscreen";
    static constexpr int32_t layer = 2000;  // above Mission Control and everything else

    LockScreen();
    void lock();
    void unlock();
    bool isLocked() const { return !windows_.empty(); }

    void keyEvent(const Event& event) override;
    void windowClosed(uint32_t window) override;

  private:
    void paint(cairo_t* cr, double width, double height, uint32_t displayID) const;

    std::vector<uint32_t> windows_;
    std::string typed_;
};

}  // namespace mac::sim
