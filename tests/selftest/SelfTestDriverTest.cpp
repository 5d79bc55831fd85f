// The self-test driver on a simulated Mac, with a table of fake parts and checks in place of the
// scripted tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "main/core/app/ProductSite.h"
#include "main/core/fixes/ExcludedApps.h"
#include "main/core/fixes/Pause.h"
#include "main/onboarding/NewsEmails.h"
#include "main/onboarding/ReviewSender.h"
#include "main/placement/DragSnap.h"
#include "main/selftest/SelfTestDriver.h"
#include "main/selftest/SelfTestHooks.h"
#include "main/uitests/ExplorerLog.h"
#include "main/uitests/LookRules.h"
#include "platform/FileLocations.h"
#include "platform/KeyCodes.h"
#include "platform/Pasteboard.h"
#include "platform/sim/SiteNewsletter.h"
#include "platform/sim/SiteStandIn.h"
#include "platform/ui/Appearance.h"
#include "tests/app/AppScene.h"
#include "tests/support/FileText.h"

namespace cv::test {
namespace {

namespace fs = std::filesystem;

// Runs a real SelfTestDriver from start to end inside one call and judges it by the log file it
// leaves, the panel's texts, the preferences and the run's flags. launch() comes before
// driverWith(), which needs the delegate's core. A body given to part() is called in the middle of
// runSelfTest(), so it can press keys, quit or change settings during a run; what it sees is
// carried out in captured variables, because much of it is gone once the run ends. Bodies reach
// the driver through the fixture's member, as they are written before it exists.
class SelfTestDriverTest : public AppScene {
  protected:
    // A driver with the fake parts, plugged into the dispatcher in place of the application's.
    SelfTestDriver& driverWith(std::vector<SelfTestPart> parts) {
        // The dispatcher must be given this driver's lock, or key presses from the event stream
        // would be judged by the lock of the application's own driver and could not stop this run.
        driver = std::make_unique<SelfTestDriver>(delegate->core, std::move(parts));
        delegate->core.dispatcher.setInputGate(&driver->inputLock());
        return *driver;
    }

    // The names in checks serve twice: they are declared to the driver up front, which gives the
    // expected count, and each is logged as passed once the body has returned. Results logged by
    // the body therefore come before the declared ones. The lambda copies its arguments because
    // the driver keeps it after this call.
    SelfTestPart part(const std::string& name, std::vector<std::string> checks,
                      std::function<void(const fs::path&)> body = nullptr) {
        return {name,
                [this, name, checks, body](const fs::path& folder) {
                    ran.push_back(name);
                    if (body)
                        body(folder);
                    for (const auto& check : checks)
                        driver->log().check(check, true);
                },
                true, checks};
    }

    // Read back from disk instead of from the driver, so the tests see what was really written.
    std::vector<std::string> logLines() const { return linesOf(fileText(ResultLog::path())); }

    // The log without its date line.
    std::vector<std::string> logAfterDate() const {
        // The date differs from run to run, so only its form is checked before the line is
        // dropped. The test for an empty log guards front() and erase(), which are undefined on an
        // empty vector.
        auto lines = logLines();
        EXPECT_FALSE(lines.empty());
        if (!lines.empty()) {
            EXPECT_TRUE(lines.front().starts_with("Corvalen self-test, 20")) << lines.front();
            EXPECT_TRUE(lines.front().ends_with(" +0000"));
            lines.erase(lines.begin());
        }
        return lines;
    }

    void TearDown() override {
        // The driver works on the delegate's core, so it goes before the scene it was built on.
        driver.reset();
        AppScene::TearDown();
    }

