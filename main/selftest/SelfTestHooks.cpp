#include "main/selftest/SelfTestHooks.h"

namespace cv {

const std::vector<std::string_view>& SelfTestHooks::runHooks() {
    static const std::vector<std::string_view> names = {"selftest", "selftestpart", "updatedpreview"};
    return names;
}

const std::vector<std::string_view>& SelfTestHooks::snapshotHooks() {
    static const std::vector<std::string_view> names = {
        "status",          "relaunch",      "welcomesnapshot", "appearancecheck", "reviewsnapshot",
        "reviewsendcheck", "newssendcheck", "reviewnote",      "settingssnapshot"};
    return names;
}

const std::vector<std::string_view>& SelfTestHooks::featureHooks() {
    static const std::vector<std::string_view> names = {
        "keepontop",       "keepontopcheck", "keepontopscroll", "taskmanagersnapshot", "uiexplore",
        "taskmanagersize", "tmpicture",      "selftestesc",     "featurecheck",        "previewcheck",
        "windowlist",      "alttabcheck",    "whatsnewsnapshot"};
    return names;
}

}  // namespace cv
