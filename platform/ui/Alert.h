#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Picture.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace mac {

enum class AlertStyle { warning = 0, informational = 1, critical = 2 };

// Responses of a modal alert: the first button answers 1000, the second 1001, and so on.
namespace AlertResponse {
inline constexpr int firstButton = 1000;
inline constexpr int secondButton = 1001;
inline constexpr int thirdButton = 1002;
}  // namespace AlertResponse

// A modal alert: an icon, a bold message, informative text, optional accessory view and
// suppression check box, and buttons from right to left in the order added. The first button
// answers Return; a button titled "Cancel" answers Escape.
class Alert {
  public:
    Alert();

    std::string messageText;
    std::string informativeText;
    AlertStyle alertStyle = AlertStyle::warning;
    std::optional<Picture> icon;
    bool showsSuppressionButton = false;
    std::shared_ptr<View> accessoryView;
    // The view that has the keyboard focus when the alert shows.
    std::shared_ptr<View> initialFirstResponder;

    Button& addButton(const std::string& title);
    const std::vector<std::shared_ptr<Button>>& buttons() const { return buttons_; }
    // The "Do not show this message again" check box.
    Button& suppressionButton() { return *suppression_; }

    // Shows the alert as a modal window and waits for a button; answers its response, or the
    // abort response when the modal run was aborted.
    int runModal();
    // The alert's window, built by `layout` (and by `runModal`).
    Window& window();
    void layout();

  private:
    std::vector<std::shared_ptr<Button>> buttons_;
    std::shared_ptr<Button> suppression_;
    std::shared_ptr<Window> window_;
};

}  // namespace mac
