#pragma once

#include <sys/types.h>
#include <unistd.h>

namespace mac::sim {

// True on the process's first thread, the one that runs the main run loop.
inline bool isMainThread() {
    return ::gettid() == ::getpid();
}

}  // namespace mac::sim
