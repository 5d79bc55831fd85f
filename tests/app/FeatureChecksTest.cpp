// The feature checks 1 to 51 against the running application: every row passes on a whole
// simulated Mac, each breaking case gives its failed, skipped or missing row, nothing of the
// user's state is changed, and the runner's full self-test passes every line in the declared
// order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "main/core/fixes/Pause.h"
#include "main/switcher/LivePreviews.h"
#include "main/windows/WindowList.h"
#include "platform/ChildProcess.h"
#include "platform/FileLocations.h"
#include "platform/Pasteboard.h"
#include "platform/WindowList.h"
#include "platform/sim/apps/Dock.h"
#include "platform/sim/apps/Finder.h"
#include "platform/sim/apps/TextEdit.h"
#include "tests/app/AppScene.h"

namespace cv::test {
namespace {

namespace fs = std::filesystem;

// The checks under test are the first 51 declared names; ourRows() cuts the list there and drops
// rows with other names.
constexpr size_t ourChecks = 51;

class FeatureChecksTest : public AppScene {
  protected:
    // Left empty on purpose, because start() prepares the scene with the permissions, screen and
    // Dock that a test asks for. A test has to call start() before it touches the delegate or
    // Finder.
    void SetUp() override {}

    // A Mac with Finder in front, TextEdit and the Dock running, and Corvalen launched.
    AppDelegate& start(bool screenRecording = true, bool withScreen = true, bool withDock = true) {
        prepare(true, screenRecording, withScreen);
        finder = &scene->launch<mac::sim::Finder>();
        scene->launch<mac::sim::TextEdit>();
        if (withDock)
            mac::sim::Dock::start(scene->desktop());
        AppDelegate& app = launch();
        // Finder is put in front after the launch, so that it is the frontmost application when
        // the checks run.
        activateFinder();
        return app;
    }

    void activateFinder() {
        scene->desktop().activate(finder->pid());
        // Runs what the activation queued, so that the change of frontmost application has been
        // dealt with before the test goes on.
        mac::mainLoop().drain();
    }

    // The name each of checks 1 to 51 gives its row, by number.
    std::string nameOf(int number) const {
        // Numbers start at 1, so check 50 is read at index 49. A number out of range throws
        // through at() instead of reading past the list.
        return delegate->selfTest.featureChecks().declaredNames(false).at(static_cast<size_t>(number - 1));
    }

    // The rows of checks 1 to 51 of one call, by name.
    std::vector<LayoutCheck> ourRows() {
        // Runs the feature checks once and keeps the rows whose names are among the first 51, in
        // the order the run gave them. A check that gave no row is simply absent, so a row's index
        // equals its number less one only when none is missing.
        const auto names = delegate->selfTest.featureChecks().declaredNames(false);
        const std::vector<std::string> ours(names.begin(), names.begin() + ourChecks);
        std::vector<LayoutCheck> rows;
        for (auto& row : delegate->selfTest.featureChecks().run())
            if (std::find(ours.begin(), ours.end(), row.name) != ours.end())
                rows.push_back(std::move(row));
        return rows;
    }

    // The pointer leads into `rows`, so it is good only as long as that vector is alive and
    // unchanged.
    static const LayoutCheck* find(const std::vector<LayoutCheck>& rows, const std::string& name) {
        auto it =
            std::find_if(rows.begin(), rows.end(), [&](const LayoutCheck& r) { return r.name == name; });
        return it == rows.end() ? nullptr : &*it;
    }

    mac::sim::Finder* finder = nullptr;
};

std::string describe(const LayoutCheck& row) {
    // `passed` has three states: true, false, and empty for a skipped check.
    return row.name + " " + (row.passed ? (*row.passed ? "PASS" : "FAIL") : "SKIP") + " (" + row.detail + ")";
}

TEST_F(FeatureChecksTest, OutsideARunEveryCheckPassesInOrderWithCheck50) {
    start();
    const auto rows = ourRows();
    // Asserted, because the loop and the fixed indices below rely on it.
    ASSERT_EQ(rows.size(), ourChecks);
    const auto names = delegate->selfTest.featureChecks().declaredNames(false);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, names[i]);
        EXPECT_EQ(rows[i].passed, std::optional<bool>(true)) << describe(rows[i]);
    }
    // Index 23 is check 24 and index 49 is check 50. Naming two rows outright catches a shift in
    // the numbering, which comparing with the declared names alone would not.
    EXPECT_EQ(rows[23].name, "Clipboard history: keeps the last 25");
    EXPECT_EQ(rows[49].name, "Self-test: real keys are paused, the test's own get through");
    // One of the checks is about the input lock, and it must leave the lock off.
    EXPECT_FALSE(delegate->selfTest.inputLock().isOn());

