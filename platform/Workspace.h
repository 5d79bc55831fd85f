#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/NotificationCenter.h"

namespace mac {

// A running application as the workspace reports it.
struct RunningApplication {
    int32_t pid = 0;
    std::optional<std::string> bundleIdentifier;
    std::string localizedName;
};

// The workspace: which application is in front, notices when another one is activated, and
// the installed applications by bundle identifier.
class Workspace {
  public:
    // Posted on `notificationCenter()` when an application was activated; the application is in
    // the user information under `applicationKey` as a RunningApplication (it may be missing).
    static constexpr std::string_view didActivateApplicationNotification = "didActivateApplication";
    static constexpr std::string_view applicationKey = "application";

    // The workspace's own notification centre.
    static NotificationCenter& notificationCenter();

    static std::optional<RunningApplication> frontmostApplication();
    // The bundle of the installed application with that identifier.
    static std::optional<std::filesystem::path> urlForApplication(std::string_view bundleIdentifier);
    // The name the file manager shows for a file: its last path component, extension included.
    static std::string displayName(const std::filesystem::path& path);
};

}  // namespace mac
