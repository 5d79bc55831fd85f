#pragma once

namespace cv {

// The review form.
class ReviewWindow {
  public:
    // Until the window is built nothing shows.
    void show() {}
    bool isShowing() const { return false; }
};

}  // namespace cv
