#pragma once

#include <thread>
#include <utility>

#include "platform/CrashCapture.h"

namespace mac {

// Starts a thread of this process running `work`. Every thread starts here, so that each is ready
// for crash capture (an alternate signal stack of its own, which a thread does not inherit)
// before it runs anything: a stack overflow on any thread still reaches the crash log.
template <class Work>
std::thread startThread(Work&& work) {
    return std::thread([work = std::forward<Work>(work)]() mutable {
        CrashCapture::prepareThread();
        work();
    });
}

}  // namespace mac
