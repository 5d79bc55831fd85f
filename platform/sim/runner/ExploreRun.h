#pragma once

namespace mac::sim {

class CorvalenProcess;

// The runner's --explore: Corvalen's UI explorer as an end-to-end gate.
namespace ExploreRun {

// Posts the hook as a user's script would, prints each line as it appears and waits for the
// summary; answers 0 only when it is "DONE · 0 problem(s)". A quit (`quit` set) ends the wait.
int run(CorvalenProcess& corvalen, const bool& quit);

}  // namespace ExploreRun

}  // namespace mac::sim
