#pragma once

namespace cv {

// The review form.
class ReviewWindow {
  public:
    static ReviewWindow& shared();
    void show() { shown_ = true; }
    bool isShowing() const { return shown_; }

  private:
    ReviewWindow() = default;
    bool shown_ = false;
};

}  // namespace cv
