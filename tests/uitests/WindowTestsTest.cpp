// The scripted window tests (TextEdit, Alt-Tab, grab and move) run by the self-test on a
// simulated Mac with two screens side by side: their lines on a passing run, their SKIP and
// failure paths, the user's state across a run and what goes out after the user stops it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "main/core/app/AXHelpers.h"
#include "main/core/keys/PostedEvents.h"
#include "main/placement/PinnedWindow.h"
#include "main/selftest/SelfTestHooks.h"
#include "main/switcher/WindowSwitcher.h"
#include "main/uitests/AltTabTest.h"
#include "main/uitests/GrabMoveTest.h"
#include "main/uitests/KeepOnTopTest.h"
#include "main/uitests/TextEditTest.h"
#include "main/uitests/VolumeTest.h"
#include "platform/KeyCodes.h"
#include "platform/Preferences.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/HidSystem.h"
#include "platform/sim/apps/Finder.h"
#include "platform/sim/apps/TextEdit.h"
#include "platform/ui/Appearance.h"
#include "tests/uitests/ScriptedScene.h"

namespace cv::test {
namespace {

namespace fs = std::filesystem;

using WindowTestsTest = ScriptedScene;

// Runs each part by itself, then four of them in one run, and wants the same result lines both
// ways. A part that left something behind for the next one would show up as a difference in the
// second comparison.
TEST_F(WindowTestsTest, EveryLinePassesOnTwoScreensAloneOrTogether) {
    // Needed for a full pass: with one screen the TextEdit part writes SKIP for its two checks
    // that move a window to the other screen.
    secondScreen();
    launch();
    const std::vector<std::pair<std::string, std::vector<std::string>>> parts = {
        {"textedit", TextEditTest::checkNames()},   {"alttab", AltTabTest::checkNames()},
        {"keepontop", KeepOnTopTest::checkNames()}, {"volume", VolumeTest::checkNames()},
        {"grabmove", GrabMoveTest::checkNames()},
    };
    std::vector<std::string> alone;
    for (const auto& [part, expected] : parts) {
        SCOPED_TRACE(part);
        auto lines = run({part});
        bool passed = true;
        EXPECT_EQ(names(lines, &passed), expected);
        EXPECT_TRUE(passed) << testing::PrintToString(notPassed(lines));
        EXPECT_FALSE(textEditRuns());
        // The combined run below leaves out textedit, so its lines are not collected either.
        // Cutting at two spaces and a bracket drops the detail after a check's name, which may
        // differ between runs. A name such as "Alt-Tab (on ⌘Tab) switches…" has a single space
        // before its bracket and stays whole; a line without detail is kept as it is.
        if (part != "textedit")
            for (const auto& line : results(lines))
                alone.push_back(line.substr(0, line.find("  (")));
    }
    // Together, with names of parts built elsewhere, the same lines in the table's order.
    auto together = results(run({"alttab", "keepontop", "volume", "grabmove"}));
    for (auto& line : together)
        line = line.substr(0, line.find("  ("));
    // Compares order as well as content, so the parts list above has to name these four in the
    // order in which a combined run writes them.
    EXPECT_EQ(together, alone);
}

// TextEdit is opened with a document before the app launches. Each of the three parts that need
// TextEdit must then give up with a single SKIP line, and the document's text, its frame and the
// number of windows must be unchanged.
TEST_F(WindowTestsTest, ATextEditTheUserHasOpenIsLeftAlone) {
    secondScreen();
    const auto [textEdit, window] = usersTextEdit();
    ASSERT_TRUE(textEdit);
    const mac::Rect frame = scene->windows().window(window)->frame;
    launch();
    // The output of the run is compared directly, without results(), so any further line from one
    // of these parts would fail here.
    EXPECT_EQ(run({"textedit", "alttab", "grabmove"}),
              (std::vector<std::string>{
                  "SKIP  TextEdit tests: TextEdit is already open, so its documents are left alone",
                  "SKIP  Alt-Tab: TextEdit is already open",
                  "SKIP  Grab and move: TextEdit is already open",
              }));
    ASSERT_TRUE(textEditRuns());
    EXPECT_EQ(textEdit->view(window)->utf8(), "my own notes");
    EXPECT_EQ(scene->windows().window(window)->frame, frame);
    EXPECT_EQ(textEdit->windows().size(), 1u);
}

TEST_F(WindowTestsTest, OnOneScreenTheScreenChecksAreSkipped) {
    launch();
    // Only lines that don't start with PASS are kept, so a failing check would land in the list
    // too. Equality with the two SKIP lines therefore also shows that the other checks passed.
    auto lines = results(run({"textedit"}));
    std::vector<std::string> skipped;
    for (const auto& line : lines)
        if (!line.starts_with("PASS  "))
            skipped.push_back(line);
    EXPECT_EQ(skipped, (std::vector<std::string>{
                           "SKIP  ⌃⌥⇧ + arrow moves the window to the other screen  (only one screen)",
                           "SKIP  ⌃⌥⇧ + the other arrow brings it back  (only one screen)",
                       }));
}

TEST_F(WindowTestsTest, OnCommandTabTheLeftCommandKeyIsHeld) {
    secondScreen();
    // Stored before launch, so the app already finds the setting when it starts.
    mac::Preferences::standard().set(WindowSwitcher::useCommandKey, true);
    launch();
    recordPosted();
    auto lines = results(run({"alttab"}));
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.front().starts_with("PASS  Alt-Tab (on ⌘Tab) switches to the previous window  ("))
        << lines.front();
    // Counts presses of the modifier key, not events: a flagsChanged event with flags left adds 1,
    // a release with flags 0 adds nothing. Holding Command through several Tabs is thus one hold.
    int holds = 0;
    for (const auto& event : posted) {
        if (event.type == mac::EventType::flagsChanged) {
            EXPECT_EQ(event.key, mac::KeyCode::leftCommand);
            holds += event.flags != 0;
        }
        if (event.type == mac::EventType::keyDown && event.key == mac::KeyCode::tab) {
            // Tested for equality, not as a mask, so a Tab that carried another modifier bit
            // besides this one would fail.
            EXPECT_EQ(event.flags, 0x100000u);
        }
    }
    // Switching, typing a name, pictures with previews off and on, closing from the switcher,
    // bringing back the minimised window, and an app without windows with the option on and off.
    EXPECT_EQ(holds, 8);
}

// A part run before the test under scrutiny, changing what the test finds.
SelfTestPart beforeRun(std::function<void(const fs::path&)> body) {
    // The part writes no result lines of its own. It runs only if "before" is among the names
    // given to run(), and it has to stand ahead of the tested part in setParts().
    return {"before", std::move(body), true, {}};
}

TEST_F(WindowTestsTest, AltTabSkipsWhatItCannotSet) {
    secondScreen();
    launch();
    // The change is made inside the run because the folder for the test documents is handed to the
    // body only then. Making "window-c.txt" a directory with something in it blocks a file of that
    // name.
    delegate->selfTest.setParts({beforeRun([this](const fs::path& folder) {
                                     delegate->core.switches.setOn(Fix::snapAssist, false);
                                     // The third document cannot be written, so it never opens.
                                     fs::create_directories(folder / "window-c.txt" / "inside");
                                 }),
                                 AltTabTest::part(*delegate)});
    // Two separate causes are expected in one list: the switch turned off accounts for the four
    // Snap Assist lines, and the missing third document for the last two, which find 2 windows
    // where they need 3.
    auto lines = results(run({"before", "alttab"}));
    std::vector<std::string> notPassed;
    for (const auto& line : lines)
        if (!line.starts_with("PASS  "))
            notPassed.push_back(line);
    EXPECT_EQ(
        notPassed,
        (std::vector<std::string>{
            "SKIP  Snap Assist offers your other windows  (switched off)",
            "SKIP  Choosing a window snaps it into the other half  (switched off)",
            "SKIP  Snap Assist by mouse: a click outside closes it, a click on a window chooses it  "
            "(switched off)",
            "SKIP  Snap Assist lays its windows out as designed, in one column on a narrow screen, long "
            "titles cut with “…”  (switched off)",
            "SKIP  The red ✕ on an Alt-Tab preview closes that window  (needs three test "
            "windows, found 2)",
            "SKIP  Delete in Alt-Tab closes the highlighted window  (needs three test windows)",
        }));
    // TextEdit must be closed again even though one of its documents never opened.
    EXPECT_FALSE(textEditRuns());
}

TEST_F(WindowTestsTest, TheUsersStateIsAsBeforeAfterARun) {
    secondScreen();
    // One setting of the user's that stands in the tests' way: `set` makes it, `same` tells
    // whether it still holds, and `what` names the row in a failure message.
    struct Row {
        const char* what;
        std::function<void(AppDelegate&)> set;
        std::function<bool(AppDelegate&)> same;
    };
    const std::vector<Row> rows = {
        {"TextEdit excluded", [](AppDelegate& app) { app.core.excludedApps.add(TestOperations::textEditID); },
         [](AppDelegate& app) { return app.core.excludedApps.contains(TestOperations::textEditID); }},
        {"grab and move off", [](AppDelegate& app) { app.core.switches.setOn(Fix::grabMove, false); },
         [](AppDelegate& app) { return !app.core.switches.isSwitchedOn(Fix::grabMove); }},
        {"keep on top off", [](AppDelegate& app) { app.core.switches.setOn(Fix::keepOnTop, false); },
         [](AppDelegate& app) { return !app.core.switches.isSwitchedOn(Fix::keepOnTop); }},
    };
    launch();
    // Nothing is reset between rows, so the settings add up: the last row runs with TextEdit
    // excluded and both switches off. `same` looks only at its own row's setting.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.set(*delegate);
        bool passed = true;
        // All checks must pass although the setting is against them, so the parts have to lift it
        // for their own time and put it back afterwards.
        auto lines = run({"textedit", "alttab", "keepontop", "grabmove"});
        names(lines, &passed);
        EXPECT_TRUE(passed) << testing::PrintToString(notPassed(lines));
        EXPECT_TRUE(row.same(*delegate));
        EXPECT_TRUE(row.same(*delegate)) << "stored";
        // Drops what is held in memory and reads both settings anew, so the check that follows
        // would notice a value that was put back in memory but not in storage.
        delegate->core.switches.reload();
        delegate->core.excludedApps.refresh();
        EXPECT_TRUE(row.same(*delegate)) << "read again";
    }
}

