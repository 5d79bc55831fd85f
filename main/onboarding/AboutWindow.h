#pragma once

namespace cv {

// The About window.
class AboutWindow {
  public:
    // Until the window is built nothing shows.
    void show() {}
    bool isShowing() const { return false; }
};

}  // namespace cv
