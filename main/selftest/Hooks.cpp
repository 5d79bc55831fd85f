#include "main/selftest/Hooks.h"

namespace cv::Hooks {

namespace {
std::vector<std::string>& log() {
    static std::vector<std::string> names;
    return names;
}
}  // namespace

void handle(std::string_view name, const mac::DistributedNotification& notification) {
    log().emplace_back(name);
}

const std::vector<std::string>& handled() {
    return log();
}

}  // namespace cv::Hooks
