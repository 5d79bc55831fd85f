#pragma once

#include <cstdint>
#include <functional>

namespace mac {

// Where the keyboard focus lies, as far as other processes go.
namespace KeyFocus {

// Calls `handler` on the main thread after the keyboard focus may have moved to another
// process: an application was activated, hidden or ended, a panel of another process took the
// keys or gave them back, or this process's Accessibility trust changed. Gathered from the
// workspace's notices and each application's focus notifications; a handler only learns that an
// earlier look-up of the focus may be out of date. Answers a token for removing the handler.
uint64_t addChangeHandler(std::function<void()> handler);
void removeChangeHandler(uint64_t token);

}  // namespace KeyFocus

}  // namespace mac
