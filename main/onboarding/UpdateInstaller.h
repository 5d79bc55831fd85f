#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "main/onboarding/UpdateFeed.h"

namespace cv {

// The steps between a downloaded archive and the new version in place: checking the signature,
// unpacking with tar into a fresh private folder, checking the bundle inside, swapping it in by
// rename and relaunching. Each step leaves the installed bundle untouched when it fails.
namespace UpdateInstaller {

inline constexpr const char* damagedMessage =
    "The update isn't signed by Corvalen's maker or was damaged, so it wasn't installed.";
inline constexpr const char* unpackMessage = "The update couldn't be unpacked, so it wasn't installed.";
inline constexpr const char* wrongBundleMessage =
    "The update doesn't hold the expected version of Corvalen, so it wasn't installed.";
inline constexpr const char* installMessage =
    "The update couldn't be installed. The current version is still installed.";

// A bundle unpacked and checked, waiting in its private folder beside the installed bundle.
struct Prepared {
    std::filesystem::path bundle;
    std::filesystem::path folder;
};

// True when the archive has the item's length and a valid signature of `publicKey`; otherwise
// the archive is deleted.
bool verify(const std::filesystem::path& archive, const UpdateItem& item, const std::string& publicKey);

// Unpacks the archive next to `installed` and checks that it holds one application bundle with
// the installed bundle's identifier and exactly the item's version. The completion runs on the
// main thread with the prepared bundle, or with nothing and a message.
void unpack(const std::filesystem::path& archive, const UpdateItem& item,
            const std::filesystem::path& installed,
            std::function<void(std::optional<Prepared>, std::string)> completion);

// Puts the prepared bundle in place of `installed` by rename; the old bundle is kept until then
// and put back on any failure. Removes the prepared folder either way.
bool install(const Prepared& prepared, const std::filesystem::path& installed);

// Removes a prepared bundle that will not be installed.
void discard(const Prepared& prepared);

// Opens the installed bundle again through "/usr/bin/open".
bool relaunch(const std::filesystem::path& installed);

}  // namespace UpdateInstaller

}  // namespace cv