    std::unique_ptr<SelfTestDriver> driver;
    std::vector<std::string> ran;
};

TEST_F(SelfTestDriverTest, AFullRunWritesItsLogExactly) {
    launch();
    // "Finder: Backspace goes up" is logged by the body but not declared, which shows that a
    // result without a declared name is still written and counted.
    auto& d = driverWith({part("textedit", {"TextEdit: End goes to the end"}),
                          part("finder", {"Finder: Enter renames"}, [this](const fs::path&) {
                              driver->log().check("Finder: Backspace goes up", false, "went nowhere");
                              driver->log().note("Finder took a while");
                          })});
    d.featureChecks().add(
        {{"Check one"}, false, [](const FeatureChecks::Add& add) { add("Check one", true, "1.0"); }});
    // An outcome of nullopt is logged as SKIP, and an empty detail still leaves its brackets in
    // the line.
    d.featureChecks().add(
        {{"Check two"}, false, [](const FeatureChecks::Add& add) { add("Check two", std::nullopt, ""); }});
    // The true flag keeps this check out of a run: it is missing both from the log and from the
    // declared names.
    d.featureChecks().add({{"Only outside a run"}, true, [](const FeatureChecks::Add&) {}});
    // nullopt asks for a full run, feature checks included. The call returns when the run is over,
    // so the log can be read straight away.
    d.runSelfTest(std::nullopt);

    const std::vector<std::string> expected = {
        "Accessibility: true, event tap: true",
        "PASS  TextEdit: End goes to the end",
        "FAIL  Finder: Backspace goes up  (went nowhere)",
        "      note: Finder took a while",
        "PASS  Finder: Enter renames",
        "PASS  Check one  (1.0)",
        "SKIP  Check two  ()",
        "DONE",
    };
    EXPECT_EQ(logAfterDate(), expected);
    EXPECT_FALSE(fileText(ResultLog::path()).ends_with("\n"));
    EXPECT_EQ(ran, (std::vector<std::string>{"textedit", "finder"}));
    EXPECT_FALSE(delegate->core.selfTest.running);
    EXPECT_FALSE(d.inputLock().isOn());

    // The expected count is the names the run declares: the bar and counts line use it.
    EXPECT_EQ(d.declaredNames(std::nullopt),
              (std::vector<std::string>{"TextEdit: End goes to the end", "Finder: Enter renames", "Check one",
                                        "Check two"}));
    EXPECT_EQ(d.panel().titleText(), "Self-test finished: 1 failed");
    EXPECT_EQ(d.panel().stepText(), "Failed: Finder: Backspace goes up");
    // Four names are declared, one for TextEdit, one for Finder and two feature checks. Three of
    // them pass and one is skipped; the failure is the undeclared result, so the numbers add up to
    // five.
    EXPECT_EQ(d.panel().countsText(), "3/4 passed · 1 failed · 1 skipped");
    // A complete full run teaches the estimate.
    EXPECT_TRUE(delegate->core.defaults.number(ProgressPanel::durationKey).has_value());
}

TEST_F(SelfTestDriverTest, NamedPartsRunInTableOrderWithoutFeatureChecks) {
    launch();
    auto& d = driverWith({part("textedit", {}), part("alttab", {}), part("finder", {})});
    bool checked = false;
    d.featureChecks().add({{"Check"}, false, [&](const FeatureChecks::Add&) { checked = true; }});
    // The parts run in the order of the table, whatever the order in the request. Names are split
    // at commas and not trimmed, so " textedit" with its space matches no part. A request that
    // names nothing, such as ",,", is still a partial run: no part and no feature check runs, but
    // the log is written to its DONE.
    struct Row {
        const char* object;
        std::vector<std::string> ran;
    } rows[] = {
        {"finder,textedit", {"textedit", "finder"}},
        {",,", {}},
        {"finder, textedit", {"finder"}},
        {"notapart", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.object);
        ran.clear();
        d.runSelfTest(SelfTestHooks::partNames(row.object));
        EXPECT_EQ(ran, row.ran);
        EXPECT_EQ(logAfterDate(), (std::vector<std::string>{"Accessibility: true, event tap: true", "DONE"}));
    }
    EXPECT_FALSE(checked);
    // A partial run does not teach the estimate.
    EXPECT_FALSE(delegate->core.defaults.contains(ProgressPanel::durationKey));
}

TEST_F(SelfTestDriverTest, ASecondStartDuringARunChangesNothing) {
    launch();
    size_t linesBefore = 0, linesAfter = 0;
    int starts = 0;
    // The second start is made from inside a part, while the first run is still going. It must
    // return at once: the part would otherwise be entered again, and the line counts taken on
    // either side show that the refusal logs nothing.
    auto& d = driverWith({part("textedit", {"One"}, [&](const fs::path&) {
        ++starts;
        linesBefore = driver->log().lines().size();
        driver->runSelfTest(std::nullopt);
        linesAfter = driver->log().lines().size();
    })});
    d.runSelfTest(std::set<std::string>{"textedit"});
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(linesBefore, linesAfter);
}

TEST_F(SelfTestDriverTest, WithoutTrustTheLogHoldsFourLines) {
    // Permission has to be taken away before launch(), so that the application starts without it.
    prepare(false);
    launch();
    auto& d = driverWith({part("textedit", {"One"})});
    // A run that is refused for want of permission enters no part and lists no skipped names. The
    // four lines are the date, the permissions, the reason and DONE.
    d.runSelfTest(std::nullopt);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(logAfterDate(), (std::vector<std::string>{"Accessibility: false, event tap: false",
                                                        "Stopping: no Accessibility permission", "DONE"}));
    EXPECT_FALSE(delegate->core.defaults.contains(ProgressPanel::durationKey));
}

TEST_F(SelfTestDriverTest, EscapeThreeTimesStopsTheRun) {
    launch();
    auto& d = driverWith({part("textedit", {"Before"},
                               [this](const fs::path&) {
                                   // The "selftestesc" hook's presses: no marker, so they count as the
                                   // user's.
                                   SelfTestHooks::pressEscapeThreeTimes();
                                   // The condition never comes true, so only the stop can end this
                                   // wait before its 10 s are over. The check after it is given
                                   // true and must still be logged as skipped.
                                   driver->operations().waitFor(10, [] { return false; });
                                   driver->log().check("After", true);
                               }),
                          part("finder", {"Finder"})});
    d.featureChecks().add({{"Check"}, false, [](const FeatureChecks::Add& add) { add("Check", true, ""); }});
    d.runSelfTest(std::nullopt);
    // A stop does not keep the remaining parts from being entered: finder's body still runs, and
    // its result is turned into a skip.
    EXPECT_EQ(ran, (std::vector<std::string>{"textedit", "finder"}));
    // "After" stands before "Before" because the body logs it first and part() logs the declared
    // names once the body returns. The feature check gets its SKIP line as well.
    EXPECT_EQ(logAfterDate(), (std::vector<std::string>{
                                  "Accessibility: true, event tap: true",
                                  "SKIP  After  (stopped with Esc)",
                                  "SKIP  Before  (stopped with Esc)",
                                  "SKIP  Finder  (stopped with Esc)",
                                  "SKIP  Check  (stopped with Esc)",
                                  "STOPPED  you pressed Esc three times",
                                  "DONE",
                              }));
    EXPECT_EQ(d.panel().titleText(), "Self-test stopped");
    // The stop ended with its run: a later wait lasts its full time again.
    EXPECT_FALSE(delegate->core.selfTest.stopped);
    const double before = mac::mainLoop().now().sinceEpoch;
    delegate->core.selfTest.runLoopFor(1.0);
    EXPECT_DOUBLE_EQ(mac::mainLoop().now().sinceEpoch - before, 1.0);
    // The panel goes 4 seconds after a stop.
    EXPECT_TRUE(d.panel().window()->isVisible());
    scene->wait(4.1);
    EXPECT_FALSE(d.panel().window()->isVisible());
    EXPECT_FALSE(delegate->core.defaults.contains(ProgressPanel::durationKey));
}

// A stop as a person makes it: Esc pressed three times through the event stream. The panel asks
// for it while the test runs, says it is stopping once the third press lands, and ends stopped;
// at each step it passes the rules of look in light and dark.
TEST_F(SelfTestDriverTest, EscapeThreeTimesThroughTheEventStreamWalksThePanelToStopped) {
    launch();
    // Reaches the panel through the driver member, since d does not exist yet when the lambda is
    // written. The panel must still be on screen. Light and dark each get a log of their own, and
    // the system goes back to aqua, so the run continues in the appearance it had.
    auto looksRight = [this](const std::string& state) {
        mac::Window* window = driver->panel().window();
        ASSERT_TRUE(window && window->isVisible()) << state;
        for (auto appearance : {mac::Appearance::aqua, mac::Appearance::darkAqua}) {
            mac::AppearanceCenter::setSystem(appearance);
            window->layoutIfNeeded();
            ExplorerLog look;
            LookRules(look).check(*window, state);
            EXPECT_TRUE(look.lines().empty()) << state << ": " << ::testing::PrintToString(look.lines());
        }
        mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
    };
    std::vector<std::string> hints;
    bool stoppedAtThird = false;
    auto& d = driverWith({part("textedit", {"Before"},
                               [&](const fs::path&) {
                                   hints.push_back(driver->panel().hintText());
                                   looksRight("running");
                                   // The stop must not be set before any of the three presses, so
                                   // neither the first nor the second can cause it. settle() lets
                                   // each press take effect before the next one is judged.
                                   for (int i = 0; i < 3; ++i) {
                                       EXPECT_FALSE(delegate->core.selfTest.stopped) << "press " << i;
                                       scene->press(mac::KeyCode::escape);
                                       scene->settle();
                                   }
                                   // Kept in a variable because the flag is cleared when the run
                                   // ends and could not be checked after it.
                                   stoppedAtThird = delegate->core.selfTest.stopped;
                                   hints.push_back(driver->panel().hintText());
                                   looksRight("stopping");
                                   driver->operations().waitFor(10, [] { return false; });
                                   driver->log().check("After", true);
                               }),
                          part("finder", {"Finder"})});
    d.runSelfTest(std::nullopt);
    EXPECT_TRUE(stoppedAtThird);
    EXPECT_EQ(hints, (std::vector<std::string>{
                         "Keyboard and mouse are paused. Press Esc 3 times to stop.",
                         "Stopping: you pressed Esc three times. Your keyboard and mouse work again.",
                     }));
    EXPECT_EQ(d.panel().titleText(), "Self-test stopped");
    EXPECT_EQ(d.panel().stepText(), "You pressed Esc three times, so the test stopped early.");
    // Must come before the wait below, since a stopped panel hides itself after four seconds.
    looksRight("stopped");
    // Only the STOPPED line matters here, so the log is searched instead of being compared whole.
    const auto lines = logAfterDate();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "STOPPED  you pressed Esc three times"), lines.end());
    // The keys work again once the run is over.
    EXPECT_FALSE(d.inputLock().isOn());
    scene->wait(4.1);
    EXPECT_FALSE(d.panel().window()->isVisible());
}

