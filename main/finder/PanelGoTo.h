#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/RunLoop.h"

namespace cv {

// Takes another application's open or save panel to a folder through the panel's own Go to
// Folder sheet: activates the application, presses Command+Shift+G, and once the sheet's
// "PathTextField" has the keys, selects all, types the path and presses Return 0.25 seconds
// later. Checks run every 0.05 seconds, at most 60; at the 8th, when no text field has the keys,
// one "/" asks the panel for the sheet a second way. Nothing is typed unless the application is
// frontmost and its focused element is that field, and a new hand-over ends the one before, so
// two chains never type into one sheet or into an application the user switched to.
class PanelGoTo {
  public:
    static constexpr int maxChecks = 60;
    static constexpr int slashCheck = 8;

    explicit PanelGoTo(mac::RunLoop& loop) : loop_(loop) {}
    ~PanelGoTo() { ++*generation_; }
    PanelGoTo(const PanelGoTo&) = delete;
    PanelGoTo& operator=(const PanelGoTo&) = delete;

    void start(const std::string& path, int32_t pid);

  private:
    struct Chain;
    static void check(const std::shared_ptr<Chain>& chain);

    mac::RunLoop& loop_;
    // Each chain keeps the number it started under; a later start or the end of this object
    // changes it, and the chain stops at its next step.
    std::shared_ptr<uint64_t> generation_ = std::make_shared<uint64_t>(0);
};

}  // namespace cv
