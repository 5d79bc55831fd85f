/*
 * Checks the status menu at two levels. The model tests hand a plain state to the menu builder and
 * compare the entries it returns, with no application running. The scene tests launch the
 * application on a simulated desktop, open the menu from the status item, choose entries by title,
 * and then look at stored preferences, the pause and the button. Menu pointers in the scene tests
 * belong to one opening: a test closes the menu and opens it again to see changed state. Time
 * passes through the scene, so an hour's pause needs no real waiting.
 */
#include <filesystem>

#include "main/core/fixes/FixSwitches.h"
#include "main/core/fixes/Pause.h"
#include "main/core/fixes/Usage.h"
#include "main/core/menu/StatusMenu.h"
#include "main/onboarding/UpdateBadge.h"
#include "platform/Bundle.h"
#include "platform/Preferences.h"
#include "platform/sim/ui/ModalScript.h"
#include "platform/ui/Button.h"
#include "tests/app/AppScene.h"
#include "tests/support/SimApps.h"

namespace cv {
namespace {

// Flattens entries to their titles, with "---" for a separator, so that one vector comparison
// covers wording, order and the place of the separators. Submenus are not descended into.
std::vector<std::string> titles(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.separator ? "---" : e.title);
    return out;
}

// Each row changes one aspect of a common state and lists the whole top level expected from it, so
// an entry that appears, vanishes or moves by accident fails the row as well.
TEST(StatusMenuModel, EntriesFollowTheState) {
    using V = std::vector<std::string>;
    StatusMenuState base;
    base.shortVersion = "1.0.0";
    base.build = "1";
    // With the taps installed the "Set up permission…" entry stays away; the "no taps" row turns
    // this off to bring it in.
    base.tapsInstalled = true;
    // Needed by the row with this application in front: the builder has to recognise its own
    // bundle and offer no entry for switching itself off.
    base.ownBundle = "com.corvalen.mac";
    const V tail = {"---", "Fixes",        "---", "Permissions…", "Welcome Guide…", "Check for Updates…",
                    "---", "Quit Corvalen"};
    // Takes the head by value, so the tail is appended to a copy and the shared pieces stay as
    // they are. The plain row comes to 3 + 6 + 1 + 8 = 18 entries.
    auto expect = [&](V head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const V top = {"Corvalen 1.0.0 (1)", "What's New…", "---"};
    const V windows = {"Settings…",      "Task Manager…",   "Help & Feedback…",
                       "Send Feedback…", "Leave a Review…", "---"};
    auto join = [](std::initializer_list<V> parts) {
        V all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };

    // The change is applied to a fresh copy of the base state, and the name is printed when the
    // row fails.
    struct Row {
        const char* name;
        std::function<void(StatusMenuState&)> change;
        V expected;
    } rows[] = {
        {"plain", [](auto&) {}, expect(join({top, windows, {"Pause for an Hour"}}))},
        {"no taps", [](auto& s) { s.tapsInstalled = false; },
         expect(join({top, {"Set up permission…"}, windows, {"Pause for an Hour"}}))},
        {"paused", [](auto& s) { s.paused = true, s.pausedUntil = "14:05"; },
         expect(join({top, windows, {"Resume (paused until 14:05)"}}))},
        {"update waiting", [](auto& s) { s.updateVersion = "1.2"; },
         expect(join({{"Update Available – Corvalen 1.2", "---"}, top, windows, {"Pause for an Hour"}}))},
        {"front app", [](auto& s) { s.frontBundle = "com.example.ed", s.frontName = "Ed"; },
         expect(join({top, windows, {"Pause for an Hour", "Switch Off Corvalen in Ed"}}))},
        {"front app excluded",
         [](auto& s) { s.frontBundle = "com.example.ed", s.frontName = "Ed", s.frontExcluded = true; },
         expect(join({top, windows, {"Pause for an Hour", "Switch Corvalen Back On in Ed"}}))},
        {"this app in front", [](auto& s) { s.frontBundle = "com.corvalen.mac", s.frontName = "Corvalen"; },
         expect(join({top, windows, {"Pause for an Hour"}}))},
        {"keep on top", [](auto& s) { s.keepOnTopOffered = true, s.keepOnTopShortcut = "⌃⌥T"; },
         expect(join({top, windows, {"Pause for an Hour", "Keep Window on Top (⌃⌥T)"}}))},
        {"pinned, no shortcut", [](auto& s) { s.keepOnTopOffered = true, s.frontPinned = true; },
         expect(join({top, windows, {"Pause for an Hour", "Stop Keeping Window on Top"}}))},
    };
    for (const auto& row : rows) {
        StatusMenuState state = base;
        row.change(state);
        auto menu = StatusMenu::build(state);
        EXPECT_EQ(titles(menu), row.expected) << row.name;
        // Quit stays last whatever the state adds above it, and the titles alone would not show
        // its action or key.
        EXPECT_EQ(menu.back().action, MenuAction::terminate);
        EXPECT_EQ(menu.back().keyEquivalent, "q");
    }
    // The emphasis is not part of the flattened titles, so the update entry is built once more to
    // look at its flag.
    StatusMenuState update = base;
    update.updateVersion = "1.2";
    EXPECT_TRUE(StatusMenu::build(update).front().emphasised);
}

TEST(StatusMenuModel, FixesSubmenuFollowsTheSettingsPages) {
    StatusMenuState state;
    // Just one fix is switched on, so the loop below can tell a tick that follows the state from
    // one that is always or never set.
    state.switchedOn[Fix::altTab] = true;
    auto menu = StatusMenu::build(state);
    const MenuEntry* fixes = nullptr;
    for (const auto& e : menu)
        if (e.title == "Fixes")
            fixes = &e;
    ASSERT_NE(fixes, nullptr);
    std::vector<std::string> headings;
    int items = 0;
    for (const auto& e : fixes->submenu) {
        if (e.separator)
            continue;
        // An entry without an action is a page heading. It must be disabled, and its title is
        // collected to compare the order of the pages afterwards.
        if (e.action == MenuAction::none) {
            EXPECT_FALSE(e.enabled);
            headings.push_back(e.title);
            continue;
        }
        ++items;
        EXPECT_EQ(e.indentation, 1);
        // The represented object carries the fix's raw value, which must lead back to a fix whose
        // name is the entry's title. A value that belongs to no fix ends the test here, before it
        // is dereferenced.
        auto fix = Fix::fromRawValue(e.representedObject);
        ASSERT_TRUE(fix);
        EXPECT_EQ(e.title, fix->name());
        EXPECT_EQ(e.on, *fix == Fix::altTab);
    }
    EXPECT_EQ(headings, (std::vector<std::string>{"Finder", "Keyboard & Mouse", "Windows", "Shortcuts"}));
    EXPECT_EQ(items, 27) << "every fix stands on exactly one page";
    // Index 0 is the "Finder" heading, so index 1 is the first fix on the first page.
    EXPECT_EQ(fixes->submenu[1].title, "Cut and paste files");
}

class StatusMenuScene : public test::AppScene {};

TEST_F(StatusMenuScene, WithoutItsImageResourceTheIconIsASystemSymbol) {
    auto icon = mac::Bundle::main().pathForResource("MenuBarIcon", "png");
    ASSERT_TRUE(icon);
    // The file has to be gone before the launch, since the icon is looked at as the launch leaves
    // it.
    std::filesystem::remove(*icon);
    auto& app = launch();
    const mac::Picture& image = app.statusItem.button()->image();
    EXPECT_EQ(image.symbolName(), "keyboard.badge.ellipsis");
    EXPECT_EQ(image.accessibilityDescription(), "Corvalen");
    EXPECT_TRUE(image.isTemplate());
    EXPECT_EQ(image.size().width, 18);
    EXPECT_EQ(image.size().height, 18);
}

// Opens the menu twice around a pause and a changed switch. The second opening must show both,
// which proves that the entries are not kept from the first.
TEST_F(StatusMenuScene, AClickOpensTheMenuRebuiltFromTheStateOfThatMoment) {
    launch();
    mac::Menu* menu = openStatusMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(findItem(*menu, "Pause for an Hour"), nullptr);
    EXPECT_EQ(findItem(*menu, "Home and End keys")->state(), mac::ControlState::on);

    struct Key {
        const char* title;
        const char* key;
    } keys[] = {{"Settings…", ","}, {"Quit Corvalen", "q"}, {"Task Manager…", ""}};
    for (const auto& k : keys) {
        mac::MenuItem* item = findItem(*menu, k.title);
        ASSERT_NE(item, nullptr) << k.title;
        EXPECT_EQ(item->keyEquivalent(), k.key) << k.title;
        // The Command mask is expected even on an entry without a key, such as Task Manager, where
        // the key equivalent is empty.
        EXPECT_EQ(item->keyEquivalentModifierMask(), mac::ModifierFlag::command) << k.title;
    }
    mac::MenuItem* fixes = findItem(*menu, "Fixes");
    ASSERT_TRUE(fixes && fixes->submenu());
    const mac::MenuItem* heading = fixes->submenu()->item(0);
    EXPECT_EQ(heading->title(), "Finder");
    EXPECT_FALSE(heading->isEnabled());
    EXPECT_FALSE(heading->hasAction());
    const mac::MenuItem* cut = fixes->submenu()->item(1);
    EXPECT_EQ(cut->representedObject(), "finderCutPaste");
    EXPECT_EQ(cut->indentationLevel(), 1);
    EXPECT_TRUE(cut->hasAction());
    menu->cancelTracking();
    EXPECT_EQ(mac::Menu::openMenu(), nullptr);

    // Changes made while the menu is closed show at the next opening.
    Pause::pause(3600);
    setOn(Fix::homeEnd, false);
    // The menu is fetched anew, because the pointer from the first opening must not be relied on
    // after that menu has closed.
    menu = openStatusMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(findItem(*menu, "Pause for an Hour"), nullptr);
    // The time in the title comes from the same function the test calls, so the comparison does
    // not depend on the hour at which the test runs.
    EXPECT_NE(findItem(*menu, "Resume (paused until " + Pause::untilText() + ")"), nullptr);
    EXPECT_EQ(findItem(*menu, "Home and End keys")->state(), mac::ControlState::off);
    menu->cancelTracking();
}

TEST_F(StatusMenuScene, ChoosingAFixFlipsItsStoredSwitchEvenWhilePaused) {
    launch();
    auto prefs = mac::Preferences::standard();
    // The switch starts on, so the first choice stores false. The second choice, made during the
    // pause, has to store true: the pause suspends the fixes but must not block or alter their
    // switches.
    ASSERT_TRUE(chooseFromStatusMenu("Home and End keys"));
    EXPECT_EQ(prefs.boolean("homeEnd"), false);
    ASSERT_TRUE(chooseFromStatusMenu("Pause for an Hour"));
    ASSERT_TRUE(chooseFromStatusMenu("Home and End keys"));
    EXPECT_EQ(prefs.boolean("homeEnd"), true);
    mac::Menu* menu = openStatusMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(findItem(*menu, "Home and End keys")->state(), mac::ControlState::on)
        << "ticks follow the switch, not the pause";
    menu->cancelTracking();
    // The answer is put in place before the choice, so it is ready if a dialog asks for it while
    // the choice is being carried out.
    mac::sim::ModalScript::pressButton("Later");
    ASSERT_TRUE(chooseFromStatusMenu("Folders first"));
    // This fix is a setting of the Finder itself. It is written to the Finder's domain, and a copy
    // under the application's own preferences would be a second truth that could disagree.
    EXPECT_EQ(mac::Preferences::domain(mac::Preferences::finderDomain).boolean("_FXSortFoldersFirst"), true);
    EXPECT_FALSE(prefs.contains("foldersFirst"));
}

TEST_F(StatusMenuScene, PausingDimsTheStillClickableItemUntilASecondAfterTheEnd) {
    auto& app = launch();
    mac::StatusBarButton& button = *app.statusItem.button();
    EXPECT_FALSE(button.appearsDisabled());
    ASSERT_TRUE(chooseFromStatusMenu("Pause for an Hour"));
    EXPECT_TRUE(button.appearsDisabled());
    // Dimmed and disabled are separate properties. The button must only look disabled, because a
    // disabled one could not open the menu that holds Resume.
    EXPECT_TRUE(button.isEnabled());
    EXPECT_TRUE(chooseFromStatusMenu("Resume (paused until " + Pause::untilText() + ")"))
        << "the dimmed item still opens its menu";
    EXPECT_FALSE(button.appearsDisabled());

    ASSERT_TRUE(chooseFromStatusMenu("Pause for an Hour"));
    // The pause lasts 3600 seconds. At 3600.5 the item is still dimmed and at 3601.5 it is not, so
    // the end is noticed within that second.
    scene->wait(3600.5);
    EXPECT_TRUE(button.appearsDisabled());
    scene->wait(1);
    EXPECT_FALSE(button.appearsDisabled());
}

TEST_F(StatusMenuScene, ExcludingTheFrontApplication) {
    launch();
    // The application is installed before it is activated, and the name given on activation is the
    // one that appears in the menu entry.
    test::installApp("com.example.ed", home->home().applications() / "Ed.app");
    test::activateApp("com.example.ed", "Ed");
    ASSERT_TRUE(chooseFromStatusMenu("Switch Off Corvalen in Ed"));
    // Asks whether the fix is in force for the front application, which the exclusion turns off.
    // The second choice brings it back without touching the fix's own switch.
    EXPECT_FALSE(delegate->core.switches.isOn(Fix::altTab));
    ASSERT_TRUE(chooseFromStatusMenu("Switch Corvalen Back On in Ed"));
    EXPECT_TRUE(delegate->core.switches.isOn(Fix::altTab));
}

TEST_F(StatusMenuScene, UpdateBadgeAndEntry) {
    auto& app = launch();
    mac::StatusBarButton& button = *app.statusItem.button();
    EXPECT_EQ(button.title(), "");
    EXPECT_EQ(button.accessibilityLabel(), "Corvalen");

    app.updateBadge.show("2.0");
    // The badge reaches the button through the main loop, so pending work is drained before the
    // button is read. The same holds after clearing it.
    mac::mainLoop().drain();
    ASSERT_TRUE(button.attributedTitle());
    const auto& runs = button.attributedTitle()->runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "!");
    EXPECT_EQ(runs[0].attributes.font, mac::Font::system(14, mac::FontWeight::heavy));
    ASSERT_TRUE(runs[0].attributes.color);
    // Both colours are resolved for the same appearance, so the values compared do not depend on
    // the mode the system is in.
    EXPECT_EQ(runs[0].attributes.color->resolved(mac::Appearance::aqua),
              mac::Color::systemRed().resolved(mac::Appearance::aqua));
    EXPECT_EQ(button.accessibilityLabel(), "Corvalen, update available");

    mac::Menu* menu = openStatusMenu();
    ASSERT_NE(menu, nullptr);
    const mac::MenuItem* update = menu->item(0);
    EXPECT_EQ(update->title(), "Update Available – Corvalen 2.0");
    ASSERT_TRUE(update->attributedTitle());
    EXPECT_EQ(update->attributedTitle()->runs()[0].attributes.font->weight(), mac::FontWeight::semibold);
    EXPECT_EQ(update->image().size().width, 8);
    EXPECT_EQ(update->image().size().height, 8);
    EXPECT_TRUE(menu->item(1)->isSeparatorItem());
    menu->cancelTracking();

    app.updateBadge.clear();
    mac::mainLoop().drain();
    EXPECT_EQ(button.title(), "");
    EXPECT_EQ(button.accessibilityLabel(), "Corvalen");
}

TEST_F(StatusMenuScene, QuitTerminatesAndUsageIsSaved) {
    auto& app = launch();
    // One use is recorded, so the total saved at the end must be exactly 1.
    delegate->core.usage.add(Fix::altTab);
    ASSERT_TRUE(chooseFromStatusMenu("Quit Corvalen"));
    EXPECT_TRUE(app.terminateRequested());
    // Choosing Quit only leaves a request in the simulation. The test calls the termination step
    // itself, and that is where the usage totals are written.
    app.applicationWillTerminate();
    auto totals = mac::Preferences::standard().value("usageTotals");
    ASSERT_TRUE(totals && totals->asDictionary());
    EXPECT_EQ(totals->asDictionary()->at("altTab"), mac::PrefValue(int64_t{1}));
}

}  // namespace
}  // namespace cv