// Escape three times during each test, at several moments: the later checks are written as
// stopped, TextEdit is gone, and after the stop only releases went out.
TEST_F(WindowTestsTest, AfterAStopOnlyReleasesGoOut) {
    secondScreen();
    launch();
    recordPosted();
    // Each number is the delay in seconds from just before the run. It has to fall while the part
    // is still busy: if the part ended sooner, its last line would carry no stop mark, and the key
    // presses would still be queued for the next row.
    const std::vector<std::pair<std::string, double>> moments = {
        {"textedit", 3.0}, {"textedit", 12.0}, {"alttab", 5.0},    {"alttab", 13.5},   {"alttab", 16.0},
        {"grabmove", 3.0}, {"grabmove", 5.0},  {"keepontop", 2.5}, {"keepontop", 5.0}, {"volume", 0.6},
    };
    for (const auto& [part, seconds] : moments) {
        SCOPED_TRACE(part + " at " + std::to_string(seconds));
        // Recording was started once for all rows, so the events of the row before must go, or
        // they would be judged against this row's stop.
        posted.clear();
        // Queued before run(), which returns only when the part has ended; the main loop delivers
        // the key presses in the middle of it.
        mac::mainLoop().asyncAfter(seconds, [] { SelfTestHooks::pressEscapeThreeTimes(); });
        auto lines = results(run({part}));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().find("  (stopped with Esc)") != std::string::npos, true) << lines.back();
        EXPECT_FALSE(textEditRuns());
        // The stop must not outlive its run, since the next row uses the same app.
        EXPECT_EQ(delegate->core.selfTest.stopped, false);
        expectOnlyReleasesAfterStop(0x1C0000);
    }
}

