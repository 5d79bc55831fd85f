#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace cv {

class SettingsController;

// The My Usage page: three tiles (this week, all time, the most used fix), then the fixes
// ranked by how often each helped, the top 10 or all of them. Built afresh from the saved
// counts every time.
class UsagePage {
  public:
    static constexpr size_t topCount = 10;

    explicit UsagePage(SettingsController& controller) : controller_(controller) {}

    // The page content, 514 points wide.
    std::shared_ptr<mac::View> usageGroup();

    // Whether every ranked fix shows, or only the top 10; kept while the controller lives.
    bool showAll = false;

  private:
    SettingsController& controller_;
};

}  // namespace cv
