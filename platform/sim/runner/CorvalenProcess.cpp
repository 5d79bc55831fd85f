#include "platform/sim/runner/CorvalenProcess.h"

#include <memory>

#include "main/core/AppDelegate.h"
#include "main/core/EventTaps.h"
#include "platform/Preferences.h"

namespace mac::sim {

void CorvalenProcess::start() {
    cv::delegate = std::make_unique<cv::AppDelegate>();
    cv::delegate->applicationDidFinishLaunching();
    started_ = true;
}

void CorvalenProcess::reopen() {
    if (started_ && !ended_)
        cv::delegate->applicationShouldHandleReopen();
}

bool CorvalenProcess::wantsToQuit() const {
    return started_ && cv::delegate->terminateRequested;
}

void CorvalenProcess::terminate() {
    if (!started_ || ended_)
        return;
    ended_ = true;
    cv::delegate->applicationWillTerminate();
    mac::Preferences::standard().synchronize();
    // The taps sit in the simulated desktop, which goes at exit; take them out first.
    cv::eventTap.reset();
    cv::mouseTap.reset();
}

}  // namespace mac::sim
