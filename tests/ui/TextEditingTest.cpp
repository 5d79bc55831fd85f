#include <gtest/gtest.h>

#include "platform/RunLoop.h"
#include "platform/ui/Menu.h"
#include "platform/ui/SearchField.h"
#include "platform/ui/TextEditing.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

namespace mac {
namespace {

KeyEvent key(uint16_t code, uint64_t flags = 0, std::string chars = "") {
    return {true, code, chars, chars, flags};
}

constexpr uint64_t shift = ModifierFlag::shift, option = ModifierFlag::option,
                   command = ModifierFlag::command;

TEST(TextEditingTest, CaretKeysMoveAndSelectAsOnTheMac) {
    struct Case {
        const char* name;
        TextEditing::Range start;
        KeyEvent key;
        TextEditing::Range expected;
    };
    // "hello brave world": words at 0-5, 6-11, 12-17.
    const Case cases[] = {
        {"left", {8, 0}, key(KeyCode::left), {7, 0}},
        {"right", {8, 0}, key(KeyCode::right), {9, 0}},
        {"left collapses a selection to its start", {6, 5}, key(KeyCode::left), {6, 0}},
        {"right collapses a selection to its end", {6, 5}, key(KeyCode::right), {11, 0}},
        {"option left to word start", {8, 0}, key(KeyCode::left, option), {6, 0}},
        {"option right to word end", {8, 0}, key(KeyCode::right, option), {11, 0}},
        {"command left to line start", {8, 0}, key(KeyCode::left, command), {0, 0}},
        {"command right to line end", {8, 0}, key(KeyCode::right, command), {17, 0}},
        {"shift right extends", {8, 0}, key(KeyCode::right, shift), {8, 1}},
        {"shift option left selects to word start", {8, 0}, key(KeyCode::left, shift | option), {6, 2}},
        {"shift command right selects to the end", {8, 0}, key(KeyCode::right, shift | command), {8, 9}},
        {"up in one line goes to the start", {8, 0}, key(KeyCode::up), {0, 0}},
        {"down in one line goes to the end", {8, 0}, key(KeyCode::down), {17, 0}},
        {"home only scrolls", {8, 0}, key(KeyCode::home), {8, 0}},
        {"end only scrolls", {8, 0}, key(KeyCode::end), {8, 0}},
    };
    for (const Case& c : cases) {
        TextEditing e;
        e.setText("hello brave world");
        e.setSelection(c.start);
        bool changed = true;
        EXPECT_TRUE(e.handleKey(c.key, changed)) << c.name;
        EXPECT_FALSE(changed) << c.name;
        EXPECT_EQ(e.selection(), c.expected) << c.name;
    }
}

TEST(TextEditingTest, DeletingTypingAndUndo) {
    struct Case {
        const char* name;
        const char* text;
        TextEditing::Range start;
        KeyEvent key;
        const char* expected;
    };
    const Case cases[] = {
        {"backspace", "hello brave world", {11, 0}, key(KeyCode::backspace), "hello brav world"},
        {"option backspace deletes a word",
         "hello brave world",
         {11, 0},
         key(KeyCode::backspace, option),
         "hello  world"},
        {"command backspace deletes to line start",
         "hello brave world",
         {11, 0},
         key(KeyCode::backspace, command),
         " world"},
        {"forward delete", "hello brave world", {5, 0}, key(KeyCode::forwardDelete), "hellobrave world"},
        {"typing replaces the selection", "hello brave world", {6, 5}, key(0, 0, "ÿ"), "hello ÿ world"},
        {"backspace removes a whole two-byte character",
         "hello ÿrave",
         {8, 0},
         key(KeyCode::backspace),
         "hello rave"},
    };
    for (const Case& c : cases) {
        TextEditing e;
        e.setText(c.text);
        e.setSelection(c.start);
        bool changed = false;
        EXPECT_TRUE(e.handleKey(c.key, changed)) << c.name;
        EXPECT_TRUE(changed) << c.name;
        EXPECT_EQ(e.text(), c.expected) << c.name;
    }
    TextEditing e;
    e.setText("abc");
    bool changed = false;
    e.handleKey(key(0, 0, "d"), changed);
    e.handleKey(key(KeyCode::backspace), changed);
    e.handleKey(key(KeyCode::backspace), changed);
    EXPECT_EQ(e.text(), "ab");
    e.perform(StandardAction::undo, changed);
    e.perform(StandardAction::undo, changed);
    EXPECT_EQ(e.text(), "abcd");
    e.perform(StandardAction::redo, changed);
    EXPECT_EQ(e.text(), "abc");
    // Command keys are not typed.
    EXPECT_FALSE(e.handleKey(key(KeyCode::c, command, "c"), changed));
}

class FieldInWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RunLoop::resetMain(std::make_unique<VirtualClock>());
        window = std::make_shared<Window>(Rect{0, 0, 300, 100}, StyleMask::titled);
        root = make<View>();
        window->setContentView(root);
        window->makeKeyAndOrderFront();
    }
    void type(const std::string& s) {
        for (char c : s)
            window->sendKeyEvent(key(0, 0, std::string(1, c)));
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<View> root;
};

TEST_F(FieldInWindowTest, EditKeysWorkOnlyThroughTheEditMenu) {
    auto field = TextField::field("draft");
    root->addSubview(field);
    ASSERT_TRUE(window->makeFirstResponder(field.get()));
    // Becoming first responder selects everything; typing replaces it.
    type("note");
    EXPECT_EQ(field->stringValue(), "note");

    // Without an Edit menu, Command+A does nothing but beep.
    int beeps = AppWindows::beepCount();
    window->sendKeyEvent(key(KeyCode::a, command, "a"));
    EXPECT_EQ(AppWindows::beepCount(), beeps + 1);

    auto main = std::make_shared<Menu>();
    auto edit = std::make_shared<Menu>("Edit");
    struct Entry {
        const char* title;
        const char* key;
        StandardAction action;
    };
    for (Entry e : {Entry{"Undo", "z", StandardAction::undo}, Entry{"Cut", "x", StandardAction::cut},
                    Entry{"Copy", "c", StandardAction::copy}, Entry{"Paste", "v", StandardAction::paste},
                    Entry{"Select All", "a", StandardAction::selectAll}})
        edit->addItem(e.title, nullptr, e.key).setStandardAction(e.action);
    main->addItem("Edit").setSubmenu(edit);
    Menu::setMainMenu(main);

    window->sendKeyEvent(key(KeyCode::a, command, "a"));
    window->sendKeyEvent(key(KeyCode::c, command, "c"));
    window->sendKeyEvent(key(KeyCode::right));
    window->sendKeyEvent(key(KeyCode::v, command, "v"));
    EXPECT_EQ(field->stringValue(), "notenote");
    window->sendKeyEvent(key(KeyCode::z, command, "z"));
    EXPECT_EQ(field->stringValue(), "note");
    Menu::setMainMenu(nullptr);
}

TEST_F(FieldInWindowTest, SearchFieldReportsEveryKeystroke) {
    std::vector<std::string> seen;
    auto search =
        SearchField::make([&](Control& c) { seen.push_back(static_cast<TextField&>(c).stringValue()); });
    root->addSubview(search);
    window->makeFirstResponder(search.get());
    type("saf");
    window->sendKeyEvent(key(KeyCode::backspace));
    EXPECT_EQ(seen, (std::vector<std::string>{"s", "sa", "saf", "sa"}));
}

// A text view with a placeholder and its own paste, as the app's feedback form builds one.
class NotingTextView : public TextView {
  public:
    int changes = 0;
    int pastes = 0;
    void paste() override { ++pastes; }
    void didChangeText() override {
        TextView::didChangeText();
        ++changes;
    }
};

TEST_F(FieldInWindowTest, TextViewSubclassHearsChangesAndPaste) {
    auto view = make<NotingTextView>();
    view->setFrame({0, 0, 200, 80});
    root->addSubview(view);
    window->makeFirstResponder(view.get());
    type("hi");
    window->sendKeyEvent(key(KeyCode::returnKey, 0, "\r"));
    type("x");
    EXPECT_EQ(view->string(), "hi\nx");
    EXPECT_EQ(view->changes, 4);
    EXPECT_TRUE(view->performStandardAction(StandardAction::paste));
    EXPECT_EQ(view->pastes, 1);
}

}  // namespace
}  // namespace mac
