#include "main/onboarding/UpdaterDelegate.h"

#include "main/onboarding/UpdateBadge.h"
#include "main/onboarding/Updater.h"

namespace cv {

std::vector<FeedParameter> UpdaterDelegate::feedParameters(bool) {
    std::vector<FeedParameter> out;
    for (const auto& [key, value] : Updater::feedParameters())
        out.push_back({key, key, value, value});
    return out;
}

void UpdaterDelegate::didNotFindUpdate() {
    // Decided when the queued block runs, so a ready badge queued just before survives.
    badge_.clearUnlessReady();
}

bool UpdaterDelegate::willInstallUpdateOnQuit(const UpdateItem& item, std::function<void()> installNow) {
    badge_.show(item.displayVersion, std::move(installNow));
    return true;
}

void UpdaterDelegate::preparedUpdateDiscarded() {
    badge_.withdrawInstall();
}

}  // namespace cv