// Walks through three obstacles, one after the other: no Screen Recording permission, an output
// with a fixed volume, and the volume feature switched off. Each must give SKIP lines with its own
// reason, one for every check of the part.
TEST_F(WindowTestsTest, KeepOnTopAndVolumeSkipWhatTheyCannotDo) {
    secondScreen();
    scene->desktop().permissions().screenRecording = false;
    launch();
    EXPECT_EQ(run({"keepontop"}),
              (std::vector<std::string>{
                  "SKIP  ⌃⌥T pins the window you're in  (needs Screen Recording)",
                  "SKIP  The border keeps to the window while it's dragged, by its title bar or with ⌃⌥  "
                  "(needs Screen Recording)",
                  "SKIP  A window over it shows the live copy  (needs Screen Recording)",
                  "SKIP  Clicking the copy brings the real window forward  (needs Screen Recording)",
                  "SKIP  ⌃⌥T again lets it go  (needs Screen Recording)",
              }));
    scene->desktop().volumeAdjustable = false;
    EXPECT_EQ(
        run({"volume"}),
        (std::vector<std::string>{
            "SKIP  ⌃⌥ + wheel turns the volume up  (this output's volume can't be changed)",
            "SKIP  Wheel over the menu bar turns the volume down  (this output's volume can't be changed)",
        }));
    // Made adjustable again so that the switch is the only obstacle left; the reason expected
    // below is "switched off", not the one about the output.
    scene->desktop().volumeAdjustable = true;
    delegate->selfTest.setParts(
        {beforeRun([this](const fs::path&) { delegate->core.switches.setOn(Fix::wheelVolume, false); }),
         VolumeTest::part(*delegate)});
    EXPECT_EQ(run({"before", "volume"}),
              (std::vector<std::string>{
                  "SKIP  ⌃⌥ + wheel turns the volume up  (switched off)",
                  "SKIP  Wheel over the menu bar turns the volume down  (switched off)",
              }));
}

