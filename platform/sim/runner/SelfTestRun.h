#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mac::sim {

class CorvalenProcess;
class Desktop;
class SimControl;

// The runner's --self-test: Corvalen's own self-test as the end-to-end gate, on a simulated Mac
// set up as an existing user's.
namespace SelfTestRun {

// What the user of a new home last copied, as rich text and plain text.
inline constexpr const char* userCopy = "Copied before the self-test";

// Sets up the scene before Corvalen starts: two screens side by side (unless there are two
// already), every permission granted (the runner takes back what it granted after the run) and,
// on a new home, the settings of a user who finished the welcome guide with the New menu on
// and `userCopy` on the pasteboard.
void prepare(Desktop& desktop, SimControl& control, bool newHome);

// The verdict on a finished run's lines against the names the run declared: empty when every
// line is a pass and the names match, else why not.
struct Verdict {
    int passed = 0;
    int failed = 0;
    std::vector<std::string> problems;
};
Verdict judge(const std::vector<std::string>& lines, const std::vector<std::string>& declared);

// What a run must hand back as it found it: every preference domain key by key, the Desktop's
// and the Bin's items with their bytes, the pasteboard's items and the output volume, each
// under a name that says what it is.
std::map<std::string, std::string> userState(const Desktop& desktop);
// What differs between two states, one line each ("... changed", "... is gone", "... was added").
std::vector<std::string> changedState(const std::map<std::string, std::string>& before,
                                      const std::map<std::string, std::string>& after);
// A state as a JSON object, each value's bytes in hexadecimal, so that any bytes compare exactly.
std::string stateJson(const std::map<std::string, std::string>& state);
// Where a run leaves the state it found as it begins, for a test to compare a later launch's with
// when the run was cut short (a crash, a kill -9): a file in the simulated Mac's own system
// folder, outside the person's home.
std::filesystem::path foundStateFile();

// Posts the hook as a user's script would, prints each line as it appears and waits for "DONE";
// answers the exit status. With `crashAfterLines` the process ends abruptly after that line.
// With `parts` (comma-separated names) the run takes only those parts, as "selftestpart" does.
// A quit (`quit` set) ends the wait; the run then fails.
//
// Once the run has begun, the person at the Mac types one key (hardware input, no marker): the
// run fails when any application receives it. A whole run is followed by the feature checks on
// their own ("featurecheck"), which add the input lock's check; their log is judged too. Then
// Corvalen ends, and the person's Mac is compared with the state the run found.
int run(CorvalenProcess& corvalen, Desktop& desktop, const bool& quit, std::optional<int> crashAfterLines,
        const std::optional<std::string>& parts = std::nullopt);

}  // namespace SelfTestRun

}  // namespace mac::sim
