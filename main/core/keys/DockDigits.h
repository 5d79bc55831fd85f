#pragma once

#include <functional>

#include "main/core/keys/KeyStep.h"

namespace cv {

// Control+Alt with a digit 1 to 9 opens that application of the Dock, Control+Option playing the
// Windows key. Without a way to open the Dock's applications the keys go on untouched.
class DockDigits : public KeyStep {
  public:
    KeyDecision decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) override;
    void markKeys(KeyInterest& keys, InputEnvironment& env) override;

    // Presses the application icon at that index of the Dock, counted from 0.
    std::function<void(int index)> openDockApp;
};

}  // namespace cv
