#pragma once

#include "main/core/keys/KeyFix.h"

namespace cv {

// The configurable shortcuts on the key road: a key-down that is an action's current shortcut
// runs the action on the next turn of the main run loop, when the action's fix may act.
class ConfigurableShortcuts : public KeyFix {
  public:
    KeyDecision decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) override;
};

}  // namespace cv