// A quit during a run (a relaunch, the Quit item, a signal all ask the same way) ends it at once:
// the remaining results are skipped, no feature check is driven, no estimate is learned, and the
// log ends with the reason and DONE.
TEST_F(SelfTestDriverTest, AQuitDuringARunEndsItAtOnce) {
    launch();
    double waited = -1;
    auto& d = driverWith({part("textedit", {"Before"},
                               [this, &waited](const fs::path&) {
                                   // terminate() returns during a run, so the body carries on and
                                   // can measure how long a wait lasts after a quit.
                                   delegate->terminate();
                                   const double start = mac::mainLoop().now().sinceEpoch;
                                   driver->operations().waitFor(10, [] { return false; });
                                   waited = mac::mainLoop().now().sinceEpoch - start;
                                   driver->log().check("After", true);
                               }),
                          part("finder", {"Finder"})});
    bool checked = false;
    // Differs from a stop with Esc: after a quit the check is not called, and its name is missing
    // from the log instead of being listed as skipped.
    d.featureChecks().add({{"Check"}, false, [&checked](const FeatureChecks::Add& add) {
                               checked = true;
                               add("Check", true, "");
                           }});
    d.runSelfTest(std::nullopt);
    // The wait asked for 10 s on a condition that never comes true; ending in less than half a
    // second shows that the quit cut it short.
    EXPECT_LT(waited, 0.5);
    EXPECT_FALSE(checked);
    EXPECT_EQ(logAfterDate(), (std::vector<std::string>{
                                  "Accessibility: true, event tap: true",
                                  "SKIP  After  (stopped by a quit)",
                                  "SKIP  Before  (stopped by a quit)",
                                  "SKIP  Finder  (stopped by a quit)",
                                  "STOPPED  Corvalen was asked to quit",
                                  "DONE",
                              }));
    // The request to quit outlives the run, while the run's own flags, running and quitting, are
    // cleared.
    EXPECT_TRUE(delegate->terminateRequested());
    EXPECT_FALSE(delegate->core.selfTest.running);
    EXPECT_FALSE(delegate->core.selfTest.quitting);
    EXPECT_FALSE(delegate->core.defaults.contains(ProgressPanel::durationKey));
    EXPECT_FALSE(delegate->core.defaults.contains(ProgressPanel::timelineKey));
}

