// The check hooks as a script uses them: each writes its file in Library/Logs, in exactly the
// lines a reader of the file expects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "main/finder/ExplorerWindows.h"
#include "main/placement/PinnedWindow.h"
#include "main/selftest/CheckHooks.h"
#include "main/selftest/RestoreJournal.h"
#include "platform/LogFiles.h"
#include "platform/Preferences.h"
#include "platform/sim/apps/Dock.h"
#include "platform/sim/apps/Finder.h"
#include "tests/app/HookScene.h"
#include "tests/app/KeepOnTopScene.h"
#include "tests/support/FileText.h"

namespace cv::test {
namespace {

namespace fs = std::filesystem;

// Runs the check hooks on a simulated Mac and compares the logs they leave in Library/Logs with
// the expected text. The feature check is posted from outside and runs from the main loop, so its
// test pumps that loop until the file appears; the other hooks are called directly and some write
// only after simulated time has passed. The features, previews and keepontop logs open with a
// dated header, while the scroll log goes straight to its result. Apart from log text, the tests
// look at what outlives a hook: the restore journal, the preferences and the set of pinned
// windows.
std::vector<std::string> logLines(std::string_view topic) {
    return linesOf(fileText(mac::LogFiles::path(topic, ".log")));
}

// The time takes 19 characters and " +0000" the next 6, hence the 25. The length is tested first
// because substr throws when its start lies past the end. The digits themselves are not looked at,
// and text may follow the zone, as it does in the preview header.
bool isDateHeader(const std::string& line, const std::string& prefix) {
    // "2025-03-01 14:05:09 +0000" after the prefix.
    return line.starts_with(prefix) && line.size() >= prefix.size() + 25 &&
           line.substr(prefix.size() + 19, 6) == " +0000";
}

TEST(CheckHookLines, ResultLinesWindowLinesAndFrames) {
    struct Row {
        // The middle value has three states: true gives PASS, false gives FAIL and no value gives
        // SKIP. An empty detail leaves out the brackets, as the last row shows.
        LayoutCheck result;
        const char* line;
    } rows[] = {
        {{"Name", true, ""}, "PASS  Name"},
        {{"Name", false, "why"}, "FAIL  Name  (why)"},
        {{"Name", std::nullopt, "switched off"}, "SKIP  Name  (switched off)"},
        {{"Name", std::nullopt, ""}, "SKIP  Name"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CheckHooks::resultLine(row.result), row.line);

    // An entry without a window ID prints "id none" instead of a number, and the index is printed
    // as passed in, so the caller decides where counting starts.
    SwitchableWindow entry{.windowID = std::nullopt,
                           .app = mac::RunningApplication(7, "x.y", "Notes", std::nullopt),
                           .title = "Plan",
                           .minimised = true};
    EXPECT_EQ(CheckHooks::windowLine(3, entry), "3. Notes | Plan | minimised true | id none | own false");
    entry.windowID = 42;
    // An app may have neither a bundle ID nor a name; the name column then holds "?" so that the
    // line keeps its number of columns.
    entry.app = mac::RunningApplication(7, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(CheckHooks::windowLine(0, entry), "0. ? | Plan | minimised true | id 42 | own false");

    EXPECT_EQ(CheckHooks::integralFrame({120, 80, 900, 600}), "(120.0, 80.0, 900.0, 600.0)");
    // Edges are rounded outwards, not the sizes: x runs from 10.5 to 110.7, which becomes 10 to
    // 111 and so a width of 101; y runs from 20.25 to 70.25, which becomes 20 to 71 and so a
    // height of 51.
    EXPECT_EQ(CheckHooks::integralFrame({10.5, 20.25, 100.2, 50}), "(10.0, 20.0, 101.0, 51.0)");
    EXPECT_EQ(CheckHooks::joinedLines({"a", "DONE"}), "a\nDONE");
}

class CheckHooksTest : public HookScene {
  protected:
    // Runs the loop until the file appears (the hook is queued on the main run loop).
    bool waitForFile(std::string_view topic) {
        // The file must not exist yet when this is called, or the wait ends at once on old text.
        const fs::path file = mac::LogFiles::path(topic, ".log");
        // Each turn sleeps 2 ms of real time, drains the main queue and moves the scene on by 0.01
        // s. The limit of 2000 turns ends a wait for a hook that never writes after about 20
        // simulated seconds; the caller then gets false.
        for (int i = 0; i < 2000 && !fs::exists(file); ++i) {
            ::usleep(2000);
            mac::mainLoop().drain();
            scene->wait(0.01);
        }
        return fs::exists(file);
    }
    CheckHooks& hooks() { return delegate->checkHooks; }
};

TEST_F(CheckHooksTest, FeatureCheckPostedByAScriptWritesEveryRow) {
    // Finder in front, as a user's Mac has it, and the Dock, whose apps the checks list.
    auto& workspace = scene->desktop().workspace();
    workspace.open(*workspace.installed(mac::sim::Finder::bundleID), {});
    mac::sim::Dock::start(scene->desktop());
    auto& app = launch();
    // The New menu's extension is registered two seconds after launch, by the system's tool.
    scene->wait(3);
    // Simulated time only gets the registration started; this blocks until the tool has finished,
    // so that the registration row sees its final state.
    app.newItem.registration().wait();
    ASSERT_EQ(post("featurecheck"), 0);
    ASSERT_TRUE(waitForFile("features"));
    const auto text = fileText(mac::LogFiles::path("features", ".log"));
    // The newline separates lines and does not end the last one, so a reader finds DONE as the
    // very end of the text.
    EXPECT_FALSE(text.ends_with("\n"));
    const auto lines = linesOf(text);
    const auto declared = app.selfTest.featureChecks().declaredNames(false);
    // One line per declared check, plus the header and DONE. It is an ASSERT because the loop
    // below indexes lines by the declared count.
    ASSERT_EQ(lines.size(), declared.size() + 2) << text;
    EXPECT_TRUE(isDateHeader(lines.front(), "Feature check, ")) << lines.front();
    // Check i stands at line i + 1, after the header, so this proves the order as well as the
    // results.
    for (size_t i = 0; i < declared.size(); ++i)
        EXPECT_TRUE(lines[i + 1].starts_with("PASS  " + declared[i])) << lines[i + 1];
    EXPECT_EQ(lines.back(), "DONE");
    EXPECT_FALSE(fs::exists(RestoreJournal::defaultPath())) << "the journal goes once all is put back";
}

TEST_F(CheckHooksTest, AFeatureCheckThatCrashedIsPutBackAtTheNextLaunch) {
    launch();
    auto finder = mac::Preferences::domain(mac::Preferences::finderDomain);
    finder.set("FXPreferredViewStyle", "clmv");
    // One key with a value and one without: putting back must write the first and remove the
    // second, not give it a default.
    finder.remove("ShowPathbar");
    const auto before = finder.value("FXPreferredViewStyle");
    // What the hook writes down before the checks run; then check 68 switches the settings on
    // and the process dies before putting them back.
    RestoreJournal journal;
    // The journal has to be written before anything changes, since it records the values found at
    // that moment.
    ASSERT_TRUE(journal.beginKeys(CheckHooks::journalledKeys()));
    ExplorerWindows::set(true, false);
    // Clearing a shortcut stores something under its key, which had no value before, so the next
    // launch has to remove the key.
    delegate->core.shortcuts.set(ShortcutAction::openFinder, std::nullopt);
    // Ending the app here, with the journal still on disk, stands for the crash: nothing has put
    // the settings back.
    delegate.reset();

    launch();
    EXPECT_EQ(finder.value("FXPreferredViewStyle"), before);
    EXPECT_FALSE(finder.value("ShowPathbar"));
    EXPECT_FALSE(mac::Preferences::standard().contains("explorerWindowsSaved"));
    EXPECT_FALSE(mac::Preferences::standard().contains(Shortcuts::key(ShortcutAction::openFinder)));
    EXPECT_TRUE(mac::Preferences::standard().boolean("welcomeFinished").value_or(false))
        << "the rest of Corvalen's settings stay";
    EXPECT_FALSE(fs::exists(RestoreJournal::defaultPath()));
}

TEST_F(CheckHooksTest, TheWaitingHooksStandAsideWhileTheExplorerRuns) {
    auto& app = launch();
    // The flag alone makes the three hooks stand aside; no explorer is started. They write their
    // files at once in this case, so the logs are read without waiting.
    app.core.selfTest.exploring = true;
    hooks().featureCheck();
    hooks().previewCheck();
    hooks().keepOnTopScroll();
    struct Row {
        const char* topic;
        const char* header;
    } rows[] = {
        {"features", "Feature check, "},
        {"previews", "Preview check, "},
        {"keepontop-scroll", "Keep on top scroll, "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.topic);
        const auto lines = logLines(row.topic);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_TRUE(isDateHeader(lines[0], row.header)) << lines[0];
        EXPECT_EQ(lines[1], "SKIP  not run: the UI explorer is running");
        EXPECT_EQ(lines[2], "DONE");
    }
    app.core.selfTest.exploring = false;
}

TEST_F(CheckHooksTest, WindowListAndPreviewsWithAndWithoutScreenRecording) {
    for (bool permitted : {true, false}) {
        SCOPED_TRACE(permitted ? "permitted" : "not permitted");
        // The app goes before the scene it runs in. The permission is an option of a new scene, so
        // each round builds both again.
        delegate.reset();
        scene.reset();
        scene.emplace(mac::sim::Scene::Options{.screenRecording = permitted});
        scene->addScreen(1440, 900);
        auto& app = launch();
        mac::Preferences::standard().set("altTabPreviews", true);
        auto& notes = scene->launch("com.example.Notes", "Notes");
        scene->openWindow(notes, "First", {100, 100, 500, 300});
        scene->openWindow(notes, "Second", {200, 200, 500, 300});
        // Second was opened last and its app is in front, so it is expected at index 0 in both
        // logs.
        scene->desktop().activate(notes.pid());
        scene->settle();

        app.checkHooks.windowList();
        const auto windows = logLines("windows");
        ASSERT_GE(windows.size(), 3u);
        EXPECT_TRUE(isDateHeader(windows[0], "Window list, ")) << windows[0];
        EXPECT_TRUE(windows[1].starts_with("0. Notes | Second | minimised false | id ")) << windows[1];
        EXPECT_TRUE(windows[1].ends_with(" | own false")) << windows[1];

        app.checkHooks.previewCheck();
        // This stops 0.1 s short of the 3 seconds, to prove that the file is not written early.
        scene->wait(2.9);
        EXPECT_FALSE(fs::exists(mac::LogFiles::path("previews", ".log"))) << "written after 3 seconds";
        // The work may pass between the global queue and the main loop, so the two are run in
        // turn. Four rounds of 0.1 s take the clock from 2.9 to 3.3 s.
        for (int i = 0; i < 4; ++i) {
            mac::DispatchQueue::global().sync();
            scene->wait(0.1);
        }
        const auto previews = logLines("previews");
        // Both logs have one line per window between the header and DONE, so equal lengths mean
        // that the same number of windows was listed.
        ASSERT_EQ(previews.size(), windows.size());
        EXPECT_TRUE(previews[0].ends_with(std::string(", permitted ") + (permitted ? "true" : "false") +
                                          ", enabled true"))
            << previews[0];
        EXPECT_TRUE(previews[1].starts_with("0. Notes | id ")) << previews[1];
        // The 500 by 300 window is scaled by 0.8 on both sides, to 400 by 240. Without the
        // permission the window is still listed, but has no picture.
        if (permitted)
            EXPECT_TRUE(previews[1].ends_with(" | minimised false | picture 400x240")) << previews[1];
        else
            EXPECT_TRUE(previews[1].ends_with(" | picture NONE")) << previews[1];
        // The next round checks that this file is absent at 2.9 s, which a leftover would spoil.
        fs::remove(mac::LogFiles::path("previews", ".log"));
    }
}

class KeepOnTopHooksTest : public KeepOnTopScene {
  protected:
    CheckHooks& hooks() { return delegate->checkHooks; }
};

TEST_F(KeepOnTopHooksTest, PinningTwiceAndDescribingThePins) {
    hooks().keepOnTopCheck();
    const auto none = logLines("keepontop");
    ASSERT_EQ(none.size(), 3u);
    EXPECT_TRUE(isDateHeader(none[0], "Keep on top, "));
    EXPECT_EQ(none[1], "pinned: 0");
    EXPECT_EQ(none[2], "DONE");

    // The half point at the left shows in the log: x from 100.5 to 500.5 becomes 100 to 501, a
    // width of 401.
    const uint32_t first = open(*notes, "First", {100.5, 80, 400, 300});
    delegate->checkHooks.handleHook("keepontop", {});
    ASSERT_EQ(delegate->keepOnTop.pins().size(), 1u);
    delegate->checkHooks.handleHook("keepontop", {});
    EXPECT_TRUE(delegate->keepOnTop.pins().empty()) << "the second time unpins";
    // First is pinned again while it is still the front window, because the hook acts on the
    // window in front and Second is about to take that place.
    delegate->checkHooks.handleHook("keepontop", {});
    const uint32_t second = open(*notes, "Second", {600, 120, 300, 200});
    delegate->checkHooks.handleHook("keepontop", {});
    ASSERT_EQ(delegate->keepOnTop.pins().size(), 2u);

    hooks().keepOnTopCheck();
    const auto lines = logLines("keepontop");
    // The header, the count, two lines for each of the two pins, and DONE: 1 + 1 + 4 + 1 = 7.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], "pinned: 2");
    EXPECT_TRUE(lines[2].starts_with("window " + std::to_string(first) +
                                     " (Notes): frame (100.0, 80.0, 401.0, 300.0), visible "))
        << lines[2];
    EXPECT_TRUE(lines[3].starts_with("    in front: ")) << lines[3];
    EXPECT_TRUE(lines[4].starts_with("window " + std::to_string(second) +
                                     " (Notes): frame (600.0, 120.0, 300.0, 200.0)"))
        << lines[4];
    EXPECT_EQ(lines[6], "DONE");
}

TEST_F(KeepOnTopHooksTest, ScrollingOverACoveredPinReachesTheWindow) {
    hooks().keepOnTopScroll();
    scene->wait(1.5);
    EXPECT_FALSE(fs::exists(mac::LogFiles::path("keepontop-scroll", ".log"))) << "no pins, no file";

    ASSERT_NE(longDocument({200, 150, 500, 400}), 0u);
    delegate->checkHooks.handleHook("keepontop", {});
    ASSERT_EQ(delegate->keepOnTop.pins().size(), 1u);
    // The document spans 200 to 700 by 150 to 550 and this window 300 to 800 by 250 to 550, so 400
    // by 300 points of the pin are covered and its copy has to show.
    open(*notes, "Over", {300, 250, 500, 300});
    letPicturesCome();
    ASSERT_TRUE(delegate->keepOnTop.pins().front()->showingCopy());

    hooks().keepOnTopScroll();
    // The log is due between 1.0 and 1.3 s after the call, so it is looked for on both sides of
    // that moment.
    scene->wait(1.0);
    EXPECT_FALSE(fs::exists(mac::LogFiles::path("keepontop-scroll", ".log")));
    scene->wait(0.3);
    const auto lines = logLines("keepontop-scroll");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("scroll: before 0.5, after ")) << lines[0];
    // The comma matters: it rules out an unchanged 0.5 without rejecting a value such as 0.52.
    EXPECT_FALSE(lines[0].starts_with("scroll: before 0.5, after 0.5,")) << lines[0];
    // All four scrolls were routed to the copy before it handled the first, which brings the
    // real window forward; the copy passes each one on. The real window, now in front, is no
    // longer covered, so the copy stays hidden after the raising period.
    EXPECT_TRUE(lines[0].ends_with(", copy showing false, scrolls passed 4, front app TextEdit")) << lines[0];
    EXPECT_EQ(lines[1], "DONE");
}

}  // namespace
}  // namespace cv::test
