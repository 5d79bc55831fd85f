#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"
#include "platform/sim/IconTheme.h"
#include "platform/sim/InstalledApps.h"

namespace mac::sim {

class Desktop;
class SimApp;

// An application installed on the simulated Mac: where its bundle lies, its name, its icon (a
// name in the icon theme, and the colour of the square that stands in without one) and how to
// start it.
struct InstalledApp {
    std::string bundleIdentifier;
    std::string name;
    std::string path;
    uint32_t iconColour = 0x808080;
    std::function<std::unique_ptr<SimApp>()> make;
    // The content types it opens as their default application.
    std::vector<std::string> contentTypes = {};
    std::string iconName = {};
};

// A mounted volume: the name Finder shows and the folder that stands in for its root.
struct MountedVolume {
    std::string name;
    std::filesystem::path path;
};

// The workspace of the simulated Mac: the installed applications, launching and quitting them,
// the activation notices, and the record of URLs opened.
class SimWorkspace : public InstalledApps {
  public:
    explicit SimWorkspace(Desktop& desktop);
    ~SimWorkspace();

    // Installs an application (replacing one with the same identifier).
    void install(InstalledApp app);
    void uninstall(const std::string& bundleIdentifier);
    const InstalledApp* installed(const std::string& bundleIdentifier) const;
    const InstalledApp* installedAt(const std::string& path) const;
    // Every installed application, by identifier.
    const std::map<std::string, InstalledApp>& installedApps() const { return installed_; }
    // The installed application that opens a content type, or nullptr.
    const InstalledApp* opener(const std::string& contentType) const;
    std::optional<std::string> pathForIdentifier(const std::string& bundleIdentifier) const override;
    std::optional<std::string> pathForContentType(const std::string& contentType) const override;

    NotificationCenter& notificationCenter() { return center_; }
    // The icons every application, file and folder is drawn with.
    IconTheme& iconTheme() { return iconTheme_; }

    // Launches the installed application (or finds the running one) and activates it when asked.
    SimApp* open(const InstalledApp& app, const OpenConfiguration& configuration);
    // Quitting: a request the application may refuse, or a forced end.
    bool terminate(int32_t pid);
    bool forceTerminate(int32_t pid);

    // Volumes. `mount` makes a folder appear as a volume with that name (false when the name is
    // empty, the folder does not exist or is already mounted); `unmount` takes it away again.
    // Both post their notice.
    bool mount(const std::string& name, const std::filesystem::path& folder);
    bool unmount(const std::filesystem::path& folder);
    const std::vector<MountedVolume>& volumes() const { return volumes_; }

    // Every URL opened through the workspace, in order.
    std::vector<std::string> openedURLs;

    // Told by the desktop.
    void launched(const SimApp& app);
    void activated(const SimApp& app);
    void terminating(const SimApp& app);

    RunningApplication describe(const SimApp& app) const;

  private:
    void post(const char* name, const RunningApplication& app);
    // Writes the installed applications where other processes of the session read them.
    void publishInstalled() const;

    void postVolumeNotice(const char* name);

    Desktop& desktop_;
    std::map<std::string, InstalledApp> installed_;
    std::vector<MountedVolume> volumes_;
    NotificationCenter center_;
    IconTheme iconTheme_;
    std::shared_ptr<bool> alive_;
};

}  // namespace mac::sim
