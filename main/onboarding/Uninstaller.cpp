/*
 * Removes the application's traces from the user's account and moves its bundle to the Bin. `run`
 * asks first and shows an alert at the end, `runSilently` writes to the standard streams, and both
 * hand `finish` a callback that turns the report into their own ending. `finish` works through its
 * steps in a fixed order and notes a failure instead of stopping, so one failed step does not hold
 * back the next. Files pass the same Library test twice, when `filesToRemove` lists them and again
 * in `removeItem`.
 */
#include "main/onboarding/Uninstaller.h"

#include <algorithm>
#include <cstdio>

#include "main/core/app/BreakTable.h"
#include "main/core/app/FinderExtensionBundle.h"
#include "platform/Bundle.h"
#include "platform/ChildProcess.h"
#include "platform/FileLocations.h"
#include "platform/LoginItem.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"
#include "platform/ui/Alert.h"

namespace fs = std::filesystem;

namespace cv::Uninstaller {

namespace {

// `path` with every link in it followed, or nothing when it does not exist.
std::optional<fs::path> resolved(const fs::path& path) {
    std::error_code ec;
    fs::path out = fs::canonical(path, ec);
    if (ec)
        return std::nullopt;
    return out;
}

// Compares whole path components, not characters: for the folder /u/Library, /u/Library/Caches is
// inside and /u/LibraryOld is not. The folder itself is not inside, because `p` has then reached
// its end too.
bool isInside(const fs::path& path, const fs::path& folder) {
    auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return f == folder.end() && p != path.end();
}

// An item (not what a link leads to) that exists and whose resolved parent lies inside the
// resolved Library folder.
bool isRemovable(const fs::path& item, const fs::path& library) {
    std::error_code ec;
    // The link itself is examined, so a link whose target is gone still counts as an item; `none`
    // means the status could not be read.
    const auto type = fs::symlink_status(item, ec).type();
    if (type == fs::file_type::not_found || type == fs::file_type::none)
        return false;
    // Only the parent is resolved. If Library/Caches were a link to a folder elsewhere, the parent
    // would resolve outside Library and the item would be refused.
    auto parent = resolved(item.parent_path());
    return parent && (*parent == library || isInside(*parent, library));
}

std::string quoted(const fs::path& path) {
    return "\u201c" + path.string() + "\u201d";
}

// Removes an item without following links: a link goes, never its target.
bool removeItem(const fs::path& item, const fs::path& library, std::string& error) {
    // The parent is checked again just before, in case it changed since the list was made.
    if (!isRemovable(item, library)) {
        error = "it is not inside the Library folder";
        return false;
    }
    std::error_code ec;
    fs::remove_all(item, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    return true;
}

// Runs one tool to its end with its output discarded; the caller chooses where its errors go and
// judges the result. The time limit keeps a tool that hangs from holding up the uninstall for
// good.
mac::ChildResult runTool(const std::string& tool, std::vector<std::string> arguments,
                         mac::ChildOutput errors) {
    mac::ChildProcess child;
    child.executable = tool;
    child.arguments = std::move(arguments);
    child.standardOutput = mac::ChildOutput::discard;
    child.standardError = errors;
    child.timeLimit = 30;
    return child.run();
}

}  // namespace

fs::path home() {
    return mac::FileLocations::home();
}

bool isWellFormedIdentifier(const std::string& id) {
    // An empty identifier would turn Library/Caches/id into the Caches folder itself, and ".."
    // could lead out of it.
    if (id.empty() || id.find("..") != std::string::npos || id.front() == '.')
        return false;
    // The ranges are spelled out so that the locale has no say. A slash fails here, so the
    // identifier stays a single path component.
    return std::all_of(id.begin(), id.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '.';
    });
}

std::string bundleID() {
    auto id = mac::Bundle::main().identifier();
    return id && isWellFormedIdentifier(*id) ? *id : fallbackID;
}

fs::path preferencesFile() {
    return home() / "Library" / "Preferences" / (bundleID() + ".plist");
}

std::vector<fs::path> filesToRemove() {
    const fs::path libraryPath = home() / "Library";
    auto library = resolved(libraryPath);
    if (!library)
        return {};
    const std::string id = bundleID();
    std::vector<fs::path> items;
    // The resolved Library serves only for the test; the list keeps the unresolved paths, which
    // lets `finish` recognise the settings file by comparing it with `preferencesFile()`.
    for (const fs::path& item : {libraryPath / "Caches" / id, libraryPath / "HTTPStorages" / id,
                                 libraryPath / "Saved Application State" / (id + ".savedState"),
                                 libraryPath / "Application Support" / id, preferencesFile()})
        if (isRemovable(item, *library) &&
            !(item == preferencesFile() && BreakTable::isBroken(FeatureBreak::uninstallListing)))
            items.push_back(item);
    std::error_code ec;
    // A missing Logs folder sets `ec` and the loop does not start; an error part way ends it with
    // the logs found so far. Only direct entries of Logs are looked at, and a folder whose name
    // matches is listed as one item.
    for (fs::directory_iterator it(libraryPath / "Logs", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with("Corvalen") && isRemovable(it->path(), *library))
            items.push_back(it->path());
    return items;
}

// The bundle goes last, after the steps that refer to its extension by path or to its identifier.
// `done` is called from the recycle callback, so it may run after this function has returned.
void finish(const Environment& environment, std::function<void(Report)> done) {
    Report report;
    auto failed = [&](std::string text) { report.failures.push_back(std::move(text)); };
    const std::string id = bundleID();

    if (environment.disableTaps)
        environment.disableTaps();
    // Unregistering is tried only when there is a registration, so an application that is not a
    // login item reports no failure here.
    if (mac::LoginItem::status() != mac::LoginItem::Status::notRegistered &&
        !mac::LoginItem::unregisterMainApp())
        failed("Corvalen could not be removed from the login items.");

    const char* pluginkit = FinderExtensionBundle::pluginkitPath;
    if (!runTool(pluginkit, {"-e", "ignore", "-i", FinderExtensionBundle::extensionID},
                 mac::ChildOutput::capture)
             .succeeded())
        failed("The Finder extension could not be switched off.");
    if (auto extension = FinderExtensionBundle::path())
        if (!runTool(pluginkit, {"-r", extension->string()}, mac::ChildOutput::capture).succeeded())
            failed("The Finder extension's registration could not be removed.");

    const auto library = resolved(home() / "Library");
    const fs::path settingsFile = preferencesFile();
    for (const auto& item : filesToRemove()) {
        // The settings go below through the preferences, which also forget what they hold in
        // memory and refuse later writes; removing the file here would let a pending write
        // bring it back.
        if (item == settingsFile)
            continue;
        std::string error;
        if (!library || !removeItem(item, *library, error))
            failed("Couldn't remove " + quoted(item) + ": " + error + ".");
    }

    // Nothing may write the settings again once they are gone: not the usage save at the end,
    // not a timer that fires before it.
    const bool removed = mac::Preferences::removePersistentDomain(id);
    mac::Preferences::retireDomain(id);
    // The system has the removal before the tool is asked and the uninstaller reports it.
    mac::Preferences::flush();
    mac::Preferences::standard().synchronize();
    // The tool reports a domain that is already gone as an error; only a domain still there is one.
    runTool("/usr/bin/defaults", {"delete", id}, mac::ChildOutput::discard);
    if (!removed || mac::Preferences::persistentDomain(id))
        failed("Corvalen's settings could not be deleted.");
    // Every permission Corvalen asks for: Accessibility, Screen Recording for window pictures and
    // Automation of Finder for the desktop order.
    const std::pair<const char*, const char*> permissions[] = {{"Accessibility", "Accessibility"},
                                                               {"ScreenCapture", "Screen Recording"},
                                                               {"AppleEvents", "Automation"}};
    // The identifier limits each reset to this application; without it tccutil would reset the
    // service for every application.
    for (const auto& [service, shownName] : permissions)
        if (!runTool("/usr/bin/tccutil", {"reset", service, id}, mac::ChildOutput::inherit).succeeded())
            failed(std::string("The ") + shownName + " permission could not be reset.");

    // The report is copied into the callback because this function's locals may be gone when it
    // runs. For the same reason the callback appends to `report.failures` itself and not through
    // `failed`, which holds a reference.
    mac::Workspace::recycle({mac::Bundle::main().bundlePath().string()},
                            [report, done = std::move(done)](std::vector<mac::FileResult> results) mutable {
                                // No result at all counts as a failure, and the test comes first
                                // because `front()` may not be used on an empty list.
                                report.inBin = !results.empty() && results.front().ok();
                                if (!report.inBin)
                                    report.failures.push_back(
                                        "Corvalen could not be moved to the Bin" +
                                        (results.empty() ? std::string(".") : ": " + results.front().error));
                                done(std::move(report));
                            });
}

// The opening sentence depends only on `inBin`. A report with the bundle in the Bin and one
// failure gives the Bin text, the advice on permissions, one bullet and the thanks.
std::string closingText(const Report& report) {
    std::string text;
    if (report.inBin)
        text = "It's in the Bin, if you change your mind. ";
    else
        text = "Corvalen itself is still where it was: drag it to the Bin in Finder. ";
    text +=
        "If Corvalen still appears in System Settings \u203a Privacy & Security under Accessibility or "
        "Screen "
        "Recording, select it there and click \u2212 to remove it.";
    if (!report.failures.empty()) {
        text += "\n\nSome things could not be undone:";
        for (const auto& failure : report.failures)
            text += "\n\u2022 " + failure;
    }
    text += "\n\nThanks for trying it. If something didn't work for you, we'd love to hear at " +
            std::string(supportAddress) + ".";
    return text;
}

mac::Alert confirmation() {
    mac::Alert confirm;
    confirm.messageText = "Uninstall Corvalen?";
    confirm.informativeText =
        "This switches every fix off, stops Corvalen starting at login, deletes its settings and logs, and "
        "moves "
        "the app to the Bin. Nothing else on your Mac is changed.";
    // The order matters: `run` takes the first button as consent, and any other answer leaves
    // everything as it is.
    confirm.addButton("Uninstall");
    confirm.addButton("Cancel");
    return confirm;
}

void run(const Environment& environment) {
    mac::RunningApplication::current().activate();
    mac::Alert confirm = confirmation();
    if (confirm.runModal() != mac::AlertResponse::firstButton)
        return;
    finish(environment, [environment](Report report) {
        mac::Alert closing;
        closing.messageText = "Corvalen has been uninstalled";
        closing.informativeText = closingText(report);
        closing.addButton("OK");
        closing.runModal();
        if (environment.end)
            environment.end(0);
    });
}

void runSilently(const Environment& environment) {
    finish(environment, [environment](Report report) {
        int status = 0;
        if (report.succeeded()) {
            std::fputs("Corvalen uninstalled\n", stdout);
            // Flushed before `end` is called, since ending the application might not write out
            // buffered text.
            std::fflush(stdout);
        } else {
            for (const auto& failure : report.failures)
                std::fprintf(stderr, "%s\n", failure.c_str());
            std::fflush(stderr);
            status = 1;
        }
        if (environment.end)
            environment.end(status);
    });
}

}  // namespace cv::Uninstaller
