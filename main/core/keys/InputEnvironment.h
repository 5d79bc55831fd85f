#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "main/core/fixes/Fix.h"
#include "platform/Clock.h"
#include "platform/Geometry.h"

namespace cv {

// The application that receives the keys.
struct KeyApp {
    int32_t pid = 0;
    std::string bundle;
};

// What the event dispatcher asks of the world outside the event: the gates of the fixes, the
// application that has the keyboard focus, whether it is editing text, where the menu bar is,
// and where to queue work and count uses. The live environment asks the system; tests hand the
// dispatcher one of their own, so the key road can be driven as data.
class InputEnvironment {
  public:
    virtual ~InputEnvironment() = default;

    virtual bool isOn(Fix fix) = 0;
    virtual bool isSwitchedOn(Fix fix) = 0;
    // The application whose window or panel has the keyboard focus, else the frontmost one. The
    // answer stays valid until the next call.
    virtual const std::optional<KeyApp>& keyApplication() = 0;
    // Whether the application's focused element is a text field, text area or combo box.
    virtual bool isEditingText(int32_t pid) = 0;
    // Whether a point in window-server coordinates lies on a screen's menu bar.
    virtual bool isOverMenuBar(mac::Point point) = 0;
    // The global domain's natural-scrolling setting, read afresh.
    virtual bool readNaturalScrolling() = 0;
    // The general pasteboard's change count.
    virtual int64_t pasteboardChangeCount() = 0;
    // Whether the self-test runs: a flag the environment keeps, read on every key without a call.
    bool selfTestRunning() const { return *selfTestRunning_; }
    // Runs `work` on the main run loop after the current callback.
    virtual void queue(std::function<void()> work) = 0;
    // Counts a use of the fix at `now`, the time of the event that made it (the tap passes the
    // event's own time, so counting reads no clock).
    virtual void used(Fix fix, mac::Date now, double burst = 0) = 0;

  protected:
    // `selfTestRunning` outlives the environment.
    explicit InputEnvironment(const bool& selfTestRunning) : selfTestRunning_(&selfTestRunning) {}

  private:
    const bool* selfTestRunning_;
};

}  // namespace cv
