#pragma once

#include <optional>
#include <string>

#include "platform/Geometry.h"

namespace cv::DockNewWindow {

// The address of the application whose Dock icon lies at a point, or nothing. Until the Dock
// helpers are built no icon is found, so every click goes on.
inline std::optional<std::string> dockApp(mac::Point) {
    return std::nullopt;
}
inline void open(const std::string&) {}

}  // namespace cv::DockNewWindow
