#pragma once

namespace cv {

// Whether the self-test drives the Mac, and whether the user stopped it. While it runs, prompts,
// offers and usage counting stay silent; once stopped, every step gives up at once.
class SelfTestState {
  public:
    bool running = false;
    // Set when the user stops a running self-test with Escape, or when the application is asked
    // to quit during a run.
    bool stopped = false;
    // Set when the stop came from a quit (a relaunch, the Quit item, a signal): the run ends at
    // once, puts everything back and the application then quits.
    bool quitting = false;
    // Set while the UI explorer walks the windows: one diagnostics run at a time.
    bool exploring = false;
    // Set while the feature checks run on their own ("featurecheck"): their uses of the fixes
    // are not the user's either.
    bool checking = false;

    // Waits by running the main run loop for `seconds`, so timers, queued work and Corvalen's own
    // windows keep working. Once the user has stopped the self-test it waits at most 0.02
    // seconds.
    void runLoopFor(double seconds) const;

    // The application was asked to quit: a running self-test stops at once.
    void askToQuit() {
        if (!running)
            return;
        stopped = true;
        quitting = true;
    }
    // Why a stopped run stopped, for its log.
    const char* stopReason() const {
        return quitting ? "Corvalen was asked to quit" : "you pressed Esc three times";
    }
};

}  // namespace cv
