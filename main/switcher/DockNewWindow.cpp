#include "main/switcher/DockNewWindow.h"

namespace cv::DockNewWindow {

std::optional<std::string> dockApp(mac::Point) {
    return std::nullopt;
}

void open(const std::string&) {}

}  // namespace cv::DockNewWindow