// Sets up pins, a Finder window and a volume like those of a user at work, runs the two parts that
// touch such things, and compares everything afterwards.
TEST_F(WindowTestsTest, TheUsersPinsWindowsAndVolumeStay) {
    secondScreen();
    launch();
    delegate->core.switches.setOn(Fix::keepOnTop, true);
    // Three pins of the user's, in three applications, and a Finder window of theirs in front.
    std::vector<uint32_t> userPins;
    for (int i = 0; i < 3; ++i) {
        auto& app = scene->launch("com.example.notes" + std::to_string(i), "Notes " + std::to_string(i));
        userPins.push_back(
            scene->openWindow(app, "Note " + std::to_string(i), {100.0 + 50 * i, 100, 400, 300}));
        // toggleFrontWindow() acts on whatever window is in front, so the new app is activated and
        // the scene settled first. Without that the pin could land on an earlier window.
        scene->desktop().activate(app.pid());
        scene->settle();
        delegate->keepOnTop.toggleFrontWindow();
        scene->settle();
    }
    ASSERT_EQ(delegate->keepOnTop.pinnedIDs(), userPins);
    ASSERT_TRUE(finder);
    fs::create_directories(home->home().root() / "Documents");
    const uint32_t userWindow = finder->openFolder(home->home().root() / "Documents");
    ASSERT_NE(userWindow, 0u);
    scene->desktop().activate(finder->pid());
    scene->settle();
    const mac::Rect userFrame = scene->windows().window(userWindow)->frame;
    // Set after launch and just before the run. The part turns the volume both up and down, so
    // finding 0.17 again means the old value was restored.
    scene->desktop().volume = 0.17;

    bool passed = true;
    auto lines = run({"keepontop", "volume"});
    names(lines, &passed);
    EXPECT_TRUE(passed) << testing::PrintToString(notPassed(lines));
    auto pinned = delegate->keepOnTop.pinnedIDs();
    // The order of the pins may change during a run and doesn't matter here. Only this side is
    // sorted, which relies on window IDs growing as windows are opened, so that userPins is
    // already ascending.
    std::sort(pinned.begin(), pinned.end());
    EXPECT_EQ(pinned, userPins);
    ASSERT_TRUE(scene->windows().window(userWindow));
    EXPECT_EQ(scene->windows().window(userWindow)->frame, userFrame);
    EXPECT_DOUBLE_EQ(scene->desktop().volume, 0.17);
}

// The simulated screen with the pointer drawn at its place.
using Surface = std::shared_ptr<cairo_surface_t>;
Surface screenWithPointer(mac::sim::Scene& scene) {
    // The shared pointer takes over the rendered surface and destroys it with the last copy, so a
    // Moment can keep its picture or drop it with reset().
    Surface surface(mac::sim::DesktopRenderer::renderDesktop(scene.desktop()), &cairo_surface_destroy);
    cairo_t* cr = cairo_create(surface.get());
    const mac::Rect box = mac::sim::DesktopRenderer::desktopBounds(scene.desktop());
    // Moves the desktop's top left corner to the picture's origin. With a screen to the left
    // starting at x = -1000, a pointer at x = -400 is drawn at 600.
    cairo_translate(cr, -box.minX(), -box.minY());
    mac::sim::DesktopRenderer::drawPointer(cr, scene.hid().pointer());
    cairo_destroy(cr);
    return surface;
}

