#include "main/onboarding/UpdateBadge.h"

#include "platform/NotificationCenter.h"

namespace cv::UpdateBadge {

namespace {
std::optional<std::string>& stored() {
    static std::optional<std::string> v;
    return v;
}
}  // namespace

const std::optional<std::string>& version() {
    return stored();
}

void setVersion(std::optional<std::string> version) {
    stored() = std::move(version);
    mac::NotificationCenter::defaultCenter().post(std::string(changed));
}

void open() {}

}  // namespace cv::UpdateBadge
