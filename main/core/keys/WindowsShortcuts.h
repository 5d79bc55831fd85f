#pragma once

#include <functional>

#include "main/core/keys/KeyStep.h"

namespace cv {

class ForceQuit;

// The hard-wired Windows keys: PrtSc takes a screenshot, Alt+F4 closes Finder's window or quits
// the application, Control+Alt+Delete brings up Force Quit.
class WindowsShortcuts : public KeyStep {
  public:
    explicit WindowsShortcuts(ForceQuit& forceQuit);
    KeyDecision decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) override;
    void markKeys(KeyInterest& keys, InputEnvironment& env) override;

    // The work behind PrtSc and Control+Alt+Delete, run after the key was taken.
    std::function<void()> takeScreenshot;
    std::function<void()> openForceQuit;
};

}  // namespace cv
