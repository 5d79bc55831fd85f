/*
 * Takes a downloaded archive to a replaced bundle through functions meant to be called in order:
 * verify, unpack, install, then relaunch if wanted. Unpacking is asynchronous: one tar run lists
 * the member names, and only when these pass does a second run write files. The private folder
 * ties the steps together, since it holds the unpacked bundle, later the old one too, and is
 * deleted as a whole by discard.
 */
#include "main/onboarding/UpdateInstaller.h"

#include <stdlib.h>

#include <sstream>

#include "platform/Bundle.h"
#include "platform/ChildProcess.h"
#include "platform/SignatureCheck.h"

namespace fs = std::filesystem;

namespace cv::UpdateInstaller {

namespace {

constexpr mac::TimeInterval tarTimeLimit = 120;

// A new folder readable by this user only, beside `installed`, so that the bundle moves in by a
// rename on the same volume.
std::optional<fs::path> makePrivateFolder(const fs::path& installed) {
    // The pattern must be a writable string, because mkdtemp replaces the X characters in place
    // and the result is the folder's real name.
    std::string pattern = (installed.parent_path() / ".Corvalen-update-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return std::nullopt;
    return fs::path(pattern);
}

// Whether every member name of a tar listing stays inside the folder it is unpacked into.
bool membersStayInside(const std::string& listing) {
    std::istringstream lines(listing);
    std::string name;
    while (std::getline(lines, name)) {
        if (name.empty())
            continue;
        if (name.front() == '/')
            return false;
        // Whole path components are compared, so "a/../b" is refused while "a..b/c" passes.
        for (const auto& part : fs::path(name))
            if (part == "..")
                return false;
    }
    return true;
}

// The one application bundle at the top of `folder`, or nothing.
std::optional<fs::path> onlyBundle(const fs::path& folder) {
    std::optional<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        // The link test is needed because is_directory follows symbolic links and would accept a
        // link to a folder.
        if (entry.path().extension() != ".app" || !entry.is_directory(ec) || entry.is_symlink(ec))
            continue;
        // A second bundle makes the choice ambiguous, so neither is taken.
        if (found)
            return std::nullopt;
        found = entry.path();
    }
    return found;
}

}  // namespace

bool verify(const fs::path& archive, const UpdateItem& item, const std::string& publicKey) {
    std::error_code ec;
    // The cheap tests come first, so a missing key or wrong length spares reading the archive for
    // its signature. On failure file_size returns the largest possible value, which a feed could
    // also state as its length, hence the separate test of the error code.
    const bool valid = !publicKey.empty() && fs::file_size(archive, ec) == item.length && !ec &&
                       mac::SignatureCheck::verifyFile(archive, item.signature, publicKey);
    if (!valid)
        fs::remove(archive, ec);
    return valid;
}

void unpack(const fs::path& archive, const UpdateItem& item, const fs::path& installed,
            std::function<void(std::optional<Prepared>, std::string)> completion) {
    auto folder = makePrivateFolder(installed);
    if (!folder) {
        // Here the completion runs before unpack itself returns; on the other paths it runs from a
        // tar callback.
        completion(std::nullopt, unpackMessage);
        return;
    }
    auto fail = [folder = *folder, completion](const char* message) {
        std::error_code ec;
        fs::remove_all(folder, ec);
        completion(std::nullopt, message);
    };
    mac::ChildProcess list{.executable = "/usr/bin/tar",
                           .arguments = {"-tzf", archive.string()},
                           .standardError = mac::ChildOutput::discard,
                           .timeLimit = tarTimeLimit};
    // Everything is captured by copy, because the callback can run after unpack has returned and
    // its references may be gone. The init-capture also replaces the optional with the plain path
    // inside.
    list.runAsync([=, folder = *folder](mac::ChildResult listed) {
        if (!listed.succeeded() || !membersStayInside(listed.standardOutput)) {
            fail(unpackMessage);
            return;
        }
        mac::ChildProcess extract{
            .executable = "/usr/bin/tar",
            .arguments = {"-xzf", archive.string(), "-C", folder.string(), "--no-same-owner"},
            .standardError = mac::ChildOutput::discard,
            .timeLimit = tarTimeLimit};
        extract.runAsync([=](mac::ChildResult extracted) {
            if (!extracted.succeeded()) {
                fail(unpackMessage);
                return;
            }
            auto bundle = onlyBundle(folder);
            const mac::Bundle running(installed);
            if (!bundle) {
                fail(wrongBundleMessage);
                return;
            }
            const mac::Bundle candidate(*bundle);
            // The identifier must exist as well as match, since two bundles without one would
            // compare equal.
            if (!candidate.identifier() || candidate.identifier() != running.identifier() ||
                candidate.shortVersion() != item.version) {
                fail(wrongBundleMessage);
                return;
            }
            completion(Prepared{*bundle, folder}, "");
        });
    });
}

bool install(const Prepared& prepared, const fs::path& installed) {
    std::error_code ec;
    const fs::path old = prepared.folder / "previous.app";
    // The installed bundle has to move away first, because a rename can't replace a folder that
    // has contents.
    fs::rename(installed, old, ec);
    if (ec) {
        discard(prepared);
        return false;
    }
    fs::rename(prepared.bundle, installed, ec);
    if (ec) {
        std::error_code back;
        fs::rename(old, installed, back);
        discard(prepared);
        return false;
    }
    // This also deletes the replaced version, which now lies in the same folder as previous.app.
    discard(prepared);
    return true;
}

void discard(const Prepared& prepared) {
    std::error_code ec;
    fs::remove_all(prepared.folder, ec);
}

bool relaunch(const fs::path& installed) {
    return mac::ChildProcess{.executable = "/usr/bin/open", .arguments = {installed.string()}}.launch();
}

}  // namespace cv::UpdateInstaller
