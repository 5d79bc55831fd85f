#include "platform/sim/runner/SelfTestRun.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/DistributedNotificationCenter.h"
#include "platform/KeyCodes.h"
#include "platform/LogFiles.h"
#include "platform/Pasteboard.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/HidSystem.h"
#include "platform/sim/runner/CorvalenProcess.h"
#include "platform/sim/runner/SimControl.h"

namespace mac::sim {

namespace SelfTestRun {

namespace {

// The longest a self-test may take in virtual time before the runner gives up on it.
constexpr double runLimit = 3600;

// The key the person at the Mac types during a run.
constexpr uint16_t typedDuringRun = KeyCode::x;

// How long the feature checks run on their own may take in virtual time.
constexpr double featureCheckLimit = 600;

std::vector<std::string> linesOfText(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// Runs the feature checks on their own, as a script posts "featurecheck" after a run, and judges
// their log; answers whether every row passed.
bool judgeFeatureChecks(CorvalenProcess& corvalen, const bool& quit) {
    const std::filesystem::path log = LogFiles::path("features", ".log");
    std::error_code ec;
    std::filesystem::remove(log, ec);
    if (!DistributedNotificationCenter::defaultCenter().post("com.corvalen.mac.featurecheck")) {
        std::fprintf(stderr, "corvalen-sim: cannot post the feature-check hook\n");
        return false;
    }
    // The log is written whole, in one step, once every check has run.
    RunLoop::main().runUntil([&] { return quit || std::filesystem::exists(log, ec); }, featureCheckLimit);
    std::ifstream in(log, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto lines = linesOfText(text);
    for (const auto& line : lines)
        if (line.starts_with("FAIL  ") || line.starts_with("SKIP  "))
            std::printf("featurecheck: %s\n", line.c_str());
    const Verdict verdict =
        judge(text.empty() ? std::vector<std::string>{} : lines, corvalen.declaredFeatureCheckNames());
    std::printf("Feature checks on their own: %d passed, %d failed\n", verdict.passed, verdict.failed);
    for (const auto& problem : verdict.problems)
        std::fprintf(stderr, "corvalen-sim: featurecheck: %s\n", problem.c_str());
    std::fflush(stdout);
    return verdict.problems.empty();
}

std::string resultName(const std::string& line) {
    std::string name = line.substr(6);
    // A detail follows the name after two blanks, in parentheses.
    if (size_t detail = name.find("  ("); detail != std::string::npos && name.back() == ')')
        name.resize(detail);
    return name;
}

}  // namespace

void prepare(Desktop& desktop, SimControl& control, bool newHome) {
    if (desktop.screens().size() < 2)
        desktop.addScreen({1440, 0, 1440, 900}, 2);
    control.grant({"accessibility", "screen-recording", "automation"});
    if (!newHome)
        return;
    // The system's own edge tiling is off, so Corvalen's drag snap is the one a drag meets.
    Preferences::domain(Preferences::windowManagerDomain).set("EnableTilingByEdgeDrag", false);
    // What the user last copied: rich text with its plain text, for the run to put back.
    PasteboardItem copied;
    copied.setString(PasteboardType::rtf, std::string("{\\rtf1 ") + userCopy + "}");
    copied.setString(PasteboardType::string, userCopy);
    Pasteboard::general().clearContents();
    Pasteboard::general().writeItems({copied});
    auto prefs = Preferences::standard();
    prefs.set("welcomeFinished", true);
    prefs.set("newItem", true);
}

Verdict judge(const std::vector<std::string>& lines, const std::vector<std::string>& declared) {
    Verdict verdict;
    std::vector<std::string> names;
    for (const auto& line : lines) {
        const bool pass = line.starts_with("PASS  ");
        const bool fail = line.starts_with("FAIL  ");
        const bool skip = line.starts_with("SKIP  ");
        if (!pass && !fail && !skip)
            continue;
        names.push_back(resultName(line));
        if (pass) {
            ++verdict.passed;
        } else {
            ++verdict.failed;
            verdict.problems.push_back("not a pass: " + line);
        }
    }
    if (names != declared)
        verdict.problems.push_back("the results name " + std::to_string(names.size()) +
                                   " checks, the run declared " + std::to_string(declared.size()));
    if (lines.empty() || lines.back() != "DONE")
        verdict.problems.push_back("the log does not end with DONE");
    return verdict;
}

int run(CorvalenProcess& corvalen, Desktop& desktop, const bool& quit, std::optional<int> crashAfterLines,
        const std::optional<std::string>& parts) {
    // Whatever reaches delivery passes the tail: a key of the person's seen there reached an
    // application through the input lock.
    auto& hid = desktop.hid();
    int keysReceived = 0;
    const uint64_t tail = hid.addTap(
        TapPlacement::tailAppend, TapKind::listenOnly, eventMaskBit(EventType::keyDown),
        [&](EventType, const Event& event) -> std::optional<Event> {
            if (event.userData() == 0 && event.integerValue(EventField::keyboardKeycode) == typedDuringRun)
                ++keysReceived;
            return event;
        });
    // The tap goes however the wait ends: it counts into this function's variables.
    struct TapRemoved {
        HidSystem& hid;
        uint64_t id;
        ~TapRemoved() { hid.removeTap(id); }
    } tailRemoved{hid, tail};
    bool typed = false;
    std::vector<std::string> lines;
    corvalen.watchSelfTest([&](const std::string& line) {
        lines.push_back(line);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        if (crashAfterLines && static_cast<int>(lines.size()) >= *crashAfterLines)
            ::_exit(3);  // as a crash ends it: nothing is put back, nothing saved
        // The first result comes once the lock is on: the person presses a key.
        if (!typed && (line.starts_with("PASS  ") || line.starts_with("FAIL  "))) {
            typed = true;
            hid.inject(Event::keyboard(nullptr, typedDuringRun, true));
            hid.inject(Event::keyboard(nullptr, typedDuringRun, false));
        }
    });
    const bool posted =
        parts ? DistributedNotificationCenter::defaultCenter().post("com.corvalen.mac.selftestpart",
                                                                    std::string_view(*parts))
              : DistributedNotificationCenter::defaultCenter().post("com.corvalen.mac.selftest");
    if (!posted) {
        std::fprintf(stderr, "corvalen-sim: cannot post the self-test hook\n");
        return 1;
    }
    auto& loop = RunLoop::main();
    loop.runUntil([&] { return quit || (!lines.empty() && lines.back() == "DONE"); }, runLimit);
    if (quit && (lines.empty() || lines.back() != "DONE")) {
        std::fprintf(stderr, "corvalen-sim: the self-test was interrupted\n");
        return 1;
    }
    // Let the run end: the lock, the panel and the journal go after "DONE".
    loop.runFor(0.5);

    Verdict verdict = judge(lines, corvalen.declaredSelfTestNames(parts));
    if (keysReceived > 0)
        verdict.problems.push_back("a key the person typed during the run reached an application");
    std::printf("%d passed, %d failed\n", verdict.passed, verdict.failed);
    for (const auto& problem : verdict.problems)
        std::fprintf(stderr, "corvalen-sim: self-test: %s\n", problem.c_str());
    std::fflush(stdout);
    const bool featuresPassed = parts || judgeFeatureChecks(corvalen, quit);
    return verdict.problems.empty() && featuresPassed ? 0 : 1;
}

}  // namespace SelfTestRun

}  // namespace mac::sim
