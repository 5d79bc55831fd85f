#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mac::sim {

// The simulated Mac's home folder and the places inside it. Nothing of the real user's home
// is touched: every folder of the simulated user lies below `root`.
class SimHome {
  public:
    // The identifier, build and bundle names of the application laid out in the home.
    static constexpr const char* appIdentifier = "com.corvalen.mac";
    static constexpr const char* appBuild = "1";
    static constexpr const char* appName = "Corvalen";
    static constexpr const char* extensionIdentifier = "com.corvalen.mac.FinderExtension";
    static constexpr const char* extensionName = "Pellory";
    // The product's web site. It is not on the real network: only its stand-in answers for it.
    static constexpr const char* siteHost = "corvalen.app";

    // $CORVALEN_HOME when set, else corvalen-sim/home in the user's data folder
    // ($XDG_DATA_HOME, or ~/.local/share).
    static std::filesystem::path defaultRoot();

    explicit SimHome(std::filesystem::path root) : root_(std::move(root)) {}

    // Creates whatever is missing: the user's folders, the Library folders, the session's
    // private runtime folder and the application bundle with its extension, whose resources are
    // copied from `resources`. Running it again keeps everything that is there and refreshes the
    // bundle's information and resources. False when a folder or file cannot be made.
    bool layOut(const std::filesystem::path& resources) const;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path desktop() const { return root_ / "Desktop"; }
    std::filesystem::path documents() const { return root_ / "Documents"; }
    std::filesystem::path downloads() const { return root_ / "Downloads"; }
    std::filesystem::path applications() const { return root_ / "Applications"; }
    std::filesystem::path library() const { return root_ / "Library"; }
    std::filesystem::path preferences() const { return library() / "Preferences"; }
    std::filesystem::path logs() const { return library() / "Logs"; }
    std::filesystem::path applicationSupport() const { return library() / "Application Support"; }
    std::filesystem::path caches() const { return library() / "Caches"; }
    std::filesystem::path launchAgents() const { return library() / "LaunchAgents"; }
    // The login session's runtime folder, readable by this user only.
    std::filesystem::path session() const { return root_ / ".session"; }
    // State the simulated system keeps outside the user's folders (extension registry, ...).
    std::filesystem::path system() const { return root_ / ".system"; }
    // The simulated system's own "/Library" (launchd folders for every user).
    std::filesystem::path systemLibrary() const { return system() / "Library"; }
    std::filesystem::path appBundle() const { return applications() / "Corvalen.app"; }
    std::filesystem::path extensionBundle() const {
        return appBundle() / "Contents" / "PlugIns" / "Pellory.appex";
    }

  private:
    std::filesystem::path root_;
};

// Lays out the home at `root` (SimHome::layOut with the build's resources, or `resources` when
// given), makes it the current user's home for this process and sets CORVALEN_HOME so that child
// processes and the tools find it. The main bundle becomes the one laid out there. False when
// the home cannot be made.
bool bootHome(const std::filesystem::path& root, std::optional<std::filesystem::path> resources = {});

// The home in use: the booted one, else the one at SimHome::defaultRoot() (not laid out).
const SimHome& currentHome();

// Makes `bundle` the running application's bundle (for example a copy outside Applications).
void setMainBundlePath(const std::filesystem::path& bundle);

// Replaces what `launchArguments()` answers (the runner passes on the arguments meant for the
// application). Without it the process's own command line is used.
void setLaunchArguments(std::vector<std::string> arguments);

// Writes a bundle's information dictionary (Contents/Info.plist) with these text and Boolean
// values.
bool writeBundleInfo(const std::filesystem::path& bundle, const std::map<std::string, std::string>& values,
                     const std::map<std::string, bool>& booleans = {});

// Makes the bundle's executable (Contents/MacOS/<name>, named in its information) a small
// script that starts `program` with `arguments` and then whatever arguments it is given, so that
// opening the bundle starts that program. False when it cannot be written.
bool setBundleExecutable(const std::filesystem::path& bundle, const std::filesystem::path& program,
                         const std::vector<std::string>& arguments);

// Quotes `text` for a POSIX shell so that it is one word with no expansion.
std::string shellQuoted(const std::string& text);

// A fresh home in a new temporary folder, booted on construction and removed with everything in
// it on destruction. For tests.
class TemporaryHome {
  public:
    explicit TemporaryHome(std::optional<std::filesystem::path> resources = {});
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;
    const SimHome& home() const { return home_; }
    const std::filesystem::path& root() const { return home_.root(); }

  private:
    std::filesystem::path folder_;
    SimHome home_;
};

}  // namespace mac::sim
