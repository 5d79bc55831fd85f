#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "main/core/shortcuts/ShortcutRecorder.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventMonitor.h"

namespace cv {

// The push button with which the user gives one action a new shortcut: it shows the current
// shortcut; a click starts recording, and the next suitable key press becomes the shortcut once
// any clash has been confirmed. The recording logic is the `ShortcutRecorder`'s.
class ShortcutField : public mac::Button {
  public:
    static constexpr double minimumWidth = 96;

    ShortcutField(ShortcutAction action, Shortcuts& shortcuts);
    ~ShortcutField() override;

    // Run after the field stored a new shortcut or removed the shortcut.
    std::function<void()> changed;

    ShortcutAction action() const { return recorder_.action(); }
    bool isRecording() const { return recorder_.isRecording(); }
    void clicked();

    mac::Size intrinsicContentSize() const override;
    void viewDidMoveToWindow() override;
    std::string accessibilityLabel() const override { return recorder_.accessibilityLabel(); }
    std::string className() const override { return "ShortcutField"; }

  private:
    void recordingChanged();
    void update();

    ShortcutRecorder recorder_;
    mac::EventMonitor::Token monitor_;
    bool inWindow_ = false;
    // Told when the user picks another keyboard layout, while the field is in a window.
    uint64_t layoutHandler_ = 0;
};

}  // namespace cv