// Pictures of three moments of the Alt-Tab and keep-on-top tests, in the light and the dark
// appearance, for a person to look at: Snap Assist offering after the left snap, the pointer
// on a switcher tile's red ✕, and the pin's live copy over the Finder window. Each shows the
// last instant of its moment, once what fades in has faded in.
TEST_F(WindowTestsTest, PicturesOfSnapAssistTheRedCrossAndTheLiveCopy) {
    secondScreen();
    launch();
    const fs::path out = fs::path(CORVALEN_BUILD_DIR) / "test-output" / "uitests";
    fs::create_directories(out);
    SnapAssist& assist = delegate->placement.snapAssist;
    WindowSwitcher& switcher = delegate->switcher;
    // Each moment, recognised as the run reaches it; a picture is taken the first time.
    struct Moment {
        const char* name;
        std::function<bool()> reached;
        // Empty until the moment is reached, which is how the end of a pass tells that one never
        // came.
        Surface picture;
    };
    std::vector<Moment> moments = {
        {"snap-assist-offering", [&] { return assist.isShowing() && !assist.offeredTitles().empty(); }},
        {"switcher-red-cross",
         [&] {
             // The index is negative while no tile is selected; it has to be ruled out before the
             // cast below, which would turn -1 into a huge tile number.
             if (!switcher.panelShowing() || switcher.selectedIndex() < 0)
                 return false;
             auto points = switcher.tilePoints(static_cast<size_t>(switcher.selectedIndex()));
             return points && points->close == scene->hid().pointer();
         }},
        {"pin-live-copy",
         [&] {
             for (const auto& pin : delegate->keepOnTop.pins())
                 if (pin->showingCopy() && pin->framesDelivered() > 0)
                     return true;
             return false;
         }},
    };
    for (auto [appearance, suffix] :
         {std::pair{mac::Appearance::aqua, "light"}, std::pair{mac::Appearance::darkAqua, "dark"}}) {
        SCOPED_TRACE(suffix);
        mac::AppearanceCenter::setSystem(appearance);
        // Clears the pictures of the light pass, so a moment missed in the dark pass can't be
        // covered by an old picture.
        for (auto& moment : moments)
            moment.picture.reset();
        // The flag is shared with the queued copies of `watch`, so a copy still queued when
        // this pass ends stops without touching anything of the pass.
        auto watching = std::make_shared<bool>(true);
        std::function<void()> watch = [&, watching] {
            if (!*watching)
                return;
            // Every look at which a moment holds replaces its earlier picture, so the one that
            // remains comes from the end of the moment.
            for (auto& moment : moments)
                if (moment.reached())
                    moment.picture = screenWithPointer(*scene);
            // Queues a copy of itself, giving about twenty looks a second for as long as the main
            // loop runs inside run(). A moment shorter than 0.05 seconds can slip between two
            // looks.
            mac::mainLoop().asyncAfter(0.05, watch);
        };
        watch();
        bool passed = true;
        auto lines = run({"alttab", "keepontop"});
        *watching = false;
        names(lines, &passed);
        EXPECT_TRUE(passed) << testing::PrintToString(notPassed(lines));
        for (const auto& moment : moments) {
            ASSERT_TRUE(moment.picture) << moment.name;
            // Gives names such as "snap-assist-offering-light.png", two files for each moment, so
            // the dark pass doesn't overwrite the light one.
            const fs::path png = out / (std::string(moment.name) + "-" + suffix + ".png");
            EXPECT_EQ(cairo_surface_write_to_png(moment.picture.get(), png.c_str()), CAIRO_STATUS_SUCCESS);
        }
    }
    // The appearance is set for the whole process, not for this scene, so it is put back for the
    // tests that follow.
    mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
    // Longer than the 0.05 seconds between two looks, so the last queued copy of `watch` comes due
    // here, finds its flag cleared and ends.
    scene->wait(0.1);
}

}  // namespace
}  // namespace cv::test
