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
    LiveInputEnvironment(const FixSwitches& switches, Usage& usage, const SelfTestState& selfTest);
    ~LiveInputEnvironment() override;
    LiveInputEnvironment(const LiveInputEnvironment&) = delete;
    LiveInputEnvironment& operator=(const LiveInputEnvironment&) = delete;

    const std::optional<KeyApp>& keyApplication() override;
    bool isEditingText(int32_t pid) override;
    bool readNaturalScrolling() override;
    int64_t pasteboardChangeCount() override;
    void queue(std::function<void()> work) override;

  private:
    // Reads the screens' menu bars, kept until the arrangement changes.
    void learnMenuBars() override;
    // Asks Accessibility (or the workspace) which application has the keys.
    std::optional<KeyApp> lookUpKeyApplication() const;

    uint64_t screensHandler_ = 0;
    // The key application, looked up again after the platform said the focus may have moved.
    std::optional<KeyApp> keyApp_;
    bool keyAppKnown_ = false;
    uint64_t focusHandler_ = 0;
};

}  // namespace cv
