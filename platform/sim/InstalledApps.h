#pragma once

#include <optional>
#include <string>

namespace mac::sim {

// The file in the simulated system's folder that lists the installed applications for every
// process of the session (the register Launch Services keeps on a Mac): a JSON array of
// {"identifier", "path", "contentTypes"}.
inline constexpr const char* installedAppsFile = "launchservices.json";

// Which applications are installed, as the process that holds the simulated desktop knows them
// (its workspace). Every other process of the session (the Finder Sync extension) reads the
// register instead, and so links none of the desktop.
class InstalledApps {
  public:
    // The bundle path of the installed application with that identifier.
    virtual std::optional<std::string> pathForIdentifier(const std::string& bundleIdentifier) const = 0;
    // The bundle path of the application that opens a content type by default.
    virtual std::optional<std::string> pathForContentType(const std::string& contentType) const = 0;

    // The workspace's lookups ask `apps` while it is this process's; nothing (the start) means
    // the register. Withdrawing one that is not this process's changes nothing.
    static void adopt(const InstalledApps* apps);
    static void withdraw(const InstalledApps* apps);

  protected:
    ~InstalledApps() = default;
};

}  // namespace mac::sim
