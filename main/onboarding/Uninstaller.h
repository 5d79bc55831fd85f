#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Alert.h"

namespace cv::Uninstaller {

// The built-in identifier, used when the bundle's own is missing or not well formed.
inline constexpr const char* fallbackID = "com.corvalen.mac";
inline constexpr const char* supportAddress = "support@corvalen.app";

// What the uninstaller needs of the running application.
struct Environment {
    // Disables both event taps (their handles stay).
    std::function<void()> disableTaps;
    // Ends the application with this exit status, once everything is done.
    std::function<void(int status)> end;
};

// What an uninstall came to: every step that failed, in words for the user, and whether the
// bundle reached the Bin.
struct Report {
    std::vector<std::string> failures;
    bool inBin = false;
    bool succeeded() const { return failures.empty() && inBin; }
};

// The user's home folder.
std::filesystem::path home();
// Whether `id` can stand in paths and commands: letters, digits, "-" and ".", not empty, no "..".
bool isWellFormedIdentifier(const std::string& id);
// The main bundle's identifier when well formed, else `fallbackID`.
std::string bundleID();
// The application's preferences file in the home's Library.
std::filesystem::path preferencesFile();
// What exists of the application's caches, web storage, saved state, support folder,
// preferences file and logs, in that order; only items inside the home's Library (after
// resolving each parent).
std::vector<std::filesystem::path> filesToRemove();

// Asks for confirmation, then uninstalls and shows what happened.
void run(const Environment& environment);
// The question `run` asks first: Uninstall or Cancel.
mac::Alert confirmation();
// Uninstalls without a window: prints "Corvalen uninstalled" and ends with status 0 when every
// step succeeded, else names each failure on standard error and ends with status 1.
void runSilently(const Environment& environment);
// The uninstall itself; `done` gets the report on the main thread.
void finish(const Environment& environment, std::function<void(Report)> done);

// The closing alert's informative text for a report.
std::string closingText(const Report& report);

}  // namespace cv::Uninstaller
