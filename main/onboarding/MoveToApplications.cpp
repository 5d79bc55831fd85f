/*
 * Offers to copy the running bundle into the system's Applications folder, puts the copy in place
 * and has it opened after this process is told to quit. offerIfNeeded() drives it all: it asks,
 * refuses to replace a newer version, copies under a temporary name, moves an existing item to the
 * Trash and only then renames the copy. Each failing step shows one alert and returns false, and
 * the steps after the copy also remove the temporary bundle. The answer "Don't ask again" is kept
 * in the preferences and checked before the next offer.
 */
#include "main/onboarding/MoveToApplications.h"

#include <unistd.h>

#include <optional>
#include <string>

#include "main/blocks/AppIcon.h"
#include "main/onboarding/WhatsNewController.h"
#include "platform/Bundle.h"
#include "platform/ChildProcess.h"
#include "platform/FileLocations.h"
#include "platform/FileManager.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"
#include "platform/ui/Alert.h"

namespace fs = std::filesystem;

namespace cv::MoveToApplications {

namespace {

// The added slash makes the match end at a whole folder name: "/Applications" matches
// "/Applications/X.app" but not "/Applications Old/X.app".
bool startsWith(const std::string& path, const fs::path& folder) {
    return path.starts_with(folder.string() + "/");
}

void showFailure(const std::string& description) {
    mac::Alert alert;
    alert.messageText = "Corvalen couldn't move itself";
    alert.informativeText =
        "Please drag Corvalen into your Applications folder in Finder, then open it from there.\n\n(" +
        description + ")";
    alert.addButton("OK");
    alert.runModal();
}

// The version of a bundle already at the destination when it is newer than the running one.
std::optional<std::string> newerVersionAt(const fs::path& destination) {
    std::error_code ec;
    // With an error code the test doesn't throw, and a missing or unreadable destination counts as
    // holding no newer version.
    if (!fs::is_directory(destination, ec))
        return std::nullopt;
    auto theirs = mac::Bundle(destination).shortVersion();
    auto ours = mac::Bundle::main().shortVersion();
    // An equal or older version, or one that can't be read on either side, doesn't stop the move.
    if (theirs && ours && WhatsNewController::compare(*theirs, *ours) > 0)
        return theirs;
    return std::nullopt;
}

// Copies the running bundle beside the destination under a hidden temporary name, so that a
// failed copy leaves whatever is installed untouched.
std::optional<fs::path> copyBeside(const fs::path& destination, std::string& error) {
    // The copy is made in the destination's own folder so that the final step is a plain rename
    // there. For "Corvalen.app" and process 512 the name is ".Corvalen.app.moving-512".
    const fs::path temporary = destination.parent_path() / ("." + destination.filename().string() +
                                                            ".moving-" + std::to_string(::getpid()));
    std::error_code ec;
    fs::remove_all(temporary, ec);
    // Symbolic links are copied as links; following them would duplicate their targets and change
    // the bundle's structure.
    fs::copy(mac::Bundle::main().bundlePath(), temporary,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        error = "The copy failed: " + ec.message() + ".";
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
        return std::nullopt;
    }
    return temporary;
}

}  // namespace

fs::path applications() {
    return mac::FileLocations::systemApplications();
}

bool isInPlace() {
    const std::string path = mac::Bundle::main().bundlePath().string();
    return startsWith(path, applications()) ||
           startsWith(path, mac::FileLocations::home() / "Applications") ||
           path.find("/build/") != std::string::npos;
}

mac::Alert offer() {
    mac::Alert offer;
    offer.icon = AppIcon::picture(64);
    offer.messageText = "Move Corvalen to your Applications folder?";
    offer.informativeText =
        "Corvalen works best from Applications, so it keeps working after you empty Downloads or eject the "
        "disk "
        "image.";
    // The order of the buttons matters: offerIfNeeded() takes the first one as consent.
    offer.addButton("Move to Applications");
    offer.addButton("Not now");
    offer.showsSuppressionButton = true;
    offer.suppressionButton().setTitle("Don't ask again");
    return offer;
}

bool offerIfNeeded(const std::function<void()>& terminate) {
    auto prefs = mac::Preferences::standard();
    if (isInPlace() || prefs.boolean("declinedMoveToApplications").value_or(false))
        return false;

    mac::RunningApplication::current().activate();
    mac::Alert asked = offer();
    const int answer = asked.runModal();
    // An offer ended by a quit is no answer: nothing is stored, and it shows again next time.
    if (answer == mac::AppWindows::abortResponse)
        return false;
    // The box is read before the button, so a tick is stored with either answer.
    if (asked.suppressionButton().state() == mac::ControlState::on)
        prefs.set("declinedMoveToApplications", true);
    if (answer != mac::AlertResponse::firstButton)
        return false;

    const fs::path destination = applications() / mac::Bundle::main().bundlePath().filename();
    if (auto newer = newerVersionAt(destination)) {
        showFailure("A newer Corvalen, version " + *newer +
                    ", is already in your Applications folder. It was left as it is; open that one instead.");
        return false;
    }
    std::string error;
    auto copy = copyBeside(destination, error);
    if (!copy) {
        showFailure(error);
        return false;
    }
    std::error_code ec;
    // symlink_status doesn't follow a link, so even a link whose target is gone counts as
    // occupying the name and goes to the Trash.
    if (fs::exists(fs::symlink_status(destination, ec))) {
        mac::FileResult trashed = mac::FileManager::trashItem(destination);
        if (!trashed.ok()) {
            fs::remove_all(*copy, ec);
            showFailure(trashed.error);
            return false;
        }
    }
    fs::rename(*copy, destination, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(*copy, ignored);
        showFailure("The copy couldn't take its name: " + ec.message() + ".");
        return false;
    }
    // The path is passed as the shell's $0 rather than pasted into the command, so spaces and
    // quotes in it aren't interpreted. The one-second sleep leaves time for terminate() below to
    // begin the quit.
    mac::ChildProcess{.executable = "/bin/sh",
                      .arguments = {"-c", "sleep 1; /usr/bin/open \"$0\"", destination.string()}}
        .launch();
    if (terminate)
        terminate();
    return true;
}

}  // namespace cv::MoveToApplications
