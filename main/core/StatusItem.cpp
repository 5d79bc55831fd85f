/*
 * Sets the icon, with a symbol name only when the PNG is not found, and changes badge and
 * accessibility label together.
 */
#include "main/core/StatusItem.h"

#include "platform/Bundle.h"

namespace cv {

void StatusItem::setUpIcon() {
    image = mac::Bundle::main().pathForResource("MenuBarIcon", "png");
    fallbackSymbol = image ? "" : "keyboard.badge.ellipsis";
}

void StatusItem::showUpdateBadge(const std::optional<std::string>& updateVersion) {
    title = updateVersion ? "!" : "";
    accessibilityLabel = updateVersion ? "Corvalen, update available" : "Corvalen";
}

}  // namespace cv
