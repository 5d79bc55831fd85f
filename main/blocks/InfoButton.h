#pragma once

#include <functional>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"

namespace cv {

// The small "i" beside a settings row's title that shows or hides the row's description:
// blue while the description is shown, grey while it is hidden.
class InfoButton : public mac::Button {
  public:
    using Toggled = std::function<void(bool open)>;

    // A closed button for the row titled `title`; `toggled` runs with the new state on every
    // click.
    InfoButton(const std::string& title, Toggled toggled);

    // The grey of a closed button, light and dark.
    static const mac::Color& grey();

    bool isOpen() const { return open_; }
    void setOpen(bool open);

    std::string className() const override { return "InfoButton"; }

  private:
    void clicked();
    void update();

    Toggled toggled_;
    bool open_ = false;
};

}  // namespace cv
