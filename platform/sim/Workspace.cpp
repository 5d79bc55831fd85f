/*
 * Answers the application and workspace calls from the simulated desktop that Desktop::shared()
 * holds. A RunningApplication is looked up by its pid again at each call, so a handle may outlive
 * its application and then reports it as terminated. The Workspace functions find an installed
 * application by path or bundle identifier, have the desktop's workspace open it, and then pass
 * documents to the application that comes back. Icon requests go to WorkspaceIcons, whose surfaces
 * are turned into images here. Failures come back as false or an empty optional.
 */
#include "platform/Workspace.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/sim/Desktop.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/WorkspaceIcons.h"
#include "platform/sim/apps/Finder.h"

namespace mac {

using sim::Desktop;
using sim::SimApp;

namespace {

// Null once no application has this pid. The pointer is fetched for one call and not kept, since
// the application may end between calls.
SimApp* live(int32_t pid) {
    return Desktop::shared().app(pid);
}

std::optional<std::string> schemeOf(const std::string& url) {
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return std::nullopt;
    for (size_t i = 0; i < colon; ++i) {
        char c = url[i];
        // The cast to unsigned char matters: the character tests are undefined for negative
        // values, which bytes of UTF-8 text can have where char is signed.
        bool ok =
            std::isalpha(static_cast<unsigned char>(c)) ||
            (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
        if (!ok)
            return std::nullopt;
    }
    std::string s = url.substr(0, colon);
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Turns each %XX into one byte, so "a%20b" becomes "a b" and a UTF-8 character written as several
// escapes comes out as its bytes in order. A '%' without two hex digits after it is kept as it
// stands.
std::string percentDecoded(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            // Skips the two digits just read; the loop's own step passes the '%'.
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The application that opens a file by default: a folder opens in Finder, documents go to
// TextEdit.
const sim::InstalledApp* defaultAppFor(const std::string& path) {
    // With an error code, a path that cannot be examined counts as no directory instead of
    // throwing, and so goes to TextEdit.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return Desktop::shared().workspace().installed(sim::Finder::bundleID);
    return Desktop::shared().workspace().installed("com.apple.TextEdit");
}

}  // namespace

RunningApplication RunningApplication::current() {
    Desktop& d = Desktop::shared();
    return d.workspace().describe(d.hostApp());
}

std::optional<RunningApplication> RunningApplication::withPid(int32_t pid) {
    if (SimApp* a = live(pid))
        return Desktop::shared().workspace().describe(*a);
    return std::nullopt;
}

// Several running applications may share an identifier, so all matches are returned, in the order
// runningApplications gives them; none gives an empty list.
std::vector<RunningApplication> RunningApplication::withBundleIdentifier(
    const std::string& bundleIdentifier) {
    std::vector<RunningApplication> out;
    for (const RunningApplication& a : Workspace::runningApplications())
        if (a.bundleIdentifier() == bundleIdentifier)
            out.push_back(a);
    return out;
}

ApplicationActivationPolicy RunningApplication::activationPolicy() const {
    SimApp* a = live(pid_);
    // An application that has ended reports the same policy as one that may not be activated.
    if (!a)
        return ApplicationActivationPolicy::prohibited;
    switch (a->activationPolicy()) {
        case sim::ActivationPolicy::regular:
            return ApplicationActivationPolicy::regular;
        case sim::ActivationPolicy::accessory:
            return ApplicationActivationPolicy::accessory;
        case sim::ActivationPolicy::prohibited:
            break;
    }
    return ApplicationActivationPolicy::prohibited;
}

bool RunningApplication::isHidden() const {
    SimApp* a = live(pid_);
    return a && a->isHidden();
}

bool RunningApplication::isActive() const {
    // Both tests are needed: the frontmost pid alone does not show that an application still
    // stands behind it.
    return live(pid_) && Desktop::shared().frontmostPid() == pid_;
}

bool RunningApplication::isTerminated() const {
    return live(pid_) == nullptr;
}

bool RunningApplication::activate() const {
    SimApp* a = live(pid_);
    // True means that the request was passed on. An application whose policy is prohibited is
    // refused here, before the desktop is asked to change anything.
    if (!a || a->activationPolicy() == sim::ActivationPolicy::prohibited)
        return false;
    Desktop::shared().activate(pid_);
    return true;
}

void RunningApplication::yieldActivation(const RunningApplication&) const {
    // The simulated window server lets any application come forward when asked, so there is no
    // right to hand on.
}

bool RunningApplication::hide() const {
    if (!live(pid_))
        return false;
    Desktop::shared().setHidden(pid_, true);
    return true;
}

bool RunningApplication::unhide() const {
    if (!live(pid_))
        return false;
    Desktop::shared().setHidden(pid_, false);
    return true;
}

bool RunningApplication::terminate() const {
    return Desktop::shared().workspace().terminate(pid_);
}

bool RunningApplication::forceTerminate() const {
    return Desktop::shared().workspace().forceTerminate(pid_);
}

namespace Workspace {

NotificationCenter& notificationCenter() {
    return Desktop::shared().workspace().notificationCenter();
}

// Describes each application the desktop holds, whatever its activation policy. The result is a
// snapshot: applications started later are not added to it.
std::vector<RunningApplication> runningApplications() {
    Desktop& d = Desktop::shared();
    std::vector<RunningApplication> out;
    for (const auto& a : d.apps())
        out.push_back(d.workspace().describe(*a));
    return out;
}

std::optional<RunningApplication> frontmostApplication() {
    // Goes through withPid, so the answer is empty when no live application has the frontmost pid.
    return RunningApplication::withPid(Desktop::shared().frontmostPid());
}

std::optional<std::string> applicationName(const std::string& bundlePath) {
    if (const sim::InstalledApp* a = Desktop::shared().workspace().installedAt(bundlePath))
        return a->name;
    return std::nullopt;
}

std::string displayName(const std::string& path) {
    std::filesystem::path p(path);
    auto name = p.filename();
    // A path ending in a slash has an empty last component, so the name is taken from its parent:
    // "/a/Foo.app/" gives "Foo.app". The extension stays in the name.
    if (name.empty())
        name = p.parent_path().filename();
    return name.string();
}

std::optional<Image> icon(const std::string& bundlePath, int pixels) {
    std::string p = bundlePath;
    // Trailing slashes would defeat the ".app" test below; "/" itself is left alone.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const sim::InstalledApp* a = Desktop::shared().workspace().installedAt(p);
    std::error_code ec;
    // A bundle need not be installed to have an icon, but it must then be a directory ending in
    // ".app". Other paths get no icon here, while iconForFile draws something for any path.
    if (!a && !(p.ends_with(".app") && std::filesystem::is_directory(p, ec)))
        return std::nullopt;
    return sim::IconArt::toImage(sim::WorkspaceIcons::forBundle(p, pixels));
}

Image iconForFile(const std::string& path, int pixels) {
    std::error_code ec;
    const bool folder = std::filesystem::is_directory(path, ec);
    return sim::IconArt::toImage(sim::WorkspaceIcons::forItem(path, folder, pixels));
}

Image iconForContentType(const std::string& contentType, int pixels) {
    return sim::IconArt::toImage(sim::WorkspaceIcons::forContentType(contentType, pixels));
}

bool openApplication(const std::string& bundlePath, const OpenConfiguration& configuration) {
    Desktop& d = Desktop::shared();
    const sim::InstalledApp* a = d.workspace().installedAt(bundlePath);
    return a && d.workspace().open(*a, configuration);
}

// An empty bundlePath lets each file choose its own default application, so one call may open
// several. True only if every file was opened; an empty list is a failure.
bool openFiles(const std::vector<std::string>& paths, const std::string& bundlePath,
               const OpenConfiguration& configuration) {
    Desktop& d = Desktop::shared();
    if (paths.empty())
        return false;
    bool all = true;
    for (const std::string& path : paths) {
        const sim::InstalledApp* a =
            bundlePath.empty() ? defaultAppFor(path) : d.workspace().installedAt(bundlePath);
        SimApp* app = a ? d.workspace().open(*a, configuration) : nullptr;
        // The running result stands last on purpose: with it first, one failure would
        // short-circuit the rest and later documents would not be opened.
        all = app && app->openDocument(path) && all;
    }
    return all;
}

bool activateFileViewer(const std::vector<std::string>& paths) {
    std::vector<std::filesystem::path> items;
    std::error_code ec;
    // Paths that do not exist are dropped quietly; the call fails early only when none is left.
    for (const auto& p : paths)
        if (std::filesystem::exists(p, ec))
            items.emplace_back(p);
    Desktop& d = Desktop::shared();
    const sim::InstalledApp* a = d.workspace().installed(sim::Finder::bundleID);
    if (items.empty() || !a)
        return false;
    // The workspace hands back a general application, and only a Finder can reveal items, hence
    // the checked cast.
    auto* finder = dynamic_cast<sim::Finder*>(d.workspace().open(*a, {}));
    if (!finder)
        return false;
    finder->start();
    return finder->reveal(items) != 0;
}

bool openURL(const std::string& url) {
    auto scheme = schemeOf(url);
    if (!scheme)
        return false;
    Desktop& d = Desktop::shared();
    // Recorded before any handling, so a URL with a valid scheme is listed even when opening it
    // then fails. One without a scheme is not.
    d.workspace().openedURLs.push_back(url);
    if (*scheme == "file") {
        std::string rest = url.substr(5);
        if (rest.rfind("//", 0) == 0) {
            size_t slash = rest.find('/', 2);
            if (slash == std::string::npos)
                return false;
            rest = rest.substr(slash);
        }
        // Decoding comes after the host is cut off, so an escaped slash cannot be mistaken for the
        // end of the host.
        std::string path = percentDecoded(rest);
        // An installed application's path launches it; anything else is opened as a document by
        // its default application.
        if (const sim::InstalledApp* a = d.workspace().installedAt(path))
            return d.workspace().open(*a, {}) != nullptr;
        return openFiles({path});
    }
    if (*scheme == "x-apple.systempreferences") {
        const sim::InstalledApp* a = d.workspace().installed("com.apple.systempreferences");
        SimApp* app = a ? d.workspace().open(*a, {}) : nullptr;
        // The whole URL, not only its path, is handed over as the document.
        return app && app->openDocument(url);
    }
    // Other URLs go to the browser; the simulated Mac only records them.
    return *scheme == "http" || *scheme == "https" || *scheme == "mailto";
}

}  // namespace Workspace

}  // namespace mac
