#pragma once

#include "platform/Events.h"

namespace cv {

// The self-test's lock on the user's input. While it is on, every event that carries none of
// Corvalen's markers is dropped, so the user cannot disturb a run.
class InputLock {
  public:
    bool on = false;
    bool blocks(mac::EventType type, const mac::Event& event) const;
};

}  // namespace cv
