#pragma once

#include "main/core/keys/KeyStep.h"

namespace cv {

class Shortcuts;

// The configurable shortcuts on the key road: a key-down that is an action's current shortcut
// runs the action on the next turn of the main run loop, when the action's fix may act and the
// action is built. Any other key goes on.
class ConfigurableShortcuts : public KeyStep {
  public:
    explicit ConfigurableShortcuts(Shortcuts& shortcuts) : shortcuts_(shortcuts) {}
    KeyDecision decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) override;
    void markKeys(KeyInterest& keys, InputEnvironment& env) override;

  private:
    Shortcuts& shortcuts_;
};

}  // namespace cv
