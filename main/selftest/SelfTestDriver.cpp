#include "main/selftest/SelfTestDriver.h"
#include "main/selftest/DetailText.h"

#include "main/core/app/BreakTable.h"
#include "main/core/app/Core.h"
#include "main/core/fixes/ExcludedApps.h"
#include "main/core/fixes/Pause.h"
#include "main/placement/DragSnap.h"
#include "main/selftest/JournalRestore.h"
#include "main/selftest/SetAside.h"
#include "platform/Accessibility.h"
#include "platform/FileLocations.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"

namespace cv {

namespace fs = std::filesystem;

namespace {

std::string utcNow() {
    return DetailText::date(mac::mainLoop().now());
}

}  // namespace

SelfTestDriver::SelfTestDriver(Core& core, std::vector<SelfTestPart> parts)
    : core_(core),
      parts_(std::move(parts)),
      log_(core.selfTest),
      panel_(core.selfTest, core.defaults),
      lock_(core.selfTest, core.dispatcher.heldInput(),
            [this](const std::string& text) { panel_.inputNote(text); }),
      operations_(core.selfTest, log_) {
    log_.record = [this](std::string_view word, std::string_view name) { panel_.record(word, name); };
}

bool SelfTestDriver::leftAlone(Fix fix) {
    return fix == Fix::foldersFirst || fix == Fix::desktopTopLeft || fix == Fix::explorerWindows ||
           fix == Fix::newItem;
}

std::vector<const SelfTestPart*> SelfTestDriver::partsToRun(
    const std::optional<std::set<std::string>>& parts) const {
    std::vector<const SelfTestPart*> out;
    for (const auto& part : parts_)
        if (!parts || parts->count(part.name))
            out.push_back(&part);
    return out;
}

std::vector<std::string> SelfTestDriver::declaredNames(
    const std::optional<std::set<std::string>>& parts) const {
    std::vector<std::string> names;
    for (const SelfTestPart* part : partsToRun(parts))
        names.insert(names.end(), part->checkNames.begin(), part->checkNames.end());
    if (!parts) {
        auto checks = checks_.declaredNames(true);
        names.insert(names.end(), checks.begin(), checks.end());
    }
    return names;
}

void SelfTestDriver::runSelfTest(const std::optional<std::set<std::string>>& parts) {
    SelfTestState& state = core_.selfTest;
    if (state.running)
        return;
    state.running = true;
    log_.clear();

    if (state.exploring) {
        // One diagnostics run at a time: the explorer owns the screen now.
        log_.report("Corvalen self-test, " + utcNow());
        log_.report(
            "Accessibility: " + std::string(mac::Accessibility::isProcessTrusted() ? "true" : "false") +
            ", event tap: " + (core_.taps.installed() ? "true" : "false"));
        log_.report("Stopping: the UI explorer is running");
        log_.report("DONE");
        state.running = false;
        return;
    }

    const int quickChecks = parts ? 0 : static_cast<int>(checks_.declaredNames(true).size());
    lock_.start(mac::mainLoop().now(), mac::EventSource::flagsState(mac::EventSourceState::hidSystem));
    panel_.show(static_cast<int>(declaredNames(parts).size()), quickChecks);
    panel_.countdown(3);

    const bool trusted = mac::Accessibility::isProcessTrusted();
    const bool tap = core_.taps.installed();
    log_.report("Corvalen self-test, " + utcNow());
    log_.report(std::string("Accessibility: ") + (trusted ? "true" : "false") +
                ", event tap: " + (tap ? "true" : "false"));
    if (!trusted || !tap) {
        log_.report("Stopping: no Accessibility permission");
        endRun(false);
        return;
    }

    // A private folder of this run's own, never a fixed name in a shared folder.
    runFolder_ = mac::FileLocations::makePrivateFolder(mac::FileLocations::temporary(), "CorvalenTest.");
    if (runFolder_.empty() || !journal_.begin(runFolder_)) {
        log_.report("Stopping: can't keep a restore journal");
        std::error_code ec;
        if (!runFolder_.empty())
            fs::remove_all(runFolder_, ec);
        runFolder_.clear();
        endRun(false);
        return;
    }
    historyBefore_ = core_.clipboardHistory.items();
    const bool textEditWasRunning = TestOperations::runningApp(TestOperations::textEditID).has_value();
    auto testFolders = leftoverFolders_;
    testFolders.push_back(runFolder_);
    operations_.closeLeftoverTestTextEdit(testFolders);

    withUserSetupLifted([&] {
        for (const SelfTestPart* part : partsToRun(parts))
            if (part->test)
                part->test(part->takesFolder ? runFolder_ : fs::path());
        // After a quit only the end of the run remains: nothing more is driven.
        if (!parts && !state.quitting) {
            panel_.step("Checking drag to snap, clipboard history and more");
            log_.reportLayoutChecks(checks_.run());
        }
    });

    if (state.stopped)
        log_.report(std::string("STOPPED  ") + state.stopReason());
    // A TextEdit this run started goes at the end of every run; one the user had stays.
    if (!textEditWasRunning) {
        if (auto textEdit = TestOperations::runningApp(TestOperations::textEditID)) {
            textEdit->terminate();
            mac::mainLoop().runFor(1.5);
            if (!textEdit->isTerminated())
                textEdit->forceTerminate();
        }
    }
    if (state.stopped)
        TestOperations::closeFinderWindows({runFolder_.filename().string(), "New Item Test"});
    endRun(!parts && !state.stopped);
}

bool SelfTestDriver::holdsBackAlert(const std::string& message, const std::string& information) {
    if (!core_.selfTest.running || !lock_.isOn())
        return false;
    log_.alertHeldBack(message, information);
    return true;
}

void SelfTestDriver::endRun(bool learn) {
    SelfTestState& state = core_.selfTest;
    log_.noteHeldAlerts();
    log_.report("DONE");
    lock_.stop();
    restoreJournal();
    // After the pasteboard is back, so that putting it back is not taken for a copy either.
    if (historyBefore_) {
        core_.clipboardHistory.putBack(std::move(*historyBefore_));
        historyBefore_.reset();
    }
    // After the preferences are back, so that the estimate a complete run learned stays.
    panel_.finish(learn);
    state.running = false;
    // The stop belongs to its run: later waits last their full time again.
    state.stopped = false;
    state.quitting = false;
}

void SelfTestDriver::restoreJournal() {
    if (!BreakTable::isBroken(FeatureBreak::runPutsBack))
        JournalRestore::restore(core_, journal_, desktopJournal_, settingsBack);
    if (!runFolder_.empty()) {
        std::error_code ec;
        fs::remove_all(runFolder_, ec);
        runFolder_.clear();
    }
}

void SelfTestDriver::restoreBeforeExit() {
    if (core_.selfTest.running)
        restoreJournal();
}

RestoreJournal::Outcome SelfTestDriver::restoreLeftover() {
    leftoverFolders_ = journal_.testFolders();
    auto outcome = JournalRestore::restore(core_, journal_, desktopJournal_, settingsBack);
    if (outcome != RestoreJournal::Outcome::restored)
        leftoverFolders_.clear();
    return outcome;
}

void SelfTestDriver::withFix(Fix fix, const std::function<void()>& body) {
    const bool was = core_.switches.isSwitchedOn(fix);
    core_.switches.setOn(fix, true);
    body();
    core_.switches.setOn(fix, was);
}

void SelfTestDriver::withAllFixesOn(const std::function<void()>& body) {
    std::vector<std::pair<Fix, std::optional<mac::PrefValue>>> stored;
    for (Fix fix : Fix::allCases)
        if (!leftAlone(fix))
            stored.emplace_back(fix, core_.defaults.value(fix.rawValue()));
    // The user's exclusions, a pause in effect and the Mac's own edge tiling (which takes a drag
    // to an edge from Corvalen's drag snap) would change the results: they are lifted for the
    // body and put back exactly as they were. The restore journal holds them, so a run that
    // crashes puts them back at the next launch.
    SetAside excluded(core_.defaults, ExcludedApps::key);
    SetAside pausedUntil(core_.defaults, Pause::storedKey);
    SetAside tiling(mac::Preferences::domain(mac::Preferences::windowManagerDomain),
                    DragSnap::macOSTilingKey);
    if (journal_.isOpen())
        journal_.keepKey(mac::Preferences::windowManagerDomain, DragSnap::macOSTilingKey);
    if (excluded.lift())
        core_.excludedApps.refresh();
    if (pausedUntil.lift())
        Pause::changed();
    tiling.lift(mac::PrefValue(false));
    for (const auto& [fix, value] : stored)
        core_.switches.setOn(fix, true);
    body();
    if (excluded.putBack())
        core_.excludedApps.refresh();
    if (pausedUntil.putBack())
        Pause::changed();
    tiling.putBack();
    for (const auto& [fix, value] : stored) {
        const bool on = value ? value->asBool().value_or(fix.defaultOn()) : fix.defaultOn();
        core_.switches.setOn(fix, on);
        if (value)
            core_.defaults.set(fix.rawValue(), *value);
        else
            core_.defaults.remove(fix.rawValue());
    }
    core_.switches.reload();
}

void SelfTestDriver::withUserSetupLifted(const std::function<void()>& body) {
    core_.shortcuts.withDefaults([&] { withAllFixesOn(body); });
}

}  // namespace cv
