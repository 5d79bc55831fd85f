#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "main/core/fixes/Fix.h"
#include "main/selftest/DesktopJournal.h"
#include "main/selftest/FeatureChecks.h"
#include "main/selftest/InputLock.h"
#include "main/selftest/ProgressPanel.h"
#include "main/selftest/RestoreJournal.h"
#include "main/selftest/ResultLog.h"
#include "main/selftest/SelfTestParts.h"
#include "main/selftest/TestOperations.h"

namespace cv {

class Core;

// Corvalen's built-in end-to-end self-test: it locks the user's keyboard and mouse, shows the
// progress panel, switches the fixes on, lets the scripted tests drive the Mac, runs the feature
// checks, writes one line per result to "Library/Logs/Corvalen-selftest.log" and puts back
// everything it changed. Only the hooks start it. Main thread only.
class SelfTestDriver {
  public:
    explicit SelfTestDriver(Core& core, std::vector<SelfTestPart> parts = {});
    // Replaces the scripted tests; the owner gives them once it has built what they drive.
    void setParts(std::vector<SelfTestPart> parts) { parts_ = std::move(parts); }
    SelfTestDriver(const SelfTestDriver&) = delete;
    SelfTestDriver& operator=(const SelfTestDriver&) = delete;

    // Runs one self-test to its end: every part and the feature checks when `parts` is absent,
    // otherwise the parts named (exactly) in the table's order and no feature checks. Returns at
    // once while a run is going on.
    void runSelfTest(const std::optional<std::set<std::string>>& parts);

    // Runs `body` with the fix switched on, then puts its switch back.
    void withFix(Fix fix, const std::function<void()>& body);
    // Runs `body` with every fix but four switched on; afterwards each switch goes back through
    // `setOn` (so every subsystem started stops again) and its stored object is written back
    // exactly, an absent one staying absent. The user's excluded applications, a pause in effect
    // and the Mac's own edge tiling are lifted for the body and stored back the same way.
    void withAllFixesOn(const std::function<void()>& body);
    // Runs `body` as a run's tests and the feature checks see the Mac, whatever the user set up:
    // every shortcut at its default and `withAllFixesOn`; all of it is put back afterwards.
    void withUserSetupLifted(const std::function<void()>& body);

    // The result names a run of `parts` declares, in order: the parts' own, then the feature
    // checks that can appear inside a run.
    std::vector<std::string> declaredNames(const std::optional<std::set<std::string>>& parts) const;

    // An alert about to be shown: while a run holds the keyboard and mouse nobody could answer
    // it, so the run takes it instead (its next result fails and names it) and this answers
    // true; otherwise false, and the alert is shown as always.
    bool holdsBackAlert(const std::string& message, const std::string& information);

    // Puts back what a running self-test changed, before a quit or relaunch ends the process.
    void restoreBeforeExit();
    // At launch, before any subsystem starts: puts back what a run that a crash ended changed.
    RestoreJournal::Outcome restoreLeftover();

    ResultLog& log() { return log_; }
    ProgressPanel& panel() { return panel_; }
    InputLock& inputLock() { return lock_; }
    TestOperations& operations() { return operations_; }
    FeatureChecks& featureChecks() { return checks_; }
    RestoreJournal& journal() { return journal_; }
    // The user's desktop, written down by the test that changes it.
    DesktopJournal& desktopJournal() { return desktopJournal_; }
    // Told once a journal's settings are back, for subsystems that keep some in memory; set by
    // the owner.
    std::function<void()> settingsBack;
    const std::filesystem::path& runFolder() const { return runFolder_; }

    // The fixes a run leaves as they are.
    static bool leftAlone(Fix fix);

  private:
    std::vector<const SelfTestPart*> partsToRun(const std::optional<std::set<std::string>>& parts) const;
    // Puts back what the journals hold, through the application.
    void restoreJournal();
    void endRun(bool learn);

    Core& core_;
    std::vector<SelfTestPart> parts_;
    ResultLog log_;
    ProgressPanel panel_;
    InputLock lock_;
    TestOperations operations_;
    FeatureChecks checks_;
    RestoreJournal journal_;
    DesktopJournal desktopJournal_{DesktopJournal::pathFor("Corvalen-selftest-desktop.json")};
    std::filesystem::path runFolder_;
    // The clipboard history as the run found it: the run's own copies (Finder's cut, Copy path)
    // are forgotten again at its end. Absent before a run began.
    std::optional<std::deque<std::string>> historyBefore_;
    // Folders whose documents belong to an earlier run that a crash ended.
    std::vector<std::filesystem::path> leftoverFolders_;
};

}  // namespace cv
