/*
 * Checks the simulated accessibility interface by acting as a client that inspects and moves
 * another application's windows. Each test reads or writes attributes through elements, then
 * compares the answer with the simulated window server, so both sides must agree. The fixture
 * gives one application two overlapping windows, the later one in front. Blocking calls wait for
 * the target up to the element's time-out, while asynchronous ones are queued and finish as
 * simulated time passes. Tests of slow applications therefore depend on the order of writes, waits
 * and changes to the answer delay.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "platform/Accessibility.h"
#include "platform/sim/Scene.h"
#include "platform/sim/apps/TestApps.h"

using namespace mac;
using mac::sim::Scene;

namespace {

// Sorted, because the list follows the windows' stacking order, which these comparisons should not
// depend on. A failed request gives an empty list, and a window without a title shows as "?".
std::vector<std::string> titles(const AXElement& app) {
    std::vector<std::string> out;
    for (const AXElement& w : app.get<std::vector<AXElement>>("AXWindows").value_or(std::vector<AXElement>{}))
        out.push_back(w.get<std::string>("AXTitle").value_or("?"));
    std::sort(out.begin(), out.end());
    return out;
}

// A has size limits and B has none, and B is opened last so that it starts in front with the
// focus. The frames overlap, which the test of the close button relies on.
class Accessibility : public ::testing::Test {
  protected:
    Accessibility() {
        // The screen has to exist before windows are opened on it.
        scene.addScreen(1440, 900);
        app = &scene.launch("com.example.editor", "Editor");
        sim::WindowSpec spec;
        spec.title = "A";
        spec.frame = {100, 100, 500, 400};
        spec.minSize = {300, 200};
        spec.maxSize = {900, 700};
        a = scene.openWindow(*app, spec);
        b = scene.openWindow(*app, "B", {300, 200, 500, 400});
        element = AXElement::application(app->pid());
    }
    // Asks for the list anew each time, so it sees windows opened or closed since. With no match
    // it returns an empty element, on which calls fail with invalidUIElement.
    AXElement window(const std::string& title) {
        auto windows = element.get<std::vector<AXElement>>("AXWindows").value_or(std::vector<AXElement>{});
        for (const AXElement& w : windows)
            if (w.get<std::string>("AXTitle") == title)
                return w;
        return {};
    }

    Scene scene;
    // Points to an application that the scene holds; it is not owned here.
    sim::GenericApp* app = nullptr;
    uint32_t a = 0, b = 0;
    AXElement element;
};

TEST_F(Accessibility, SettingASizeIsHeldWithinTheWindowsLimits) {
    struct Case {
        Size asked;
        Size got;
    };
    const Case cases[] = {
        {{100, 50}, {300, 200}},     // below the minimum
        {{2000, 1500}, {900, 700}},  // above the maximum
        {{640, 480}, {640, 480}},
    };
    AXElement w = window("A");
    for (const Case& c : cases) {
        // A size outside the limits still reports success, so a caller learns the real size only
        // by reading it back: asking for 100 by 50 succeeds and gives 300 by 200.
        EXPECT_EQ(w.setAttribute("AXSize", c.asked), AXError::success);
        EXPECT_EQ(w.get<Size>("AXSize"), c.got);
        EXPECT_EQ(scene.windows().window(a)->frame.size, c.got);
    }
    EXPECT_EQ(w.setAttribute("AXPosition", Point{40, 60}), AXError::success);
    EXPECT_EQ(scene.windows().window(a)->frame.origin, (Point{40, 60}));
    // A value of the wrong type is refused, unlike a number out of range, which is adjusted.
    EXPECT_EQ(w.setAttribute("AXSize", std::string("big")), AXError::illegalArgument);
}

TEST_F(Accessibility, WindowsListTheCurrentSpaceWithMinimisedOnesButNotOtherSpaces) {
    scene.windows().setMinimised(b, true);
    int other = scene.windows().addSpace(scene.desktop().screens().front().displayID);
    uint32_t away = scene.openWindow(*app, "Away", {200, 200, 400, 300});
    scene.windows().moveToSpace(away, other);

    EXPECT_EQ(titles(element), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(window("B").get<bool>("AXMinimized"), true);

    // After the switch A stays behind on the first space and Away comes into the list. B is in
    // both lists because it is minimised.
    scene.windows().switchToSpace(other);
    EXPECT_EQ(titles(element), (std::vector<std::string>{"Away", "B"}));
}

TEST_F(Accessibility, AHungApplicationFailsAfterTheTimeOutAndAnswersALongerOne) {
    // This application answers after two seconds, so a time-out of 0.5 gives up first and one of 3
    // does not.
    auto& hung = scene.launch<sim::HungApp>("com.example.hung", "Hung", 2.0);
    scene.openWindow(hung, "Stuck", {100, 100, 400, 300});
    AXElement e = AXElement::application(hung.pid());

    e.setMessagingTimeout(0.5);
    EXPECT_EQ(e.attribute("AXWindows").error(), AXError::cannotComplete);
    e.setMessagingTimeout(3.0);
    EXPECT_EQ(titles(e), (std::vector<std::string>{"Stuck"}));

    // The system itself knows the focused application; its focused element has to be asked of
    // that application, which is the hung one. A time-out set on the system-wide element holds
    // for every element of the process, so it is put back.
    AXElement system = AXElement::systemWide();
    system.setMessagingTimeout(0.1);
    EXPECT_TRUE(system.attribute("AXFocusedApplication").ok());
    EXPECT_EQ(system.attribute("AXFocusedUIElement").error(), AXError::cannotComplete);
    // Zero brings back the default time-out. Without this line the 0.1 seconds would hold for
    // later tests in the same process.
    system.setMessagingTimeout(0);
}

TEST_F(Accessibility, AsyncWritesActWhenTheApplicationAnswersAndTheLastUnsentOneWins) {
    AXElement w = window("A");
    std::vector<AXError> results;
    auto note = [&](AXError e) { results.push_back(e); };
    // Nothing moves before the application has had its turn.
    w.setAttributeAsync("AXPosition", Point{10, 30}, note);
    // The call returns with the write merely queued, so the window is still where the fixture put
    // it until the scene runs.
    EXPECT_EQ(scene.windows().window(a)->frame.origin, (Point{100, 100}));
    scene.settle();
    EXPECT_EQ(scene.windows().window(a)->frame.origin, (Point{10, 30}));
    EXPECT_EQ(results, std::vector<AXError>{AXError::success});

    // While the application is slow the queue holds what is not sent yet: a newer position
    // takes the place of the waiting one, and both senders hear the result.
    app->answerDelay = 0.3;
    results.clear();
    // This write goes out at once and can no longer be replaced. The three after it wait: the size
    // keeps its place, and the position (70, 80) takes over the place of (50, 60).
    w.setAttributeAsync("AXPosition", Point{20, 40}, note);
    w.setAttributeAsync("AXSize", Size{640, 480}, note);
    w.setAttributeAsync("AXPosition", Point{50, 60}, note);
    w.setAttributeAsync("AXPosition", Point{70, 80}, note);
    const double waitedBefore = scene.desktop().mainThreadAccessibilityWaits.total;
    // Answers come every 0.3 seconds. At 0.35 just the first position is done; the size follows at
    // about 0.6 and the last position at about 0.9, before the next check at 1.05.
    scene.wait(0.35);
    EXPECT_EQ(scene.windows().window(a)->frame, (Rect{20, 40, 500, 400}));
    scene.wait(0.7);
    EXPECT_EQ(scene.windows().window(a)->frame, (Rect{70, 80, 640, 480}));
    // Four callbacks for three writes sent: the sender of (50, 60) also hears success, though the
    // window was not put there.
    EXPECT_EQ(results.size(), 4u);
    EXPECT_TRUE(std::all_of(results.begin(), results.end(), [](AXError e) { return e == AXError::success; }));
    // Asynchronous writes must not block the main thread, so the total of its waits is the same as
    // before them.
    EXPECT_EQ(scene.desktop().mainThreadAccessibilityWaits.total, waitedBefore) << "nobody waited";
    app->answerDelay = 0;
}

TEST_F(Accessibility, AHungApplicationTimesAsyncWritesOutAndHoldsUpOnlyItsOwn) {
    auto& hung =
        scene.launch<sim::HungApp>("com.example.hung", "Hung", std::numeric_limits<double>::infinity());
    const uint32_t stuck = scene.openWindow(hung, "Stuck", {100, 100, 400, 300});
    AXElement stuckWindow = AXElement::application(hung.pid());
    // The delay is lifted for a moment to fetch the window's element, since asking an application
    // that does not answer would fail. It is then hung again for the rest of the test.
    hung.answerDelay = 0;
    stuckWindow = stuckWindow.get<std::vector<AXElement>>("AXWindows").value().front();
    hung.answerDelay = std::numeric_limits<double>::infinity();
    stuckWindow.setMessagingTimeout(1.0);

    std::vector<AXError> results;
    stuckWindow.setAttributeAsync("AXPosition", Point{300, 300}, [&](AXError e) { results.push_back(e); });
    stuckWindow.performActionAsync("AXRaise", [&](AXError e) { results.push_back(e); });
    // Sent after the two stuck requests but to another application, so it shows that each
    // application has a queue of its own.
    window("B").setAttributeAsync("AXPosition", Point{0, 30});
    scene.settle();
    EXPECT_EQ(scene.windows().window(b)->frame.origin, (Point{0, 30})) << "another application answered";
    // The time-out is one second, so at 0.9 neither request has given up.
    scene.wait(0.9);
    EXPECT_TRUE(results.empty());
    scene.wait(0.2);
    EXPECT_EQ(results, std::vector<AXError>{AXError::cannotComplete});
    // The second request gets its full second after the first has failed: one failure by 1.1
    // seconds, both by 2.1.
    scene.wait(1.0);
    EXPECT_EQ(results, (std::vector<AXError>{AXError::cannotComplete, AXError::cannotComplete}));
    EXPECT_EQ(scene.windows().window(stuck)->frame.origin, (Point{100, 100}));
    EXPECT_EQ(scene.desktop().mainThreadAccessibilityWaits.total, 0);

    // Waiting calls on the main thread are noted: each holds every event tap.
    stuckWindow.setMessagingTimeout(0.25);
    EXPECT_FALSE(stuckWindow.get<std::string>("AXTitle"));
    // The blocking read gave up at its time-out, so the longest recorded wait is exactly the 0.25
    // set above.
    EXPECT_EQ(scene.desktop().mainThreadAccessibilityWaits.longest, 0.25);
}

TEST_F(Accessibility, CallsFailWithoutTrustAndOnElementsThatAreGone) {
    AXElement w = window("B");
    // Permission is looked up at each call, not when the element is made: the same element fails
    // while it is withdrawn and works again once it is restored.
    scene.desktop().permissions().accessibilityTrusted = false;
    EXPECT_FALSE(mac::Accessibility::isProcessTrusted());
    EXPECT_EQ(w.attribute("AXTitle").error(), AXError::apiDisabled);
    scene.desktop().permissions().accessibilityTrusted = true;

    scene.windows().close(b);
    // An element outlives its window and keeps failing with the same error as one that never
    // referred to anything.
    EXPECT_EQ(w.attribute("AXTitle").error(), AXError::invalidUIElement);
    EXPECT_EQ(AXElement().attribute("AXTitle").error(), AXError::invalidUIElement);
}

TEST_F(Accessibility, ElementsOfTheSameWindowAreEqualAndHashAlike) {
    AXElement first = window("A"), again = window("A"), other = window("B");
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    // The set needs equal elements to have equal hashes; if they differed, the two elements for A
    // could both be kept and the size would be 3.
    std::unordered_set<AXElement> set{first, again, other};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(first.windowNumber().value(), a);
}

TEST_F(Accessibility, AWindowNumberCanBeWithheld) {
    sim::WindowSpec spec;
    spec.title = "Secret";
    // The window can still be listed and found by its title, so a client must be ready for an
    // element that has no number.
    spec.hidesWindowNumber = true;
    scene.openWindow(*app, spec);
    EXPECT_FALSE(window("Secret").windowNumber().ok());
    EXPECT_FALSE(element.windowNumber().ok()) << "an application is not a window";
}

TEST_F(Accessibility, FocusedAndMainWindowFollowRaiseAndMain) {
    // B has the focus because the fixture opened it last.
    EXPECT_EQ(element.get<AXElement>("AXFocusedWindow"), window("B"));
    EXPECT_EQ(window("A").performAction("AXRaise"), AXError::success);
    EXPECT_EQ(element.get<AXElement>("AXFocusedWindow"), window("A"));
    // A was raised just before, so making B the main window is a real change.
    EXPECT_EQ(window("B").setAttribute("AXMain", true), AXError::success);
    EXPECT_EQ(element.get<AXElement>("AXMainWindow"), window("B"));
    EXPECT_EQ(AXElement::systemWide().get<AXElement>("AXFocusedApplication"), element);
    EXPECT_EQ(window("A").setAttribute("AXMinimized", true), AXError::success);
    EXPECT_TRUE(scene.windows().window(a)->minimised);
}

TEST_F(Accessibility, TheElementAtTheCloseButtonClosesItsWindow) {
    // B lies in front at (300, 200); its close button is 14 points in from the corner.
    auto button = AXElement::systemWide().elementAtPosition({314, 214});
    ASSERT_TRUE(button.ok());
    EXPECT_EQ(button->get<std::string>("AXSubrole"), "AXCloseButton");
    EXPECT_EQ(button->pid().value(), app->pid());
    // The button reached by position and the one reached through its window must be the same
    // element, whichever way a client goes.
    EXPECT_EQ(window("B").get<AXElement>("AXCloseButton"), *button);
    EXPECT_EQ(button->performAction("AXPress"), AXError::success);
    EXPECT_EQ(scene.windows().window(b), nullptr);
    // The point (310, 250) lay in both frames, so with B closed the search reaches A behind it.
    EXPECT_EQ(AXElement::systemWide().elementAtPosition({310, 250})->get<std::string>("AXRole"), "AXWindow");
}

TEST_F(Accessibility, TheWindowMenuListsWindowsAndPressingOneRaisesIt) {
    auto bar = element.get<AXElement>("AXMenuBar");
    ASSERT_TRUE(bar);
    auto menus = bar->get<std::vector<AXElement>>("AXChildren").value();
    // Guards the subtraction in the next line, which would wrap around with fewer than two menus.
    ASSERT_GE(menus.size(), 2u);
    // By Mac convention the Window menu stands just before the last one. An entry of the bar holds
    // the menu as its child, and the items are one level further down.
    AXElement windowMenu = menus[menus.size() - 2].get<std::vector<AXElement>>("AXChildren").value().front();
    AXElement found;
    auto windowItems = windowMenu.get<std::vector<AXElement>>("AXChildren").value();
    for (const AXElement& item : windowItems)
        if (item.get<std::string>("AXTitle") == "A")
            found = item;
    ASSERT_TRUE(found.isValid());
    EXPECT_EQ(found.performAction("AXPress"), AXError::success);
    // The window server lists windows from front to back, so the first one is the one just raised.
    EXPECT_EQ(scene.windows().windowsOf(app->pid()).front(), a);

    // The Apple menu's Force Quit item carries Option+Command+Escape.
    AXElement apple = menus.front().get<std::vector<AXElement>>("AXChildren").value().front();
    bool forceQuit = false;
    auto appleItems = apple.get<std::vector<AXElement>>("AXChildren").value();
    for (const AXElement& item : appleItems)
        if (item.get<std::string>("AXTitle") == "Force Quit…") {
            forceQuit = true;
            // Escape has no printable form and is given as its control character.
            EXPECT_EQ(item.get<std::string>("AXMenuItemCmdChar"), "\x1B");
            // Command is not in the value, because the accessibility interface takes it as given
            // unless a flag says otherwise. Option alone therefore stands for Option+Command.
            EXPECT_EQ(item.get<int64_t>("AXMenuItemCmdModifiers"), MenuItemModifier::option);
        }
    // Without this flag a missing item would pass unnoticed, since the checks in the loop would
    // not run.
    EXPECT_TRUE(forceQuit);
}

}  // namespace
