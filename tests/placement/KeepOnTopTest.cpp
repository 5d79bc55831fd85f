// Keeping windows on top, driven as the user drives it: Control-Option-T through the simulated
// event stream, other windows opened over the pinned one, clicks and scrolls on its copy; the
// result read back from the window server, the pins and the sounds played.
#include <gtest/gtest.h>

#include "main/core/app/Coordinates.h"
#include "main/core/fixes/Pause.h"
#include "main/core/keys/EventFlags.h"
#include "main/core/look/AppAppearance.h"
#include "main/placement/KeepOnTop.h"
#include "main/placement/PinnedWindow.h"
#include "platform/KeyCodes.h"
#include "platform/Preferences.h"
#include "platform/sim/SimSound.h"
#include "platform/sim/ui/ModalScript.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "tests/app/KeepOnTopScene.h"

namespace cv {
namespace {

constexpr uint64_t ctrlOpt = Flag::control | Flag::option;

// Gives the tests a Notes window in front and short ways to pin it, cover it and read back panels,
// sounds and clicks.
class KeepOnTopTest : public test::KeepOnTopScene {
  protected:
    void SetUp() override {
        KeepOnTopScene::SetUp();
        notesWindow = open(*notes, "Notes", {200, 150, 500, 300});
    }

    KeepOnTop& keep() { return delegate->keepOnTop; }
    // Acts on whichever window is in front, so callers must bring the right application forward
    // first. The short wait lets the shortcut take effect.
    void togglePin() {
        scene->press(mac::KeyCode::t, ctrlOpt);
        scene->wait(0.05);
    }
    // Returns null when the window is not pinned. The shared pointer keeps the pin object alive
    // even if it is unpinned later in the test.
    std::shared_ptr<PinnedWindow> pinOf(uint32_t window) {
        for (const auto& p : keep().pins())
            if (p->windowID == window)
                return p;
        return nullptr;
    }
    static std::vector<std::string> sounds() { return mac::sim::soundsPlayed(); }
    static std::vector<std::string> soundsSince(size_t count) {
        auto all = sounds();
        // The minimum keeps the start inside the list if fewer sounds than `count` are recorded;
        // the result is then empty.
        return {all.begin() + static_cast<long>(std::min(count, all.size())), all.end()};
    }
    // Panel frames count y up from the bottom, window server frames down from the top, so the
    // frame is flipped before comparing it with window positions.
    mac::Rect panelInWindowServer(const PinnedWindow& pin) { return Coordinates::flip(pin.panel().frame()); }
    // Answers the next alert with "Not Now" after noting its texts and taking its picture.
    void answerNotNow(std::vector<std::string>& texts, std::string png) {
        // This only registers the answer, which runs once the alert is up. `texts` is captured by
        // reference and must outlive that moment, while the picture's path is copied.
        mac::sim::ModalScript::answerWindow([this, &texts, png](mac::Window& w) {
            EXPECT_TRUE(scene->writePng(png));
            // A lambda held in `auto` cannot name itself, so the recursive walk needs a
            // `std::function`.
            std::function<void(mac::View&)> walk = [&](mac::View& v) {
                if (auto* t = dynamic_cast<mac::TextField*>(&v))
                    texts.push_back(t->stringValue());
                for (const auto& child : v.subviews())
                    walk(*child);
            };
            walk(*w.contentView());
            // Searches depth first and stops at the first button with that title; null means that
            // nothing gets pressed.
            std::function<mac::Button*(mac::View&)> find = [&](mac::View& v) -> mac::Button* {
                if (auto* b = dynamic_cast<mac::Button*>(&v); b && b->title() == "Not Now")
                    return b;
                for (const auto& child : v.subviews())
                    if (auto* b = find(*child))
                        return b;
                return nullptr;
            };
            if (auto* b = find(*w.contentView()))
                b->accessibilityPerformPress();
        });
    }
    size_t downs(const mac::sim::GenericApp& app) {
        return std::count_if(app.mouse.begin(), app.mouse.end(),
                             [](const mac::Event& e) { return e.type() == mac::EventType::leftMouseDown; });
    }

