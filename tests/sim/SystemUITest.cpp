/*
 * Presses system shortcuts, menu items and launchers on a simulated Mac and checks whose windows
 * appear and who gets the keys. The tests count the on-screen windows per owner, act, and then ask
 * which owners gained some, so windows that were there before don't matter. A generic application
 * standing in as the Finder records the keys it receives, which shows whether a shortcut or
 * Spotlight's typing leaked through to the application in front.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/KeyCodes.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SystemUI.h"
#include "tests/support/Modifiers.h"

using namespace mac;
using mac::sim::Scene;

namespace {

using cv::test::modifiers::command;
using cv::test::modifiers::control;
using cv::test::modifiers::option;
using cv::test::modifiers::shift;

// An owner with nothing on screen has no entry at all, rather than a zero.
std::map<std::string, int> onScreenOwners() {
    std::map<std::string, int> counts;
    for (const WindowInfo& w : copyWindowList(WindowListOption::onScreenOnly))
        ++counts[w.ownerName];
    return counts;
}

// Owners that gained on-screen windows since `before`.
std::vector<std::string> newOwners(const std::map<std::string, int>& before) {
    // Counts are compared, not just names: a Dock going from one window to two is listed, one
    // going from two to one is not. The names come out in the map's sorted order, so expected
    // lists must be sorted as well.
    std::vector<std::string> out;
    for (const auto& [owner, n] : onScreenOwners())
        if (auto it = before.find(owner); it == before.end() || it->second < n)
            out.push_back(owner);
    return out;
}

// The text of the key-downs an application received.
std::vector<std::string> typed(const sim::GenericApp& app) {
    // Key-ups are left out, so one press gives one entry. The recording covers the application's
    // whole life, not just the latest step.
    std::vector<std::string> out;
    for (const Event& e : app.keys)
        if (e.type() == EventType::keyDown)
            out.push_back(e.text());
    return out;
}

// The Finder is launched with a window open, so there is an application in front that could
// wrongly receive the keys.
class SystemUITest : public ::testing::Test {
  protected:
    SystemUITest() {
        scene.addScreen(1440, 900);
        finder = &scene.launch("com.apple.finder", "Finder");
        scene.openWindow(*finder, "Documents", {100, 100, 700, 500});
    }
    Scene scene;
    sim::GenericApp* finder = nullptr;
};

TEST_F(SystemUITest, SystemShortcutsShowTheirWindowsAndEscapeDismissesThem) {
    struct Case {
        const char* name;
        uint16_t key;
        uint64_t mods;
        std::vector<std::string> owners;
    };
    const Case cases[] = {
        {"Option+Command+Escape", mac::KeyCode::escape, option | command, {"loginwindow"}},
        {"Command+Space", mac::KeyCode::space, command, {"Spotlight"}},
        {"Control+Command+Space", mac::KeyCode::space, control | command, {"CharacterPalette"}},
        {"Shift+Command+5", 23, shift | command, {"Screenshot"}},
        {"Shift+Command+4", 21, shift | command, {"screencaptureui"}},
        {"Control+Up", mac::KeyCode::up, control, {"Dock"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken afresh for each case, and used twice: to find what the shortcut opened and to see
        // that Escape left nothing extra behind.
        auto before = onScreenOwners();
        scene.press(c.key, c.mods);
        EXPECT_EQ(newOwners(before), c.owners);
        // The recorded keys are not cleared between cases, so this also shows that the Escapes of
        // the earlier cases stayed away from the Finder.
        EXPECT_TRUE(typed(*finder).empty()) << "the application never sees a system shortcut";
        scene.press(mac::KeyCode::escape);
        scene.settle();
        EXPECT_EQ(newOwners(before), std::vector<std::string>{});
    }
    // Kept out of the table because it is judged by a counter and not by a window. The total of 1
    // also means that the capture shortcuts cancelled above took no picture.
    scene.press(20, shift | command);
    EXPECT_EQ(scene.desktop().systemUI().screenshotsTaken, 1);
}

TEST_F(SystemUITest, SpotlightTakesTheKeysWhileTheFrontAppStaysFrontmost) {
    scene.press(mac::KeyCode::space, command);
    scene.type("abcd");
    scene.press(51);  // Backspace
    EXPECT_EQ(Workspace::frontmostApplication()->bundleIdentifier(), "com.apple.finder");
    EXPECT_TRUE(typed(*finder).empty());

    // The system-wide element leads to the field that has the keys, whichever application owns it.
    // Here that is Spotlight's, holding "abcd" less the deleted "d", although the Finder is still
    // frontmost.
    AXElement system = AXElement::systemWide();
    auto field = system.get<AXElement>("AXFocusedUIElement");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->get<std::string>("AXValue"), "abc");
    EXPECT_EQ(field->get<std::string>("AXRole"), "AXTextField");
    auto owner = RunningApplication::withPid(field->pid().value());
    EXPECT_EQ(owner->localizedName(), "Spotlight");

    // Escape clears the field first, then closes Spotlight and gives the keys back.
    scene.press(mac::KeyCode::escape);
    scene.press(mac::KeyCode::escape);
    scene.type("x");
    // Being the only entry, "x" proves that neither the search text nor the two Escapes reached
    // the Finder.
    EXPECT_EQ(typed(*finder), std::vector<std::string>{"x"});
}

TEST_F(SystemUITest, TheAppleMenusForceQuitItemOpensForceQuit) {
    // Walks down the tree: the menu bar's first child is the Apple menu's title, whose first child
    // is the menu that holds the items.
    AXElement bar = AXElement::application(finder->pid()).get<AXElement>("AXMenuBar").value();
    AXElement apple = bar.get<std::vector<AXElement>>("AXChildren")->front();
    AXElement menu = apple.get<std::vector<AXElement>>("AXChildren")->front();
    auto items = menu.get<std::vector<AXElement>>("AXChildren").value();
    auto before = onScreenOwners();
    for (const AXElement& item : items)
        if (item.get<std::string>("AXTitle") == "Force Quit…") {
            EXPECT_EQ(item.performAction("AXPress"), AXError::success);
        }
    // If no item had the title, nothing was pressed and this check fails, so the loop needs no
    // flag of its own.
    EXPECT_EQ(newOwners(before), std::vector<std::string>{"loginwindow"});
    auto front = Workspace::frontmostApplication();
    // The panel's owner comes to the front although it is not a regular application.
    EXPECT_NE(front->activationPolicy(), ApplicationActivationPolicy::regular);
}

TEST_F(SystemUITest, OpeningMissionControlShowsItAndTheLauncherEnds) {
    auto before = onScreenOwners();
    ASSERT_TRUE(Workspace::openApplication(*Workspace::urlForApplication("com.apple.exposelauncher")));
    scene.settle();
    // The new window belongs to the Dock and not to the launcher, which is why it can stay after
    // the launcher has ended.
    EXPECT_EQ(newOwners(before), std::vector<std::string>{"Dock"});
    EXPECT_TRUE(RunningApplication::withBundleIdentifier("com.apple.exposelauncher").empty());
}

}  // namespace
