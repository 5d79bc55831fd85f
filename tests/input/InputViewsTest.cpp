// The shortcut recorder field and the clipboard-history panel as the user meets them: clicks,
// keys and Accessibility presses on the views, and pictures of each.
#include <filesystem>

#include "main/core/clipboard/ClipRow.h"
#include "main/core/clipboard/ClipboardHistory.h"
#include "main/core/fixes/FixSwitches.h"
#include "main/core/fixes/Pause.h"
#include "main/core/keys/EventFlags.h"
#include "main/core/shortcuts/ShortcutField.h"
#include "main/core/shortcuts/Shortcuts.h"
#include "main/uitests/ExplorerLog.h"
#include "main/uitests/LookRules.h"
#include "platform/KeyCodes.h"
#include "platform/Pasteboard.h"
#include "platform/sim/KeyLayout.h"
#include "platform/sim/ui/ModalScript.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/app/AppScene.h"
#include "tests/support/Modifiers.h"
#include "tests/support/PictureReference.h"

namespace cv {
namespace {

namespace fs = std::filesystem;
using cv::test::modifiers::C;
using cv::test::modifiers::O;

// Creates test-output/input under the build directory before returning the path, so the PNG
// writers get a folder that exists. Calling it again for an existing folder does no harm.
fs::path picture(const std::string& name) {
    fs::path folder = fs::path(CORVALEN_BUILD_DIR) / "test-output" / "input";
    fs::create_directories(folder);
    return folder / name;
}

// Sets only the key code, narrowed to 16 bits, and the modifiers. With the default flags the key
// counts as pressed alone.
mac::KeyEvent keyDown(int64_t code, uint64_t flags = 0) {
    mac::KeyEvent e;
    e.keyCode = static_cast<uint16_t>(code);
    e.modifierFlags = flags;
    return e;
}

// Puts one field for snapLeft in a real window, so events take the window's route to it. Field and
// tests share one Shortcuts object, whose recording flag must agree with the field's own state.
class ShortcutFieldTest : public test::AppScene {
  protected:
    void SetUp() override {
        AppScene::SetUp();
        window = std::make_shared<mac::Window>(mac::Rect{200, 200, 240, 60}, mac::StyleMask::titled);
        window->setTitle("Shortcut");
        field = std::make_shared<ShortcutField>(ShortcutAction::snapLeft, shortcuts);
        field->setFrameOrigin({20, 18});
        // Counts completed changes: a cancelled recording must leave it at 0, a confirmed shortcut
        // raises it to 1.
        field->changed = [this] { ++changes; };
        window->contentView()->addSubview(field);
        window->makeKeyAndOrderFront();
    }
    void TearDown() override {
        // The window and field go before the scene they ran in. The modal script is static, so it
        // is reset here rather than left for the next test.
        window->close();
        field.reset();
        window.reset();
        mac::sim::ModalScript::reset();
        AppScene::TearDown();
    }
    // A click in the middle of the field, as the window receives it.
    void click() {
        // Converting to nullptr gives window coordinates, which is what locationInWindow expects.
        // The point is worked out once, so press and release land on the same spot.
        const mac::Point at =
            field->convertTo(mac::Point{field->bounds().width() / 2, field->bounds().height() / 2}, nullptr);
        for (auto type : {mac::MouseEventType::leftDown, mac::MouseEventType::leftUp})
            window->sendMouseEvent({.type = type, .locationInWindow = at});
    }

