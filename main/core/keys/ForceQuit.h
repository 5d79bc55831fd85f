#pragma once

#include <memory>
#include <string>

namespace cv {

// Brings up the system's Force Quit window, as Control+Alt+Delete does on Windows: through
// Finder when one of Corvalen's own windows is in front, else through the frontmost
// application's Apple menu, else with ⌥⌘Esc.
class ForceQuit {
  public:
    ForceQuit() = default;
    ~ForceQuit() { *alive_ = false; }
    ForceQuit(const ForceQuit&) = delete;
    ForceQuit& operator=(const ForceQuit&) = delete;

    void open(bool retried = false);
    // How the last attempt went, for the scripted tests.
    const std::string& trace() const { return trace_; }

  private:
    std::string trace_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
