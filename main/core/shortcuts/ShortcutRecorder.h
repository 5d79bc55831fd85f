#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "main/core/shortcuts/ShortcutAction.h"

namespace cv {

class Shortcuts;

// A question the recorder asks before it takes a shortcut: a message, an explanation and the
// confirming button; the other button is "Cancel".
struct RecorderAlert {
    std::string message;
    std::string informative;
    std::string confirmButton;
};

// The state and key handling of the field that records one action's shortcut; the settings
// window's button is a thin view over it. While it records, the shortcuts' `recording` is set, so the
// event tap lets every key through to it.
class ShortcutRecorder {
  public:
    ShortcutRecorder(ShortcutAction action, Shortcuts& shortcuts) : action_(action), shortcuts_(shortcuts) {}
    ~ShortcutRecorder();
    ShortcutRecorder(const ShortcutRecorder&) = delete;
    ShortcutRecorder& operator=(const ShortcutRecorder&) = delete;

    // Run after a new shortcut was stored or the shortcut removed.
    std::function<void()> changed;
    // Shows a modal alert; true when the confirming button was chosen.
    std::function<bool(const RecorderAlert&)> confirm;
    // The system beep.
    std::function<void()> beep;

    // The button was clicked: starts recording, or stops it.
    void clicked();
    // The field leaves its window.
    void removedFromWindow();
    // A key-down seen while recording; true swallows it.
    bool keyDown(int64_t code, uint64_t flags);

    bool isRecording() const { return isRecording_; }
    ShortcutAction action() const { return action_; }
    std::string title() const;
    std::string toolTip() const;
    std::string accessibilityLabel() const;

  private:
    void start();
    void stop();

    ShortcutAction action_;
    Shortcuts& shortcuts_;
    bool isRecording_ = false;
};

}  // namespace cv
