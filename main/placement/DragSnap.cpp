#include "main/placement/DragSnap.h"

#include "platform/Preferences.h"

namespace cv::DragSnap {

bool macOSTilingOn() {
    auto prefs = mac::Preferences::domain(mac::Preferences::windowManagerDomain);
    return prefs.boolean("EnableTilingByEdgeDrag").value_or(true);
}

void mouseDown(mac::Point) {}
void dragged(mac::Point) {}
void mouseUp(mac::Point) {}

}  // namespace cv::DragSnap
