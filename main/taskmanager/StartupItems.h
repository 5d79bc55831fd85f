#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Image.h"

namespace cv {

// One row of the Startup apps page: one application's background jobs (or a job of its own).
struct StartupItem {
    std::string label;
    std::string name;
    std::string publisher;
    std::optional<mac::Image> icon;
    std::string program;
    std::optional<std::string> appPath;
    bool forAllUsers = false;
    std::string plistPath;
    int count = 1;
    // The programs of every job folded in, in folding order; empty for a single job.
    std::vector<std::string> programs;

    // This item with `other` folded in: its count added and its program appended.
    StartupItem adding(const StartupItem& other) const;
};

// Reads the launchd job property lists that other software installed to start at login or at
// boot, one item per application, and rates an item's startup impact. Keeps no state: every call
// reads the folders and files afresh, on the caller's thread.
namespace StartupItems {

enum class Impact { high, medium, low, notRunning };
std::string_view rawValue(Impact impact);
std::optional<Impact> impactFrom(std::string_view raw);

// A job file is read only up to this size.
inline constexpr uint64_t maxJobFileBytes = 1024 * 1024;

// Every startup item of the user's and the system's launchd folders, folded per application
// and ordered by name.
std::vector<StartupItem> list();
// What a job file says: its label, the program it runs and the applications it names.
struct StartupJob {
    std::string label;
    // "Program", else the first of "ProgramArguments" when all of them are text; may be empty.
    std::string program;
    // "AssociatedBundleIdentifiers": one text or the texts of a list.
    std::vector<std::string> bundleIdentifiers;
};
// The bytes of a job file (an XML or binary property list) to what it says; nothing when they
// are no job to list: no property list, no dictionary, no text "Label", or a job of the system
// ("com.apple." labels).
std::optional<StartupJob> readJob(std::string_view bytes);

// One job file to an item; nothing when it is not a job to list.
std::optional<StartupItem> parse(const std::string& path, bool forAllUsers);
// A readable name from a job label: "org.bluefinch.sync-agent" reads "Bluefinch Sync-agent".
std::string readableName(std::string_view label);
// The cleaned name of the leaf certificate that signed the code at `path`; nothing when unsigned.
std::optional<std::string> publisher(const std::string& path);
// A certificate subject summary without its kind prefix and trailing team identifier.
std::string cleanPublisher(std::string name);
// Memory in bytes, CPU in percent; limits of 300 MB and 80 MB (decimal), 5 % and 1 %.
Impact impact(uint64_t memory, double cpu, bool running);

}  // namespace StartupItems

}  // namespace cv
