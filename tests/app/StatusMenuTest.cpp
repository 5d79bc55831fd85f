#include "main/core/FixSwitches.h"
#include "main/core/Pause.h"
#include "main/core/StatusMenu.h"
#include "main/onboarding/UpdateBadge.h"
#include "platform/Preferences.h"
#include "tests/app/AppScene.h"
#include "tests/support/SimApps.h"

namespace cv {
namespace {

std::vector<std::string> titles(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.separator ? "---" : e.title);
    return out;
}

TEST(StatusMenuModel, EntriesFollowTheState) {
    using V = std::vector<std::string>;
    StatusMenuState base;
    base.shortVersion = "1.0.0";
    base.build = "1";
    base.tapsInstalled = true;
    base.ownBundle = "com.corvalen.mac";
    const V tail = {"---", "Fixes",        "---", "Permissions…", "Welcome Guide…", "Check for Updates…",
                    "---", "Quit Corvalen"};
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
        EXPECT_EQ(menu.back().action, MenuAction::terminate);
        EXPECT_EQ(menu.back().keyEquivalent, "q");
    }
    StatusMenuState update = base;
    update.updateVersion = "1.2";
    EXPECT_TRUE(StatusMenu::build(update).front().emphasised);
}

TEST(StatusMenuModel, FixesSubmenuFollowsTheSettingsPages) {
    StatusMenuState state;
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
        if (e.action == MenuAction::none) {
            EXPECT_FALSE(e.enabled);
            headings.push_back(e.title);
            continue;
        }
        ++items;
        EXPECT_EQ(e.indentation, 1);
        auto fix = Fix::fromRawValue(e.representedObject);
        ASSERT_TRUE(fix);
        EXPECT_EQ(e.title, fix->name());
        EXPECT_EQ(e.on, *fix == Fix::altTab);
    }
    EXPECT_EQ(headings, (std::vector<std::string>{"Finder", "Keyboard & Mouse", "Windows", "Shortcuts"}));
    EXPECT_EQ(items, 27) << "every fix stands on exactly one page";
    EXPECT_EQ(fixes->submenu[1].title, "Cut and paste files");
}

class StatusMenuScene : public test::AppScene {};

TEST_F(StatusMenuScene, ChoosingAFixFlipsItsStoredSwitchEvenWhilePaused) {
    auto& app = launch();
    auto prefs = mac::Preferences::standard();
    auto choose = [&](const std::string& name) {
        auto menu = app.menuNeedsUpdate();
        const MenuEntry* fixes = find(menu, "Fixes");
        ASSERT_NE(fixes, nullptr);
        const MenuEntry* entry = find(fixes->submenu, name);
        ASSERT_NE(entry, nullptr);
        app.perform(*entry);
    };
    choose("Home and End keys");
    EXPECT_EQ(prefs.boolean("homeEnd"), false);
    app.perform(*find(app.menuNeedsUpdate(), "Pause for an Hour"));
    EXPECT_TRUE(app.statusItem.dimmed);
    choose("Home and End keys");
    EXPECT_EQ(prefs.boolean("homeEnd"), true);
    EXPECT_TRUE(find(find(app.menuNeedsUpdate(), "Fixes")->submenu, "Home and End keys")->on)
        << "ticks follow the switch, not the pause";
    choose("Folders first");
    EXPECT_EQ(mac::Preferences::domain(mac::Preferences::finderDomain).boolean("_FXSortFoldersFirst"), true);
    EXPECT_FALSE(prefs.contains("foldersFirst"));

    auto menu = app.menuNeedsUpdate();
    const MenuEntry* resume = nullptr;
    for (const auto& e : menu)
        if (e.action == MenuAction::resume)
            resume = &e;
    ASSERT_NE(resume, nullptr);
    app.perform(*resume);
    EXPECT_FALSE(app.statusItem.dimmed);
}

TEST_F(StatusMenuScene, ExcludingTheFrontApplication) {
    auto& app = launch();
    test::installApp("com.example.ed", home->home().applications() / "Ed.app");
    test::activateApp("com.example.ed", "Ed");
    app.perform(*find(app.menuNeedsUpdate(), "Switch Off Corvalen in Ed"));
    EXPECT_FALSE(isOn(Fix::altTab));
    app.perform(*find(app.menuNeedsUpdate(), "Switch Corvalen Back On in Ed"));
    EXPECT_TRUE(isOn(Fix::altTab));
}

TEST_F(StatusMenuScene, UpdateBadge) {
    auto& app = launch();
    EXPECT_EQ(app.statusItem.title, "");
    UpdateBadge::setVersion("2.0");
    EXPECT_EQ(app.statusItem.title, "!");
    EXPECT_EQ(app.statusItem.accessibilityLabel, "Corvalen, update available");
    EXPECT_EQ(app.menuNeedsUpdate().front().title, "Update Available – Corvalen 2.0");
    UpdateBadge::setVersion(std::nullopt);
    EXPECT_EQ(app.statusItem.accessibilityLabel, "Corvalen");
}

}  // namespace
}  // namespace cv
