/*
 * Handles named hooks by noting that they ran, and writes text and pictures of two release-notes
 * views for inspection. The preview works in two steps: it shows the window and logs its items at
 * once, then adds measured sizes and a picture from a delayed call on the main loop.
 */
#include "main/selftest/Hooks.h"

#include <cmath>

#include "main/onboarding/UpdatedWindow.h"
#include "main/onboarding/WhatsNewController.h"
#include "platform/LogFiles.h"
#include "platform/RunLoop.h"
#include "platform/ui/Rendering.h"

namespace cv::Hooks {

namespace {
// The list is made on first use and lives until the program ends, so the reference handled() gives
// out stays valid and shows later entries too.
std::vector<std::string>& log() {
    static std::vector<std::string> names;
    return names;
}
}  // namespace

void handle(std::string_view name, const mac::DistributedNotification& notification) {
    log().emplace_back(name);
}

void updatedPreview(UpdatedWindow& window, const std::string& lastVersion) {
    // An empty text becomes an absent version, which the log line shows as "since none: ".
    std::optional<std::string> last;
    if (!lastVersion.empty())
        last = lastVersion;
    const std::string current = WhatsNewController::currentVersion();
    window.show(WhatsNewController::releasesSince(last, current, WhatsNewController::releases()), current);
    std::string first = "since " + last.value_or("none") + ": ";
    for (size_t i = 0; i < window.shownItems().size(); ++i)
        first += (i ? " | " : "") + window.shownItems()[i];
    first += "\n";
    // Written at once, so the items are on record even if the window is gone before the delayed
    // call.
    mac::LogFiles::writeText("updated", first);
    // The window is held by reference, so `alive` must be tested before it is touched; `first` is
    // copied because this function has returned by then.
    mac::mainLoop().asyncAfter(1.0, [&window, alive = window.lifetime(), first] {
        if (!alive.lock())
            return;
        std::string sizes;
        for (const auto& entry : window.cardSizes()) {
            if (!sizes.empty())
                sizes += "; ";
            // Heights lose their fraction here: 41.8 is written as 41.
            sizes += "wanted " + std::to_string(long(entry.wanted)) + " text " +
                     std::to_string(long(entry.text->frame().height())) + " card " +
                     std::to_string(long(entry.card->frame().height()));
        }
        // The first line is written again with the sizes behind it, so both stand together.
        mac::LogFiles::writeText("updated", first + sizes + "\n");
        if (mac::View* view = window.contentViewForChecks())
            mac::writeViewPNG(*view, view->bounds().size, mac::LogFiles::path("updated", ".png").string());
    });
}

void whatsNewSnapshot(WhatsNewController& whatsNew) {
    auto content = whatsNew.content();
    mac::writeViewPNG(*content, {480, 480}, mac::LogFiles::path("whatsnew", ".png").string());
}

const std::vector<std::string>& handled() {
    return log();
}

}  // namespace cv::Hooks
