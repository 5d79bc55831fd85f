#include "main/switcher/DockNewWindow.h"

namespace cv::DockNewWindow {

std::vector<DockIcon>& icons() {
    static std::vector<DockIcon> list;
    return list;
}

std::vector<std::string>& opened() {
    static std::vector<std::string> list;
    return list;
}

std::optional<std::string> dockApp(mac::Point at) {
    for (const auto& icon : icons())
        if (icon.frame.contains(at))
            return icon.address;
    return std::nullopt;
}

void open(const std::string& address) {
    opened().push_back(address);
}

}  // namespace cv::DockNewWindow
