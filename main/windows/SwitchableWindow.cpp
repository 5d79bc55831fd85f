/*
 * Matches entries by trying `appOnly` first, then the window numbers, and the elements when either
 * number is absent.
 */
#include "main/windows/SwitchableWindow.h"

namespace cv {

bool SwitchableWindow::sameEntry(const SwitchableWindow& other) const {
    if (appOnly || other.appOnly)
        return appOnly && other.appOnly && app.processIdentifier() == other.app.processIdentifier();
    if (windowID && other.windowID)
        return *windowID == *other.windowID;
    return element == other.element;
}

}  // namespace cv