// Every entry is one line of the log, whatever its detail holds.
TEST_F(SelfTestDriverTest, LineBreaksInADetailStayOnItsLine) {
    launch();
    auto& d = driverWith({part("textedit", {}, [this](const fs::path&) {
        // The detail has three breaks of different kinds, and \r\n counts as one: the expected
        // line has three return signs, where replacing character by character would give four.
        driver->log().check("Multi", false, "first\nsecond\r\nthird\rfourth");
    })});
    d.runSelfTest(std::set<std::string>{"textedit"});
    EXPECT_EQ(logAfterDate(),
              (std::vector<std::string>{"Accessibility: true, event tap: true",
                                        "FAIL  Multi  (first\u23CEsecond\u23CEthird\u23CEfourth)", "DONE"}));
}

// An alert that comes up while the run holds the keyboard and mouse is not shown, for nobody
// could answer it: the next result fails and names it, and one that no result follows is noted
// before the end. Outside a run, the alert is shown as always.
TEST_F(SelfTestDriverTest, AnAlertDuringARunFailsTheNextResultInsteadOfWaiting) {
    launch();
    std::vector<bool> heldBack;
    auto& d =
        driverWith({part("textedit", {"Next"},
                         [&](const fs::path&) {
                             // True tells the caller not to show the alert. The driver keeps its
                             // text and hands it to the next result, so "First" becomes a failure
                             // although its check was given true, with the alert added after "made
                             // it". That uses the alert up, and "Next" passes.
                             heldBack.push_back(driver->holdsBackAlert(
                                 "Couldn't make a new file in \u201cDesktop\u201d", "Permission denied."));
                             driver->log().check("First", true, "made it");
                         }),
                    part("finder", {},
                         [&](const fs::path&) { heldBack.push_back(driver->holdsBackAlert("Late", "")); })});
    // Outside a run the answer is false, so the alert is shown; the same is asked again after the
    // run.
    EXPECT_FALSE(d.holdsBackAlert("Before", ""));
    d.runSelfTest(std::set<std::string>{"textedit", "finder"});
    EXPECT_EQ(heldBack, (std::vector<bool>{true, true}));
    // Starts with the closing quotation mark of the alert's text. A title and message are joined
    // with " / ", while "Late" has no message and so no slash.
    const std::string notShown = "\" (not shown: the run holds the keyboard and mouse)";
    // The finder part logs no result, so its alert has nothing to fail and ends up as a note just
    // before DONE.
    EXPECT_EQ(logAfterDate(), (std::vector<std::string>{
                                  "Accessibility: true, event tap: true",
                                  "FAIL  First  (made it; an alert came up: \"Couldn't make a new file in "
                                  "\u201cDesktop\u201d / Permission denied." +
                                      notShown + ")",
                                  "PASS  Next", "      note: an alert came up: \"Late" + notShown, "DONE"}));
    EXPECT_FALSE(d.holdsBackAlert("After", ""));
}

