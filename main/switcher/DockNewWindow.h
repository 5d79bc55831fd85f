#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"

namespace cv::DockNewWindow {

// One application icon of the Dock: its frame in window-server coordinates and the address of
// its application. Until the Dock helpers are built nothing fills the list.
struct DockIcon {
    mac::Rect frame;
    std::string address;
};
std::vector<DockIcon>& icons();
// The addresses opened, in order.
std::vector<std::string>& opened();

// The address of the application whose Dock icon lies at a point, or nothing.
std::optional<std::string> dockApp(mac::Point at);
// Opens another window of the application, starting it when it is not running.
void open(const std::string& address);

}  // namespace cv::DockNewWindow
