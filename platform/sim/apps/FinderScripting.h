#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AppleScript.h"

namespace mac::sim {

class Finder;

// Finder's scripting as the simulated system runs it: a small interpreter for the forms that
// read and arrange the desktop (tell blocks, set, try, repeat, return, lists, "as text", item,
// every item, count, name, class, desktop position, icon view options, arrangement, icon size),
// the automation permission with its prompt, and faults a test can inject. Main thread.
class FinderScripting {
  public:
    enum class Consent { notDetermined, allowed, denied };

    static FinderScripting& shared();
    // Back to a fresh state: not asked yet, no faults, nothing recorded.
    void reset();

    // Runs a script against the running Finder (an error when Finder does not run).
    ScriptResult run(std::string_view source);
    int32_t permission(bool askUserIfNeeded);

    // The user's answer to the automation permission, and what the prompt will answer.
    Consent consent = Consent::notDetermined;
    bool promptAllows = true;
    int promptsShown = 0;

    // Faults for tests: the next script fails with this error; the next result is replaced by
    // this value (a malformed reply); every answer comes this many seconds late.
    std::optional<ScriptError> failNext;
    std::optional<ScriptValue> replaceNextReply;
    double latency = 0;
    // Finder refuses to move the item with this name (an error inside the script).
    std::optional<std::string> refuseMoveOf;

    // Every source run, in order.
    std::vector<std::string> scripts;

  private:
    Finder* finder() const;
};

}  // namespace mac::sim