TEST_F(SelfTestDriverTest, TheRunsFolderIsPrivateAndGoesWithTheRun) {
    launch();
    fs::path seen;
    fs::perms perms{};
    // Folder and journal exist only while the run lasts, so their permissions are read here and
    // the path is kept for the checks afterwards.
    auto& d = driverWith({part("textedit", {}, [&](const fs::path& folder) {
        seen = folder;
        perms = fs::status(folder).permissions();
        // The journal is already on disk when the first part starts, so a run that is cut off
        // leaves behind what is needed to put things back.
        EXPECT_TRUE(fs::exists(RestoreJournal::defaultPath()));
        EXPECT_EQ(fs::status(RestoreJournal::defaultPath()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    })});
    d.runSelfTest(std::nullopt);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.filename().string().starts_with("CorvalenTest."));
    EXPECT_EQ(seen.parent_path(), mac::FileLocations::temporary());
    EXPECT_EQ(perms & fs::perms::all, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(seen));
    // After a run that put everything back, no journal is left for a later restore to find.
    EXPECT_FALSE(fs::exists(RestoreJournal::defaultPath()));
}

TEST_F(SelfTestDriverTest, AnUnwritableJournalStopsTheRunBeforeAnyChange) {
    launch();
    auto& d = driverWith({part("textedit", {"One"})});
    // A file where the journal's folder should be.
    fs::create_directories(RestoreJournal::defaultPath().parent_path().parent_path());
    // The folder above is made first and the journal's own folder removed, so that a plain file
    // can take its name. No folder can then be made there and the journal's write fails.
    fs::remove_all(RestoreJournal::defaultPath().parent_path());
    std::ofstream(RestoreJournal::defaultPath().parent_path()) << "in the way";
    d.runSelfTest(std::nullopt);
    // Without a journal the changes could not be put back after a crash, so no part may have been
    // entered.
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(logAfterDate(), (std::vector<std::string>{"Accessibility: true, event tap: true",
                                                        "Stopping: can't keep a restore journal", "DONE"}));
    // Clears the path again, so that the journal's folder can be made there later.
    fs::remove(RestoreJournal::defaultPath().parent_path());
}

TEST_F(SelfTestDriverTest, OneDiagnosticsRunAtATime) {
    launch();
    auto& d = driverWith({part("textedit", {"One"})});
    // Set by hand to look as if the UI explorer were running, and cleared again straight after the
    // call. The refusal still writes a log that ends with DONE.
    delegate->core.selfTest.exploring = true;
    d.runSelfTest(std::nullopt);
    delegate->core.selfTest.exploring = false;
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(logAfterDate(), (std::vector<std::string>{"Accessibility: true, event tap: true",
                                                        "Stopping: the UI explorer is running", "DONE"}));
}

TEST_F(SelfTestDriverTest, AllFixesOnPutsEveryStoredObjectBackAndTheSubsystemsFollow) {
    launch();
    auto& prefs = delegate->core.defaults;
    // The switches cover different stored forms: true, false, missing, and text where a boolean
    // belongs. Putting them back has to restore each form, so "yes" must return as text and a
    // missing key must be missing again, not false.
    prefs.set("homeEnd", true);
    prefs.set("clipboardHistory", false);
    prefs.remove("altTab");
    prefs.set("closeQuits", "yes");
    prefs.remove("newItem");
    // The values were written straight to the preferences, so the switches have to be told to read
    // them again. Clipboard history is then started with its switch off, which leaves it not
    // recording.
    delegate->core.switches.reload();
    delegate->core.clipboardHistory.start();
    ASSERT_FALSE(delegate->core.clipboardHistory.isRecording());
    const auto before = mac::Preferences::persistentDomain(mac::Preferences::appDomain);

    auto& d = driverWith({});
    // Both start at the opposite of what is expected, so the test fails if the body is never
    // called.
    bool recordingInside = false, newItemInside = true;
    d.withAllFixesOn([&] {
        recordingInside = delegate->core.clipboardHistory.isRecording();
        newItemInside = prefs.contains("newItem");
        // Inside the body the missing key and the one that held text must both read as a true
        // boolean.
        for (const char* key : {"homeEnd", "clipboardHistory", "altTab", "closeQuits"})
            EXPECT_EQ(prefs.boolean(key), std::optional<bool>(true)) << key;
    });
    EXPECT_TRUE(recordingInside);
    EXPECT_FALSE(newItemInside) << "the New menu is left alone";
    // Comparing the whole domain also catches keys that were added and left behind, which checking
    // the switches one by one would miss.
    EXPECT_EQ(mac::Preferences::persistentDomain(mac::Preferences::appDomain), before);
    EXPECT_FALSE(delegate->core.clipboardHistory.isRecording());

    // withFix puts one switch back through setOn.
    d.withFix(Fix::clipboardHistory, [&] { EXPECT_TRUE(delegate->core.clipboardHistory.isRecording()); });
    EXPECT_FALSE(delegate->core.clipboardHistory.isRecording());
}

// The user's exclusions, pause and the Mac's own edge tiling would change results: they are
// lifted while the checks run and stored back byte for byte.
TEST_F(SelfTestDriverTest, ExclusionsAPauseAndEdgeTilingAreLiftedForTheBodyAndPutBack) {
    launch();
    delegate->core.excludedApps.setBundles({"com.apple.finder", "com.apple.TextEdit"});
    Pause::pause(600);
    ASSERT_TRUE(Pause::isPaused());
    // Edge tiling is kept in the window manager's preferences, not the application's, so each
    // domain gets its own snapshot and its own comparison.
    auto windowManager = mac::Preferences::domain(mac::Preferences::windowManagerDomain);
    windowManager.set(DragSnap::macOSTilingKey, true);
    const auto before = mac::Preferences::persistentDomain(mac::Preferences::appDomain);
    const auto tilingBefore = mac::Preferences::persistentDomain(mac::Preferences::windowManagerDomain);

    auto& d = driverWith({});
    // All three start as true, so a body that is never called cannot pass for one that found them
    // lifted.
    bool excludedInside = true, pausedInside = true, tilingInside = true;
    d.withAllFixesOn([&] {
        excludedInside = delegate->core.excludedApps.contains("com.apple.finder") ||
                         delegate->core.excludedApps.contains("com.apple.TextEdit");
        pausedInside = Pause::isPaused();
        tilingInside = DragSnap::macOSTilingOn();
    });
    EXPECT_FALSE(excludedInside);
    EXPECT_FALSE(pausedInside);
    EXPECT_FALSE(tilingInside);
    EXPECT_EQ(mac::Preferences::persistentDomain(mac::Preferences::appDomain), before);
    EXPECT_EQ(mac::Preferences::persistentDomain(mac::Preferences::windowManagerDomain), tilingBefore);
    // The running objects are asked as well as the stored values: a list put back only in the
    // preferences would leave Finder treated as not excluded.
    EXPECT_TRUE(delegate->core.excludedApps.contains("com.apple.finder"));
    EXPECT_TRUE(Pause::isPaused());
}

TEST_F(SelfTestDriverTest, ARunPutsBackPreferencesAndThePasteboard) {
    launch();
    auto& prefs = delegate->core.defaults;
    prefs.set("someSetting", "kept");
    auto general = mac::Pasteboard::general();
    general.clearContents();
    mac::PasteboardItem item;
    item.setData("public.utf8-plain-text", {'h', 'i'});
    // A second type holding raw bytes, a zero among them, so putting back only the text, or
    // stopping at the zero, would show up below.
    item.setData("com.example.private", {0, 1, 2});
    general.writeItems({item});
    const auto before = mac::Preferences::persistentDomain(mac::Preferences::appDomain);
    auto finderPrefs = mac::Preferences::domain(mac::Preferences::finderDomain);
    // Finder's list has an entry of the user's own. Afterwards the run's folder must be gone from
    // it and "Projects" must remain.
    finderPrefs.set("FXRecentFolders", mac::PrefValue(mac::PrefValue::List{mac::PrefValue("Projects")}));
    const auto finderBefore = mac::Preferences::persistentDomain(mac::Preferences::finderDomain);

    auto& d = driverWith({part("textedit", {}, [&](const fs::path& folder) {
        // Finder remembers the run's folders it was shown.
        finderPrefs.set("FXRecentFolders", mac::PrefValue(mac::PrefValue::List{
                                               mac::PrefValue(folder.string()), mac::PrefValue("Projects")}));
        // One value is changed and the next one is new, so the restore has to put back the old
        // value and also remove a key that was not there before.
        prefs.set("someSetting", "changed by a test");
        prefs.set("newKey", 3);
        general.clearContents();
        general.setString("a test's copy");
        mac::Preferences::domain(mac::Preferences::finderDomain).set("ShowPathbar", true);
    })});
    d.runSelfTest(std::nullopt);
    // Everything is as before but the estimate the complete run learned.
    auto after = mac::Preferences::persistentDomain(mac::Preferences::appDomain);
    // The lines below reach into the optional, so the test must end here if the domain is missing.
    ASSERT_TRUE(after);
    // erase() answers whether the key was there, so these two lines also prove that the complete
    // run stored its estimate. With both keys gone, the rest must equal the earlier snapshot.
    EXPECT_TRUE(after->erase(std::string(ProgressPanel::timelineKey)));
    EXPECT_TRUE(after->erase(std::string(ProgressPanel::durationKey)));
    EXPECT_EQ(after, before);
    auto items = general.items();
    // Ends the test here unless there is exactly one item, as the next line reads items[0].
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].entries(), item.entries());
    EXPECT_FALSE(mac::Preferences::domain(mac::Preferences::finderDomain).contains("ShowPathbar"));
    EXPECT_EQ(mac::Preferences::persistentDomain(mac::Preferences::finderDomain), finderBefore);
}

