// The Alt-Tab switcher driven as the user drives it: keys through the simulated event stream,
// the result read back from the window server, the workspace and the switcher's trace.
#include <gtest/gtest.h>

#include <filesystem>

#include "main/core/fixes/ExcludedApps.h"
#include "main/core/fixes/FixSwitches.h"
#include "main/core/fixes/Pause.h"
#include "main/core/fixes/Usage.h"
#include "main/core/keys/EventFlags.h"
#include "main/switcher/WindowSwitcher.h"
#include "main/windows/WindowList.h"
#include "platform/Events.h"
#include "platform/KeyCodes.h"
#include "platform/Preferences.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/HidSystem.h"
#include "platform/sim/KeyLayout.h"
#include "platform/sim/SimSound.h"
#include "platform/sim/apps/TestApps.h"
#include "platform/sim/apps/TextEdit.h"
#include "platform/ui/Appearance.h"
#include "tests/support/AppearancePictures.h"
#include "tests/support/Modifiers.h"
#include "tests/switcher/SwitcherScene.h"

namespace cv {
namespace {

using cv::test::modifiers::C;
using cv::test::modifiers::O;
using cv::test::modifiers::S;
constexpr uint64_t Cmd = Flag::command;

// Three applications with one window each. They are activated Gamma, Beta, Alpha, and the switcher
// lists the latest first, so each test starts with Alpha in front and the list Alpha, Beta, Gamma
// at indices 0, 1 and 2. The expected names below follow from this order.
class SwitcherSceneTest : public test::SwitcherScene {
  protected:
    // The base comes first because it launches the app and creates `scene`, which the windows
    // below need. Entries for applications without windows are turned off so that the counts are
    // those of real windows.
    void SetUp() override {
        SwitcherScene::SetUp();
        WindowList::setShowWindowlessApps(false);
        alpha = &app("Alpha");
        beta = &app("Beta");
        gamma = &app("Gamma");
        window(*gamma, "Gamma doc", {300, 300, 500, 300});
        window(*beta, "Beta doc", {200, 200, 500, 300});
        window(*alpha, "Alpha doc", {100, 100, 500, 300});
        for (auto* a : {gamma, beta, alpha})
            activate(*a);
    }

    // Gives an empty string both when no application is in front and when the front one has no
    // name, so a comparison fails cleanly instead of dereferencing nothing.
    std::string frontName() {
        auto front = mac::Workspace::frontmostApplication();
        return front ? front->localizedName().value_or("") : "";
    }
    // The title of the frontmost window of layer 0.
    std::string frontWindow() {
        // Relies on ordered() running from front to back: the first match is the answer. Testing
        // the layer leaves out windows that float above ordinary ones.
        for (const auto* w : scene->windows().ordered())
            if (w->spec.layer == 0 && scene->windows().isOnScreen(*w))
                return w->spec.title;
        return "";
    }
    // Reads the running usage total, so tests compare it with an earlier reading.
    int64_t switches() { return delegate->core.usage.total({Fix::altTab}); }
    // Holds the trigger, presses Tab and waits until the panel is up.
    void openPanel(uint64_t modifiers = O) {
        // The modifiers stay down on return, and the caller has to release them before opening the
        // panel again. The one Tab has already moved the selection from the front window to index
        // 1.
        scene->holdModifiers(modifiers);
        scene->keyDown(mac::KeyCode::tab);
        scene->keyUp(mac::KeyCode::tab);
        scene->wait(0.2);
    }
    // Injects key presses into the stream in one go, before anything queued has run.
    void burst(const std::vector<uint16_t>& keys) {
        // Nothing is settled between the keys, so the later presses arrive while the work started
        // by the first is still waiting. Settling after each key would hide that case.
        for (uint16_t k : keys) {
            scene->hid().inject(mac::Event::keyboard(nullptr, k, true));
            scene->hid().inject(mac::Event::keyboard(nullptr, k, false));
        }
        scene->settle();
    }

