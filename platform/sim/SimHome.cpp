/*
 * Lays out the folder tree of a simulated Mac on disk and makes it the home that this process
 * uses. bootHome builds a SimHome, lets layOut create the folders and bundles, and only then
 * exports CORVALEN_HOME, points notifications, preferences and the main bundle at the new home,
 * and stores it in one process-wide slot. currentHome reads that slot and fills it with the
 * default root when nothing was booted. TemporaryHome runs the same boot on a fresh folder and
 * deletes it at the end.
 */
#include "platform/sim/SimHome.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/Bundle.h"
#include "platform/sim/NotificationSocket.h"
#include "platform/sim/PreferenceStore.h"

namespace mac::sim {

namespace fs = std::filesystem;

namespace {

// Null until bootHome or currentHome fills it. Filling it again destroys the earlier SimHome, so a
// reference from currentHome must not be kept across a later bootHome.
std::unique_ptr<SimHome>& bootedHome() {
    static std::unique_ptr<SimHome> home;
    return home;
}

// Puts a copy of the build's executable into a bundle, so that the bundle's executable is the
// file a process runs, and saving over it inside the simulated Mac never changes the build's file
// (no file of the home shares its inode with one outside). An up-to-date copy is kept; an old one,
// a link or a file sharing the build's inode is replaced through a temporary name.
void installExecutable(const fs::path& built, const fs::path& target) {
    std::error_code ec;
    if (!fs::is_regular_file(built, ec))
        return;
    // symlink_status looks at the target itself, so a link is not taken for a regular file and
    // gets replaced. A copy made at 10:05 of a build from 10:00 is kept if the sizes match; after
    // a rebuild at 10:10 it is older and is replaced.
    auto status = fs::symlink_status(target, ec);
    if (!ec && fs::is_regular_file(status) && !fs::equivalent(built, target, ec) &&
        fs::hard_link_count(target, ec) == 1 && fs::file_size(target, ec) == fs::file_size(built, ec) &&
        fs::last_write_time(target, ec) >= fs::last_write_time(built, ec))
        return;
    fs::path temporary = target;
    temporary += ".new";
    // A leftover temporary must go first: overwriting it in place would write through a link or
    // into a shared inode.
    fs::remove(temporary, ec);
    if (!fs::copy_file(built, temporary, fs::copy_options::overwrite_existing, ec))
        return;
    // The rename swaps the file in one step, and a process running the old executable keeps its
    // old inode. If it fails, the old target stays.
    fs::rename(temporary, target, ec);
    if (ec)
        fs::remove(temporary, ec);
}

// `perms::none` means leave the mode alone; other values replace the whole mode, also on a folder
// that already existed.
bool makeFolder(const fs::path& path, fs::perms perms = fs::perms::none) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (!fs::is_directory(path, ec))
        return false;
    if (perms != fs::perms::none) {
        fs::permissions(path, perms, fs::perm_options::replace, ec);
        if (ec)
            return false;
    }
    return true;
}

// Copies the resources of `from` into `to`, replacing older copies; hidden build files stay
// out, and files already in `to` that `from` lacks stay.
bool copyResources(const fs::path& from, const fs::path& to) {
    if (!makeFolder(to))
        return false;
    std::error_code ec;
    if (!fs::is_directory(from, ec))
        return true;  // a build without resources lays out an empty Resources folder
    // A folder is visited before its contents, so the target's parent exists by the time a file is
    // copied. With `from` as "res", "res/icons/a.svg" lands in "icons/a.svg" below `to`.
    for (auto it = fs::recursive_directory_iterator(from, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& source = it->path();
        if (source.filename().string().starts_with(".")) {
            // Without this the walk would still descend into a hidden folder and copy the visible
            // files in it.
            it.disable_recursion_pending();
            continue;
        }
        const fs::path target = to / fs::relative(source, from, ec);
        if (it->is_directory(ec))
            fs::create_directories(target, ec);
        else
            fs::copy_file(source, target, fs::copy_options::update_existing, ec);
        if (ec)
            return false;
    }
    // An error in opening or advancing the walk ends the loop without entering the body, so it is
    // reported here.
    return !ec;
}

}  // namespace

// A variable set to an empty string counts as unset. CORVALEN_HOME is taken as it is, while
// XDG_DATA_HOME=/data gives /data/corvalen-sim/home.
fs::path SimHome::defaultRoot() {
    if (const char* home = std::getenv("CORVALEN_HOME"); home && *home)
        return home;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return fs::path(data) / "corvalen-sim" / "home";
    const char* user = std::getenv("HOME");
    return fs::path(user && *user ? user : "/tmp") / ".local" / "share" / "corvalen-sim" / "home";
}

bool SimHome::layOut(const fs::path& resources) const {
    using fs::perms;
    const perms privateFolder = perms::owner_all;
    for (const auto& folder : {desktop(), documents(), downloads(), applications(), preferences(), logs(),
                               applicationSupport(), caches(), launchAgents()}) {
        if (!makeFolder(folder))
            return false;
    }
    // Set on every run, so a mode that was loosened since returns to owner-only.
    if (!makeFolder(session(), privateFolder) || !makeFolder(system(), privateFolder))
        return false;

    const fs::path contents = appBundle() / "Contents";
    if (!makeFolder(contents / "MacOS") || !copyResources(resources, contents / "Resources"))
        return false;
    if (!writeBundleInfo(appBundle(),
                         {{"CFBundleIdentifier", appIdentifier},
                          {"CFBundleName", appName},
                          {"CFBundleExecutable", appName},
                          {"CFBundleIconFile", "AppIcon.svg"},
                          {"CFBundlePackageType", "APPL"},
                          {"CFBundleShortVersionString", CORVALEN_VERSION},
                          {"CFBundleVersion", appBuild},
                          {"CVUpdateFeedURL", std::string("https://") + siteHost + "/updates/feed.json"}},
                         {{"CVEnableSystemProfiling", false}}))
        return false;

    const fs::path extension = extensionBundle();
    if (!makeFolder(extension / "Contents" / "MacOS"))
        return false;
    if (!writeBundleInfo(extension, {{"CFBundleIdentifier", extensionIdentifier},
                                     {"CFBundleName", extensionName},
                                     {"CFBundleExecutable", extensionName},
                                     {"CFBundlePackageType", "XPC!"},
                                     {"CFBundleShortVersionString", CORVALEN_VERSION},
                                     {"CFBundleVersion", appBuild}}))
        return false;
    // The extension's executable is the build's, when it has been built.
    const fs::path builtExtension = fs::path(CORVALEN_BUILD_DIR) / extensionName;
    const fs::path extensionExecutable = extension / "Contents" / "MacOS" / extensionName;
    installExecutable(builtExtension, extensionExecutable);
    return true;
}

bool bootHome(const fs::path& root, std::optional<fs::path> resources) {
    std::error_code ec;
    fs::path absolute = fs::absolute(root, ec);
    if (ec)
        return false;
    // Absolute, so that a child process with another working folder finds the same home through
    // CORVALEN_HOME.
    auto home = std::make_unique<SimHome>(absolute.lexically_normal());
    if (!home->layOut(resources.value_or(fs::path(CORVALEN_RESOURCES_DIR))))
        return false;
    if (::setenv("CORVALEN_HOME", home->root().c_str(), 1) != 0)
        return false;
    setNotificationFolder((home->session() / "notifications").string());
    setPreferencesFolder(home->preferences());
    // Taken before the move, which leaves `home` null.
    fs::path bundle = home->appBundle();
    bootedHome() = std::move(home);
    setMainBundlePath(bundle);
    return true;
}

const SimHome& currentHome() {
    auto& home = bootedHome();
    if (!home)
        home = std::make_unique<SimHome>(SimHome::defaultRoot());
    return *home;
}

// Nothing expands inside single quotes, so only the quote itself needs care: close, escaped quote,
// reopen. it's becomes 'it'\''s', and empty text becomes '', still one word.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

bool setBundleExecutable(const fs::path& bundle, const fs::path& program,
                         const std::vector<std::string>& arguments) {
    const fs::path macOS = bundle / "Contents" / "MacOS";
    if (!makeFolder(macOS))
        return false;
    // `exec` replaces the shell, so the program keeps the process id that the opener started.
    // Program "/opt/a b" with argument -x gives: exec '/opt/a b' '-x' "$@".
    std::string script = "#!/bin/sh\nexec " + shellQuoted(program.string());
    for (const auto& argument : arguments)
        script += " " + shellQuoted(argument);
    // Left out of shellQuoted because the shell must expand it, passing on each argument as its
    // own word.
    script += " \"$@\"\n";
    const fs::path executable =
        macOS / Bundle(bundle).infoString("CFBundleExecutable").value_or(SimHome::appName);
    if (!writeFileAtomically(executable, script))
        return false;
    return ::chmod(executable.c_str(), 0755) == 0;
}

TemporaryHome::TemporaryHome(std::optional<fs::path> resources) : home_(fs::path()) {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "corvalen-home-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in `pattern`. `folder_` is set only on success,
    // and an empty one tells the destructor that there is nothing to delete.
    if (::mkdtemp(pattern.data()) != nullptr) {
        folder_ = pattern;
        home_ = SimHome(folder_);
        bootHome(folder_, std::move(resources));
    }
}

TemporaryHome::~TemporaryHome() {
    if (folder_.empty())
        return;
    // Writes still queued for the home's preferences land before it goes.
    PreferenceStore::shared().flush();
    // The error-code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

}  // namespace mac::sim
