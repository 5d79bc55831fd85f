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
    std::optional<KeyApp> keyApplication() override;
    bool isEditingText(int32_t pid) override;
    bool isOverMenuBar(mac::Point point) override;
    bool readNaturalScrolling() override;
    int64_t pasteboardChangeCount() override;
    bool selfTestRunning() override;
    void queue(std::function<void()> work) override;
    void used(Fix fix, double burst) override;

  private:
    // The screen list, kept until the arrangement changes, so a scroll never copies it.
    const std::vector<mac::ScreenInfo>& screens();

    FixSwitches& switches_;
    Usage& usage_;
    const SelfTestState& selfTest_;
    std::vector<mac::ScreenInfo> screens_;
    bool screensKnown_ = false;
    uint64_t handler_ = 0;
};

}  // namespace cv
