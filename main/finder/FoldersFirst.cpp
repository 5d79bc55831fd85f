/*
 * Reads and writes Finder's folders-first preference and restarts Finder so that it takes up a
 * change. A change starts in `set`, which compares it with the stored value, writes both keys and
 * synchronises before the modal question is asked; the first button then leads to the restart. The
 * restart outlives the call that began it: timers on the main loop wait for Finder to go and open
 * it again.
 */
#include "main/finder/FoldersFirst.h"

#include <memory>

#include "main/core/app/BreakTable.h"
#include "main/core/keys/AppOpening.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/Workspace.h"
#include "platform/ui/Alert.h"

namespace cv::FoldersFirst {

namespace {

constexpr const char* finderID = "com.apple.finder";
constexpr double quitTick = 0.25;
constexpr int forceAtTick = 13;
constexpr double reopenDelay = 0.4;

mac::Preferences finder() {
    return mac::Preferences::domain(mac::Preferences::finderDomain);
}

}  // namespace

std::optional<bool> storedSwitch() {
    auto value = finder().value("_FXSortFoldersFirst");
    if (BreakTable::isBroken(FeatureBreak::foldersFirstSetting))
        return std::nullopt;
    if (!value)
        return std::nullopt;
    if (auto b = value->asBool())
        return *b;
    if (auto n = value->asNumber()) {
        if (*n == 1)
            return true;
        if (*n == 0)
            return false;
    }
    return std::nullopt;
}

bool isOn() {
    return storedSwitch().value_or(false);
}

void set(bool on) {
    auto stored = storedSwitch();
    // A stored value that reads as nothing counts as off: switching on writes over it, switching
    // off leaves it alone.
    if (stored ? *stored == on : !on)
        return;
    auto prefs = finder();
    prefs.set("_FXSortFoldersFirst", on);
    prefs.set("_FXSortFoldersFirstOnDesktop", on);
    prefs.synchronize();
    offerRestart(on ? "Restart Finder to list folders first?"
                    : "Restart Finder to mix folders and files again?");
}

void offerRestart(const std::string& message) {
    mac::Alert alert;
    alert.messageText = message;
    alert.informativeText =
        "Finder picks up this change when it restarts. Your Finder windows open again straight away.";
    alert.addButton("Restart Finder");
    alert.addButton("Later");
    mac::RunningApplication::current().activate();
    if (alert.runModal() == mac::AlertResponse::firstButton)
        restartFinder();
}

void restartFinder() {
    auto running = mac::RunningApplication::withBundleIdentifier(finderID);
    if (running.empty()) {
        openApp(finderID);
        return;
    }
    mac::RunningApplication app = running.front();
    app.terminate();
    auto ticks = std::make_shared<int>(0);
    mac::mainLoop().scheduleTimer(quitTick, true, [app, ticks](mac::Timer& timer) {
        ++*ticks;
        // Keeps waiting while Finder still runs, up to tick 13, which falls 13 × 0.25 = 3.25
        // seconds after the request to quit.
        if (!app.isTerminated() && *ticks < forceAtTick)
            return;
        timer.invalidate();
        if (!app.isTerminated())
            app.forceTerminate();
        // A quit and a forced end both arrive here, and the repeating timer is already stopped, so
        // Finder is opened once.
        mac::mainLoop().scheduleTimer(reopenDelay, false, [](mac::Timer&) { openApp(finderID); });
    });
}

}  // namespace cv::FoldersFirst
