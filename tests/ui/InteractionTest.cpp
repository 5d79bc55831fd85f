/*
 * Drives controls, text views, alerts and a status menu the way a user would, then checks what
 * they report back. The fixture gives a test a new main run loop and a window with an empty root
 * view; the test adds its view, sends mouse or key events in window coordinates, and reads
 * callbacks, values or selections. Modal runs need the reverse order: the answer is queued in
 * ModalScript, or a timer is scheduled, before the call that waits for it. Text positions are byte
 * offsets, and expected ranges are a start and a length.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/RunLoop.h"
#include "platform/sim/ui/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/StackView.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

namespace mac {
namespace {

class InteractionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The main run loop is replaced before anything else, so what a test schedules goes to its
        // own loop and clock and not to those of the test before.
        RunLoop::resetMain(std::make_unique<VirtualClock>());
        window = std::make_shared<Window>(Rect{200, 200, 300, 200}, StyleMask::titled | StyleMask::closable);
        root = make<View>();
        window->setContentView(root);
        window->makeKeyAndOrderFront();
    }

    // Clicks the middle of a view, or a point beside it for the release.
    void click(View& v, Point releaseOffset = {0, 0}) {
        // A null target converts to window coordinates, which sendMouseEvent takes. The position
        // is read at the time of the call, so the view must already be in the window and have its
        // final frame.
        Rect r = v.convertTo(v.bounds(), nullptr);
        Point p{r.midX(), r.midY()};
        window->sendMouseEvent({MouseEventType::leftDown, p});
        // The offset moves only the release; the press stays in the middle of the view, so the
        // view sees the press either way.
        window->sendMouseEvent({MouseEventType::leftUp, {p.x + releaseOffset.x, p.y + releaseOffset.y}});
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<View> root;
};

TEST_F(InteractionTest, ButtonRunsItsCallbackOnClickPressAndKey) {
    // The count is never reset, so the checks depend on their order: 1 after the click, still 1
    // after the release outside, 2 after the accessibility press, 3 after Return, and still 3 once
    // the button is disabled.
    int runs = 0;
    auto button = Button::push("Save", [&](Control&) { ++runs; });
    button->setFrameOrigin({20, 20});
    root->addSubview(button);

    click(*button);
    EXPECT_EQ(runs, 1);
    // Released outside: no click.
    click(*button, {0, 100});
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(button->accessibilityPerformPress());
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(button->accessibilityRole(), Role::button);
    EXPECT_EQ(button->accessibilityLabel(), "Save");

    // Return reaches the default button; a disabled one does nothing.
    button->setKeyEquivalent("\r");
    EXPECT_TRUE(window->sendKeyEvent({true, KeyCode::returnKey, "\r", "\r"}));
    EXPECT_EQ(runs, 3);
    button->setEnabled(false);
    click(*button);
    EXPECT_FALSE(button->accessibilityPerformPress());
    // The false result matters as much as the unchanged count: a disabled default button leaves
    // Return unhandled instead of swallowing it.
    EXPECT_FALSE(window->sendKeyEvent({true, KeyCode::returnKey, "\r", "\r"}));
    EXPECT_EQ(runs, 3);
}

TEST_F(InteractionTest, CheckBoxAndSwitchFlipTheirStateBeforeTheAction) {
    // Each callback records the state it finds when it runs. Both controls start off, so the box
    // gives true, the switch true, and the second press of the switch false; an action that ran
    // before the flip would give false, false, true.
    std::vector<bool> seen;
    auto box = Button::checkBox("Show all descriptions",
                                [&](Control& c) { seen.push_back(static_cast<Button&>(c).state() == 1); });
    auto toggle = Switch::make([&](Control& c) { seen.push_back(static_cast<Switch&>(c).isOn()); });
    auto stack = StackView::make(LayoutAxis::vertical, {box, toggle});
    stack->setFrame({10, 10, 250, 80});
    root->addSubview(stack);
    // The stack places its children during layout, and click() reads their frames, so layout has
    // to come before the first click.
    window->layoutIfNeeded();

    click(*box);
    click(*toggle);
    EXPECT_TRUE(toggle->accessibilityPerformPress());
    EXPECT_EQ(seen, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(box->accessibilityValue(), "1");
    EXPECT_EQ(toggle->accessibilityValue(), "0");
}

TEST_F(InteractionTest, ScriptedAlertAnswersWithTheChosenButton) {
    struct Case {
        const char* press;
        bool suppress;
        int response;
    };
    for (Case c : {Case{"Send", false, AlertResponse::firstButton},
                   Case{"Don't Send", true, AlertResponse::secondButton},
                   Case{"Later", false, AlertResponse::thirdButton}}) {
        // A new alert for each case keeps the ticked suppression button of the second case from
        // reaching the third.
        Alert alert;
        alert.messageText = "Send the crash report?";
        alert.informativeText = "It helps to find what went wrong.";
        alert.showsSuppressionButton = true;
        alert.addButton("Send");
        alert.addButton("Don't Send");
        alert.addButton("Later");
        // The answer has to be queued before runModal, which does not return until the alert is
        // answered.
        sim::ModalScript::pressButton(c.press, c.suppress);
        EXPECT_EQ(alert.runModal(), c.response) << c.press;
        EXPECT_EQ(alert.suppressionButton().state() == ControlState::on, c.suppress);
        // The run must also clean up after itself: no window stays modal and the alert is off the
        // screen, or the next case would start inside the old one.
        EXPECT_EQ(AppWindows::modalWindow(), nullptr);
        EXPECT_FALSE(alert.window().isVisible());
    }
}

TEST_F(InteractionTest, AlertAccessoryFieldTakesTypedText) {
    Alert alert;
    alert.messageText = "Your e-mail address";
    auto field = TextField::field();
    field->setFixedWidth(200);
    alert.accessoryView = field;
    alert.addButton("Sign Up");
    alert.addButton("Cancel");
    // The third argument is the text the scripted user types into the accessory field. The test
    // keeps its own pointer to the field, so the text can still be read once the run has ended.
    sim::ModalScript::pressButton("Sign Up", false, "someone@example.com");
    EXPECT_EQ(alert.runModal(), AlertResponse::firstButton);
    EXPECT_EQ(field->stringValue(), "someone@example.com");
}

// A click in a text field places the insertion point at the nearest character, a double click
// selects a word, a triple click the whole text, and Shift+click extends the selection.
TEST_F(InteractionTest, ClicksInATextFieldPlaceTheCaretAndSelect) {
    // The words start at bytes 0, 6 and 11 and the text is 16 bytes long; the ranges below follow
    // from these numbers.
    const std::string text = "alpha beta gamma";
    auto field = TextField::field();
    field->setFrame({20, 20, 260, 24});
    field->setStringValue(text);
    root->addSubview(field);
    const Rect r = field->convertTo(field->bounds(), nullptr);
    // The middle of the character that starts at `byte`, where a bezeled field's text starts 4
    // points in.
    auto at = [&](size_t byte) {
        // The text is measured up to the byte and then through it, so for byte 6 the widths of
        // "alpha " and "alpha b" enclose the 'b'. Taking one point off their midpoint keeps the
        // click in the left half, where the nearest insertion point is before the character and
        // not after it.
        const double x0 = AttributedString(text.substr(0, byte), {field->font()}).size().width;
        const double x1 = AttributedString(text.substr(0, byte + 1), {field->font()}).size().width;
        return Point{r.minX() + 4 + (x0 + x1) / 2 - 1, r.midY()};
    };
    // The click count is passed in with the event, so a double or triple click is a single press
    // and release carrying 2 or 3.
    auto press = [&](Point p, int clicks, uint64_t flags = 0) {
        window->sendMouseEvent({MouseEventType::leftDown, p, clicks, flags});
        window->sendMouseEvent({MouseEventType::leftUp, p, clicks, flags});
    };
    struct Case {
        const char* name;
        std::function<void()> act;
        TextEditing::Range want;
    };
    const Case cases[] = {
        {"a click before the middle of 'b' goes before it", [&] { press(at(6), 1); }, {6, 0}},
        {"a click in 'm' of gamma", [&] { press(at(13), 1); }, {13, 0}},
        {"a double click selects the word", [&] { press(at(7), 2); }, {6, 4}},
        {"a triple click selects everything", [&] { press(at(7), 3); }, {0, 16}},
        {"Shift+click extends from the caret",
         [&] {
             // The plain click fixes the anchor at 2 and the Shift+click moves only the other end
             // to 13, which gives a length of 11.
             press(at(2), 1);
             press(at(13), 1, EventFlag::shift);
         },
         {2, 11}},
        {"a drag selects from the press to the pointer",
         [&] {
             window->sendMouseEvent({MouseEventType::leftDown, at(6), 1});
             // The stop at 9 must leave no trace: the selection is measured from the press at 6 to
             // the last pointer position at 13, so its length is 7.
             window->sendMouseEvent({MouseEventType::leftDragged, at(9), 1});
             window->sendMouseEvent({MouseEventType::leftDragged, at(13), 1});
             window->sendMouseEvent({MouseEventType::leftUp, at(13), 1});
         },
         {6, 7}},
        {"a drag to the left selects back to the pointer",
         [&] {
             // The anchor is 13 here and the pointer ends before it, yet the range is still given
             // from its lower end, as {2, 11}.
             window->sendMouseEvent({MouseEventType::leftDown, at(13), 1});
             window->sendMouseEvent({MouseEventType::leftDragged, at(2), 1});
             window->sendMouseEvent({MouseEventType::leftUp, at(2), 1});
         },
         {2, 11}},
        {"a drag after a double click extends by words",
         [&] {
             // The double click takes "alpha", bytes 0 to 5. With the pointer inside "beta" the
             // whole of that word is added, so the selection ends at 10 and not at 7.
             window->sendMouseEvent({MouseEventType::leftDown, at(1), 2});
             window->sendMouseEvent({MouseEventType::leftDragged, at(7), 2});
             window->sendMouseEvent({MouseEventType::leftUp, at(7), 2});
         },
         {0, 10}},
    };
    // The cases share one field. Each begins with a press without Shift, which replaces the
    // selection left by the case before, so none relies on its neighbours.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        // Checked with ASSERT because the next line reads the field's editor, which is of interest
        // only while the field is being edited.
        ASSERT_TRUE(field->isEditing());
        EXPECT_EQ(field->editor().selection(), c.want);
    }
}

// The toolkit's text view answers the mouse as a text field does, over several lines: a click
// places the insertion point at the nearest character, a drag selects, double and triple clicks
// select a word and a line, Shift+click extends, and what is typed next goes where it shows.
TEST_F(InteractionTest, ClicksAndDragsInATextViewPlaceTheCaretAndSelect) {
    // The lines start at bytes 0, 11 and 23, with the breaks at 10 and 22. A break counts as one
    // byte in the ranges below.
    const std::string text = "alpha beta\ngamma delta\nepsilon";
    auto view = make<TextView>(Rect{10, 10, 280, 120});
    view->setString(text);
    root->addSubview(view);
    window->makeFirstResponder(view.get());
    // The middle of the character that starts at `byte`, in the window, found through the view's
    // own layout; `far` is well right of the line's end.
    auto at = [&](size_t byte, double far = 0) {
        // The carets before and after the character mark its two sides. This works only if both
        // are on one line, so a byte that holds a line break cannot be used without `far`.
        const Rect a = view->caretRect(byte), b = view->caretRect(byte + 1);
        const Point p =
            far > 0 ? Point{a.minX() + far, a.midY()} : Point{(a.minX() + b.minX()) / 2 - 0.5, a.midY()};
        // convertTo is given a rectangle, so the point travels as the origin of an empty one.
        return view->convertTo(Rect{p, {0, 0}}, nullptr).origin;
    };
    auto down = [&](Point p, int clicks, uint64_t flags = 0) {
        window->sendMouseEvent({MouseEventType::leftDown, p, clicks, flags});
    };
    auto up = [&](Point p, int clicks) { window->sendMouseEvent({MouseEventType::leftUp, p, clicks}); };
    auto drag = [&](Point p, int clicks) {
        window->sendMouseEvent({MouseEventType::leftDragged, p, clicks});
    };
    struct Case {
        const char* name;
        std::function<void()> act;
        TextEditing::Range want;
    };
    const Case cases[] = {
        {"a click in 'e' of beta", [&] { down(at(7), 1), up(at(7), 1); }, {7, 0}},
        {"a click in the second line", [&] { down(at(13), 1), up(at(13), 1); }, {13, 0}},
        {"a click right of a line's end goes to its end",
         [&] { down(at(2, 250), 1), up(at(2, 250), 1); },
         {10, 0}},
        {"a double click selects the word", [&] { down(at(19), 2), up(at(19), 2); }, {17, 5}},
        {"a triple click selects the line with its break", [&] { down(at(13), 3), up(at(13), 3); }, {11, 12}},
        {"Shift+click extends from the caret",
         [&] {
             // As the anchor is on the first line and the Shift+click on the second, the length of
             // 11 includes the break at 10.
             down(at(2), 1), up(at(2), 1);
             down(at(13), 1, EventFlag::shift), up(at(13), 1);
         },
         {2, 11}},
        {"a drag across a line break selects",
         [&] {
             down(at(6), 1);
             drag(at(9), 1);
             drag(at(14), 1);
             up(at(14), 1);
         },
         {6, 8}},
        {"a drag after a double click extends by words",
         [&] {
             // The double click takes "beta" from 6 to 10, and the pointer in "gamma" adds that
             // word up to 16: a length of 10, across the break.
             down(at(7), 2);
             drag(at(13), 2);
             up(at(13), 2);
         },
         {6, 10}},
        {"a drag up after a triple click keeps the line it began on",
         [&] {
             // The triple click takes bytes 11 to 23, the line with its break. Dragging into the
             // first line moves the start to 0 while the end stays at 23; a selection that let go
             // of its first line would end earlier.
             down(at(13), 3);
             drag(at(2), 3);
             up(at(2), 3);
         },
         {0, 23}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(view->selectedRange(), c.want);
    }
    // Click in the second line, Shift+Right, type: the character clicked is the one replaced.
    down(at(12), 1), up(at(12), 1);
    // Shift+Right turns the caret at 12 into the range {12, 1}, so the typed letter replaces the
    // 'a' of "gamma". A caret set one character off would replace a neighbour instead.
    window->sendKeyEvent({true, KeyCode::right, "", "", ModifierFlag::shift});
    window->sendKeyEvent({true, 0, "Q", "Q", 0});
    EXPECT_EQ(view->string(), "alpha beta\ngQmma delta\nepsilon");
    // Shift+Left after a backward Shift+click moves the caret end, at the clicked point.
    down(at(20), 1), up(at(20), 1);
    // The anchor is 20 and the caret 14. Shift+Left has to move the caret to 13, giving a length
    // of 7; moving the anchor instead would give {14, 5}.
    down(at(14), 1, EventFlag::shift), up(at(14), 1);
    window->sendKeyEvent({true, KeyCode::left, "", "", ModifierFlag::shift});
    EXPECT_EQ(view->selectedRange(), (TextEditing::Range{13, 7}));
}

// The enclosing scroll view follows the insertion point as keys move it.
TEST_F(InteractionTest, ATextViewKeepsTheCaretInView) {
    std::string text;
    // Forty lines are far more than a scroll view 100 points high can show, so going to the end
    // has to scroll.
    for (int i = 0; i < 40; ++i)
        text += "line " + std::to_string(i) + "\n";
    auto scroll = make<ScrollView>(Rect{10, 10, 200, 100});
    auto view = make<TextView>(Rect{0, 0, 200, 0});
    view->setString(text);
    // The view is created with no height. It needs its full height for the text before it becomes
    // the document, as that is the area the scroll view moves over.
    view->setFrameSize({200, view->heightForWidth(200)});
    scroll->setDocumentView(view);
    root->addSubview(scroll);
    scroll->layout();
    scroll->scrollTo({0, 0});
    window->makeFirstResponder(view.get());
    // The whole height of the caret must lie inside the visible part of the document, with half a
    // point of slack for rounding.
    auto caretShows = [&] {
        const Rect caret = view->caretRect(view->editor().caret());
        const Rect visible = scroll->documentVisibleRect();
        return caret.minY() >= visible.minY() - 0.5 && caret.maxY() <= visible.maxY() + 0.5;
    };
    window->sendKeyEvent({true, KeyCode::up, "", "", ModifierFlag::command});
    EXPECT_EQ(view->selectedRange(), (TextEditing::Range{0, 0}));
    EXPECT_TRUE(caretShows());
    // The position is recorded after the jump to the start, so the last check compares with where
    // the view itself settles and not with an assumed zero.
    const Point top = scroll->scrollPosition();
    window->sendKeyEvent({true, KeyCode::down, "", "", ModifierFlag::command});
    EXPECT_TRUE(caretShows());
    EXPECT_NE(scroll->scrollPosition(), top);
    for (int i = 0; i < 20; ++i)
        window->sendKeyEvent({true, KeyCode::up, "", "", 0});
    EXPECT_TRUE(caretShows());
    window->sendKeyEvent({true, KeyCode::up, "", "", ModifierFlag::command});
    EXPECT_TRUE(caretShows());
    EXPECT_EQ(scroll->scrollPosition(), top);
}

// An informative text taller than the screen scrolls in the alert, whose frame and buttons stay
// within the screen's visible frame.
TEST_F(InteractionTest, ALongAlertStaysWithinTheVisibleFrame) {
    std::string words;
    // This makes 100,000 characters, against 6 in the other text, so one alert has to scroll and
    // the other must not.
    for (int i = 0; i < 20'000; ++i)
        words += "word ";
    const Rect visible = AppWindows::mainScreenVisibleFrame();
    for (const std::string& text : {words, std::string("Short.")}) {
        Alert alert;
        alert.messageText = "Couldn't change your email updates";
        alert.informativeText = text;
        alert.addButton("OK");
        // Laying out directly gives the alert its final frame without a modal run, so no scripted
        // answer is needed.
        alert.layout();
        const Rect frame = alert.window().frame();
        EXPECT_GE(frame.minY(), visible.minY());
        EXPECT_LE(frame.maxY(), visible.maxY());
        // The button is measured in window coordinates, so its limits are 0 and the height of the
        // content area, not the screen's visible frame.
        const Rect button = alert.buttons().front()->convertTo(alert.buttons().front()->bounds(), nullptr);
        EXPECT_GE(button.minY(), 0);
        EXPECT_LE(button.maxY(), alert.window().contentRectForFrame(frame).height());
        bool scrolls = false;
        for (View* v : allViews(alert.window().contentView()))
            scrolls |= dynamic_cast<ScrollView*>(v) != nullptr;
        // The limit of 1000 only tells the two texts apart; it is not a length at which alerts
        // start to scroll.
        EXPECT_EQ(scrolls, text.size() > 1000);
    }
}

TEST_F(InteractionTest, AbortEndsAModalRunFromATimer) {
    Alert alert;
    alert.messageText = "Nobody answers this";
    alert.addButton("OK");
    // What a watchdog does: abort the modal run from a timer that fires in the modal mode.
    auto timer = RunLoop::main().scheduleTimer(
        0.5, false, [](Timer&) { AppWindows::abortModal(); }, RunLoopMode::common);
    // No answer is queued, so the timer is what ends this run, and the result is the abort
    // response and not that of the alert's one button.
    EXPECT_EQ(alert.runModal(), AppWindows::abortResponse);
}

TEST_F(InteractionTest, StatusItemMenuIsRebuiltOnEveryOpening) {
    auto item = StatusBar::statusItem();
    item->button()->setImage(*Picture::symbol("keyboard.badge.ellipsis", "Corvalen"));
    auto menu = std::make_shared<Menu>();
    item->setMenu(menu);
    int openings = 0;
    std::string chosen;
    menu->delegate().needsUpdate = [&](Menu& m) {
        ++openings;
        // Without this the second opening would add to the first and show six items, not the three
        // expected below.
        m.removeAllItems();
        m.addItem("Opened " + std::to_string(openings) + " times");
        m.addSeparator();
        m.addItem(
            "Quit Corvalen", [&](MenuItem& i) { chosen = i.title(); }, "q");
    };

    // A click on the button in the menu bar opens the menu; nobody chooses, so it stays open.
    Window& bar = item->window();
    // The button lives in the status item's own window, so the fixture's click(), which sends to
    // the test window, is of no use here. The press alone is sent, as the menu opens on mouse
    // down.
    Rect inBar = item->button()->convertTo(item->button()->bounds(), nullptr);
    bar.sendMouseEvent({MouseEventType::leftDown, {inBar.midX(), inBar.midY()}});
    EXPECT_EQ(openings, 1);
    ASSERT_EQ(Menu::openMenu(), menu.get());
    EXPECT_EQ(menu->item(0)->title(), "Opened 1 times");
    menu->cancelTracking();
    EXPECT_EQ(Menu::openMenu(), nullptr);

    // The second opening rebuilds it again; the scripted user chooses Quit.
    sim::ModalScript::chooseMenuItem("Quit Corvalen");
    EXPECT_TRUE(item->button()->accessibilityPerformPress());
    EXPECT_EQ(openings, 2);
    EXPECT_EQ(menu->item(0)->title(), "Opened 2 times");
    EXPECT_EQ(menu->numberOfItems(), 3u);
    EXPECT_EQ(chosen, "Quit Corvalen");
    EXPECT_EQ(Menu::openMenu(), nullptr);
}

}  // namespace
}  // namespace mac
