#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mac::sim {

// The runner's command line: its own options, then, after "--", Corvalen's arguments.
struct RunnerOptions {
    std::optional<std::filesystem::path> home;
    bool headless = false;
    bool virtualTime = false;
    std::optional<std::filesystem::path> screenshot;
    std::optional<double> runFor;
    // Permissions granted before start: "accessibility", "screen-recording", "automation".
    std::vector<std::string> grants;
    // Alt is Command and Super is Option, as on a Mac keyboard.
    bool swapOptionCommand = false;
    // Corvalen runs from a copy of its bundle in Downloads.
    bool fromDownloads = false;
    // Every input event that reaches the head of the event stream is written to this file.
    std::optional<std::filesystem::path> recordInput;
    // Runs Corvalen's self-test on a fresh home set up as an existing user's, prints its lines
    // and exits non-zero unless every line passed.
    bool selfTest = false;
    // Walks Corvalen's windows with its UI explorer on a fresh home set up as an existing
    // user's, prints its lines and exits non-zero unless it found no problem.
    bool explore = false;
    // "left", "right" or "above": a second screen of 1920 × 1080 points there, as a person with
    // a second display has.
    std::optional<std::string> secondScreen;
    // "light" or "dark": Corvalen's appearance, set before it starts.
    std::optional<std::string> appearance;
    // With --self-test-parts: only the self-test's parts named (comma-separated), no feature checks.
    std::optional<std::string> selfTestParts;
    // Test only: the process ends abruptly after that many result lines, as in a crash.
    std::optional<int> crashAfterLines;
    // Test only: the named feature break of a test build is in force for the whole run.
    std::optional<std::string> featureBreak;
    bool help = false;
    std::vector<std::string> appArguments;

    // The options, or the reason they are wrong (the runner then shows the usage and exits 64).
    struct Parsed;
    static Parsed parse(const std::vector<std::string>& arguments);
    static const char* usage();
    static const std::vector<std::string>& permissionNames();
};

struct RunnerOptions::Parsed {
    std::optional<RunnerOptions> options;
    std::string error;
};

}  // namespace mac::sim
