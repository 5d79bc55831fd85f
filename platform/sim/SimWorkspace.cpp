/*
 * Keeps the table of installed applications, starts and ends them on the Desktop, and tells
 * watchers about it. Lookups by identifier, path or content type read that one table, which
 * install and uninstall change and then write out as a register. open and the two terminate calls
 * act on the Desktop, which reports back through launched, activated and terminating. Those
 * reports and volume changes become notices queued on the main run loop; one still queued when the
 * workspace goes away is dropped.
 */
#include "platform/sim/SimWorkspace.h"

#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/AtomicFile.h"
#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimApp.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/apps/ActivityMonitor.h"
#include "platform/sim/apps/Finder.h"
#include "platform/sim/apps/SystemApps.h"
#include "platform/sim/apps/TextEdit.h"

namespace mac::sim {

namespace fs = std::filesystem;

SimWorkspace::SimWorkspace(Desktop& desktop) : desktop_(desktop), alive_(std::make_shared<bool>(true)) {
    // The values run in the order identifier, name, path, icon colour, factory, content types,
    // icon name. Of the built-in applications TextEdit alone declares content types, so it alone
    // can be an opener until others are installed.
    install({Finder::bundleID,
             "Finder",
             "/System/Library/CoreServices/Finder.app",
             0x3C8DEB,
             [] { return std::make_unique<Finder>(); },
             {},
             "system-file-manager"});
    install({ActivityMonitor::bundleID,
             "Activity Monitor",
             "/System/Applications/Utilities/Activity Monitor.app",
             0x2E2E2E,
             [] { return std::make_unique<ActivityMonitor>(); },
             {},
             "utilities-system-monitor"});
    install({"com.apple.TextEdit",
             "TextEdit",
             "/System/Applications/TextEdit.app",
             0xE8E4D8,
             [] { return std::make_unique<TextEdit>(); },
             {"public.plain-text", "public.rtf"},
             "accessories-text-editor"});
    install({SystemSettings::bundleID,
             "System Settings",
             "/System/Applications/System Settings.app",
             0x8E8E93,
             [] { return std::make_unique<SystemSettings>(); },
             {},
             "preferences-system"});
    install({ScreenshotTool::bundleID,
             "Screenshot",
             "/System/Applications/Utilities/Screenshot.app",
             0x5A5A5E,
             [] { return std::make_unique<ScreenshotTool>(); },
             {},
             "accessories-screenshot"});
    install({MissionControlLauncher::bundleID,
             "Mission Control",
             "/System/Applications/Mission Control.app",
             0x3A6EA5,
             [] { return std::make_unique<MissionControlLauncher>(); },
             {},
             "desktop-effects"});
    // Done after the built-in installs, so that lookups made through InstalledApps find the full
    // table from the start.
    InstalledApps::adopt(this);
}

SimWorkspace::~SimWorkspace() {
    InstalledApps::withdraw(this);
}

void SimWorkspace::install(InstalledApp app) {
    // The identifier is copied first because the move below empties app. Assigning in place keeps
    // the map node, so a pointer from installed stays valid through a replacement, until uninstall
    // erases the entry.
    std::string id = app.bundleIdentifier;
    installed_[id] = std::move(app);
    publishInstalled();
}

void SimWorkspace::uninstall(const std::string& bundleIdentifier) {
    installed_.erase(bundleIdentifier);
    publishInstalled();
}

// Goes through the map in identifier order, so when two applications claim the same content type
// the one with the smaller identifier wins. Types are compared as exact strings.
const InstalledApp* SimWorkspace::opener(const std::string& contentType) const {
    for (const auto& [id, app] : installed_)
        if (std::find(app.contentTypes.begin(), app.contentTypes.end(), contentType) !=
            app.contentTypes.end())
            return &app;
    return nullptr;
}

void SimWorkspace::publishInstalled() const {
    // Only a session with its own simulated home has a place for the register.
    if (!std::getenv("CORVALEN_HOME"))
        return;
    nlohmann::json apps = nlohmann::json::array();
    for (const auto& [id, app] : installed_)
        apps.push_back({{"identifier", id}, {"path", app.path}, {"contentTypes", app.contentTypes}});
    std::error_code ec;
    fs::path folder = currentHome().system();
    if (fs::is_directory(folder, ec))
        writeFileAtomically(folder / installedAppsFile, apps.dump() + "\n");
}

const InstalledApp* SimWorkspace::installed(const std::string& bundleIdentifier) const {
    auto it = installed_.find(bundleIdentifier);
    return it == installed_.end() ? nullptr : &it->second;
}

std::optional<std::string> SimWorkspace::pathForIdentifier(const std::string& bundleIdentifier) const {
    if (const InstalledApp* app = installed(bundleIdentifier))
        return app->path;
    return std::nullopt;
}

std::optional<std::string> SimWorkspace::pathForContentType(const std::string& contentType) const {
    if (const InstalledApp* app = opener(contentType))
        return app->path;
    return std::nullopt;
}

const InstalledApp* SimWorkspace::installedAt(const std::string& path) const {
    // Trailing slashes do not count: "/System/Applications/TextEdit.app/" still finds TextEdit. A
    // lone "/" is left as it is.
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    for (const auto& [id, app] : installed_)
        if (app.path == p)
            return &app;
    return nullptr;
}

// Returns the running instance if one has the same identifier, and nullptr when the application is
// not running and has no factory. The arguments in configuration reach a new instance only; a
// running one is at most activated.
SimApp* SimWorkspace::open(const InstalledApp& app, const OpenConfiguration& configuration) {
    SimApp* running = nullptr;
    for (const auto& a : desktop_.apps())
        if (a->bundleIdentifier() == app.bundleIdentifier) {
            running = a.get();
            break;
        }
    if (!running) {
        if (!app.make)
            return nullptr;
        std::unique_ptr<SimApp> made = app.make();
        made->launchArguments = configuration.arguments;
        // A new application activates itself when it is regular; an open that should not
        // activate puts the previous front application back.
        int32_t front = desktop_.frontmostPid();
        running = &desktop_.addApp(std::move(made));
        if (!configuration.activates && front != 0 && desktop_.frontmostPid() != front)
            desktop_.activate(front);
    } else if (configuration.activates) {
        desktop_.activate(running->pid());
    }
    return running;
}

// True means that the request was accepted, not that the application ended: it may refuse in
// shouldTerminate, and one with an answerDelay above 0 is not even asked. False means an unknown
// pid or the host application, which cannot be ended from here.
bool SimWorkspace::terminate(int32_t pid) {
    SimApp* app = desktop_.app(pid);
    if (!app || app == &desktop_.hostApp())
        return false;
    // A hung application never gets to answer.
    if (app->answerDelay > 0)
        return true;
    if (app->shouldTerminate())
        app->quit();
    return true;
}

bool SimWorkspace::forceTerminate(int32_t pid) {
    SimApp* app = desktop_.app(pid);
    if (!app || app == &desktop_.hostApp())
        return false;
    desktop_.removeApp(pid);
    return true;
}

// The path comes from the installed table, so an application that is not in it has none. An empty
// identifier becomes an absent one.
RunningApplication SimWorkspace::describe(const SimApp& app) const {
    std::optional<std::string> path;
    if (const InstalledApp* i = installed(app.bundleIdentifier()))
        path = i->path;
    std::optional<std::string> id;
    if (!app.bundleIdentifier().empty())
        id = app.bundleIdentifier();
    return RunningApplication(app.pid(), id, app.name(), path);
}

void SimWorkspace::launched(const SimApp& app) {
    // This process is running before anyone can watch for it.
    if (app.pid() == static_cast<int32_t>(getpid()))
        return;
    post(Workspace::didLaunchApplication, describe(app));
}

void SimWorkspace::activated(const SimApp& app) {
    post(Workspace::didActivateApplication, describe(app));
}

void SimWorkspace::terminating(const SimApp& app) {
    // The description is made now, because the notice is delivered later, when the application may
    // be gone.
    post(Workspace::didTerminateApplication, describe(app));
}

bool SimWorkspace::mount(const std::string& name, const std::filesystem::path& folder) {
    std::error_code ec;
    if (name.empty() || !std::filesystem::is_directory(folder, ec))
        return false;
    // equivalent compares the folders themselves and not their spelling, so a second path to a
    // mounted folder, such as a symbolic link, is refused too.
    for (const auto& v : volumes_)
        if (std::filesystem::equivalent(v.path, folder, ec))
            return false;
    volumes_.push_back({name, folder});
    postVolumeNotice(Workspace::didMount);
    return true;
}

bool SimWorkspace::unmount(const std::filesystem::path& folder) {
    auto it = std::find_if(volumes_.begin(), volumes_.end(),
                           [&](const MountedVolume& v) { return v.path == folder; });
    if (it == volumes_.end())
        return false;
    volumes_.erase(it);
    postVolumeNotice(Workspace::didUnmount);
    return true;
}

void SimWorkspace::postVolumeNotice(const char* name) {
    NotificationCenter* center = &center_;
    // The weak pointer lets the queued call see whether the workspace still exists before it
    // touches center, which is a plain pointer into it. name is kept as a pointer as well, so it
    // must outlive the queue, as a string constant does.
    std::weak_ptr<bool> alive = alive_;
    RunLoop::main().async([center, alive, name] {
        if (alive.lock())
            center->post(name);
    });
}

void SimWorkspace::post(const char* name, const RunningApplication& app) {
    // Notices go out after the change that caused them, never in the middle of it.
    Notification n{name, nullptr, {}};
    n.userInfo[Workspace::applicationKey] = app;
    NotificationCenter* center = &center_;
    std::weak_ptr<bool> alive = alive_;
    RunLoop::main().async([center, alive, n = std::move(n)]() mutable {
        if (alive.lock())
            center->post(std::move(n));
    });
}

}  // namespace mac::sim
