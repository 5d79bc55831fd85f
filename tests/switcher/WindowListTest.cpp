// The switcher's window list, read from simulated scenes: what is listed, in which order, and
// what is left out.
#include <gtest/gtest.h>
#include <unistd.h>

#include "main/windows/WindowList.h"
#include "platform/Preferences.h"
#include "platform/WindowList.h"
#include "platform/sim/apps/TestApps.h"
#include "platform/ui/Window.h"
#include "tests/switcher/SwitcherScene.h"

namespace cv {
namespace {

using test::SwitcherScene;

class WindowListTest : public SwitcherScene {};

TEST_F(WindowListTest, FocusedWindowComesFirstThenFrontToBack) {
    auto& a = app("Alpha");
    const uint32_t one = window(a, "One", {100, 100, 500, 300});
    const uint32_t two = window(a, "Two", {150, 150, 500, 300});
    window(a, "Three", {200, 200, 500, 300});
    activate(a);
    // "Two" keeps the focus while "One" is raised in front of it.
    a.setKeyWindow(two);
    scene->windows().raise(one);
    auto list = WindowList::current({});
    EXPECT_EQ(titles(list), (std::vector<std::string>{"Two", "One", "Three"}));
    EXPECT_EQ(list[0].windowID, two);
    EXPECT_FALSE(list[0].minimised);
}

TEST_F(WindowListTest, AnElementWithoutANumberIsMatchedWithinThreePoints) {
    auto& a = app("Alpha");
    window(a, "Numbered", {10, 500, 400, 300});
    mac::sim::WindowSpec spec;
    spec.title = "Hidden number";
    spec.frame = {300, 200, 500, 300};
    spec.hidesWindowNumber = true;
    const uint32_t shown = scene->openWindow(a, spec);
    scene->settle();
    auto list = WindowList::current({});
    // It takes the on-screen number and the on-screen rank (front-most).
    ASSERT_EQ(titles(list), (std::vector<std::string>{"Hidden number", "Numbered"}));
    EXPECT_EQ(list[0].windowID, shown);
}

TEST_F(WindowListTest, SizeLimitsLeaveOutSmallWindows) {
    struct Row {
        mac::Rect frame;
        bool listed;
    };
    const std::vector<Row> rows = {
        {{0, 0, 99, 400}, false},
        {{0, 0, 100, 400}, true},
        {{0, 0, 400, 59}, false},
        {{0, 0, 400, 60}, true},
    };
    for (const Row& row : rows) {
        auto& a = app("Sized");
        window(a, "Window", {100, 100, row.frame.width(), row.frame.height()});
        auto list = WindowList::current({});
        const bool listed = std::any_of(list.begin(), list.end(), [](const auto& w) { return !w.appOnly; });
        EXPECT_EQ(listed, row.listed) << row.frame.width() << "×" << row.frame.height();
        a.quit();
        scene->settle();
    }
}

TEST_F(WindowListTest, OtherSpacesListFullScreenWindowsAndDesktopWindowsOnlyBehindAFullScreenApp) {
    auto& a = app("Alpha");
    auto& b = app("Beta");
    auto& c = app("Gamma");
    window(a, "Front", {100, 100, 500, 300});
    const uint32_t full = window(b, "Movie", {200, 200, 500, 300});
    const uint32_t away = window(c, "Elsewhere", {300, 300, 500, 300});
    activate(a);
    scene->windows().setFullScreen(full, true);
    const int otherDesktop = scene->windows().addSpace(scene->windows().spaces().front().displayID);
    scene->windows().moveToSpace(away, otherDesktop);
    activate(a);
    WindowList::setShowWindowlessApps(false);

    auto list = WindowList::current({});
    EXPECT_EQ(titles(list), (std::vector<std::string>{"Front", "Movie"}));
    EXPECT_TRUE(list[1].otherSpace);
    EXPECT_EQ(list[1].windowID, full);

    // With the front application itself in full screen, every qualifying off-screen window is listed.
    scene->windows().setFullScreen(scene->windows().windowsOf(a.pid()).front(), true);
    activate(a);
    list = WindowList::current({});
    EXPECT_EQ(titles(list), (std::vector<std::string>{"Front", "Movie", "Elsewhere"}));
}

// Without Screen Recording the window server withholds other applications' window titles: a
// window known only from it is listed under its application's name, on another Space and of an
// application that does not answer alike.
TEST_F(WindowListTest, WindowsWhoseTitlesAreWithheldAreListedByApplicationName) {
    scene->desktop().permissions().screenRecording = false;
    auto& a = app("Alpha");
    auto& b = app("Beta");
    auto& hung = scene->launch<mac::sim::HungApp>("com.example.hung", "Hung", 30.0);
    window(a, "Front", {100, 100, 500, 300});
    const uint32_t full = window(b, "Movie", {200, 200, 500, 300});
    const uint32_t stuck = window(hung, "Stuck", {300, 300, 500, 300});
    activate(a);
    scene->windows().setFullScreen(full, true);
    activate(a);
    WindowList::setShowWindowlessApps(false);

    for (const mac::WindowInfo& w : mac::copyWindowList(mac::WindowListOption::all))
        EXPECT_FALSE(w.name && w.ownerPid != ::getpid()) << w.number << " of " << w.ownerName;
    auto list = WindowList::current({});
    EXPECT_EQ(titles(list), (std::vector<std::string>{"Front", "Hung", "Beta"}));
    EXPECT_EQ(list[1].windowID, stuck);
    EXPECT_TRUE(list[1].unanswered);
    EXPECT_EQ(list[2].windowID, full);
    EXPECT_TRUE(list[2].otherSpace);

    // Allowed to record the screen, the window server tells the titles.
    scene->desktop().permissions().screenRecording = true;
    EXPECT_EQ(titles(WindowList::current({})), (std::vector<std::string>{"Front", "Stuck", "Movie"}));
}

TEST_F(WindowListTest, WindowlessApplicationsFollowTheirOption) {
    auto& a = app("Alpha");
    window(a, "Doc", {100, 100, 500, 300});
    app("Empty");
    struct Row {
        std::optional<mac::PrefValue> stored;
        bool listed;
    };
    const std::vector<Row> rows = {
        {std::nullopt, true},
        {mac::PrefValue(true), true},
        {mac::PrefValue(false), false},
        {mac::PrefValue(std::string("no")), true},  // not a Boolean: read as the default
    };
    for (const Row& row : rows) {
        auto prefs = mac::Preferences::standard();
        if (row.stored)
            prefs.set("altTabWindowlessApps", *row.stored);
        else
            prefs.remove("altTabWindowlessApps");
        auto list = WindowList::current({});
        const bool listed = std::any_of(list.begin(), list.end(), [](const auto& w) { return w.appOnly; });
        EXPECT_EQ(listed, row.listed);
        if (listed) {
            EXPECT_EQ(list.back().title, "Empty");
        }
    }
}

TEST_F(WindowListTest, ActivationOrderRanksWithinEachBandAndNeverSpillsIntoTheNext) {
    WindowList::setShowWindowlessApps(false);
    auto& a = app("Alpha");
    auto& b = app("Beta");
    // Alpha has more than a hundred minimised windows; Beta one. Beta is the more recent
    // application, so its minimised window comes first, and none of Alpha's passes it.
    for (int i = 0; i < 101; ++i) {
        const uint32_t n = scene->openWindow(a, "A" + std::to_string(i), {100, 100, 400, 300});
        scene->windows().setMinimised(n, true);
    }
    const uint32_t bMin = scene->openWindow(b, "B minimised", {100, 100, 400, 300});
    scene->windows().setMinimised(bMin, true);
    window(b, "B open", {100, 100, 400, 300});
    scene->settle();
    auto list = WindowList::current({b.pid(), a.pid()});
    // The list is whole; only the switcher's tiles are cut.
    ASSERT_EQ(list.size(), 103u);
    EXPECT_EQ(list[0].title, "B open");
    EXPECT_EQ(list[1].title, "B minimised");
    EXPECT_EQ(list[2].title[0], 'A');
    EXPECT_TRUE(list[2].minimised);

    // An application missing from the order comes after the listed ones; an empty order keeps
    // the order of collection.
    auto byCollection = WindowList::current({});
    EXPECT_EQ(byCollection[1].title[0], 'A');
}

TEST_F(WindowListTest, OwnTitledWindowsAreListedButNeverItsPanels) {
    auto own = std::make_shared<mac::Window>(mac::Rect{200, 200, 500, 300},
                                             mac::StyleMask::titled | mac::StyleMask::closable);
    own->setTitle("");
    own->orderFront();
    auto panel = std::make_shared<mac::Window>(mac::Rect{100, 100, 300, 300}, mac::StyleMask::titled, true);
    panel->setTitle("A panel");
    panel->orderFront();
    scene->settle();
    auto list = WindowList::current({});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].title, "Corvalen");
    EXPECT_EQ(list[0].ownWindow, own);
    EXPECT_EQ(list[0].windowID, static_cast<uint32_t>(own->windowNumber()));
    own->close();
    panel->close();
}

TEST_F(WindowListTest, AHungApplicationCostsItsTimeOutAndTheOthersAreListed) {
    auto& hung = scene->launch<mac::sim::HungApp>("com.example.hung", "Hung", 30.0);
    window(hung, "Stuck", {100, 100, 500, 300});
    auto& a = app("Alpha");
    window(a, "Fine", {200, 200, 500, 300});
    activate(a);
    const mac::Date before = mac::mainLoop().now();
    auto list = WindowList::current({});
    const double spent = mac::mainLoop().now() - before;
    EXPECT_LE(spent, 0.2 * 2 + 0.01) << "its windows, at most one more read";
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].title, "Fine");
}

}  // namespace
}  // namespace cv
