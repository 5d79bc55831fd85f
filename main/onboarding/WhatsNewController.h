#pragma once

namespace cv {

// The release notes and the "was updated" window.
class WhatsNewController {
  public:
    // Until the window is built nothing shows.
    void show() {}
    bool isShowing() const { return false; }

    // Stores the running version under "lastRunVersion". Showing what changed since the
    // stored version comes with the release notes.
    static void checkAfterUpdate(bool existingUser);
};

}  // namespace cv
