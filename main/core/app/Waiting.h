#pragma once

namespace cv {

// True while the self-test drives the Mac; prompts, offers and usage counting stay silent then.
extern bool selfTestRunning;

// Waits by running the main run loop for `seconds`, so timers, queued work and Corvalen's own
// windows keep working. Once the user has stopped the self-test it waits at most 0.02 seconds.
void pause(double seconds);

}  // namespace cv
