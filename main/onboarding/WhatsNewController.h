#pragma once

namespace cv {

// The release notes and the "was updated" window.
class WhatsNewController {
  public:
    static WhatsNewController& shared();
    void show() { shown_ = true; }
    bool isShowing() const { return shown_; }

    // Stores the running version under "lastRunVersion". Showing what changed since the
    // stored version comes with the release notes.
    static void checkAfterUpdate(bool existingUser);

  private:
    WhatsNewController() = default;
    bool shown_ = false;
};

}  // namespace cv
