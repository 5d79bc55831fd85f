#include "platform/sim/runner/SelfTestRun.h"

#include <unistd.h>

#include <cstdio>

#include "platform/DistributedNotificationCenter.h"
#include "platform/Pasteboard.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/runner/CorvalenProcess.h"
#include "platform/sim/runner/SimControl.h"

namespace mac::sim {

namespace SelfTestRun {

namespace {

// The longest a self-test may take in virtual time before the runner gives up on it.
constexpr double runLimit = 3600;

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

int run(CorvalenProcess& corvalen, const bool& quit, std::optional<int> crashAfterLines,
        const std::optional<std::string>& parts) {
    std::vector<std::string> lines;
    corvalen.watchSelfTest([&](const std::string& line) {
        lines.push_back(line);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        if (crashAfterLines && static_cast<int>(lines.size()) >= *crashAfterLines)
            ::_exit(3);  // as a crash ends it: nothing is put back, nothing saved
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

    const Verdict verdict = judge(lines, corvalen.declaredSelfTestNames(parts));
    std::printf("%d passed, %d failed\n", verdict.passed, verdict.failed);
    for (const auto& problem : verdict.problems)
        std::fprintf(stderr, "corvalen-sim: self-test: %s\n", problem.c_str());
    std::fflush(stdout);
    return verdict.problems.empty() ? 0 : 1;
}

}  // namespace SelfTestRun

}  // namespace mac::sim