    // A second call gives the same rows but for the live figures of checks 31, 35, 45 and 47.
    const auto again = ourRows();
    ASSERT_EQ(again.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(again[i].name, rows[i].name);
        EXPECT_EQ(again[i].passed, rows[i].passed);
        const int number = static_cast<int>(i) + 1;
        // For these four the detail may differ between two calls; their names and outcomes still
        // have to agree.
        if (number != 31 && number != 35 && number != 45 && number != 47) {
            EXPECT_EQ(again[i].detail, rows[i].detail) << rows[i].name;
        }
    }
}

TEST_F(FeatureChecksTest, TheUsersStateIsLeftAsFound) {
    AppDelegate& app = start();
    // A pause with 30 seconds left, an app turned off, a copied text and counted uses.
    Pause::pause(30);
    // Kept as a moment in time, not as seconds left, so it can be compared after the checks have
    // used up some of the pause.
    const auto pauseEnd = Pause::until();
    ASSERT_TRUE(pauseEnd);
    app.core.excludedApps.add("com.example.game");
    const auto excluded = app.core.excludedApps.bundles();
    const auto general = mac::Pasteboard::general();
    general.clearContents();
    general.setString("the user's own text");
    // Compared along with the text, since a check that overwrote the pasteboard and put the same
    // text back would leave the text equal.
    const int64_t changeCount = general.changeCount();
    app.core.usage.add(Fix::altTab);
    // Saved and flushed before the preferences are copied below, so that a late write of these
    // counts can't show up as a change.
    app.core.usage.save();
    app.core.usage.flush();
    std::map<std::string, int64_t> totals;
    for (const UsageItem& item : UsageItem::all())
        totals[std::string(item.key())] = app.core.usage.total(item);
    // Lists the numbers of this process's own windows on screen. The lists are compared as they
    // come, so a window left behind, closed or moved in the order would show.
    const auto onScreen = [] {
        std::vector<uint32_t> numbers;
        for (const auto& w : mac::copyWindowList(mac::WindowListOption::onScreenOnly))
            if (w.ownerPid == mac::RunningApplication::current().processIdentifier())
                numbers.push_back(w.number);
        return numbers;
    };
    const auto windowsBefore = onScreen();
    // A copy of the whole domain, so that any key a check adds, changes or removes is noticed, not
    // just the settings named above.
    const auto prefsBefore = mac::Preferences::persistentDomain(mac::Preferences::appDomain);

    const auto rows = ourRows();
    // Check 26 is about pausing and has to pass even though the user's own pause is already
    // running.
    const auto* pause = find(rows, nameOf(26));
    ASSERT_TRUE(pause);
    EXPECT_EQ(pause->passed, std::optional<bool>(true));

    ASSERT_TRUE(Pause::until());
    // The end may differ by up to a millisecond, so a pause that is set again to the same end
    // still counts as unchanged.
    EXPECT_NEAR(Pause::until()->sinceEpoch, pauseEnd->sinceEpoch, 1e-3);
    EXPECT_EQ(app.core.excludedApps.bundles(), excluded);
    EXPECT_EQ(general.changeCount(), changeCount);
    EXPECT_EQ(general.string(), "the user's own text");
    for (const UsageItem& item : UsageItem::all())
        EXPECT_EQ(app.core.usage.total(item), totals[std::string(item.key())]) << item.key();
    EXPECT_EQ(onScreen(), windowsBefore);
    auto prefsAfter = mac::Preferences::persistentDomain(mac::Preferences::appDomain);
    ASSERT_TRUE(prefsBefore && prefsAfter);
    // The pause's end was compared above with its tolerance, so it is taken out of both copies
    // before the exact comparison. Getting 1 back also proves that the key is still stored.
    EXPECT_EQ(prefsAfter->erase("pausedUntil"), 1u);
    auto before = *prefsBefore;
    before.erase("pausedUntil");
    EXPECT_EQ(*prefsAfter, before);
    for (const char* suite :
         {"com.corvalen.mac.usage-test", "com.corvalen.backup-check-a", "com.corvalen.backup-check-b"}) {
        // Neither the domain nor its file may remain, because an emptied domain could still leave
        // a plist behind.
        EXPECT_FALSE(mac::Preferences::persistentDomain(suite)) << suite;
        EXPECT_FALSE(fs::exists(home->home().preferences() / (std::string(suite) + ".plist"))) << suite;
    }
    // Startup entries made for a check live in the temporary folder and have to be gone as well.
    for (const auto& entry : fs::directory_iterator(mac::FileLocations::temporary()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("CVStartupCheck-")) << entry.path();

    // The user's pause still ends on time.
    scene->wait(Pause::until()->sinceEpoch - mac::mainLoop().now().sinceEpoch + 0.5);
    EXPECT_FALSE(Pause::until());
    // Once the pause is over, a fix that is switched on must be in effect again; one that is
    // switched off has nothing to bring back.
    EXPECT_TRUE(app.core.switches.isOn(Fix::closeQuits) || !app.core.switches.isSwitchedOn(Fix::closeQuits));
}

// One breaking case: how it is set up, and the rows it must give by check number (absent: no row).
struct BreakingCase {
    const char* name;
    bool screenRecording = true;
    bool withScreen = true;
    bool withDock = true;
    // Runs after the launch and before the checks, so it changes an application that is already
    // running; empty when the flags alone make the case.
    std::function<void(AppDelegate&)> arrange;
    // A check number left out of the map must still give its row, but its outcome isn't compared.
    std::map<int, std::optional<LayoutCheck>> expected;
};

LayoutCheck result(std::optional<bool> passed, std::string detail) {
    // The name stays empty, because the test finds the row by number and compares only the outcome
    // and the detail. An empty `passed` means skipped.
    return {"", passed, std::move(detail)};
}

TEST_F(FeatureChecksTest, BreakingCasesGiveTheirRows) {
    // Flags that a case doesn't name keep their default of true. The first case stores "dark"
    // after the launch, so the stored choice and the appearance in use disagree and check 4 fails.
    const std::vector<BreakingCase> cases = {
        {.name = "appearance stored Dark but never applied",
         .arrange = [](AppDelegate&) { mac::Preferences::standard().set("appearance", "dark"); },
         .expected = {{4, result(false, "now Dark")}}},
        {.name = "the Dock not running",
         .withDock = false,
         .expected = {{19, result(false, "0 apps, first ?")}, {25, result(false, "")}}},
        {.name = "the app in front already turned off",
         .arrange = [](AppDelegate& app) { app.core.excludedApps.add(mac::sim::Finder::bundleID); },
         .expected = {{27, result(std::nullopt, "the app in front is already turned off")},
                      {26, result(true, "paused false, on when its time is up false")}}},
        {.name = "live previews switched off",
         .arrange = [](AppDelegate&) { LivePreviews::setEnabled(false); },
         .expected = {{31, result(std::nullopt, "live previews switched off")}}},
        {.name = "Screen Recording denied",
         .screenRecording = false,
         .expected = {{31, result(std::nullopt, "Screen Recording isn't allowed")}}},
        {.name = "windowless apps not shown",
         .arrange = [](AppDelegate&) { WindowList::setShowWindowlessApps(false); },
         .expected = {{35, result(std::nullopt, "switched off")}}},
        {.name = "no screen",
         .withScreen = false,
         .expected = {{1, std::nullopt},
                      {2, std::nullopt},
                      {3, std::nullopt},
                      {21, std::nullopt},
                      {34, std::nullopt}}},
    };
    for (const BreakingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new scene, home and application, so its settings can't reach the next
        // one.
        AppDelegate& app = start(c.screenRecording, c.withScreen, c.withDock);
        if (c.arrange)
            c.arrange(app);
        const auto rows = ourRows();
        // Built up in number order while the single rows are checked, leaving out those that must
        // be missing.
        std::vector<std::string> expectedNames;
        for (int number = 1; number <= static_cast<int>(ourChecks); ++number) {
            const auto it = c.expected.find(number);
            const LayoutCheck* row = find(rows, nameOf(number));
            if (it == c.expected.end()) {
                expectedNames.push_back(nameOf(number));
                continue;
            }
            if (!it->second) {
                EXPECT_FALSE(row) << number;
                continue;
            }
            expectedNames.push_back(nameOf(number));
            ASSERT_TRUE(row) << number;
            EXPECT_EQ(row->passed, it->second->passed) << describe(*row);
            EXPECT_EQ(row->detail, it->second->detail) << number;
        }
        // The remaining rows keep their order.
        std::vector<std::string> names;
        for (const auto& row : rows)
            names.push_back(row.name);
        // Comparing whole lists also catches a doubled row or one in the wrong place, which the
        // lookups by name would miss.
        EXPECT_EQ(names, expectedNames);
        // The application goes before the desktop it runs in, then the home, the same order a
        // test's end keeps. TearDown() later finds no delegate and has nothing to do.
        delegate.reset();
        scene.reset();
        home.reset();
    }
}

// Picks the result lines out of the runner's output as pairs of outcome and name. "PASS  Some
// check  (3 items)" becomes {"PASS", "Some check"}; lines that don't start with one of the three
// words are passed over.
std::vector<std::pair<std::string, std::string>> resultLines(const std::string& out) {
    std::vector<std::pair<std::string, std::string>> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        for (const char* word : {"PASS  ", "FAIL  ", "SKIP  "}) {
            if (!line.starts_with(word))
                continue;
            // The word and its two spaces take six characters; the first four of them are kept as
            // the outcome.
            std::string name = line.substr(6);
            // The detail starts at two spaces and a bracket, so a name may itself contain a
            // bracket after a single space.
            if (const size_t detail = name.find("  ("); detail != std::string::npos)
                name.resize(detail);
            lines.emplace_back(std::string(word, 4), name);
        }
    }
    return lines;
}

