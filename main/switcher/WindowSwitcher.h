#pragma once

namespace cv {

// The Alt-Tab window switcher. This holds what start-up calls until the switcher is built.
class WindowSwitcher {
  public:
    static WindowSwitcher& shared();
    void start() { started_ = true; }
    bool started() const { return started_; }

  private:
    WindowSwitcher() = default;
    bool started_ = false;
};

}  // namespace cv
