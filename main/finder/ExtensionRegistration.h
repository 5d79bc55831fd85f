#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main/core/app/FinderExtensionBundle.h"
#include "platform/ChildProcess.h"
#include "platform/DispatchQueue.h"

namespace cv {

// Keeps the Finder extension's registration in line with the New menu's switch, through the
// system's extension tool and a process search run as child processes: exactly one registered
// copy (the one inside this application), enabled while the switch is on, and restarted when the
// system has it enabled but none of its processes runs.
//
// Passes run one at a time on a private serial queue, off the main thread; each re-reads the
// switch just before it enables or disables, so the registry ends as the last switch asks.
class ExtensionRegistration {
  public:
    static constexpr const char* extensionID = FinderExtensionBundle::extensionID;
    static constexpr const char* pluginkitPath = FinderExtensionBundle::pluginkitPath;
    static constexpr const char* pgrepPath = "/usr/bin/pgrep";
    // Each tool may run this long; an overrun counts as a failed run.
    static constexpr double toolTimeLimit = 10.0;

    struct Services {
        // The switch of the fix alone (no pause, no exclusion); safe on any thread.
        std::function<bool()> wanted;
        // Whether Finder runs; asked on the main thread when a restart pass is queued.
        std::function<bool()> finderRuns;
        // The extension bundle inside this application, or nothing.
        std::function<std::optional<std::filesystem::path>()> ourExtensionPath;
        // Waits on the queue's thread between disabling and enabling in a restart.
        std::function<void(double seconds)> sleep;
    };

    explicit ExtensionRegistration(Services services);
    ~ExtensionRegistration();  // waits for queued passes

    // Queue a pass.
    void syncSoon();
    void restartSoon();
    // Blocks until every queued pass has run.
    void wait();

    // The passes themselves; they block the calling thread while the tools run.
    void syncExtension();
    // `finderRuns` as read when the pass was queued; nothing asks now.
    void restartIfNotRunning(std::optional<bool> finderRuns = std::nullopt);

    // The tools.
    std::string pluginkit(const std::vector<std::string>& arguments) const;
    std::vector<std::string> registeredPaths() const;
    std::optional<bool> extensionEnabled() const;
    bool extensionRunning() const;

    // The paths of the registered copies in a listing: on each line, the text from the first
    // tab directly followed by "/" to the end, trimmed of blanks and tabs.
    static std::vector<std::string> parseRegisteredPaths(const std::string& listing);
    // The enabled state in a listing: the first line that holds the identifier, trimmed, begins
    // with "+"; nothing when no line holds it.
    static std::optional<bool> parseEnabled(const std::string& listing);

  private:
    Services services_;
    mac::DispatchQueue queue_;
};

}  // namespace cv
