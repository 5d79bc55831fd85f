#pragma once

namespace mac::sim {

// Corvalen as the runner starts and ends it: the only place where the runner calls into the
// application, so that a change of the application's entry touches this file alone.
class CorvalenProcess {
  public:
    // Runs the launch sequence, as a Mac does once the process has started.
    void start();
    // The application was opened again while it runs (the Dock, "open -b").
    void reopen();
    // True once the application asked to end (its Quit).
    bool wantsToQuit() const;
    // Ends the application once: its terminate path runs (usage saved, preferences flushed) and
    // its taps leave the event stream.
    void terminate();

  private:
    bool started_ = false;
    bool ended_ = false;
};

}  // namespace mac::sim
