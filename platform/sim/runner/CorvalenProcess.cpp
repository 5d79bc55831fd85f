/*
 * Owns the application object and passes the runner's requests on to it. The pointer doubles as
 * the running state: start fills it, terminate empties it, and the calls on an instance made
 * outside that span do nothing or answer with an empty default.
 */
#include "platform/sim/runner/CorvalenProcess.h"

#include "main/app/AppDelegate.h"
#include "main/core/app/BreakTable.h"
#include "main/selftest/ProgressPanel.h"
#include "platform/Preferences.h"

namespace mac::sim {

CorvalenProcess::CorvalenProcess() = default;

// Covers a runner that never called terminate; after an earlier call this one finds no application
// and returns.
CorvalenProcess::~CorvalenProcess() {
    terminate();
}

void CorvalenProcess::start() {
    // The pointer is set before the launch sequence, so isRunning is already true while that runs.
    app_ = std::make_unique<cv::AppDelegate>();
    app_->applicationDidFinishLaunching();
}

void CorvalenProcess::reopen() {
    if (app_)
        app_->applicationShouldHandleReopen();
}

bool CorvalenProcess::wantsToQuit() const {
    return app_ && app_->terminateRequested();
}

void CorvalenProcess::askToQuit() {
    if (app_)
        app_->terminate();
}

// Answers 0 once the application is gone, so read the status before terminate.
int CorvalenProcess::exitStatus() const {
    return app_ ? app_->exitStatus() : 0;
}

void CorvalenProcess::terminate() {
    if (!app_)
        return;
    // The order matters: preferences are flushed after the application's last chance to change
    // them, and the object is destroyed last.
    app_->applicationWillTerminate();
    mac::Preferences::standard().synchronize();
    app_.reset();
}

void CorvalenProcess::watchSelfTest(std::function<void(const std::string& line)> callback) {
    // Takes effect only after start, and replaces the callback set before.
    if (app_)
        app_->selfTest.log().lineWritten = std::move(callback);
}

void CorvalenProcess::watchExplorer(std::function<void(const std::string& line)> callback) {
    if (app_)
        app_->explorer.log().lineWritten = std::move(callback);
}

std::vector<std::string> CorvalenProcess::declaredSelfTestNames(
    const std::optional<std::string>& parts) const {
    if (!app_)
        return {};
    if (!parts)
        return app_->selfTest.declaredNames(std::nullopt);
    return app_->selfTest.declaredNames(cv::SelfTestHooks::partNames(*parts));
}

std::vector<std::string> CorvalenProcess::keysARunStores() {
    return {std::string(cv::ProgressPanel::timelineKey), std::string(cv::ProgressPanel::durationKey)};
}

bool CorvalenProcess::breakFeature(const std::string& name) {
    const auto which = cv::BreakTable::named(name);
    // An unknown name changes nothing.
    if (!cv::BreakTable::built() || !which)
        return false;
    cv::BreakTable::set(*which);
    return true;
}

std::vector<std::string> CorvalenProcess::declaredFeatureCheckNames() const {
    return app_ ? app_->selfTest.featureChecks().declaredNames(false) : std::vector<std::string>{};
}

}  // namespace mac::sim