    // Declared before the field, so it is destroyed after the field that uses it.
    Shortcuts shortcuts;
    std::shared_ptr<mac::Window> window;
    std::shared_ptr<ShortcutField> field;
    int changes = 0;
};

TEST_F(ShortcutFieldTest, LooksAndNamesItsAction) {
    // Nothing has been set yet, so this is the shortcut snapLeft starts with, Control+Option+Left.
    EXPECT_EQ(field->title(), Shortcut(mac::KeyCode::left, C | O).display());
    EXPECT_EQ(field->accessibilityLabel(),
              "Shortcut for " + std::string(ShortcutAction(ShortcutAction::snapLeft).title()));
    EXPECT_EQ(field->toolTip(), "Click, then press new keys to change it");
    EXPECT_GE(field->frame().width(), ShortcutField::minimumWidth);
    EXPECT_EQ(field->controlSize(), mac::ControlSize::small);
    EXPECT_FALSE(field->bezelColor().has_value());
    // Only the writing is checked here; the picture is compared with nothing.
    EXPECT_TRUE(mac::writeWindowPNG(*window, picture("shortcut-field.png").string()));

    click();
    EXPECT_TRUE(field->isRecording());
    EXPECT_TRUE(shortcuts.recording);
    EXPECT_EQ(field->title(), "Type shortcut…");
    EXPECT_EQ(field->toolTip(), "Press the new keys. Esc cancels; Backspace or Delete removes the shortcut.");
    EXPECT_TRUE(field->bezelColor().has_value());
    EXPECT_TRUE(mac::writeWindowPNG(*window, picture("shortcut-field-recording.png").string()));

    // A second click ends the recording with no key chosen, and the shared flag and the bezel
    // colour must go back with it.
    click();
    EXPECT_FALSE(field->isRecording());
    EXPECT_FALSE(shortcuts.recording);
    EXPECT_FALSE(field->bezelColor().has_value());
}

// A field that shows names its key as the keyboard layout in use types it, and follows when the
// user picks another layout.
TEST_F(ShortcutFieldTest, TheLabelFollowsTheKeyboardLayout) {
    // The shortcut is set without going through the field, so the two clicks start and stop a
    // recording and leave the field idle before its title is read.
    shortcuts.set(ShortcutAction::snapLeft, Shortcut(mac::KeyCode::q, C | O));
    field->clicked();
    field->clicked();
    EXPECT_EQ(field->title(), "⌃⌥Q");
    // A key code stands for a place on the keyboard, not a letter: the key that types Q on a US
    // layout types A on a French one. No click follows, so the field has to notice the new layout
    // by itself.
    mac::sim::KeyLayout::select("com.apple.keylayout.French");
    EXPECT_EQ(field->title(), "⌃⌥A");
    mac::sim::KeyLayout::select("com.apple.keylayout.German");
    EXPECT_EQ(field->title(), "⌃⌥Q");
    // The German layout swaps Y and Z, so the code named y must show as Z.
    shortcuts.set(ShortcutAction::snapLeft, Shortcut(mac::KeyCode::y, C | O));
    field->clicked();
    field->clicked();
    EXPECT_EQ(field->title(), "⌃⌥Z");
}

TEST_F(ShortcutFieldTest, KeysGoToTheFieldWhileItRecords) {
    ASSERT_TRUE(field->accessibilityPerformPress());
    // A letter alone is refused with a beep and recording goes on.
    const int beeps = mac::AppWindows::beepCount();
    // The refused key still returns true: while recording, the field takes the key and the window
    // does not handle it.
    EXPECT_TRUE(window->sendKeyEvent(keyDown(mac::KeyCode::a)));
    EXPECT_EQ(mac::AppWindows::beepCount(), beeps + 1);
    EXPECT_TRUE(field->isRecording());
    // Escape cancels.
    window->sendKeyEvent(keyDown(mac::KeyCode::escape));
    EXPECT_FALSE(field->isRecording());
    EXPECT_EQ(changes, 0);
    // A shortcut taken from another action, confirmed in the alert. While the alert is open the
    // field is idle and shows the shortcut it still has.
    field->accessibilityPerformPress();
    std::string titleDuringAlert;
    bool recordingDuringAlert = true;
    // The answer is queued before the key is sent, because the alert opens and closes inside that
    // sendKeyEvent call. It reads the field's title and state first and presses the button last,
    // since the press ends the alert. The captured locals stay alive until the call returns.
    mac::sim::ModalScript::answerWindow([&](mac::Window& alert) {
        titleDuringAlert = field->title();
        recordingDuringAlert = field->isRecording();
        for (const auto& view : alert.contentView()->subviews())
            if (auto* button = dynamic_cast<mac::Button*>(view.get());
                button && button->title() == "Use It Here")
                button->accessibilityPerformPress();
    });
    // Control+Option+T belongs to keepOnTop at this point, which is why the alert appears.
    window->sendKeyEvent(keyDown(mac::KeyCode::t, C | O));
    EXPECT_EQ(titleDuringAlert, Shortcut(mac::KeyCode::left, C | O).display());
    EXPECT_FALSE(recordingDuringAlert);
    // No answer left over proves that the alert was shown; otherwise the values read inside it
    // would mean nothing.
    EXPECT_EQ(mac::sim::ModalScript::pendingWindowAnswers(), 0u);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Shortcuts::current(ShortcutAction::snapLeft), Shortcut(mac::KeyCode::t, C | O));
    // Taking the shortcut over leaves its former owner with none, so no two actions share these
    // keys. The field still reports a single change.
    EXPECT_EQ(Shortcuts::current(ShortcutAction::keepOnTop), std::nullopt);
    EXPECT_FALSE(shortcuts.recording);
    // Once stopped, keys are the window's again: Control+Option+Y reaches no monitor.
    EXPECT_FALSE(window->sendKeyEvent(keyDown(mac::KeyCode::y, C | O)));
    EXPECT_EQ(Shortcuts::current(ShortcutAction::snapLeft), Shortcut(mac::KeyCode::t, C | O));
}

TEST_F(ShortcutFieldTest, LeavingTheWindowWhileRecordingHandsTheKeysBack) {
    click();
    ASSERT_TRUE(shortcuts.recording);
    // The fixture keeps its own reference, so the field outlives its removal and can still be
    // asked for its state.
    field->removeFromSuperview();
    EXPECT_FALSE(shortcuts.recording);
    EXPECT_FALSE(field->isRecording());
}

// Launches the whole application, because the history is reached through its delegate and the
// panel is opened by the real shortcut.
class ClipboardPanelTest : public test::AppScene {
  protected:
    void SetUp() override {
        AppScene::SetUp();
        launch();
    }
    // Clears and then writes, as a copying application does. The wait gives the history time to
    // take in this clip before the next copy replaces it.
    void copy(const std::string& text) {
        auto board = mac::Pasteboard::general();
        board.clearContents();
        board.setString(text);
        scene->wait(0.9);
    }
    ClipboardHistory& history() { return delegate->core.clipboardHistory; }
    // One entry per row in display order, so a comparison shows both which row is highlighted and
    // that no other is.
    std::vector<bool> selection() {
        std::vector<bool> out;
        for (const auto& row : history().rows())
            out.push_back(row->isSelected());
        return out;
    }
};

TEST_F(ClipboardPanelTest, ListsTheClipsAndPastesTheClickedOne) {
    // Switched on before the copies, so that the history is recording when they are made.
    setOn(Fix::clipboardHistory, true);
    for (const char* clip : {"first", "second line one\n\nline two\nline three", "third"})
        copy(clip);
    scene->moveMouse({700, 300});
    scene->press(mac::KeyCode::v, C | O);
    ASSERT_TRUE(history().isOpen());
    mac::Window* panel = history().panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // A panel that cannot become key leaves the keyboard focus where the paste has to go. The
    // arrow keys below steer it all the same.
    EXPECT_FALSE(panel->canBecomeKeyWindow());
    EXPECT_EQ(panel->level(), mac::WindowLevel::popUpMenu);
    // Three rows of 44 points and 42 points for the rest of the panel: 3 * 44 + 42 = 174.
    EXPECT_EQ(panel->frame().size, (mac::Size{380, 3 * 44 + 42}));
    ASSERT_EQ(history().rows().size(), 3u);
    // Rows run from newest to oldest, so index 1 is the second copy. The blank line in the clip
    // adds no mark of its own: two newlines become one "⏎".
    EXPECT_EQ(history().rows()[1]->label().stringValue(), "second line one ⏎ line two ⏎ line three");
    EXPECT_EQ(selection(), (std::vector<bool>{true, false, false}));
    // From row 0, three presses go to 1, to 2, and then stay on 2: the selection stops at the last
    // row and does not wrap.
    scene->press(mac::KeyCode::down);
    scene->press(mac::KeyCode::down);
    scene->press(mac::KeyCode::down);
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(mac::writeWindowPNG(*panel, picture("clipboard-history.png").string()));

    // A mouse-down on the last row pastes that clip.
    ClipRow& row = *history().rows()[2];
    const mac::Point at = row.convertTo(mac::Point{20, 20}, nullptr);
    panel->sendMouseEvent({.type = mac::MouseEventType::leftDown, .locationInWindow = at});
    scene->wait(0.2);
    EXPECT_FALSE(history().isOpen());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(mac::Pasteboard::general().string(), "first");
    // Pasting moves the clip to the front of the history, where "third" stood before.
    EXPECT_EQ(history().items().front(), "first");
}

// Each row shows every line of its clip, or ends with "…" where it must cut: no line is lost
// without a mark, in light and in dark.
TEST_F(ClipboardPanelTest, RowsShowEveryLineOrMarkTheCut) {
    setOn(Fix::clipboardHistory, true);
    std::string many;
    for (int i = 0; i < 30; ++i)
        many += "Line number " + std::to_string(i) + "\n";
    // An empty label means that the text is not compared exactly, as for the clip of thirty lines.
    struct Row {
        std::string clip;
        std::string label;
        bool cut;
    };
    const Row rows[] = {
        {"Bread\nCoffee\nApples", "Bread ⏎ Coffee ⏎ Apples", false},
        {"one line", "one line", false},
        {many, "", true},
    };
    for (const Row& row : rows)
        copy(row.clip);
    for (mac::Appearance appearance : {mac::Appearance::aqua, mac::Appearance::darkAqua}) {
        mac::AppearanceCenter::setSystem(appearance);
        scene->moveMouse({700, 300});
        scene->press(mac::KeyCode::v, C | O);
        ASSERT_TRUE(history().isOpen());
        ASSERT_EQ(history().rows().size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            // The newest clip comes first, so the table is read backwards: row 0 shows rows[2],
            // the long clip.
            const Row& row = rows[2 - i];
            const mac::TextField& label = history().rows()[i]->label();
            if (!row.label.empty()) {
                EXPECT_EQ(label.stringValue(), row.label);
            }
            EXPECT_EQ(label.isTruncated(), row.cut) << label.stringValue();
            EXPECT_EQ(label.toolTip(), row.cut ? label.stringValue() : "")
                << "the whole label in the tool tip when cut";
            if (row.cut) {
                // The row's two lines end with "…"; the label holds the lines after them.
                EXPECT_TRUE(label.wraps());
                EXPECT_EQ(label.maximumNumberOfLines(), 2);
                // Sixth line of the clip, well past the two that are drawn. The numbers stop at
                // 29, so the search can match no other line.
                EXPECT_NE(label.stringValue().find("Line number 5"), std::string::npos);
            }
        }
        const bool dark = appearance == mac::Appearance::darkAqua;
        EXPECT_TRUE(mac::writeWindowPNG(
            *history().panel(),
            picture(dark ? "clipboard-rows-dark.png" : "clipboard-rows-light.png").string()));
        // By the rules of look, and as its reviewed reference shows it.
        ExplorerLog look;
        // The rules write what they find into the log, so an empty log means that they found
        // nothing.
        LookRules(look).check(*history().panel(), "Clipboard history");
        EXPECT_TRUE(look.lines().empty()) << ::testing::PrintToString(look.lines());
        EXPECT_TRUE(test::matchesReference(mac::renderWindow(*history().panel(), 2),
                                           dark ? "clipboard-history-dark" : "clipboard-history-light"));
        // The panel must close before the next appearance, because the shortcut closes a panel
        // that is still open.
        scene->press(mac::KeyCode::escape);
        scene->settle();
    }
    // The appearance is set for the whole system, not for one window, so it is put back for the
    // tests that follow.
    mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
}

TEST_F(ClipboardPanelTest, TwelveClipsScrollAndTheSelectionStaysInView) {
    setOn(Fix::clipboardHistory, true);
    for (int i = 1; i <= 12; ++i)
        copy("clip " + std::to_string(i));
    history().open();
    ASSERT_TRUE(history().isOpen());
    // Twelve clips, but the panel is only nine rows high: 9 * 44 + 42 = 438. The other three are
    // reached by scrolling.
    EXPECT_EQ(history().panel()->frame().height(), 9 * 44 + 42);
    EXPECT_TRUE(history().content().showsScroller);
    // Index 11 is the twelfth and oldest clip, below the nine rows in view at first, so selecting
    // it must scroll.
    history().select(11);
    const ClipRow& last = *history().rows()[11];
    EXPECT_TRUE(last.visibleRect().height() > 0);
}

TEST_F(ClipboardPanelTest, WhenOffItOffersToTurnItselfOn) {
    setOn(Fix::clipboardHistory, false);
    // The shortcut opens the panel even when the fix is off; the panel then holds the offer
    // instead of clips.
    scene->press(mac::KeyCode::v, C | O);
    ASSERT_TRUE(history().isOpen());
    ASSERT_NE(history().offRow(), nullptr);
    EXPECT_EQ(history().offRow()->title(), "Turn On");
    EXPECT_EQ(history().panel()->frame().height(), 128);
    EXPECT_TRUE(mac::writeWindowPNG(*history().panel(), picture("clipboard-history-off.png").string()));
    // One press has three effects: the fix is on, recording has begun and the panel is gone.
    EXPECT_TRUE(history().offRow()->accessibilityPerformPress());
    EXPECT_TRUE(delegate->core.switches.isSwitchedOn(Fix::clipboardHistory));
    EXPECT_TRUE(history().isRecording());
    EXPECT_FALSE(history().isOpen());
}

TEST_F(ClipboardPanelTest, ThePanelActsOnTheRowsItShows) {
    setOn(Fix::clipboardHistory, true);
    for (const char* clip : {"older", "newest"})
        copy(clip);

    // Its shortcut pressed again closes the panel.
    scene->press(mac::KeyCode::v, C | O);
    ASSERT_TRUE(history().isOpen());
    scene->press(mac::KeyCode::v, C | O);
    scene->wait(0.1);
    EXPECT_FALSE(history().isOpen());

    // A copy made while the panel is open does not move the highlight onto another clip.
    scene->press(mac::KeyCode::v, C | O);
    // Moves the highlight from "newest" to "older", at index 1. The next copy shifts the items, so
    // index 1 then holds "newest"; pasting "older" shows that Return goes by the row and not by
    // the position.
    scene->press(mac::KeyCode::down);
    copy("copied meanwhile");
    ASSERT_EQ(history().items().front(), "copied meanwhile");
    scene->press(mac::KeyCode::returnKey);
    scene->wait(0.2);
    EXPECT_EQ(mac::Pasteboard::general().string(), "older");
    EXPECT_EQ(history().items().front(), "older");

    // The panel of a fix that may not act now shows no rows, and Return and Delete act on none.
    Pause::pause(60);
    mac::Pasteboard::general().clearContents();
    // A text found in no clip, so a paste made by Return would show on the pasteboard.
    mac::Pasteboard::general().setString("mine");
    // The whole list is kept, so a clip removed by Delete or moved by a paste would show.
    const auto before = history().items();
    for (auto key : {mac::KeyCode::returnKey, mac::KeyCode::backspace}) {
        scene->press(mac::KeyCode::v, C | O);
        ASSERT_TRUE(history().isOpen());
        EXPECT_EQ(history().content().kind, ClipboardPanelContent::Kind::off);
        scene->press(key);
        scene->wait(0.2);
        EXPECT_EQ(mac::Pasteboard::general().string(), "mine");
        EXPECT_EQ(history().items(), before);
        // Closed by hand, so that the shortcut opens the panel for the second key instead of
        // closing it.
        history().close();
    }
}

}  // namespace
}  // namespace cv
