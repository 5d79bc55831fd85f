#pragma once

namespace cv {

// The "New" menu service. This holds only what the core calls until the Finder subsystem is
// built.
class NewItem {
  public:
    void start();
    void showMenuForFinder();
    // Makes the Finder extension's registration match the switch. Slow; run off the main thread.
    static void syncExtension();

    bool started() const { return started_; }

  private:
    bool started_ = false;
};

}  // namespace cv