    mac::sim::GenericApp* alpha = nullptr;
    mac::sim::GenericApp* beta = nullptr;
    mac::sim::GenericApp* gamma = nullptr;
};

TEST_F(SwitcherSceneTest, QuickOptionTabRaisesTheSecondEntryWithoutAPanel) {
    const int64_t before = switches();
    scene->press(mac::KeyCode::tab, O);
    // The key and the modifier are both up again before the panel's delay has passed, so the
    // switch happens without it.
    scene->wait(0.3);
    EXPECT_EQ(frontName(), "Beta");
    EXPECT_EQ(frontWindow(), "Beta doc");
    EXPECT_FALSE(switcher().panelShowing());
    EXPECT_EQ(switches(), before + 1);
    ASSERT_GE(switcher().trace().size(), 3u);
    EXPECT_EQ(switcher().trace()[0], "⌥Tab seen");
    EXPECT_EQ(switcher().trace().back(), "bringing forward Beta: Beta doc");
}

TEST_F(SwitcherSceneTest, OptionShiftTabRaisesTheLastEntry) {
    scene->press(mac::KeyCode::tab, O | S);
    scene->wait(0.3);
    // Going backwards from index 0 wraps to the end of the list, index 2, which is Gamma.
    EXPECT_EQ(frontName(), "Gamma");
}

TEST_F(SwitcherSceneTest, TabsBeforeTheListIsReadyCountAsSteps) {
    scene->holdModifiers(O);
    burst({mac::KeyCode::tab, mac::KeyCode::tab, mac::KeyCode::tab});
    // Each Tab is one step from index 0: 1, 2, then 3, which wraps to 0. Releasing therefore stays
    // on Alpha, the application already in front.
    EXPECT_EQ(switcher().selectedIndex(), 0) << "3 steps folded into 3 entries";
    scene->releaseModifiers(O);
    scene->wait(0.2);
    EXPECT_EQ(frontName(), "Alpha");
}

TEST_F(SwitcherSceneTest, TheTriggerComparesControlOptionAndCommandExactly) {
    struct Row {
        bool useCommand;
        uint64_t modifiers;
        bool takes;
    };
    // Shift may be added, as it only sets the direction, but an extra Control or Command refuses
    // the press. With `useCommand` set the two triggers change places, and Option no longer works.
    const std::vector<Row> rows = {
        {false, O, true},    {false, O | S, true}, {false, O | C, false}, {false, O | Cmd, false},
        {false, Cmd, false}, {true, Cmd, true},    {true, O, false},
    };
    for (const Row& row : rows) {
        mac::Preferences::standard().set("altTabUseCommand", row.useCommand);
        // A row that switched leaves another application in front; starting from Alpha again makes
        // the check of the front name mean the same for each row.
        activate(*alpha);
        // A press that is taken rewrites the trace and one that is refused leaves it alone, so
        // comparing copies tells the two apart.
        const auto before = switcher().trace();
        scene->press(mac::KeyCode::tab, row.modifiers);
        scene->wait(0.3);
        EXPECT_EQ(switcher().trace() != before, row.takes)
            << "command " << row.useCommand << " modifiers " << row.modifiers;
        EXPECT_EQ(frontName() != "Alpha", row.takes);
    }
}

TEST_F(SwitcherSceneTest, PausedOrExcludedTabPassesWithTheIsOffLine) {
    // Alpha is the application in front, which is the one whose exclusion counts.
    delegate->core.excludedApps.add("com.example.Alpha");
    scene->press(mac::KeyCode::tab, O);
    scene->wait(0.3);
    EXPECT_EQ(frontName(), "Alpha");
    // A press that is let through leaves this single line and starts no switch.
    ASSERT_EQ(switcher().trace().size(), 1u);
    EXPECT_EQ(switcher().trace()[0],
              "⌥Tab seen but Alt-Tab is off (switched on true, paused false, app turned off true)");
    // Lifted before the switch itself is turned off, so the second line reports one cause and not
    // both. That line is again at index 0: each press seen starts the trace afresh.
    delegate->core.excludedApps.remove("com.example.Alpha");
    setOn(Fix::altTab, false);
    scene->press(mac::KeyCode::tab, O);
    EXPECT_EQ(switcher().trace()[0],
              "⌥Tab seen but Alt-Tab is off (switched on false, paused false, app turned off false)");
}

TEST_F(SwitcherSceneTest, HoldingShowsThePanelAndReleaseEscapeReturnAndClicksEndIt) {
    openPanel();
    EXPECT_TRUE(switcher().panelShowing());
    EXPECT_EQ(switcher().windowCount(), 3u);
    // The opening Tab counts as the first step, so Beta is selected without any further key.
    EXPECT_EQ(switcher().selectedIndex(), 1);
    scene->press(mac::KeyCode::right);
    EXPECT_EQ(switcher().selectedIndex(), 2);
    scene->releaseModifiers(O);
    scene->wait(0.1);
    EXPECT_FALSE(switcher().panelShowing());
    EXPECT_EQ(frontName(), "Gamma");

    // Escape ends without switching; the release afterwards does nothing.
    openPanel();
    scene->press(mac::KeyCode::escape);
    EXPECT_FALSE(switcher().panelShowing());
    scene->releaseModifiers(O);
    scene->wait(0.1);
    EXPECT_EQ(frontName(), "Gamma");
    EXPECT_EQ(switcher().trace().back(), "closed without switching (switching false, selected 1 of 3)");

    // Return switches while Option is still down.
    openPanel();
    // Gamma was raised last, so the list now runs Gamma, Alpha, Beta and index 1 is Alpha.
    scene->press(mac::KeyCode::returnKey);
    EXPECT_EQ(frontName(), "Alpha");
    // The switch is already done; this only frees the key for the next opening.
    scene->releaseModifiers(O);

    // A click on a tile switches to it on the press.
    openPanel();
    // The list is now Alpha, Gamma, Beta, so tile 2 is Beta's. The panel is gone before the
    // modifier is released, which shows that the click alone ended it.
    auto points = switcher().tilePoints(2);
    ASSERT_TRUE(points);
    scene->click(points->centre);
    EXPECT_FALSE(switcher().panelShowing());
    scene->releaseModifiers(O);
    scene->wait(0.1);
    EXPECT_EQ(frontName(), "Beta");
}

TEST_F(SwitcherSceneTest, ThePanelBlursTheWindowsBeneathIt) {
    for (mac::Appearance appearance : {mac::Appearance::aqua, mac::Appearance::darkAqua}) {
        mac::AppearanceCenter::setSystem(appearance);
        openPanel();
        ASSERT_TRUE(switcher().panelShowing());
        // The panel's window names its material as blurring what lies behind it.
        mac::sim::SimWindow* panel = nullptr;
        // The panel is recognised as a window of the app itself that reports at least one blurred
        // area. ordered() gives read-only windows, so it is looked up again by number to allow the
        // backdrop to be changed below.
        for (const auto* w : scene->windows().ordered())
            if (w->spec.backdrop && w->ownerPid == scene->desktop().hostApp().pid() &&
                !w->spec.backdrop().empty())
                panel = scene->windows().window(w->number);
        ASSERT_NE(panel, nullptr);
        const std::vector<mac::Rect> areas = panel->spec.backdrop();
        // The first area has to cover the whole panel, with one point allowed for rounding.
        EXPECT_GE(areas.front().width(), panel->frame.width() - 1);
        EXPECT_GE(areas.front().height(), panel->frame.height() - 1);

        // The surface belongs to the caller, so it is destroyed here, after its pixels have been
        // copied into the image.
        auto render = [&] {
            cairo_surface_t* s = mac::sim::DesktopRenderer::renderDesktop(scene->desktop(), 2);
            mac::Image img = mac::sim::DesktopRenderer::imageFrom(s);
            cairo_surface_destroy(s);
            return img;
        };
        const mac::Image blurred = render();
        // The same scene is drawn with and without the backdrop, so any difference comes from the
        // blur. The backdrop is put back before the PNG is written, which would otherwise show the
        // plain panel.
        const auto keep = panel->spec.backdrop;
        panel->spec.backdrop = nullptr;
        const mac::Image plain = render();
        panel->spec.backdrop = keep;
        // Beneath the panel the pictures differ; away from it they are the same.
        int differing = 0;
        const mac::Rect f = panel->frame;
        // The desktop is drawn at scale 2, so points are doubled to pixels. The 40 pixels are an
        // inset of 20 points that keeps the samples off the panel's edges, and steps of 7 check a
        // grid instead of each pixel.
        for (int y = int(f.minY() * 2) + 40; y < int(f.maxY() * 2) - 40; y += 7)
            for (int x = int(f.minX() * 2) + 40; x < int(f.maxX() * 2) - 40; x += 7)
                differing += !(blurred.pixel(x, y) == plain.pixel(x, y));
        EXPECT_GT(differing, 0);
        // A spot 80 pixels, or 40 points, past the panel's maxY, where the blur must not reach.
        EXPECT_EQ(blurred.pixel(4, int(f.maxY() * 2) + 80), plain.pixel(4, int(f.maxY() * 2) + 80));
        const bool dark = appearance == mac::Appearance::darkAqua;
        const auto out = std::filesystem::path(CORVALEN_BUILD_DIR) / "test-output" / "switcher";
        std::filesystem::create_directories(out);
        EXPECT_TRUE(scene->writePng(
            (out / (dark ? "switcher-blurred-dark.png" : "switcher-blurred-light.png")).string(), 2));
        // Escape ends the panel without switching, so the second appearance starts from the same
        // front window.
        scene->press(mac::KeyCode::escape);
        scene->releaseModifiers(O);
        scene->wait(0.1);
    }
    mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
}

TEST_F(SwitcherSceneTest, TypingNarrowsByNameOrTitleAndAMissBeeps) {
    window(*alpha, "Safari notes", {120, 120, 500, 300});
    auto& cafe = app("Café");
    window(cafe, "Menu", {140, 140, 500, 300});
    openPanel();
    // Three windows from the fixture and the two opened here.
    ASSERT_EQ(switcher().windowCount(), 5u);
    // Alpha's name does not contain this, but the title of its second window does.
    scene->type("saf");
    EXPECT_EQ(switcher().query(), "saf");
    EXPECT_EQ(switcher().windowCount(), 1u);
    EXPECT_EQ(switcher().selectedTitle(), "Safari notes");
    ASSERT_NE(switcher().panel().searchLine(), nullptr);
    EXPECT_EQ(switcher().panel().searchLine()->stringValue(), "\u201Csaf\u201D  \u00B7  1 of 5 windows");
    const int beeps = mac::sim::beepCount();
    // No entry contains "safz", so the letter is refused: it beeps and the query stays as it was.
    scene->type("z");
    EXPECT_EQ(mac::sim::beepCount(), beeps + 1);
    EXPECT_EQ(switcher().query(), "saf");
    // Three presses empty the query exactly, which also shows that the refused "z" was never
    // stored.
    scene->press(mac::KeyCode::backspace);
    scene->press(mac::KeyCode::backspace);
    scene->press(mac::KeyCode::backspace);
    EXPECT_EQ(switcher().windowCount(), 5u);
    // Accents are ignored, whether the name is composed or the query plain.
    scene->type("cafe");
    EXPECT_EQ(switcher().windowCount(), 1u);
    EXPECT_EQ(switcher().selectedTitle(), "Menu");
    scene->releaseModifiers(O);
    scene->wait(0.1);
    EXPECT_EQ(frontName(), "Café");
}

// On a French keyboard the keys type what their caps say (A where a U.S. keyboard has Q, M beside
// L): the search reads the keys through the layout in use.
TEST_F(SwitcherSceneTest, TypingFollowsTheKeyboardLayoutInUse) {
    mac::sim::KeyLayout::select("com.apple.keylayout.French");
    openPanel();
    const int beeps = mac::sim::beepCount();
    // Read through the French layout these three keys give "gam". Read as U.S. keys the second
    // would give "gq", which matches nothing and would beep, so the unchanged beep count matters
    // as much as the query.
    for (uint16_t key : {mac::KeyCode::g, mac::KeyCode::q, uint16_t{41}})
        scene->press(key);
    EXPECT_EQ(switcher().query(), "gam");
    EXPECT_EQ(switcher().windowCount(), 1u);
    EXPECT_EQ(switcher().selectedTitle(), "Gamma doc");
    EXPECT_EQ(mac::sim::beepCount(), beeps);
    scene->releaseModifiers(O);
    scene->wait(0.1);
    EXPECT_EQ(frontName(), "Gamma");
}

// The switcher draws at most 30 tiles, but the search looks through the whole list: a window
// behind forty others is found and raised.
TEST_F(SwitcherSceneTest, TypingFindsAWindowBehindFortyOthers) {
    // Opened before the crowd, so that it lies behind all forty of its windows.
    window(*gamma, "Needle", {150, 150, 500, 300});
    auto& crowd = app("Crowd");
    for (int i = 0; i < 40; ++i)
        window(crowd, "Crowd " + std::to_string(i), {100.0 + i, 100, 400, 300});
    activate(crowd);
    openPanel();
    // windowCount() is what the panel offers and stops at the limit, while listedCount() covers
    // the whole list: 40 windows of the crowd, the needle and the fixture's three make 44.
    EXPECT_EQ(switcher().windowCount(), WindowSwitcher::maxTiles);
    EXPECT_GT(switcher().listedCount(), 40u);
    EXPECT_EQ(switcher().panel().tiles().size(), WindowSwitcher::maxTiles);
    const int beeps = mac::sim::beepCount();
    scene->type("needle");
    EXPECT_EQ(mac::sim::beepCount(), beeps);
    EXPECT_EQ(switcher().windowCount(), 1u);
    EXPECT_EQ(switcher().selectedTitle(), "Needle");
    scene->wait(0.1);
    EXPECT_TRUE(cv::test::writeBothAppearances(*scene, "switcher", "switcher-needle"));
    scene->press(mac::KeyCode::returnKey);
    scene->releaseModifiers(O);
    scene->wait(0.2);
    EXPECT_EQ(frontName(), "Gamma");
    // Gamma has two windows, so the application's name alone would not show that the right one was
    // raised.
    EXPECT_EQ(frontWindow(), "Needle");
}

TEST_F(SwitcherSceneTest, WithSearchOffLettersPassToTheFrontApplication) {
    mac::Preferences::standard().set("altTabSearch", false);
    openPanel();
    // Cleared after the panel is up, so keys that reached Alpha while it was opening do not count.
    alpha->keys.clear();
    scene->press(mac::KeyCode::s);
    // The letter must not narrow the list as well as reach the application.
    EXPECT_EQ(switcher().windowCount(), 3u);
    EXPECT_TRUE(std::any_of(alpha->keys.begin(), alpha->keys.end(),
                            [](const mac::Event& e) { return e.keyCode() == mac::KeyCode::s; }));
    scene->releaseModifiers(O);
}

TEST_F(SwitcherSceneTest, ForwardDeleteClosesAWindowAndTheListFollows) {
    auto& editor = scene->launch<mac::sim::TextEdit>();
    const uint32_t doc = editor.newDocument();
    scene->settle();
    activate(editor);
    openPanel();
    // The fixture's three windows and the new document, which is in front and therefore at index
    // 0.
    ASSERT_EQ(switcher().windowCount(), 4u);
    // Back to the TextEdit window at the top, then Delete.
    scene->press(mac::KeyCode::left);
    ASSERT_EQ(switcher().selectedIndex(), 0);
    scene->press(mac::KeyCode::forwardDelete);
    // The switcher looks every 0.1 s whether the window has gone. Waiting 0.15 s takes in the
    // first look and not the second, which is why the trace says 1×0.1 s.
    scene->wait(0.15);
    EXPECT_EQ(scene->windows().window(doc), nullptr);
    EXPECT_EQ(switcher().windowCount(), 3u);
    EXPECT_TRUE(switcher().panelShowing());
    EXPECT_EQ(switcher().trace().back().rfind("gone after 1×0.1 s; 3 left", 0), 0u)
        << switcher().trace().back();
    // Two presses with no wait between them: the first starts closing the selected window, the
    // second finds that under way and only leaves a line in the trace. Exactly one such line is
    // expected.
    scene->press(mac::KeyCode::forwardDelete);
    scene->press(mac::KeyCode::forwardDelete);
    const auto closing =
        std::count_if(switcher().trace().begin(), switcher().trace().end(),
                      [](const auto& l) { return l.rfind("close: already closing", 0) == 0; });
    EXPECT_EQ(closing, 1);
    scene->releaseModifiers(O);
}

TEST_F(SwitcherSceneTest, AWindowThatAsksToSaveIsBroughtForwardAfterAboutASecond) {
    auto& asking = scene->launch<mac::sim::SavePromptApp>("com.example.asking", "Asking");
    window(asking, "Unsaved", {150, 150, 500, 300});
    activate(*alpha);
    openPanel();
    scene->press(mac::KeyCode::left);
    scene->press(mac::KeyCode::left);  // Unsaved is the second entry; from 1 to the last and back
    // Steps by title and not by a fixed number of keys; the selection wraps round, so the entry is
    // reached from wherever it starts.
    while (switcher().selectedTitle() != "Unsaved")
        scene->press(mac::KeyCode::right);
    scene->press(mac::KeyCode::forwardDelete);
    EXPECT_EQ(asking.saveQuestions, 1);
    // Half a second in, the switcher is still waiting for the window to go. After 1.2 s in all it
    // has given up, ended the switch and brought the application forward so the question can be
    // seen.
    scene->wait(0.5);
    EXPECT_TRUE(switcher().active());
    scene->wait(0.7);
    EXPECT_FALSE(switcher().active());
    EXPECT_EQ(frontName(), "Asking");
    // Searched for in the whole trace, since bringing the window forward may add lines after it.
    EXPECT_NE(std::find(switcher().trace().begin(), switcher().trace().end(),
                        "still open after closing (asking to save?): brought forward"),
              switcher().trace().end());
    scene->releaseModifiers(O);
}

TEST_F(SwitcherSceneTest, DeleteOnAnApplicationQuitsItOrKeepsItListedWhenItRefuses) {
    // Turns back on what the fixture turned off: Empty and Stubborn have no windows and are listed
    // only as applications. With the three windows that makes five entries.
    WindowList::setShowWindowlessApps(true);
    app("Empty");
    scene->launch<mac::sim::StubbornApp>("com.example.stubborn", "Stubborn");
    openPanel();
    auto pick = [&](const std::string& title) {
        // Stops after one round of the list, so a missing title fails the check below instead of
        // looping for ever. That check leaves only this lambda, and the test itself goes on.
        for (size_t i = 0; i < switcher().windowCount() && switcher().selectedTitle() != title; ++i)
            scene->press(mac::KeyCode::right);
        ASSERT_EQ(switcher().selectedTitle(), title);
    };
    pick("Empty");
    scene->press(mac::KeyCode::forwardDelete);
    scene->wait(0.15);
    EXPECT_TRUE(mac::RunningApplication::withBundleIdentifier("com.example.Empty").empty());
    // Five entries less the one that quit.
    EXPECT_EQ(switcher().windowCount(), 4u);
    pick("Stubborn");
    scene->press(mac::KeyCode::forwardDelete);
    // Longer than the second or so the switcher waits for an application to quit, so its verdict
    // is in the trace by now.
    scene->wait(1.2);
    EXPECT_EQ(switcher().windowCount(), 4u) << "a running application stays listed";
    EXPECT_EQ(switcher().trace().back(), "still running after the quit request: Stubborn");
    scene->releaseModifiers(O);
}

TEST_F(SwitcherSceneTest, AFullScreenWindowOnAnotherSpaceIsRaisedThroughTheWindowMenu) {
    auto& editor = scene->launch<mac::sim::TextEdit>();
    const uint32_t doc = editor.newDocument();
    scene->settle();
    activate(editor);
    // Done while TextEdit is active; going back to Alpha afterwards leaves the document on a space
    // that is not showing.
    scene->windows().setFullScreen(doc, true);
    scene->settle();
    activate(*alpha);
    const std::string title = scene->windows().window(doc)->spec.title;
    openPanel();
    // Stops at the last entry, so a title that is not listed ends in the failed check below and
    // not in an endless loop.
    while (switcher().selectedTitle() != title &&
           switcher().selectedIndex() + 1 < int(switcher().windowCount()))
        scene->press(mac::KeyCode::right);
    ASSERT_EQ(switcher().selectedTitle(), title);
    scene->releaseModifiers(O);
    scene->wait(0.1);
    EXPECT_EQ(frontName(), "TextEdit");
    // The application in front is not enough: its space must be showing too, or the user would see
    // nothing of the window.
    EXPECT_TRUE(scene->windows().isOnScreen(*scene->windows().window(doc)));
}

TEST_F(SwitcherSceneTest, AWindowWithoutAMenuItemIsFoundByTheSearchAndALaterChoiceStopsIt) {
    // Built by hand to force the fallback: no menu item has this title and the entry claims
    // another space, while the number is that of Beta's real window. Being raised shows that the
    // search goes by the window and not by the title.
    SwitchableWindow w;
    w.app = *mac::RunningApplication::withPid(beta->pid());
    w.element = mac::AXElement::application(beta->pid());
    w.windowID = scene->windows().windowsOf(beta->pid()).front();
    w.title = "No such menu item";
    w.otherSpace = true;
    delegate->raiser.bringForward(w);
    scene->wait(0.2);
    EXPECT_EQ(frontName(), "Beta");
    EXPECT_EQ(frontWindow(), "Beta doc");

    // A search still under way when the user switches again never raises its window later.
    const uint32_t away = window(*beta, "Away", {250, 250, 500, 300});
    // Remembered before the window is moved away, so that it can be brought back to the space now
    // showing.
    const int here = scene->windows().currentSpace(scene->windows().spaces().front().displayID);
    scene->windows().moveToSpace(away,
                                 scene->windows().addSpace(scene->windows().spaces().front().displayID));
    activate(*alpha);
    w.windowID = away;
    // This search cannot succeed yet, because its window is on a space that is not showing. It is
    // still under way when the next key press comes.
    delegate->raiser.bringForward(w);
    scene->wait(0.2);
    scene->press(mac::KeyCode::tab, O);
    scene->wait(0.3);
    // Whatever the switch chose is read back, since the test is about it staying in front and not
    // about which application it is.
    const std::string chosen = frontName();
    // Puts the window where a search still running would find it, then allows two seconds for that
    // to happen. Without this step the test would pass even if the search had never been stopped.
    scene->windows().moveToSpace(away, here);
    scene->settle();
    scene->wait(2.0);
    EXPECT_EQ(frontName(), chosen);
    EXPECT_NE(frontWindow(), "Away");
}

TEST_F(SwitcherSceneTest, AnApplicationThatQuitMidSwitchIsNotRaised) {
    openPanel();
    ASSERT_EQ(switcher().selectedTitle(), "Beta doc");
    // Quits while the modifier is held, so the release has to deal with a selection whose
    // application has gone.
    beta->quit();
    scene->settle();
    scene->releaseModifiers(O);
    scene->wait(0.2);
    // Alpha was in front throughout and stays there.
    EXPECT_EQ(frontName(), "Alpha");
}

}  // namespace
}  // namespace cv