// One full self-test of the runner, the end-to-end gate: it exits 0, every line passes, the
// lines come in the declared order, and the feature checks on their own pass afterwards.
TEST_F(FeatureChecksTest, TheRunnersFullSelfTestPassesEveryLineInTheDeclaredOrder) {
    // Needed only for the declared names; the self-test itself runs in a child process with a home
    // of its own.
    start();
    const auto declared = delegate->selfTest.declaredNames(std::nullopt);
    mac::sim::TemporaryHome runnerHome;
    mac::ChildProcess child;
    child.executable = std::string(CORVALEN_BUILD_DIR) + "/corvalen-sim";
    child.arguments = {"--self-test", "--home", runnerHome.root().string()};
    // Generous: a whole self-test in the sanitizer build takes about 20 s on a quiet machine and
    // several times that with every core busy.
    child.timeLimit = 280;
    const auto result = child.run();
    // A child that didn't start or ran out of time ends the test here, before its output is
    // searched.
    ASSERT_TRUE(result.started);
    ASSERT_FALSE(result.timedOut);
    const std::string& out = result.standardOutput;
    EXPECT_EQ(result.exitStatus, 0) << out << result.standardError;
    EXPECT_NE(out.find("\nCorvalen self-test, "), std::string::npos) << out;
    EXPECT_NE(out.find("\nAccessibility: true, event tap: true\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nDONE\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" passed, 0 failed\n"), std::string::npos) << out;
    // The leading line feed ties the word to the start of a line, so the same word inside a name
    // or detail doesn't count.
    EXPECT_EQ(out.find("\nFAIL  "), std::string::npos) << out;
    EXPECT_EQ(out.find("\nSKIP  "), std::string::npos) << out;

    // Every declared line, in order; the window tests among them run on the scene's two screens.
    const auto lines = resultLines(out);
    std::vector<std::string> names;
    for (const auto& [word, name] : lines)
        names.push_back(name);
    // Equal lists mean that no declared line is missing, doubled, extra or out of place.
    EXPECT_EQ(names, declared) << out;
    for (const char* line : {"PASS  End goes to end of line", "PASS  ⌃⌥⇧ + the other arrow brings it back",
                             "PASS  Alt+F4 quits the app", "PASS  Alt-Tab switches to the previous window",
                             "PASS  Delete in Alt-Tab closes the highlighted window",
                             "PASS  Alt-Tab brings back a minimised window",
                             "PASS  Grab and move: switched off, ⌃⌥ + drag doesn't move the window"})
        EXPECT_NE(out.find(std::string("\n") + line), std::string::npos) << line;

    // Rows 1 to 51 are there, all passed, and check 50 is not among them inside a run.
    const auto outside = delegate->selfTest.featureChecks().declaredNames(false);
    for (size_t i = 0; i < ourChecks; ++i) {
        const auto it =
            std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.second == outside[i]; });
        // `i` counts from 0, so check 50 is at index 49. Inside a run its line must be absent, and
        // `it` must not be read.
        if (i + 1 == 50) {
            EXPECT_EQ(it, lines.end());
            continue;
        }
        ASSERT_NE(it, lines.end()) << outside[i];
        EXPECT_EQ(it->first, "PASS") << outside[i];
    }

    // After the run, the feature checks on their own, with the input lock's check that a run
    // leaves out, every row a pass.
    const size_t features = out.find("\nFeature checks on their own: ");
    ASSERT_NE(features, std::string::npos) << out;
    // Cuts out that one line without its line feeds: if the match is at 100 and the next line feed
    // at 140, it takes 39 characters from 101.
    const std::string tally = out.substr(features + 1, out.find('\n', features + 1) - features - 1);
    // The comma before the 0 matters: a tally ending in "10 failed" doesn't match.
    EXPECT_TRUE(tally.ends_with(" passed, 0 failed")) << tally;
    EXPECT_EQ(out.find("\nfeaturecheck: "), std::string::npos) << out;
}

}  // namespace
}  // namespace cv::test