// What the site answers during a run stands: a waiting review it takes is not put back to be
// sent again, and a sign-up it confirms stays on. What the run itself changed still goes back.
TEST_F(SelfTestDriverTest, WhatTheSiteAnswersDuringARunStands) {
    mac::sim::SiteStandIn site(std::string(ProductSite::host), home->root() / ".site");
    ASSERT_TRUE(site.running());
    mac::sim::serveNewsletter(site);
    // The sign-up's reply is held until the run is under way.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    // The reply waits until the part sets the promise, so the sign-up cannot be confirmed before
    // the run has begun. Were it confirmed earlier, the test would not show what happens to an
    // answer that comes during a run.
    site.answer("/api/subscribe", [released](const mac::sim::SiteStandIn::Request&) {
        released.wait();
        return std::pair<int, std::string>{200, R"({"ok":true})"};
    });
    // Stored before launch(), so the application starts with a review waiting to be sent.
    ReviewSender::setPending(
        ReviewSender::Review{.rating = 5, .text = "Works really well", .firstName = "Ada"});
    launch();
    NewsEmails::subscribe("me@example.com");
    auto& prefs = delegate->core.defaults;
    auto reviewsSent = [&] {
        auto requests = site.requests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const auto& r) { return r.path == "/api/review"; });
    };
    auto& d = driverWith({part("textedit", {}, [&](const fs::path&) {
        // An ordinary change made beside the site's answers: this one must be undone while the
        // answers stay.
        prefs.set("someSetting", "changed by a test");
        release->set_value();
        // The waiting review is sent again a minute after launch.
        mac::mainLoop().runUntil([&] { return NewsEmails::isOn() && !ReviewSender::pending(); }, 120);
    })});
    d.runSelfTest(std::nullopt);
    EXPECT_TRUE(NewsEmails::isOn());
    EXPECT_EQ(NewsEmails::email(), "me@example.com");
    // If the waiting review were put back along with the other preferences, it would be found here
    // and sent again later.
    EXPECT_FALSE(ReviewSender::pending());
    EXPECT_FALSE(prefs.contains("someSetting"));
    EXPECT_EQ(reviewsSent(), 1);
    // The hourly resend finds nothing to send.
    mac::mainLoop().runFor(3700);
    // 3700 s is 100 s more than an hour, so the hourly resend has come due at least once by now
    // and the count must still be one.
    EXPECT_EQ(reviewsSent(), 1);
}

}  // namespace
}  // namespace cv::test
