/*
 * Runs the UI explorer to its end and turns its last line into an exit status. Lines arrive
 * through the watcher while the main run loop turns, and the wait looks at the newest one to tell
 * whether the summary has come. The watcher is set before the hook is posted, so that early lines
 * are not missed.
 */
#include "platform/sim/runner/ExploreRun.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/DistributedNotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/sim/runner/CorvalenProcess.h"

namespace mac::sim::ExploreRun {

namespace {

// The longest an exploration may take in virtual time before the runner gives up on it.
constexpr double runLimit = 3600;

}  // namespace

int run(CorvalenProcess& corvalen, const bool& quit) {
    std::vector<std::string> lines;
    corvalen.watchExplorer([&](const std::string& line) {
        lines.push_back(line);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
    if (!DistributedNotificationCenter::defaultCenter().post("com.corvalen.mac.uiexplore")) {
        std::fprintf(stderr, "corvalen-sim: cannot post the explorer hook\n");
        return 1;
    }
    auto& loop = RunLoop::main();
    auto finished = [&] { return !lines.empty() && lines.back().starts_with("DONE · "); };
    loop.runUntil([&] { return finished() || quit; }, runLimit);
    // A quit that comes after the summary does not spoil the result, which is still judged below.
    if (quit && !finished()) {
        std::fprintf(stderr, "corvalen-sim: the explorer was interrupted\n");
        return 1;
    }
    if (!finished()) {
        std::fprintf(stderr, "corvalen-sim: the explorer did not finish\n");
        return 1;
    }
    if (lines.back() != "DONE · 0 problem(s)") {
        std::fprintf(stderr, "corvalen-sim: explorer: %s\n", lines.back().c_str());
        return 1;
    }
    return 0;
}

}  // namespace mac::sim::ExploreRun
