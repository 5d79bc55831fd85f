/*
 * Checks the main menu that launching installs and the editing keys that work through it. One test
 * compares titles, keys and actions item by item; the other sends Command keys to a window of its
 * own and follows the text of one field. Both call launch() first, since the menu doesn't come
 * from the fixture.
 */
#include "platform/ui/Menu.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/app/AppScene.h"

namespace cv {
namespace {

class EditMenuTest : public test::AppScene {
  protected:
    // Command is always held; `more` is OR-ed in, so passing shift gives Command+Shift.
    static mac::KeyEvent command(uint16_t code, const std::string& key, uint64_t more = 0) {
        return {true, code, key, key, mac::ModifierFlag::command | more};
    }
};

TEST_F(EditMenuTest, LaunchInstallsTheEditAndWindowMenusAsTheMainMenu) {
    launch();
    auto main = mac::Menu::mainMenu();
    ASSERT_TRUE(main);
    ASSERT_EQ(main->numberOfItems(), 4u);
    ASSERT_TRUE(main->item(0)->submenu());
    EXPECT_EQ(main->item(0)->submenu()->numberOfItems(), 0u) << "the application menu is empty";
    // The window keys act on the key window.
    struct WindowRow {
        // Position in the main menu: 1 closes and 3 minimises, with Edit between them at 2 and the
        // empty application menu at 0.
        size_t menu;
        const char* title;
        const char* key;
        mac::StandardAction action;
    } windowRows[] = {{1, "Close Window", "w", mac::StandardAction::performClose},
                      {3, "Minimize", "m", mac::StandardAction::performMiniaturize}};
    for (const WindowRow& row : windowRows) {
        auto menu = main->item(row.menu)->submenu();
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->numberOfItems(), 1u);
        EXPECT_EQ(menu->item(0)->title(), row.title);
        EXPECT_EQ(menu->item(0)->keyEquivalent(), row.key);
        EXPECT_EQ(menu->item(0)->standardAction(), row.action);
    }
    auto edit = main->item(2)->submenu();
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->title(), "Edit");
    struct Row {
        const char* title;
        // A capital letter stands for Shift, so Redo's "Z" is Command+Shift+Z.
        const char* key;
    } rows[] = {{"Undo", "z"}, {"Redo", "Z"},  {"", ""},           {"Cut", "x"},
                {"Copy", "c"}, {"Paste", "v"}, {"Select All", "a"}};
    ASSERT_EQ(edit->numberOfItems(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const mac::MenuItem& item = *edit->item(i);
        // The row with an empty title is the separator between Redo and Cut.
        EXPECT_EQ(item.isSeparatorItem(), std::string(rows[i].title).empty()) << i;
        EXPECT_EQ(item.title(), rows[i].title);
        EXPECT_EQ(item.keyEquivalent(), rows[i].key);
    }
}

TEST_F(EditMenuTest, EditingKeysReachATextFieldOfOurOwnWindows) {
    launch();
    auto window = std::make_shared<mac::Window>(mac::Rect{100, 100, 300, 80}, mac::StyleMask::titled);
    auto root = mac::make<mac::View>();
    window->setContentView(root);
    auto field = mac::TextField::field("note");
    root->addSubview(field);
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(window->makeFirstResponder(field.get()));

    struct Step {
        const char* name;
        mac::KeyEvent key;
        // The whole text after the step. Steps build on one another: the cut leaves nothing, two
        // pastes give "notenote", undo takes one back and redo returns it.
        const char* text;
    } steps[] = {
        {"select all, cut", command(mac::KeyCode::x, "x"), ""},
        {"paste", command(mac::KeyCode::v, "v"), "note"},
        {"paste again", command(mac::KeyCode::v, "v"), "notenote"},
        {"undo", command(mac::KeyCode::z, "z"), "note"},
        {"redo with Shift", command(mac::KeyCode::z, "Z", mac::ModifierFlag::shift), "notenote"},
    };
    // Sent before the table, as the cut in its first step needs a selection.
    ASSERT_TRUE(window->sendKeyEvent(command(mac::KeyCode::a, "a")));
    for (const auto& step : steps) {
        EXPECT_TRUE(window->sendKeyEvent(step.key)) << step.name;
        EXPECT_EQ(field->stringValue(), step.text) << step.name;
    }
    window->sendKeyEvent(command(mac::KeyCode::a, "a"));
    window->sendKeyEvent(command(mac::KeyCode::c, "c"));
    // The first paste replaces the selected "notenote" with itself, the second adds it once more,
    // which makes four times "note".
    window->sendKeyEvent(command(mac::KeyCode::v, "v"));
    window->sendKeyEvent(command(mac::KeyCode::v, "v"));
    EXPECT_EQ(field->stringValue(), "notenotenotenote") << "copy kept the selection's text";
    window->close();
}

}  // namespace
}  // namespace cv
