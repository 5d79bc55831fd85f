#pragma once

#include <memory>

#include "platform/ui/StackView.h"
#include "platform/ui/View.h"

namespace cv {

class SettingsController;

// The Help page: the questions page and the Feedback page, the crash-report choice, the
// uninstaller and the version footer.
class HelpPage {
  public:
    explicit HelpPage(SettingsController& controller) : controller_(controller) {}

    void build(mac::StackView& stack);

  private:
    std::shared_ptr<mac::View> helpRow();
    std::shared_ptr<mac::View> feedbackRow();
    std::shared_ptr<mac::View> uninstallRow();

    SettingsController& controller_;
};

}  // namespace cv
