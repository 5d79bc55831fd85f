#pragma once

namespace cv {

// The About window.
class AboutWindow {
  public:
    static AboutWindow& shared();
    void show() { shown_ = true; }
    bool isShowing() const { return shown_; }

  private:
    AboutWindow() = default;
    bool shown_ = false;
};

}  // namespace cv
