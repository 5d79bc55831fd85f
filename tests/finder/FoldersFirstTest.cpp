/*
 * Tests the folders-first switch, which lives in Finder's preferences, and the restart that makes
 * Finder take it up. Tests store values directly or call set, queue the answer to the alert
 * beforehand with ModalScript, and let simulated time pass with scene.wait. A restart replaces
 * Finder's process, so the tests compare process ids and look the application object up again. An
 * id of 0 stands for no running Finder.
 */
#include "main/finder/FoldersFirst.h"

#include "platform/Workspace.h"
#include "platform/sim/ui/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "tests/finder/DesktopSceneFixture.h"

namespace cv {
namespace {

namespace fs = std::filesystem;

class FoldersFirstScene : public test::DesktopScene {
  protected:
    // The script's queue is shared by the whole program, so it is emptied before and after each
    // test; an answer left over would go to the next test's alert.
    FoldersFirstScene() { mac::sim::ModalScript::reset(); }
    ~FoldersFirstScene() override { mac::sim::ModalScript::reset(); }

    mac::Preferences finderPrefs() { return mac::Preferences::domain(mac::Preferences::finderDomain); }
    int32_t finderPid() {
        auto running = mac::RunningApplication::withBundleIdentifier("com.apple.finder");
        return running.empty() ? 0 : running.front().processIdentifier();
    }
    // Presses a button of a modal window as the user's click does.
    static void press(mac::Window& window, const std::string& title) {
        for (mac::View* v : mac::allViews(window.contentView()))
            if (auto* b = dynamic_cast<mac::Button*>(v); b && b->title() == title)
                b->accessibilityPerformPress();
    }
    // Finder after a restart: the application object of the process that runs now.
    mac::sim::Finder* currentFinder() {
        return dynamic_cast<mac::sim::Finder*>(scene.desktop().app(finderPid()));
    }
};

TEST_F(FoldersFirstScene, TheSwitchReadsBooleansAndTheNumbersOneAndZero) {
    struct Row {
        const char* what;
        std::optional<mac::PrefValue> stored;
        bool on;
    } rows[] = {
        {"missing", std::nullopt, false},
        {"true", true, true},
        {"false", false, false},
        {"1", 1, true},
        {"0", 0, false},
        {"1.0", 1.0, true},
        {"2", 2, false},
        {"text", "yes", false},
    };
    auto prefs = finderPrefs();
    for (const auto& r : rows) {
        // All rows share one key, so a row without a value has to remove it rather than leave what
        // another row stored.
        if (r.stored)
            prefs.set("_FXSortFoldersFirst", *r.stored);
        else
            prefs.remove("_FXSortFoldersFirst");
        EXPECT_EQ(FoldersFirst::isOn(), r.on) << r.what;
    }
}

TEST_F(FoldersFirstScene, SwitchingWritesBothKeysAndOffersTheRestart) {
    auto prefs = finderPrefs();
    // Missing and switched off: nothing written, nothing asked.
    FoldersFirst::set(false);
    EXPECT_FALSE(prefs.contains("_FXSortFoldersFirst"));
    EXPECT_FALSE(prefs.contains("_FXSortFoldersFirstOnDesktop"));

    // Text in the switch, switched on: Boolean true in both keys and the offer, answered Later.
    prefs.set("_FXSortFoldersFirst", "yes");
    prefs.set("_FXSortFoldersFirstOnDesktop", true);
    // The answer has to be queued before set is called, because the alert is modal and is answered
    // while set runs.
    mac::sim::ModalScript::answerWindow([](mac::Window& window) { press(window, "Later"); });
    const int32_t before = finderPid();
    FoldersFirst::set(true);
    EXPECT_EQ(mac::sim::ModalScript::pendingWindowAnswers(), 0u) << "the alert was shown";
    EXPECT_EQ(prefs.value("_FXSortFoldersFirst"), mac::PrefValue(true));
    EXPECT_EQ(prefs.value("_FXSortFoldersFirstOnDesktop"), mac::PrefValue(true));
    // Five seconds outlast even a forced restart, which comes at 13 × 0.25 = 3.25 seconds, so a
    // restart begun in spite of Later would show.
    scene.wait(5);
    EXPECT_EQ(finderPid(), before) << "Later leaves Finder running";

    // The same switch again: nothing asked.
    mac::sim::ModalScript::pressButton("Later");
    FoldersFirst::set(true);
    // The queued answer is still there, which proves that no alert came to use it.
    EXPECT_EQ(mac::sim::ModalScript::pendingWindowAnswers(), 1u);
    mac::sim::ModalScript::reset();
}

TEST_F(FoldersFirstScene, RestartFinderQuitsAndReopensItListingFoldersFirst) {
    add("a.txt");
    add("b/");
    const auto out = fs::path(CORVALEN_BUILD_DIR) / "test-output" / "finder";
    fs::create_directories(out);
    for (auto [appearance, file] : {std::pair{mac::Appearance::aqua, "restart-finder-light.png"},
                                    std::pair{mac::Appearance::darkAqua, "restart-finder-dark.png"}}) {
        mac::AppearanceCenter::setSystem(appearance);
        // The picture is taken inside the answer because the alert is on screen only until its
        // button is pressed.
        mac::sim::ModalScript::answerWindow([&, file = file](mac::Window& window) {
            EXPECT_TRUE(scene.writePng((out / file).string(), 1));
            press(window, "Later");
        });
        const int32_t running = finderPid();
        FoldersFirst::offerRestart("Restart Finder to list folders first?");
        EXPECT_EQ(mac::sim::ModalScript::pendingWindowAnswers(), 0u);
        scene.wait(1);
        EXPECT_EQ(finderPid(), running);
    }
    mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
    mac::sim::ModalScript::reset();

    const int32_t before = finderPid();
    ASSERT_FALSE(currentFinder()->settings().foldersFirst);
    mac::sim::ModalScript::pressButton("Restart Finder");
    // The preference is written before Finder restarts, so the new process reads it when it
    // starts.
    FoldersFirst::set(true);
    scene.wait(1);
    // Checked first, because 0 also differs from the old id and would pass the next line with no
    // Finder running.
    ASSERT_NE(finderPid(), 0);
    EXPECT_NE(finderPid(), before);
    mac::sim::Finder* again = currentFinder();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->settings().foldersFirst);
    const auto* browser = again->browser(again->openFolder(desk));
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(browser->items().size(), 2u);
    // By name alone "a.txt" would come before "b".
    EXPECT_EQ(browser->items()[0].name, "b");
}

// Finder is looked at every 0.25 seconds. One that quits after 0.6 seconds is found gone at the
// third tick, 0.75, and runs again 0.4 later, at 1.15. One that refuses is forced out at 3.25 and
// runs again at 3.65.
TEST_F(FoldersFirstScene, TheRestartWaitsForFinderAndForcesItAtTheThirteenthTick) {
    struct Row {
        const char* what;
        double quitDelay;
        bool refuses;
        double gone;      // when the old Finder is gone
        double reopened;  // when the new one runs
    } rows[] = {
        {"quits within the first second", 0.6, false, 0.6, 0.75 + 0.4},
        {"refuses: forced at the 13th tick", 0, true, 13 * 0.25, 13 * 0.25 + 0.4},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        auto* f = currentFinder();
        ASSERT_NE(f, nullptr);
        // These settings belong to one Finder object, so each row sets them on the process that
        // the row before left running.
        f->quitDelay = r.quitDelay;
        f->refusesQuit = r.refuses;
        const int32_t old = finderPid();
        FoldersFirst::restartFinder();
        // The four checks stand 0.05 seconds either side of both events. For the first row they
        // fall at 0.55, 0.65, 1.10 and 1.20 seconds.
        scene.wait(r.gone - 0.05);
        EXPECT_EQ(finderPid(), old);
        scene.wait(0.1);
        EXPECT_NE(finderPid(), old);
        scene.wait(r.reopened - r.gone - 0.1);
        EXPECT_EQ(finderPid(), 0) << "not yet reopened";
        scene.wait(0.1);
        EXPECT_NE(finderPid(), 0);
    }

    // Not running: opened at once.
    scene.desktop().workspace().forceTerminate(finderPid());
    ASSERT_EQ(finderPid(), 0);
    FoldersFirst::restartFinder();
    // Much shorter than the 0.4 seconds that pass before reopening after a quit, so this shows
    // that no such delay applies here.
    scene.wait(0.05);
    EXPECT_NE(finderPid(), 0);
}

}  // namespace
}  // namespace cv
