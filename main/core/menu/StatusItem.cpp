/*
 * Owns one menu bar item from construction to destruction and changes its look through the item's
 * button, doing nothing to the look when there is no button. The icon is the button's image and
 * the update badge is its title, so either can change without touching the other.
 */
#include "main/core/menu/StatusItem.h"

#include "platform/Bundle.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace cv {

StatusItem::StatusItem() : item_(mac::StatusBar::statusItem(mac::StatusItem::variableLength)) {
    if (mac::StatusBarButton* b = button())
        b->setAccessibilityLabel("Corvalen");
}

StatusItem::~StatusItem() {
    mac::StatusBar::removeStatusItem(*item_);
}

void StatusItem::setUpIcon() {
    mac::StatusBarButton* b = button();
    if (!b)
        return;
    std::optional<mac::Picture> image;
    if (auto path = mac::Bundle::main().pathForResource("MenuBarIcon", "png"))
        image = mac::Picture::fromFile(path->string());
    if (!image)
        image = mac::Picture::symbol("keyboard.badge.ellipsis", "Corvalen");
    if (image) {
        // The system draws a template image in the menu bar's own colour, using only its alpha.
        image->setTemplate(true);
        image->setSize({imageSize, imageSize});
        b->setImage(*image);
    }
    b->setImagePosition(mac::ImagePosition::imageLeft);
    item_->update();
}

void StatusItem::showUpdateBadge(const std::optional<std::string>& updateVersion) {
    mac::StatusBarButton* b = button();
    if (!b)
        return;
    // Only the presence of a version matters here; its text is not shown in the bar.
    if (updateVersion) {
        b->setAttributedTitle(mac::AttributedString(
            "!", {mac::Font::system(14, mac::FontWeight::heavy), mac::Color::systemRed()}));
        b->setAccessibilityLabel("Corvalen, update available");
    } else {
        b->setTitle("");
        // The label goes back along with the title, or VoiceOver would go on announcing an update.
        b->setAccessibilityLabel("Corvalen");
    }
    item_->update();
}

void StatusItem::setDimmed(bool dimmed) {
    if (mac::StatusBarButton* b = button())
        b->setAppearsDisabled(dimmed);
}

}  // namespace cv
