/*
 * Routes two named requests to the settings controller's picture routines, each with its own
 * output folder. The list that answers() searches and the comparisons in handleHook spell the
 * names separately, so a new hook has to be added to both; an unmatched name does nothing.
 */
#include "main/settings/SettingsHooks.h"

#include <algorithm>

#include "main/settings/SettingsController.h"
#include "platform/LogFiles.h"

namespace cv {

const std::vector<std::string_view>& SettingsHooks::names() {
    static const std::vector<std::string_view> hooks = {"settingssnapshot", "appearancecheck"};
    return hooks;
}

bool SettingsHooks::answers(std::string_view name) {
    const auto& all = names();
    return std::find(all.begin(), all.end(), name) != all.end();
}

void SettingsHooks::handleHook(std::string_view name, const mac::DistributedNotification&) {
    // The folders sit beside the other pictures for checks, in the user's Library/Logs.
    const auto logs = mac::LogFiles::path("settings", "").parent_path();
    if (name == "settingssnapshot")
        settings_.snapshotAll(logs / "Corvalen-settings");
    else if (name == "appearancecheck")
        settings_.appearanceCheck(logs / "Corvalen-appearance");
}

}  // namespace cv
