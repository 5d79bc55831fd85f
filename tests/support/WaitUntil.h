#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace cv::test {

// Waits in real time until `done` answers true, for work another process or thread does (a child
// runner, an extension's log line, the kernel reaping a process). `seconds` bounds only a
// failure: a condition met sooner ends the wait at once. Answers `done` at the end.
inline bool waitUntil(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

}  // namespace cv::test
