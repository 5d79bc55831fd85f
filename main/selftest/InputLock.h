#pragma once

#include "platform/Events.h"

namespace cv {

// Set when the user stops a running self-test with Escape; every self-test step and `pause`
// give up at once while it is set.
extern bool selfTestStopped;

// The self-test's lock on the user's input. While it is on, every event that carries none of
// Corvalen's markers is dropped, so the user cannot disturb a run.
namespace InputLock {

extern bool on;
bool blocks(mac::EventType type, const mac::Event& event);

}  // namespace InputLock

}  // namespace cv