    // Pins the Notes window and opens a Cover window over part of it, long enough for the copy.
    std::shared_ptr<PinnedWindow> pinNotesUnderCover() {
        // The pin has to come first: opening Cover brings it to the front, and the shortcut would
        // then pin Cover's window instead.
        togglePin();
        coverApp = &scene->launch("com.example.Cover", "Cover");
        open(*coverApp, "Cover", {300, 220, 500, 300});
        letPicturesCome();
        return pinOf(notesWindow);
    }

    uint32_t notesWindow = 0;
    // Stays null until `pinNotesUnderCover` has run; tests that open their own cover do not set
    // it.
    mac::sim::GenericApp* coverApp = nullptr;
};

TEST_F(KeepOnTopTest, ThePinShowsABorderAndItsCopyOnceCoveredAndAPictureArrived) {
    const size_t before = sounds().size();
    togglePin();
    ASSERT_EQ(keep().pinnedIDs(), std::vector<uint32_t>{notesWindow});
    EXPECT_EQ(soundsSince(before), std::vector<std::string>{"Pop"});
    EXPECT_EQ(delegate->core.usage.total({Fix::keepOnTop}), 1);
    EXPECT_TRUE(keep().frontIsPinned());
    auto pin = pinOf(notesWindow);
    ASSERT_TRUE(pin);
    EXPECT_TRUE(pin->isVisible());
    EXPECT_FALSE(pin->showingCopy());
    // Until the copy shows, the panel is just a border and lets clicks through to the real window.
    EXPECT_TRUE(pin->panel().ignoresMouseEvents());
    // The default border is 4 points on each side: 200 − 4 = 196, 150 − 4 = 146, 500 + 8 = 508 and
    // 300 + 8 = 308.
    EXPECT_EQ(panelInWindowServer(*pin), (mac::Rect{196, 146, 508, 308}));
    EXPECT_TRUE(scene->writePng(::testing::TempDir() + "keep-on-top-border-light.png"));

    // The stream runs slowly while nothing covers the window.
    letPicturesCome();
    EXPECT_TRUE(pin->hasStream());
    EXPECT_GT(pin->framesDelivered(), 0u);

    auto& cover = scene->launch("com.example.Cover", "Cover");
    open(cover, "Cover", {300, 220, 500, 300});
    scene->wait(0.15);
    EXPECT_TRUE(pin->showingCopy());
    // Now that the copy stands in for the covered window, the panel has to take the clicks itself.
    EXPECT_FALSE(pin->panel().ignoresMouseEvents());
    EXPECT_TRUE(pin->panel().hasShadow());
    EXPECT_TRUE(scene->writePng(::testing::TempDir() + "keep-on-top-copy.png"));

    // Toggling the pinned front window unpins it with "Bottle" and stops the watch.
    scene->desktop().activate(notes->pid());
    scene->settle();
    togglePin();
    EXPECT_TRUE(keep().pins().empty());
    EXPECT_FALSE(keep().watching());
    EXPECT_EQ(sounds().back(), "Bottle");
}

TEST_F(KeepOnTopTest, ACopyThatShowsBeforeAnyPictureWaitsForOne) {
    // Made directly rather than through `KeepOnTop`, so no watch updates it and the test decides
    // when each pass happens. The point is 14 points below the top edge of the Notes window.
    auto pin = PinnedWindow::make(*mac::AXElement::systemWide().elementAtPosition({300, 164}), notesWindow,
                                  *mac::RunningApplication::withPid(notes->pid()), mac::mainLoop());
    pin->update({200, 150, 500, 300}, true);
    // The window counts as covered, but with no picture there is nothing to show, so the panel
    // goes on letting clicks through.
    EXPECT_EQ(pin->framesDelivered(), 0u);
    EXPECT_FALSE(pin->showingCopy());
    EXPECT_TRUE(pin->panel().ignoresMouseEvents());
    letPicturesCome();
    pin->update({200, 150, 500, 300}, true);
    EXPECT_GT(pin->framesDelivered(), 0u);
    EXPECT_TRUE(pin->showingCopy());
    // No `KeepOnTop` holds this pin, so the test closes it itself.
    pin->close();
}

TEST_F(KeepOnTopTest, AClickOnTheCopyRaisesTheWindowWhichGetsTheClickLater) {
    auto pin = pinNotesUnderCover();
    auto& cover = *coverApp;
    ASSERT_TRUE(pin && pin->showingCopy());

    // Notes spans 200–700 by 150–450 and Cover 300–800 by 220–520, so a click sent on too early
    // could land on Cover.
    const mac::Point at{350, 300};  // on both windows
    const size_t notesDowns = downs(*notes), coverDowns = downs(cover);
    scene->click(at);
    // At this stage the copy has gone and Notes is in front, but the click has not been passed on.
    // It arrives after the raise, exactly once and at the same point.
    EXPECT_FALSE(pin->showingCopy());
    EXPECT_EQ(scene->desktop().frontmostPid(), notes->pid());
    EXPECT_EQ(downs(*notes), notesDowns);
    scene->wait(0.2);
    EXPECT_EQ(downs(*notes), notesDowns + 1);
    EXPECT_EQ(downs(cover), coverDowns);
    EXPECT_EQ(notes->mouse.back().location(), at);

    // Covered again at once: the copy stays away for 0.6 seconds after the click.
    scene->desktop().activate(cover.pid());
    // About 0.4 seconds have passed since the click after this wait, which is still within the
    // quiet time; the next wait brings it to about 0.8.
    scene->wait(0.2);
    EXPECT_FALSE(pin->showingCopy());
    scene->wait(0.4);
    EXPECT_TRUE(pin->showingCopy());
}

TEST_F(KeepOnTopTest, AReplayWhoseWindowMovedAwayIsDropped) {
    auto pin = pinNotesUnderCover();
    auto& cover = *coverApp;
    ASSERT_TRUE(pin && pin->showingCopy());
    const size_t notesDowns = downs(*notes), coverDowns = downs(cover);
    scene->click({350, 300});
    // Notes leaves the clicked point before the replay is due, and Cover is brought forward over
    // it. A replay sent regardless of this would reach Cover, so both counts must stay the same.
    scene->windows().setFrame(notesWindow, {900, 500, 300, 200});
    scene->desktop().activate(cover.pid());
    scene->wait(0.3);
    EXPECT_EQ(downs(*notes), notesDowns);
    EXPECT_EQ(downs(cover), coverDowns);
}

TEST_F(KeepOnTopTest, AScrollOnTheCopyScrollsTheRealWindowOnceAndUnchanged) {
    const uint32_t doc = longDocument({200, 150, 500, 400});
    ASSERT_NE(doc, 0u);
    const mac::AXElement element = *mac::AXElement::systemWide().elementAtPosition({400, 150 + 14});
    ASSERT_TRUE(KeepOnTop::scrollPosition(element));

    // The same wheel turn straight on the window, for comparison.
    scene->scrollLines({400, 350}, 3);
    scene->wait(0.05);
    int lines = 3;
    // The document starts at the top, so a turn towards the top leaves the position at 0 and gives
    // no distance to compare with.
    if (*KeepOnTop::scrollPosition(element) == 0) {
        // The wheel direction fix turned it upwards: go the other way.
        lines = -3;
        scene->scrollLines({400, 350}, lines);
        scene->wait(0.05);
    }
    const double direct = *KeepOnTop::scrollPosition(element);
    // A distance of zero would let the comparisons with `direct` and `2 * direct` pass without any
    // scrolling.
    ASSERT_GT(direct, 0);

    togglePin();
    auto pin = pinOf(doc);
    ASSERT_TRUE(pin);
    // This window spans 300–800 by 250–550 and so covers the scroll point at 400,350.
    open(*notes, "Over", {300, 250, 500, 300});
    letPicturesCome();
    ASSERT_TRUE(pin->showingCopy());
    scene->scrollLines({400, 350}, lines);
    scene->wait(0.05);
    // Shortly after the turn the real window has not moved yet. Once the scroll has been passed
    // on, it stands at twice the direct distance: the same turn applied once more, neither doubled
    // nor reversed.
    EXPECT_DOUBLE_EQ(*KeepOnTop::scrollPosition(element), direct);
    scene->wait(0.15);
    EXPECT_NEAR(*KeepOnTop::scrollPosition(element), 2 * direct, 1e-9);
    EXPECT_EQ(pin->scrollsPassed(), 1u);
    // Notes owns the covering window, so an empty list shows that the scroll did not leak to it.
    EXPECT_TRUE(notes->scrolls.empty());
}

TEST_F(KeepOnTopTest, AFourthPinPushesOutTheOldestSilently) {
    std::vector<uint32_t> windows{notesWindow};
    togglePin();
    for (int i = 1; i <= 3; ++i) {
        auto& app = scene->launch("com.example.App" + std::to_string(i), "App" + std::to_string(i));
        // The windows start at 420,0, then 740,0, then 100,500 (`i / 3` is integer division). At
        // 300 by 200 they do not overlap one another.
        windows.push_back(open(app, "Doc", {100.0 + 320 * (i % 3), 500.0 * (i / 3), 300, 200}));
        const size_t before = sounds().size();
        togglePin();
        // A single "Pop" even for the third round, where the Notes pin is dropped: the removal
        // plays no "Bottle".
        EXPECT_EQ(soundsSince(before), std::vector<std::string>{"Pop"}) << i;
    }
    // The list runs from oldest to newest and holds three pins, while the usage below counts all
    // four that were made.
    EXPECT_EQ(keep().pinnedIDs(), (std::vector<uint32_t>{windows[1], windows[2], windows[3]}));
    EXPECT_EQ(delegate->core.usage.total({Fix::keepOnTop}), 4);
}

TEST_F(KeepOnTopTest, ThePinUnderAnotherPinHidesAndOffScreenWindowsHideTheirBorder) {
    togglePin();
    auto& other = scene->launch("com.example.Other", "Other");
    const uint32_t otherWindow = open(other, "Other", {300, 200, 400, 300});
    togglePin();
    scene->wait(0.15);
    auto lower = pinOf(notesWindow), upper = pinOf(otherWindow);
    // The upper pin covers part of the Notes window, so the lower pin hides its panel instead of
    // drawing over the other one.
    EXPECT_FALSE(lower->isVisible());
    EXPECT_TRUE(upper->isVisible());

    // A minimised window loses its border but not its pin, so the border returns by itself when
    // the window does.
    scene->windows().setMinimised(otherWindow, true);
    scene->wait(0.15);
    EXPECT_FALSE(upper->isVisible());
    EXPECT_TRUE(lower->isVisible());
    scene->windows().setMinimised(otherWindow, false);
    scene->wait(0.15);
    EXPECT_TRUE(upper->isVisible());

    // Closing a pinned window unpins it at the next pass; the last one stops the watch.
    scene->windows().close(otherWindow);
    scene->wait(0.15);
    EXPECT_EQ(keep().pinnedIDs(), std::vector<uint32_t>{notesWindow});
    EXPECT_TRUE(keep().watching());
    mac::RunningApplication::withPid(notes->pid())->forceTerminate();
    scene->wait(0.15);
    EXPECT_TRUE(keep().pins().empty());
    EXPECT_FALSE(keep().watching());
}

TEST_F(KeepOnTopTest, AHangingApplicationDoesNotStopTheWatch) {
    togglePin();
    auto pin = pinOf(notesWindow);
    // The application now answers far too late for the watch. Silence must not be taken for a
    // closed window, so the pin stays and the copy still appears.
    notes->answerDelay = 30;
    auto& cover = scene->launch("com.example.Cover", "Cover");
    open(cover, "Cover", {300, 220, 500, 300});
    letPicturesCome();
    EXPECT_EQ(keep().pinnedIDs(), std::vector<uint32_t>{notesWindow});
    EXPECT_TRUE(pin->showingCopy());
    notes->answerDelay = 0;
}

TEST_F(KeepOnTopTest, BorderOptionsReshapeEveryPanelAtOnce) {
    togglePin();
    auto pin = pinOf(notesWindow);
    keep().setThickness(KeepOnTop::Thickness::thick);
    // Thick is 6 points on each side, so 200 becomes 194 and 500 becomes 512. There is no wait
    // between the setter and the check: existing panels must change within the call.
    EXPECT_EQ(panelInWindowServer(*pin), (mac::Rect{194, 144, 512, 312}));
    keep().setShowBorder(false);
    // Without a border the panel matches the window exactly.
    EXPECT_EQ(panelInWindowServer(*pin), (mac::Rect{200, 150, 500, 300}));
    keep().setShowBorder(true);
    keep().setThickness(KeepOnTop::Thickness::thin);
    EXPECT_EQ(panelInWindowServer(*pin), (mac::Rect{198, 148, 504, 304}));
    keep().setBorderColour(KeepOnTop::BorderColour::pink);
    mac::Preferences::standard().set("appearance", mac::PrefValue("dark"));
    AppAppearance::apply();
    keep().styleChanged();
    EXPECT_TRUE(scene->writePng(::testing::TempDir() + "keep-on-top-border-dark.png"));

    // Dragging the window drags the border along at event rate.
    scene->drag({450, 160}, {550, 260});
    // The window moves by 100,100 to 300,250, and the thin border starts 2 points before that. The
    // frame is read without waiting for a pass of the watch.
    EXPECT_EQ(panelInWindowServer(*pin), (mac::Rect{298, 248, 504, 304}));
}

TEST_F(KeepOnTopTest, TheStreamIsReconfiguredOnlyBeyondTwoPointsOfGrowth) {
    togglePin();
    auto pin = pinOf(notesWindow);
    letPicturesCome();
    ASSERT_TRUE(pin->hasStream());
    // Used as a baseline, so the test does not depend on how often the stream was configured while
    // starting.
    const int configured = pin->reconfigurations();
    scene->windows().setFrame(notesWindow, {200, 150, 502, 302});
    scene->wait(0.15);
    // Growth of exactly 2 points in both directions is tolerated, and the stream keeps its old
    // size.
    EXPECT_EQ(pin->reconfigurations(), configured);
    EXPECT_EQ(pin->streamSize(), (mac::Size{500, 300}));
    scene->windows().setFrame(notesWindow, {200, 150, 503, 300});
    scene->wait(0.15);
    // The width is now 3 points beyond the stream's 500, which is enough. Growth is measured from
    // the stream's size, not from the previous 502-point frame.
    EXPECT_EQ(pin->reconfigurations(), configured + 1);
    EXPECT_EQ(pin->streamSize(), (mac::Size{503, 300}));
}

TEST_F(KeepOnTopTest, NothingIsPinnedWithoutAWindowPermissionOrWhileTheFixCannotKeepIt) {
    // Corvalen itself in front: a beep.
    test::activateSelf();
    const int beeps = mac::sim::beepCount();
    keep().toggleFrontWindow();
    EXPECT_EQ(mac::sim::beepCount(), beeps + 1);

    // A pause would undo the pin at the next pass: none is made, nothing counted or played.
    scene->desktop().activate(notes->pid());
    scene->settle();
    Pause::pause(60);
    const size_t before = sounds().size();
    keep().toggleFrontWindow();
    EXPECT_TRUE(keep().pins().empty());
    EXPECT_EQ(mac::sim::beepCount(), beeps + 2);
    EXPECT_EQ(sounds().size(), before);
    EXPECT_EQ(delegate->core.usage.total({Fix::keepOnTop}), 0);
    Pause::resume();

    // Without Screen Recording the alert explains; "Not Now" pins nothing.
    scene->desktop().permissions().screenRecording = false;
    std::vector<std::string> texts;
    for (const char* look : {"light", "dark"}) {
        mac::Preferences::standard().set(AppAppearance::key, mac::PrefValue(look));
        AppAppearance::apply();
        // The answer must be in place before the toggle, because the alert comes up during that
        // call.
        answerNotNow(texts, ::testing::TempDir() + "keep-on-top-alert-" + look + ".png");
        // The alert brought Corvalen forward: the window to pin comes forward again.
        scene->desktop().activate(notes->pid());
        scene->settle();
        keep().toggleFrontWindow();
    }
    EXPECT_TRUE(keep().pins().empty());
    // The heading appears once for each of the two looks, which also proves that both alerts
    // really came up.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Keep on top needs Screen Recording"), 2);
}

TEST_F(KeepOnTopTest, APinRetriesItsStreamUntilCaptureIsAllowed) {
    scene->desktop().permissions().screenRecording = false;
    auto pin = PinnedWindow::make(*mac::AXElement::systemWide().elementAtPosition({300, 164}), notesWindow,
                                  *mac::RunningApplication::withPid(notes->pid()), mac::mainLoop());
    // The window is reported as not covered. The stream cannot start without permission, but the
    // border does not depend on it and shows anyway.
    pin->update({200, 150, 500, 300}, false);
    letPicturesCome(0.2);
    EXPECT_FALSE(pin->hasStream());
    EXPECT_TRUE(pin->isVisible());
    scene->desktop().permissions().screenRecording = true;
    // A later update tries again, so granting the permission is enough and the pin need not be
    // made anew.
    pin->update({200, 150, 500, 300}, false);
    letPicturesCome(0.2);
    EXPECT_TRUE(pin->hasStream());
    // Closed while its stream starts: it keeps none.
    auto closing =
        PinnedWindow::make(*mac::AXElement::systemWide().elementAtPosition({300, 164}), notesWindow,
                           *mac::RunningApplication::withPid(notes->pid()), mac::mainLoop());
    closing->update({200, 150, 500, 300}, false);
    // Starting a stream takes time, so the close arrives first; the stream must not attach itself
    // to the closed pin afterwards.
    closing->close();
    letPicturesCome(0.2);
    EXPECT_FALSE(closing->hasStream());
    pin->close();
}

TEST_F(KeepOnTopTest, WhatLiesAboveAWindowIsDescribedInOneLine) {
    const std::string bare = KeepOnTop::describeWindowsAbove(notesWindow);
    // Nothing ordinary lies above the front window yet, but the Dock does, on its own higher
    // layer.
    EXPECT_EQ(bare.find("layer 0"), std::string::npos) << bare;
    EXPECT_NE(bare.find("Dock layer 20 ("), std::string::npos) << bare;
    auto& cover = scene->launch("com.example.Cover", "Cover");
    open(cover, "Cover", {300.4, 220, 500, 300.2});
    const std::string covered = KeepOnTop::describeWindowsAbove(notesWindow);
    // The reported frame is widened to whole points: 300.4 + 500 = 800.4 ends at 801, giving a
    // width of 501, and 220 + 300.2 = 520.2 ends at 521, giving a height of 301.
    EXPECT_NE(covered.find("; Cover layer 0 (300.0, 220.0, 501.0, 301.0)"), std::string::npos) << covered;
    const mac::AXElement plain = *mac::AXElement::systemWide().elementAtPosition({300, 164});
    EXPECT_EQ(KeepOnTop::scrollPosition(*mac::AXElement::systemWide().elementAtPosition({250, 164})),
              std::nullopt);
    KeepOnTop::setScrollPosition(plain, 0.5);  // nothing to set, nothing happens
}

// --- Tables.

TEST(KeepOnTopRules, CoveringNeedsMoreThanFourByFourPoints) {
    // This frame ends at 500,400, so a window starting at 496,396 overlaps it by 4 × 4. Both sides
    // of an overlap must exceed 4 points, and one such window among several is enough.
    const mac::Rect frame{100, 100, 400, 300};
    struct Case {
        const char* name;
        std::vector<mac::Rect> others;
        bool covered;
    };
    const Case cases[] = {
        {"nothing", {}, false},
        {"exactly 4 × 4", {{496, 396, 100, 100}}, false},
        {"4.5 × 4.5", {{495.5, 395.5, 100, 100}}, true},
        {"wide but 4 high", {{0, 396, 1000, 100}}, false},
        {"apart", {{600, 500, 100, 100}}, false},
        {"second of two", {{600, 500, 100, 100}, {150, 150, 100, 60}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeepOnTop::isCovered(frame, c.others), c.covered) << c.name;
}

TEST(KeepOnTopRules, StoredOptionsReadAsTheirDefaultsWhenUnknownOrWrongTyped) {
    mac::sim::Scene scene;
    scene.addScreen(1440, 900);
    mac::sim::TemporaryHome home;
    // The preferences must point into the temporary home before anything is stored, so that the
    // test does not touch other settings.
    mac::sim::setPreferencesFolder(home.home().preferences());
    auto prefs = mac::Preferences::standard();
    struct ThicknessCase {
        std::optional<mac::PrefValue> stored;
        KeepOnTop::Thickness read;
    };
    using T = KeepOnTop::Thickness;
    // The numbers 2, 4 and 6 are accepted. Other numbers, a missing value and the text "6" read as
    // medium.
    for (const ThicknessCase& c :
         {ThicknessCase{std::nullopt, T::medium}, ThicknessCase{mac::PrefValue(2), T::thin},
          ThicknessCase{mac::PrefValue(4), T::medium}, ThicknessCase{mac::PrefValue(6), T::thick},
          ThicknessCase{mac::PrefValue(0), T::medium}, ThicknessCase{mac::PrefValue(3), T::medium},
          ThicknessCase{mac::PrefValue(100), T::medium}, ThicknessCase{mac::PrefValue("6"), T::medium}}) {
        // Both branches are cast to void so that they have the same type; an empty case removes
        // the key to test the missing value.
        c.stored ? (void)prefs.set(KeepOnTop::thicknessKey, *c.stored)
                 : (void)prefs.remove(KeepOnTop::thicknessKey);
        EXPECT_EQ(KeepOnTop::thickness(), c.read);
    }
    // Names must match exactly, including case: "Pink" falls back to the accent colour just as an
    // unknown name does.
    for (auto [stored, read] : {std::pair{"pink", KeepOnTop::BorderColour::pink},
                                std::pair{"Pink", KeepOnTop::BorderColour::accent},
                                std::pair{"teal", KeepOnTop::BorderColour::accent}}) {
        prefs.set(KeepOnTop::colourKey, mac::PrefValue(stored));
        EXPECT_EQ(KeepOnTop::borderColour(), read) << stored;
    }
    // The text "no" is not a boolean, so it is ignored and the border keeps its default, shown.
    prefs.set(KeepOnTop::borderKey, mac::PrefValue("no"));
    EXPECT_TRUE(KeepOnTop::showBorder());
    prefs.set(KeepOnTop::borderKey, mac::PrefValue(false));
    EXPECT_FALSE(KeepOnTop::showBorder());
    // A hidden border has no width, whatever thickness is stored.
    EXPECT_EQ(KeepOnTop::border(), 0);
    prefs.set(KeepOnTop::soundKey, mac::PrefValue(1));
    EXPECT_TRUE(KeepOnTop::playSound());

    EXPECT_EQ(KeepOnTop::allColours().size(), 9u);
    EXPECT_EQ(KeepOnTop::title(KeepOnTop::BorderColour::accent), "Accent colour");
    EXPECT_EQ(KeepOnTop::title(KeepOnTop::BorderColour::graphite), "Graphite");
    EXPECT_EQ(KeepOnTop::title(T::thick), "Thick");
    // Dynamic colours differ between light and dark.
    const mac::Color blue = KeepOnTop::colour(KeepOnTop::BorderColour::blue);
    // Resolving the same colour for both appearances must give different values; a fixed colour
    // would fail here.
    EXPECT_NE(blue.resolved(mac::Appearance::aqua), blue.resolved(mac::Appearance::darkAqua));
}

}  // namespace
}  // namespace cv
