#pragma once

#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace cv {

class SettingsController;

// The General page: whether Corvalen runs, start at login, appearance, the newsletter, pausing,
// the welcome guide, the apps where it is off and the settings file; and the Shortcuts page's
// "Reset all shortcuts" row. The status row and the login switch are kept, so the window's
// refresh can write their live values without a rebuild.
class GeneralPage {
  public:
    explicit GeneralPage(SettingsController& controller) : controller_(controller) {}

    // Appends the page's groups to `stack`.
    void build(mac::StackView& stack);
    // Appends the reset row to the Shortcuts page's `stack`.
    void buildShortcutsReset(mac::StackView& stack);
    // Writes the tap's state and the login item's into the kept controls.
    void refresh();

    // The newsletter's error alert.
    static void showNewsError(const std::string& message);

    mac::View* statusDot() const { return statusDot_.get(); }
    mac::TextField* statusLabel() const { return statusLabel_.get(); }
    mac::Button* permissionButton() const { return permissionButton_.get(); }
    mac::Switch* loginSwitch() const { return loginSwitch_.get(); }

  private:
    std::shared_ptr<mac::View> statusRow();
    std::shared_ptr<mac::View> appearanceRow();
    std::shared_ptr<mac::View> newsRow();
    std::shared_ptr<mac::View> pauseRow();
    std::shared_ptr<mac::View> guideRow();
    std::shared_ptr<mac::View> exclusionsGroup();
    std::shared_ptr<mac::View> backupGroup();

    SettingsController& controller_;
    std::shared_ptr<mac::View> statusDot_;
    std::shared_ptr<mac::TextField> statusLabel_;
    std::shared_ptr<mac::Button> permissionButton_;
    std::shared_ptr<mac::Switch> loginSwitch_;
};

}  // namespace cv
