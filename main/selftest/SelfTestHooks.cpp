#include "main/selftest/SelfTestHooks.h"

#include <optional>

#include "main/onboarding/UpdatedWindow.h"
#include "main/onboarding/WhatsNewController.h"
#include "platform/LogFiles.h"
#include "platform/RunLoop.h"
#include "platform/ui/Rendering.h"

namespace cv {

const std::vector<std::string_view>& SelfTestHooks::runHooks() {
    static const std::vector<std::string_view> names = {"selftest", "selftestpart", "updatedpreview"};
    return names;
}

const std::vector<std::string_view>& SelfTestHooks::snapshotHooks() {
    static const std::vector<std::string_view> names = {
        "status",          "relaunch",   "appearancecheck", "reviewsnapshot",
        "reviewsendcheck", "reviewnote", "settingssnapshot"};
    return names;
}

const std::vector<std::string_view>& SelfTestHooks::featureHooks() {
    // The task manager's own hooks ("taskmanagersnapshot", "taskmanagersize", "tmpicture") are
    // registered with its handler.
    static const std::vector<std::string_view> names = {
        "keepontop",    "keepontopcheck", "keepontopscroll", "uiexplore",   "selftestesc",
        "featurecheck", "previewcheck",   "windowlist",      "alttabcheck", "whatsnewsnapshot"};
    return names;
}

void SelfTestHooks::handleHook(std::string_view name, const mac::DistributedNotification& notification) {
    if (name == "updatedpreview")
        updatedPreview(notification.object.value_or(""));
    else if (name == "whatsnewsnapshot")
        whatsNewSnapshot();
}

void SelfTestHooks::updatedPreview(const std::string& lastVersion) {
    std::optional<std::string> last;
    if (!lastVersion.empty())
        last = lastVersion;
    UpdatedWindow& window = updatedWindow_;
    const std::string current = WhatsNewController::currentVersion();
    window.show(WhatsNewController::releasesSince(last, current, WhatsNewController::releases()), current);
    std::string first = "since " + last.value_or("none") + ": ";
    for (size_t i = 0; i < window.shownItems().size(); ++i)
        first += (i ? " | " : "") + window.shownItems()[i];
    first += "\n";
    mac::LogFiles::writeText("updated", first);
    mac::mainLoop().asyncAfter(1.0, [&window, alive = window.lifetime(), first] {
        if (!alive.lock())
            return;
        std::string sizes;
        for (const auto& entry : window.cardSizes()) {
            if (!sizes.empty())
                sizes += "; ";
            sizes += "wanted " + std::to_string(long(entry.wanted)) + " text " +
                     std::to_string(long(entry.text->frame().height())) + " card " +
                     std::to_string(long(entry.card->frame().height()));
        }
        mac::LogFiles::writeText("updated", first + sizes + "\n");
        if (mac::View* view = window.contentViewForChecks())
            mac::writeViewPNG(*view, view->bounds().size, mac::LogFiles::path("updated", ".png").string());
    });
}

void SelfTestHooks::whatsNewSnapshot() {
    auto content = whatsNew_.content();
    mac::writeViewPNG(*content, {480, 480}, mac::LogFiles::path("whatsnew", ".png").string());
}

}  // namespace cv
