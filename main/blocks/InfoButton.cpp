/*
 * Shows a borderless symbol button that keeps its own open state. Clicks and setOpen both change
 * open_ and then call update, which brings tint and accessibility value into line with it.
 */
#include "main/blocks/InfoButton.h"

#include "main/blocks/WindowPalette.h"
#include "platform/ui/Picture.h"

namespace cv {

InfoButton::InfoButton(const std::string& title, Toggled toggled) : toggled_(std::move(toggled)) {
    setBordered(false);
    setButtonType(mac::ButtonType::momentaryChange);
    setImagePosition(mac::ImagePosition::imageOnly);
    if (auto image = mac::Picture::symbol("info.circle", "More about " + title)) {
        image->setSize({12.5, 12.5});
        setImage(*image);
    }
    // The action captures nothing: it gets the button back as `control`, and the cast holds
    // because the action is set on this very object.
    setAction([](mac::Control& control) { static_cast<InfoButton&>(control).clicked(); });
    setToolTip("Show or hide the description");
    setAccessibilityLabel("More about " + title);
    update();
}

const mac::Color& InfoButton::grey() {
    // Dark enough in light mode to reach 3:1 on the white and light grey cards.
    static const mac::Color colour = mac::Color::dynamic([](mac::Appearance a) {
        return isDark(a) ? mac::RGBA{0.82, 0.82, 0.84, 1} : mac::RGBA{0.52, 0.52, 0.54, 1};
    });
    return colour;
}

// Doesn't run toggled_, so an owner can set the state without being called back.
void InfoButton::setOpen(bool open) {
    open_ = open;
    update();
}

void InfoButton::update() {
    setContentTintColor(open_ ? mac::Color::systemBlue() : grey());
    setAccessibilityValue(open_ ? "Description shown" : "Description hidden");
    setNeedsDisplay();
}

void InfoButton::clicked() {
    open_ = !open_;
    update();
    if (toggled_)
        toggled_(open_);
}

}  // namespace cv
