/*
 * Drives a simulated Finder's desktop in three ways, through scripts, mouse and keyboard events
 * and changes on disk, and checks where icons end up and what scripts answer. A typical test adds
 * files, waits briefly so that Finder sees them, runs a script and compares its reply with the
 * live icons. The scripting settings (consent, latency, planned faults) are one shared object, so
 * the scene resets it before each test. Tests that restart Finder write its preferences or damage
 * its stored positions while no Finder runs, since a start is when they are read.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "main/finder/DesktopScripting.h"
#include "platform/AppleScript.h"
#include "platform/DispatchQueue.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/Workspace.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/apps/FinderScripting.h"
#include "tests/finder-sim/FinderSceneFixture.h"

using namespace finder_test;
using mac::ScriptResult;
using mac::ScriptValue;
using mac::sim::DesktopArrangement;
using mac::sim::FinderScripting;

namespace {

// The application's own script that reads the whole desktop in one reply, so the simulated
// Finder is proven against what the application really sends.
const std::string& kReadDesktop = cv::DesktopScripting::readingScript();

// Makes a name safe inside double quotes, as the application does.
std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        // The backslash needs escaping as much as the quote, or one in a name would join with the
        // character after it. So say "hi".txt becomes say \"hi\".txt and back\slash.txt becomes
        // back\\slash.txt. A line break goes through unchanged, inside the quotes.
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

// Builds one script for any number of moves. Each move stands in its own try block, so one that
// fails neither stops the later ones nor shows up as an error of the run. Callers therefore check
// the icons' positions afterwards. Coordinates are cut to whole numbers.
std::string moveScript(const std::vector<std::pair<std::string, mac::Point>>& moves, bool snap = false) {
    std::string s = "tell application \"Finder\"\n";
    if (snap)
        s += "set arrangement of icon view options of window of desktop to snap to grid\n";
    for (const auto& [name, p] : moves)
        s += "try\nset desktop position of item \"" + escape(name) + "\" of desktop to {" +
             std::to_string(static_cast<int>(p.x)) + ", " + std::to_string(static_cast<int>(p.y)) +
             "}\nend try\n";
    return s + "end tell";
}

class FinderDesktopScene : public FinderScene {
  protected:
    FinderDesktopScene() {
        desk = home.root() / "Desktop";
        // The scripting object outlives a single test, so a refusal, a delay or a fault set by one
        // would reach the next one in the same process. Consent is then granted here, and the test
        // about permission takes it back for itself.
        FinderScripting::shared().reset();
        FinderScripting::shared().consent = FinderScripting::Consent::allowed;
    }
    // The wait gives Finder time to notice the file and place its icon. Files added by separate
    // calls are therefore placed in the order of the calls, which the expected cells rely on.
    void addToDesktop(const std::string& name) {
        write(desk / name);
        scene.wait(0.1);
    }
    // A name without an icon gives {-1, -1}, so a missing icon fails a comparison with a real
    // place instead of crashing the test.
    mac::Point at(const std::string& name) {
        const auto* icon = finder->desktopIcons().icon(name);
        return icon ? icon->position : mac::Point{-1, -1};
    }
    fs::path desk;
};

TEST_F(FinderDesktopScene, NewFilesTakeFinderFreeCellsFromTheTopRight) {
    // 1440 × 900 with the menu bar and the Dock: 7 rows of 112 and 11 columns of 124 points.
    addToDesktop("b.txt");
    EXPECT_EQ(at("b.txt"), (mac::Point{1306, 64}));
    addToDesktop("a.txt");
    // The next cell is one row down in the same column: 64 + 112 = 176.
    EXPECT_EQ(at("a.txt"), (mac::Point{1306, 176}));
    fs::remove(desk / "b.txt");
    scene.wait(0.1);
    EXPECT_EQ(finder->desktopIcons().icon("b.txt"), nullptr);
    // The cell that b.txt left is filled before the column grows, so c.txt goes to 64 and not
    // below a.txt at 288.
    addToDesktop("c.txt");
    EXPECT_EQ(at("c.txt"), (mac::Point{1306, 64}));
}

TEST_F(FinderDesktopScene, ReadingScriptAnswersFiveListsInFinderOrder) {
    // The folder is made first and needs no wait of its own, as the one in addToDesktop covers
    // both. The reply still lists it last: the order is by name without regard to case, where
    // plain byte order would put "Z" before "a".
    fs::create_directories(desk / "Zebra");
    addToDesktop("apple.txt");
    ScriptResult r = mac::AppleScript::run(kReadDesktop);
    ASSERT_FALSE(r.error.has_value());
    ASSERT_TRUE(r.value && r.value->list());
    const auto& reply = *r.value->list();
    ASSERT_EQ(reply.size(), 5u);
    EXPECT_EQ(reply[0], ScriptValue("not arranged"));
    EXPECT_EQ(reply[1], ScriptValue(64));
    EXPECT_EQ(reply[2], ScriptValue(ScriptValue::List{"apple.txt", "Zebra"}));
    EXPECT_EQ(reply[3], ScriptValue(ScriptValue::List{"document file", "folder"}));
    const auto& positions = *reply[4].list();
    ASSERT_EQ(positions.size(), 2u);
    mac::Point apple = at("apple.txt");
    EXPECT_EQ(positions[0],
              ScriptValue(ScriptValue::List{static_cast<int64_t>(apple.x), static_cast<int64_t>(apple.y)}));
}

// The application's reading of the desktop, script and reply together, is what Finder shows:
// every item in Finder's order with its kind and place, the icon size and whether Finder sorts.
TEST_F(FinderDesktopScene, TheApplicationReadsTheDesktopFinderShows) {
    fs::create_directories(desk / "Zebra");
    addToDesktop("apple.txt");
    addToDesktop("say \"hi\".txt");
    finder->desktopIcons().setIconSize(48);
    mac::AppleScript::run(moveScript({{"apple.txt", {300, 400}}}));
    auto reading = cv::DesktopScripting::readDesktop();
    ASSERT_TRUE(reading);
    std::vector<cv::DesktopScripting::Item> shown;
    // The loop variable is a plain character pointer here, so it is made a string before the
    // comparison; otherwise addresses would be compared, not text.
    for (const auto& name : {"apple.txt", "say \"hi\".txt", "Zebra"})
        shown.push_back({name, std::string(name) == "Zebra", at(name)});
    EXPECT_EQ(reading->items, shown);
    EXPECT_EQ(at("apple.txt"), (mac::Point{300, 400}));
    EXPECT_EQ(reading->iconSize, 48);
    EXPECT_EQ(reading->arrangement, "not arranged");
    EXPECT_FALSE(reading->sortedByFinder);

    mac::AppleScript::run(
        "tell application \"Finder\" to set arrangement of icon view options of window of desktop to "
        "arranged by name");
    reading = cv::DesktopScripting::readDesktop();
    ASSERT_TRUE(reading);
    EXPECT_TRUE(reading->sortedByFinder);
}

// The cases share one icon and run in order, each leaving its arrangement set. Snapping moves
// {300, 400} to x = 1306 - 8 × 124 = 314, while y = 64 + 3 × 112 = 400 is already on a row. The
// last case also decides the preference checked after the loop, so a case added behind it changes
// that value.
TEST_F(FinderDesktopScene, PositionsFromScriptsStickUnlessFinderSorts) {
    struct Case {
        const char* arrangement;
        mac::Point asked;
        mac::Point expected;
    };
    const Case cases[] = {
        {"not arranged", {300, 400}, {300, 400}},
        {"snap to grid", {300, 400}, {314, 400}},      // the nearest cell of the grid
        {"arranged by name", {300, 400}, {1306, 64}},  // back to its place in the order
    };
    addToDesktop("only.txt");
    for (const auto& c : cases) {
        mac::AppleScript::run(std::string("tell application \"Finder\" to set arrangement of icon view "
                                          "options of window of desktop to ") +
                              c.arrangement);
        EXPECT_EQ(mac::sim::scriptName(finder->desktopIcons().arrangement()), c.arrangement);
        ScriptResult r = mac::AppleScript::run(moveScript({{"only.txt", c.asked}}));
        EXPECT_FALSE(r.error.has_value()) << c.arrangement;
        // The position is the real proof: a move that failed inside its try block would leave no
        // error either.
        EXPECT_EQ(at("only.txt"), c.expected) << c.arrangement;
    }
    // The arrangement is Finder's preference.
    mac::Preferences prefs = mac::Preferences::domain("com.apple.finder");
    auto view = prefs.value("DesktopViewSettings");
    ASSERT_TRUE(view && view->asDictionary());
    const auto& icons = *view->asDictionary()->at("IconViewSettings").asDictionary();
    EXPECT_EQ(*icons.at("arrangeBy").asText(), "name");
}

// The fourth name carries script text of its own. Unescaped, it would end the quoted name early
// and add a second statement that moves victim.txt. That file is last in the list so that the
// loops below can leave it out, and its place must not change.
TEST_F(FinderDesktopScene, HostileNamesTravelAsDataNeverAsScript) {
    const std::vector<std::string> names = {
        "say \"hi\".txt", "back\\slash.txt",
        "two\nlines.txt", "x\" of desktop to {0, 0}\nset desktop position of item \"victim.txt",
        "victim.txt",
    };
    for (const auto& n : names)
        addToDesktop(n);
    mac::Point victimBefore = at("victim.txt");

    ScriptResult read = mac::AppleScript::run(kReadDesktop);
    ASSERT_TRUE(read.value && read.value->list());
    std::vector<std::string> seen;
    for (const auto& v : *(*read.value->list())[2].list())
        seen.push_back(*v.text());
    for (const auto& n : names)
        EXPECT_NE(std::find(seen.begin(), seen.end(), n), seen.end()) << n;

    std::vector<std::pair<std::string, mac::Point>> moves;
    // Stops before the last name, so victim.txt is never asked to move. The other four go to x =
    // 100, 250, 400 and 550 at y = 500, all different, so a move that reached the wrong icon would
    // show.
    for (size_t i = 0; i + 1 < names.size(); ++i)
        moves.push_back({names[i], {100.0 + 150 * i, 500}});
    ScriptResult moved = mac::AppleScript::run(moveScript(moves));
    ASSERT_FALSE(moved.error.has_value());
    for (size_t i = 0; i + 1 < names.size(); ++i)
        EXPECT_EQ(at(names[i]), (mac::Point{100.0 + 150 * i, 500})) << names[i];
    EXPECT_EQ(at("victim.txt"), victimBefore);
}

TEST_F(FinderDesktopScene, ScriptErrorsAndInjectedFaults) {
    auto& scripting = FinderScripting::shared();
    // A missing item fails outside a try block, with Finder's message.
    ScriptResult missing = mac::AppleScript::run(
        "tell application \"Finder\"\nset desktop position of item \"nope\" of desktop to {1, 2}\nend tell");
    ASSERT_TRUE(missing.error.has_value());
    EXPECT_EQ(missing.error->number, -1728);

    // Source that does not compile gives neither a value nor an error.
    ScriptResult broken = mac::AppleScript::run("tell application \"Finder\"\nset x to \"open");
    EXPECT_FALSE(broken.value.has_value());
    EXPECT_FALSE(broken.error.has_value());

    // A planned fault is used up by one run: the run after it succeeds again. This one has a
    // number but no message, so readers of an error must cope without the text.
    scripting.failNext = mac::ScriptError{-10000, std::nullopt};
    ScriptResult failed = mac::AppleScript::run(kReadDesktop);
    ASSERT_TRUE(failed.error.has_value());
    EXPECT_FALSE(failed.error->message.has_value());

    // Stands in for a single reply as well. The short list arrives as a valid value, not as an
    // error, so whoever reads it must check its size. The last run gets the full five lists again.
    scripting.replaceNextReply = ScriptValue(ScriptValue::List{"not arranged", 64});
    ScriptResult malformed = mac::AppleScript::run(kReadDesktop);
    ASSERT_TRUE(malformed.value && malformed.value->list());
    EXPECT_EQ(malformed.value->list()->size(), 2u);
    EXPECT_EQ(mac::AppleScript::run(kReadDesktop).value->list()->size(), 5u);
}

TEST_F(FinderDesktopScene, AutomationPermissionAsksOnceAndRemembers) {
    auto& scripting = FinderScripting::shared();
    scripting.consent = FinderScripting::Consent::notDetermined;
    scripting.promptAllows = false;
    // With false the call only reports the state and shows no prompt. With true it may ask; the
    // answer is then kept, so the second request is refused with the prompt count still at 1.
    EXPECT_EQ(mac::AppleScript::permissionToAutomate("com.apple.finder", false),
              mac::AppleScript::wouldRequireConsent);
    EXPECT_EQ(scripting.promptsShown, 0);
    EXPECT_EQ(mac::AppleScript::permissionToAutomate("com.apple.finder", true),
              mac::AppleScript::notPermitted);
    EXPECT_EQ(mac::AppleScript::permissionToAutomate("com.apple.finder", true),
              mac::AppleScript::notPermitted);
    EXPECT_EQ(scripting.promptsShown, 1);
    ScriptResult refused = mac::AppleScript::run(kReadDesktop);
    ASSERT_TRUE(refused.error.has_value());
    EXPECT_EQ(refused.error->number, -1743);

    // Without a running Finder the answer is about the application, even though a refusal is on
    // record.
    scene.desktop().removeApp(finder->pid());
    EXPECT_EQ(mac::AppleScript::permissionToAutomate("com.apple.finder", true),
              mac::AppleScript::applicationNotRunning);
}

TEST_F(FinderDesktopScene, ScriptsFromAnotherThreadWaitForFinderToAnswerLate) {
    addToDesktop("a.txt");
    FinderScripting::shared().latency = 0.3;
    std::atomic<bool> done{false};
    ScriptResult result;
    {
        mac::DispatchQueue queue("finder-test.scripts");
        // The block writes the result before it sets the flag, and the main thread reads the
        // result only after seeing the flag, so the two never touch it at once. Both variables are
        // declared outside the queue's scope because the block refers to them. Meanwhile the main
        // run loop keeps turning, for at most 30 seconds.
        queue.async([&] {
            result = mac::AppleScript::run(kReadDesktop);
            done = true;
        });
        mac::RunLoop::main().runUntil([&] { return done.load(); }, 30);
    }
    ASSERT_TRUE(result.value && result.value->list());
    EXPECT_EQ(result.value->list()->size(), 5u);
}

TEST_F(FinderDesktopScene, ClickSelectsTheIconUnderThePointerAndDragMovesIt) {
    addToDesktop("a.txt");
    addToDesktop("b.txt");
    scene.click(at("b.txt"));
    EXPECT_EQ(finder->desktopIcons().selection(), std::vector<std::string>{"b.txt"});
    scene.click({600, 500});
    EXPECT_TRUE(finder->desktopIcons().selection().empty());
    mac::Point from = at("a.txt");
    // From {1306, 64} the icon goes to {806, 264}. The nearest cell would be {810, 288}, so this
    // also shows that a drag does not snap while the desktop is not arranged.
    scene.drag(from, {from.x - 500, from.y + 200});
    EXPECT_EQ(at("a.txt"), (mac::Point{from.x - 500, from.y + 200}));
}

TEST_F(FinderDesktopScene, DesktopViewSettingsAreReadWhenFinderStarts) {
    mac::PrefValue::Dictionary icons{{"iconSize", mac::PrefValue(48)},
                                     {"gridSpacing", mac::PrefValue(40.0)},
                                     {"arrangeBy", mac::PrefValue("name")}};
    mac::PrefValue::Dictionary view{{"GroupBy", mac::PrefValue("Kind")},
                                    {"IconViewSettings", mac::PrefValue(icons)}};
    // The scene's Finder has already started, so the settings are stored first and a second Finder
    // is launched to read them. The checks go through that one, as the finder member still refers
    // to the one removed.
    mac::Preferences::domain("com.apple.finder").set("DesktopViewSettings", mac::PrefValue(view));
    scene.desktop().removeApp(finder->pid());
    auto& again = scene.launch<mac::sim::Finder>();
    again.start();
    EXPECT_EQ(again.desktopIcons().iconSize(), 48);
    EXPECT_EQ(again.desktopIcons().gridSpacing(), 40);
    EXPECT_EQ(again.desktopIcons().arrangement(), DesktopArrangement::byName);
    EXPECT_TRUE(again.desktopIcons().stacksOn());
}

TEST_F(FinderDesktopScene, MountedVolumesShowAsDisksUntilUnmounted) {
    addToDesktop("a.txt");
    fs::path stick = home.root() / "Volumes" / "STICK";
    fs::create_directories(stick);
    auto& ws = scene.desktop().workspace();
    std::vector<std::string> notices;
    auto mounted = mac::Workspace::notificationCenter().addObserver(
        mac::Workspace::didMount, [&](const mac::Notification& n) { notices.push_back(n.name); });
    auto unmounted = mac::Workspace::notificationCenter().addObserver(
        mac::Workspace::didUnmount, [&](const mac::Notification& n) { notices.push_back(n.name); });

    // A folder that does not exist is refused, and so is one already mounted, even under another
    // name. Neither these nor the repeated unmount below may post a notice, which is why exactly
    // two are expected at the end.
    EXPECT_FALSE(ws.mount("Nowhere", home.root() / "missing"));
    ASSERT_TRUE(ws.mount("Backup Disk", stick));
    EXPECT_FALSE(ws.mount("Twice", stick));
    scene.wait(0.1);
    ScriptResult r = mac::AppleScript::run(kReadDesktop);
    ASSERT_TRUE(r.value && r.value->list() && r.value->list()->size() == 5u);
    EXPECT_EQ((*r.value->list())[2], ScriptValue(ScriptValue::List{"a.txt", "Backup Disk"}));
    EXPECT_EQ((*r.value->list())[3], ScriptValue(ScriptValue::List{"document file", "disk"}));

    // Selected and sent to the Bin, a volume stays where it is.
    scene.click(at("Backup Disk"));
    // Must hold before the key press, which would prove nothing without the volume selected. The
    // selection gives the folder's path, while the desktop shows the name given at mounting.
    ASSERT_EQ(finder->targetSelection(), std::vector<fs::path>{stick});
    scene.press(mac::KeyCode::backspace, cmd);
    EXPECT_TRUE(fs::is_directory(stick));
    EXPECT_NE(finder->desktopIcons().icon("Backup Disk"), nullptr);

    ASSERT_TRUE(ws.unmount(stick));
    EXPECT_FALSE(ws.unmount(stick));
    scene.wait(0.1);
    EXPECT_EQ(finder->desktopIcons().icon("Backup Disk"), nullptr);
    EXPECT_NE(finder->desktopIcons().icon("a.txt"), nullptr);
    EXPECT_EQ(notices, (std::vector<std::string>{mac::Workspace::didMount, mac::Workspace::didUnmount}));
}

// Each case sets both positions again, ends Finder in its own way and starts a new one. Being kept
// after a forced quit means the positions were stored before the end, not during an orderly
// shutdown.
TEST_F(FinderDesktopScene, IconPositionsSurviveARelaunch) {
    enum class End { quit, forceQuit, damagedStore };
    struct Case {
        End end;
        bool kept;
    };
    const Case cases[] = {{End::quit, true}, {End::forceQuit, true}, {End::damagedStore, false}};
    addToDesktop("a.txt");
    // Taken before any move, this is the cell Finder picks by itself, and so where the file must
    // return once its stored position cannot be read.
    const mac::Point freeCell = at("a.txt");
    fs::path stick = home.root() / "Volumes" / "STICK";
    fs::create_directories(stick);
    scene.desktop().workspace().mount("STICK", stick);
    scene.wait(0.1);
    for (const auto& c : cases) {
        mac::AppleScript::run(moveScript({{"a.txt", {300, 400}}, {"STICK", {500, 600}}}));
        // A drag counts as well: the file ends 40 points lower.
        scene.drag({300, 400}, {300, 440});
        ASSERT_EQ(at("a.txt"), (mac::Point{300, 440}));
        auto& workspace = scene.desktop().workspace();
        const int32_t pid = finder->pid();
        if (c.end == End::quit) {
            workspace.terminate(pid);
            scene.wait(0.1);
        } else {
            workspace.forceTerminate(pid);
        }
        ASSERT_EQ(scene.desktop().app(pid), nullptr);
        if (c.end == End::damagedStore) {
            fs::path file = finder->iconStore().fileFor(desk);
            // Replaces the store with JSON that breaks off midway. This comes after the old Finder
            // has gone, so it cannot save over it, and before the new one starts reading.
            std::ofstream(file, std::ios::trunc) << "{\"folder\": 7, \"icons\": [1, 2";
        }
        // The member is pointed at the new Finder so that at() and the next case use it.
        finder = &scene.launch<mac::sim::Finder>();
        finder->start();
        if (c.kept) {
            EXPECT_EQ(at("a.txt"), (mac::Point{300, 440}));
            EXPECT_EQ(at("STICK"), (mac::Point{500, 600}));
        } else {
            EXPECT_EQ(at("a.txt"), freeCell);
        }
    }
}

}  // namespace
