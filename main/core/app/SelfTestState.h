#pragma once

namespace cv {

// Whether the self-test drives the Mac, and whether the user stopped it. While it runs, prompts,
// offers and usage counting stay silent; once stopped, every step gives up at once.
class SelfTestState {
  public:
    bool running = false;
    // Set when the user stops a running self-test with Escape.
    bool stopped = false;
    // Set while the UI explorer walks the windows: one diagnostics run at a time.
    bool exploring = false;

    // Waits by running the main run loop for `seconds`, so timers, queued work and Corvalen's own
    // windows keep working. Once the user has stopped the self-test it waits at most 0.02
    // seconds.
    void runLoopFor(double seconds) const;
};

}  // namespace cv
