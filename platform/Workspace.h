#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileManager.h"
#include "platform/Image.h"
#include "platform/NotificationCenter.h"

namespace mac {

// How an application shows itself: with a Dock icon and menu bar, as an accessory without a
// Dock icon, or not at all.
enum class ApplicationActivationPolicy { regular, accessory, prohibited };

// A running application as the workspace reports it. The identity (process, bundle, name) is
// fixed when the value is made; the state calls ask the system each time, so a value kept after
// the application quit reports it terminated.
class RunningApplication {
  public:
    RunningApplication() = default;

    // This process.
    static RunningApplication current();
    static std::optional<RunningApplication> withPid(int32_t pid);
    // Every running instance with that bundle identifier, in launch order.
    static std::vector<RunningApplication> withBundleIdentifier(const std::string& bundleIdentifier);

    int32_t processIdentifier() const { return pid_; }
    const std::optional<std::string>& bundleIdentifier() const { return bundleIdentifier_; }
    const std::optional<std::string>& localizedName() const { return name_; }
    // The application bundle's path; absent for processes without a bundle.
    const std::optional<std::string>& bundlePath() const { return bundlePath_; }

    ApplicationActivationPolicy activationPolicy() const;
    bool isHidden() const;
    bool isActive() const;
    bool isTerminated() const;

    // Brings the application to the front; false when it cannot be activated.
    bool activate() const;
    // Hands this application's right to activate on to `to`, so that the activation `to` asks
    // for next is not refused as coming from an application behind.
    void yieldActivation(const RunningApplication& to) const;
    bool hide() const;
    bool unhide() const;
    // Asks the application to quit, as the user's Quit does. The answer only says the request was
    // delivered: the application may refuse (watch `isTerminated`).
    bool terminate() const;
    // Ends the application without asking.
    bool forceTerminate() const;

    bool operator==(const RunningApplication& other) const { return pid_ == other.pid_; }

    RunningApplication(int32_t pid, std::optional<std::string> bundleIdentifier,
                       std::optional<std::string> name, std::optional<std::string> bundlePath)
        : pid_(pid),
          bundleIdentifier_(std::move(bundleIdentifier)),
          name_(std::move(name)),
          bundlePath_(std::move(bundlePath)) {}

  private:
    int32_t pid_ = 0;
    std::optional<std::string> bundleIdentifier_;
    std::optional<std::string> name_;
    std::optional<std::string> bundlePath_;
};

// Options for opening an application.
struct OpenConfiguration {
    std::vector<std::string> arguments;
    bool activates = true;
};

// The workspace: installed and running applications, activation notices, opening
// applications, files and URLs.
namespace Workspace {

// Notices on `notificationCenter()`; each carries the application under `applicationKey`
// (a RunningApplication).
inline constexpr const char* didActivateApplication = "workspaceDidActivateApplication";
inline constexpr const char* didLaunchApplication = "workspaceDidLaunchApplication";
inline constexpr const char* didTerminateApplication = "workspaceDidTerminateApplication";
inline constexpr const char* applicationKey = "application";
// Notices on `notificationCenter()` when a volume has been mounted or unmounted.
inline constexpr const char* didMount = "workspaceDidMount";
inline constexpr const char* didUnmount = "workspaceDidUnmount";

// The workspace's own notification centre. Notices are delivered on the main thread after the
// change that caused them.
NotificationCenter& notificationCenter();

// Running applications in launch order.
std::vector<RunningApplication> runningApplications();
std::optional<RunningApplication> frontmostApplication();

// The bundle path of the installed application with that identifier; nothing when none is.
std::optional<std::string> urlForApplication(const std::string& bundleIdentifier);
// The bundle path of the application that opens files of a content type by default; nothing when
// no installed application does.
std::optional<std::string> urlForApplicationToOpen(const std::string& contentType);
// The display name of the application bundle at a path, without ".app".
std::optional<std::string> applicationName(const std::string& bundlePath);
// The name the file manager shows for a path: its last component, extension included.
std::string displayName(const std::string& path);
// Icons are square pictures `pixels` wide and high (32 unless asked otherwise), drawn for that
// size; draw them at their size in pixels, or scaled down, for the sharpest result.
// The icon of the application bundle at a path; nothing when no application is there.
std::optional<Image> icon(const std::string& bundlePath, int pixels = 32);
// The icon the file manager shows for any path: an application's own for a bundle, a folder's or
// the icon of the file's content type otherwise. Never empty.
Image iconForFile(const std::string& path, int pixels = 32);
// The icon of documents of a content type ("public.plain-text"). Never empty.
Image iconForContentType(const std::string& contentType, int pixels = 32);

// Opens (launches, or brings forward when running) the application at a bundle path; false when
// no application is there.
bool openApplication(const std::string& bundlePath, const OpenConfiguration& configuration = {});
// Opens files with the application at `bundlePath`, or with each file's default application
// when empty. False when no application can open them.
bool openFiles(const std::vector<std::string>& paths, const std::string& bundlePath = {},
               const OpenConfiguration& configuration = {});
// Shows the items in the file manager: their folder in a window, the items selected, the file
// manager brought forward (started when it does not run). False when no path is given or none
// exists.
bool activateFileViewer(const std::vector<std::string>& paths);
// Moves the items to the Bin, as the file manager's Move to Bin does, off the main thread;
// `completion` runs on the main thread with each item's result, in the order given.
void recycle(const std::vector<std::string>& paths,
             std::function<void(std::vector<FileResult> results)> completion);
// Opens a URL: a file URL opens the file, a System Settings deep link
// ("x-apple.systempreferences:...") opens that pane, web URLs go to the browser. False for a
// text that is not a URL with a scheme.
bool openURL(const std::string& url);

}  // namespace Workspace

}  // namespace mac
