#pragma once

#include <cstdint>
#include <vector>

#include "main/core/keys/InputEnvironment.h"
#include "platform/Screens.h"

namespace cv {

class FixSwitches;
class SelfTestState;
class Usage;

// The environment of the running application: the fix switches, Accessibility with a short
// time-out on each element asked, the workspace, the screen list, the pasteboard and the main
// run loop.
class LiveInputEnvironment final : public InputEnvironment {
  public:
    LiveInputEnvironment(FixSwitches& switches, Usage& usage, const SelfTestState& selfTest);
    ~LiveInputEnvironment() override;
    LiveInputEnvironment(const LiveInputEnvironment&) = delete;
    LiveInputEnvironment& operator=(const LiveInputEnvironment&) = delete;

    bool isOn(Fix fix) override;
    bool isSwitchedOn(Fix fix) override;
    const std::optional<KeyApp>& keyApplication() override;
    bool isEditingText(int32_t pid) override;
    bool isOverMenuBar(mac::Point point) override;
    bool readNaturalScrolling() override;
    int64_t pasteboardChangeCount() override;
    void queue(std::function<void()> work) override;
    void used(Fix fix, mac::Date now, double burst) override;

  private:
    // A screen's frame in window-server coordinates and its menu bar's thickness.
    struct ScreenBar {
        double minX = 0, maxX = 0, minY = 0, maxY = 0;
        // The bottom edge of the screen's menu bar.
        double barEnd = 0;
    };
    // Reads the screens into `screenBars_`, kept until the arrangement changes, so a scroll only
    // compares numbers.
    void learnScreens();
    // Asks Accessibility (or the workspace) which application has the keys.
    std::optional<KeyApp> lookUpKeyApplication() const;

    FixSwitches& switches_;
    Usage& usage_;
    std::vector<ScreenBar> screenBars_;
    bool screensKnown_ = false;
    uint64_t screensHandler_ = 0;
    // The key application, looked up again after the platform said the focus may have moved.
    std::optional<KeyApp> keyApp_;
    bool keyAppKnown_ = false;
    uint64_t focusHandler_ = 0;
};

}  // namespace cv
