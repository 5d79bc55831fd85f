#pragma once

#include <filesystem>

namespace mac {

// The current user's standard folders. Each answers the folder's path whether or not it exists.
struct FileLocations {
    // The user's home folder.
    static std::filesystem::path home();
    static std::filesystem::path desktop();
    static std::filesystem::path documents();
    static std::filesystem::path downloads();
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
};

}  // namespace mac
