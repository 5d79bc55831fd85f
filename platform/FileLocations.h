#pragma once

#include <filesystem>
#include <string_view>

namespace mac {

// The current user's standard folders. Each answers the folder's path whether or not it exists.
struct FileLocations {
    // The user's home folder.
    static std::filesystem::path home();
    static std::filesystem::path desktop();
    static std::filesystem::path documents();
    static std::filesystem::path downloads();
    // The user's Bin, where moved-away items wait.
    static std::filesystem::path bin();
    // The system's Applications folder ("/Applications"), where applications are installed.
    static std::filesystem::path systemApplications();
    // The user's Applications folder (in the home folder).
    static std::filesystem::path applications();
    static std::filesystem::path library();
    // Library/Logs: where diagnostic files go.
    static std::filesystem::path logs();
    static std::filesystem::path preferences();
    static std::filesystem::path applicationSupport();
    static std::filesystem::path caches();
    static std::filesystem::path launchAgents();
    // The system's launchd folders for every user: "/Library/LaunchAgents" and
    // "/Library/LaunchDaemons".
    static std::filesystem::path systemLaunchAgents();
    static std::filesystem::path systemLaunchDaemons();
    // The user's own temporary folder (not shared with other users), made when missing; empty
    // when it cannot be made.
    static std::filesystem::path temporary();
    // Makes a new folder that only this user can enter (0700) inside `parent`, named `prefix`
    // followed by six random characters; empty when it cannot be made.
    static std::filesystem::path makePrivateFolder(const std::filesystem::path& parent,
                                                   std::string_view prefix);
};

}  // namespace mac
