// The input fixes on a simulated Mac: the user presses keys, clicks and scrolls through the event
// stream, and the result is read back from the applications.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "main/core/app/AXHelpers.h"
#include "main/core/clipboard/ClipboardHistory.h"
#include "main/core/fixes/FixSwitches.h"
#include "main/core/keys/EventFlags.h"
#include "main/placement/DragSnap.h"
#include "platform/Accessibility.h"
#include "platform/KeyCodes.h"
#include "platform/Pasteboard.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"
#include "platform/sim/SimSound.h"
#include "platform/sim/SystemUI.h"
#include "platform/sim/apps/SystemApps.h"
#include "platform/sim/apps/TestApps.h"
#include "platform/sim/apps/TextEdit.h"
#include "tests/app/AppScene.h"
#include "tests/support/Modifiers.h"

namespace cv {
namespace {

using cv::test::modifiers::C;
using cv::test::modifiers::O;
using cv::test::modifiers::S;
using mac::TextRange;

// Sends keys, clicks and scrolls into a launched application and checks what other programs end up
// with: text and selections read through Accessibility, the pasteboard, running processes, window
// frames and the volume. Most tests open a TextEdit document with openDocument, which also records
// the process number that later window lookups use. Simulated time moves on through wait and
// settle, so the checks depend on waiting past the delays of the fixes. Table tests share one
// scene across their rows and undo or renew what a row changed.
class InputSceneTest : public test::AppScene {
  protected:
    void SetUp() override {
        AppScene::SetUp();
        launch();
        // Every test here depends on the tap, and a fatal failure in SetUp keeps the test body
        // from running without it.
        ASSERT_NE(eventTap(), nullptr);
    }

    // Opens a TextEdit document holding `contents` and gives its focused text element.
    mac::AXElement openDocument(const std::string& contents, const std::string& name = "note.txt") {
        const auto file = home->home().root() / "Documents" / name;
        std::filesystem::create_directories(file.parent_path());
        // The stream is a temporary, so the contents are written and the file closed before
        // TextEdit is asked to open it.
        std::ofstream(file) << contents;
        EXPECT_TRUE(mac::Workspace::openFiles({file.string()}));
        scene->settle();
        auto running = mac::RunningApplication::withBundleIdentifier(mac::sim::TextEdit::bundleID);
        // The number is read anew for each document, because table rows end TextEdit and the next
        // opening starts another process. at(0) throws if TextEdit isn't running, and value()
        // below throws if nothing has the focus, so a failed opening ends the test here.
        textEditPid = running.at(0).processIdentifier();
        return mac::AXElement::application(textEditPid).get<mac::AXElement>("AXFocusedUIElement").value();
    }
    // The assertion needs a void function and on failure leaves just this helper; the test itself
    // goes on.
    static void caret(const mac::AXElement& text, int64_t at) {
        ASSERT_EQ(text.setAttribute("AXSelectedTextRange", TextRange{at, 0}), mac::AXError::success);
    }
    static std::optional<TextRange> selection(const mac::AXElement& text) {
        return text.get<TextRange>("AXSelectedTextRange");
    }
    static std::string value(const mac::AXElement& text) {
        // A missing value also reads as the empty string.
        return text.get<std::string>("AXValue").value_or("");
    }
    bool textEditRuns() {
        return !mac::RunningApplication::withBundleIdentifier(mac::sim::TextEdit::bundleID).empty();
    }

    int32_t textEditPid = 0;
};

// "first line" fills offsets 0 to 9 and the line break is at 10. Shift+End from 3 therefore
// selects 7 characters, up to 10 and without the break. Offset 14 is in the second line, which
// starts at 11, so Control+Home has to cross a line to reach 0.
TEST_F(InputSceneTest, HomeEndAndControlHomeMoveAndSelectInTextEdit) {
    auto text = openDocument("first line\nsecond line");
    caret(text, 3);
    scene->press(mac::KeyCode::home);
    EXPECT_EQ(selection(text), (TextRange{0, 0}));
    caret(text, 3);
    scene->press(mac::KeyCode::end, S);
    EXPECT_EQ(selection(text), (TextRange{3, 7}));
    caret(text, 14);
    scene->press(mac::KeyCode::home, C);
    EXPECT_EQ(selection(text), (TextRange{0, 0}));
}

TEST_F(InputSceneTest, ControlCCopiesInTextEditAndIsLeftAloneInTheTerminal) {
    setOn(Fix::ctrlAsCommand, true);
    auto text = openDocument("copy me");
    ASSERT_EQ(text.setAttribute("AXSelectedTextRange", TextRange{0, 4}), mac::AXError::success);
    scene->press(mac::KeyCode::c, C);
    EXPECT_EQ(mac::Pasteboard::general().string(), "copy");

    // The terminal now has the keys, and it records the events it receives, which shows the
    // modifiers as they arrive and not just their effect.
    auto& terminal = scene->launch("com.apple.Terminal", "Terminal");
    scene->openWindow(terminal, "bash", {100, 100, 500, 300});
    scene->press(mac::KeyCode::c, C);
    std::vector<std::pair<uint16_t, uint64_t>> keys;
    for (const auto& e : terminal.keys)
        if (e.type() != mac::EventType::flagsChanged)
            keys.emplace_back(e.keyCode(), heldModifiers(e.flags()));
    // The same pair is expected twice, once for the key going down and once for it coming up, both
    // still with Control.
    EXPECT_EQ(keys, (std::vector<std::pair<uint16_t, uint64_t>>{{mac::KeyCode::c, C}, {mac::KeyCode::c, C}}));
}

// Control+C is left alone in a terminal and made Command+C elsewhere; the dispatcher keeps the
// application that has the keys between presses, so each way the focus can move is followed by
// a press that must see the new application.
TEST_F(InputSceneTest, ControlCFollowsTheApplicationThatHasTheKeysAsTheFocusMoves) {
    setOn(Fix::ctrlAsCommand, true);
    auto& editor = scene->launch("com.example.editor", "Editor");
    scene->openWindow(editor, "Draft", {100, 100, 500, 300});
    auto& terminal = scene->launch("com.apple.Terminal", "Terminal");
    scene->openWindow(terminal, "bash", {150, 150, 500, 300});
    // This application gets the keys through the focus override and is never activated, so the
    // terminal stays the active application and has the keys again once the override is cleared.
    auto& search = scene->launch<mac::sim::GenericApp>("com.example.search", "Search",
                                                       mac::sim::ActivationPolicy::accessory);
    auto& desktop = scene->desktop();
    desktop.activate(editor.pid());
    scene->settle();

    // Which application the C went to, and with which modifiers. By process number, since the
    // terminal quits on the way.
    const std::vector<int32_t> pids{editor.pid(), terminal.pid(), search.pid()};
    // Clears the recorded keys of the applications still running, presses Control+C once and
    // returns the first C key-down found. Looking the applications up by number gives null for one
    // that has quit, and the cast keeps it null, so it is skipped. "none" means that no
    // application got the key.
    auto pressC = [&]() -> std::pair<std::string, uint64_t> {
        for (int32_t pid : pids)
            if (auto* app = dynamic_cast<mac::sim::GenericApp*>(desktop.app(pid)))
                app->keys.clear();
        scene->press(mac::KeyCode::c, C);
        for (int32_t pid : pids)
            if (auto* app = dynamic_cast<mac::sim::GenericApp*>(desktop.app(pid)))
                for (const auto& e : app->keys)
                    if (e.type() == mac::EventType::keyDown && e.keyCode() == mac::KeyCode::c)
                        return {app->name(), heldModifiers(e.flags())};
        return {"none", 0};
    };
    const uint64_t command = Flag::command;
    struct Row {
        const char* move;
        std::function<void()> act;
        std::pair<std::string, uint64_t> expected;
    };
    // The rows are one continuous story and can't be reordered: each starts from the focus the row
    // before left. Hiding the terminal, for example, gives the keys to the editor because the
    // editor was active before it.
    const std::vector<Row> rows{
        {"the editor is in front", [] {}, {"Editor", command}},
        {"the terminal is activated", [&] { desktop.activate(terminal.pid()); }, {"Terminal", C}},
        {"a search panel of another process takes the keys",
         [&] { desktop.setKeyFocusOverride(search.pid()); },
         {"Search", command}},
        {"the panel gives the keys back",
         [&] { desktop.setKeyFocusOverride(std::nullopt); },
         {"Terminal", C}},
        {"the editor is activated", [&] { desktop.activate(editor.pid()); }, {"Editor", command}},
        {"the terminal is activated again", [&] { desktop.activate(terminal.pid()); }, {"Terminal", C}},
        {"the terminal is hidden", [&] { desktop.setHidden(terminal.pid(), true); }, {"Editor", command}},
        {"the terminal comes back", [&] { desktop.activate(terminal.pid()); }, {"Terminal", C}},
        {"the terminal quits", [&] { desktop.removeApp(pids[1]); }, {"Editor", command}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.move);
        // The press follows the move with no wait between them, so an application held from the
        // previous press would show at once as the wrong name or modifiers.
        row.act();
        EXPECT_EQ(pressC(), row.expected);
    }
}

TEST_F(InputSceneTest, OptionF4QuitsTextEdit) {
    openDocument("bye");
    scene->press(mac::KeyCode::f4, O);
    scene->wait(0.2);
    EXPECT_FALSE(textEditRuns());
}

TEST_F(InputSceneTest, ControlOptionDeleteOpensForceQuit) {
    openDocument("stuck");
    scene->press(mac::KeyCode::backspace, C | O);
    scene->wait(0.5);
    // The cast gives null both when there is no such process and when it is not a panel, so the
    // assertion below must come before isShowing.
    auto* panel = dynamic_cast<mac::sim::SystemPanel*>(
        scene->desktop().systemUI().process(mac::sim::SystemUI::forceQuitOwner));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isShowing());
}

TEST_F(InputSceneTest, ClosingTheLastWindowQuitsOnlyWithoutWindowsOnOtherSpaces) {
    auto& viewer = scene->launch("com.example.viewer", "Viewer");
    const uint32_t window = scene->openWindow(viewer, "Picture", {200, 200, 400, 300});
    const int32_t pid = viewer.pid();
    // The window's corner is at 200, 200, so this click lands 14 points in and 14 down, on its
    // close button.
    scene->click({214, 214});
    scene->wait(1);
    // The process is looked up by the number saved earlier, since the application object may be
    // gone once it has quit.
    EXPECT_FALSE(mac::RunningApplication::withPid(pid).has_value());
    (void)window;

    auto& writer = scene->launch("com.example.writer", "Writer");
    const uint32_t elsewhere = scene->openWindow(writer, "Two", {300, 300, 400, 300});
    const uint32_t front = scene->openWindow(writer, "One", {500, 150, 400, 300});
    auto& ws = scene->windows();
    const int otherSpace = ws.addSpace(scene->desktop().screens().front().displayID);
    // "Two" stays open but on a Space that isn't showing. A count of the visible windows alone
    // would find none left after "One" closes and would quit the application.
    ws.moveToSpace(elsewhere, otherSpace);
    scene->desktop().activate(writer.pid());
    scene->settle();
    // The corner of "One" is at 500, 150, so the same offset of 14 points hits its close button.
    scene->click({514, 164});
    scene->wait(1);
    // The window must really have closed; otherwise the application still running would prove
    // nothing.
    EXPECT_FALSE(scene->windows().window(front));
    EXPECT_TRUE(mac::RunningApplication::withPid(writer.pid()).has_value());
    (void)front;
}

TEST_F(InputSceneTest, AWheelNotchOverTheMenuBarChangesTheVolumeOneStep) {
    const double before = scene->desktop().volume;
    scene->scrollLines({700, 10}, 1);
    scene->wait(0.1);
    // One notch is a sixteenth of the volume range. The later checks measure from the same
    // starting volume, so they expect the running total: still 1/16 after the scroll in the middle
    // of the screen, then 2/16 after the one on the second menu bar.
    EXPECT_NEAR(scene->desktop().volume - before, 1.0 / 16, 1e-9);
    scene->scrollLines({700, 500}, 1);
    scene->wait(0.1);
    EXPECT_NEAR(scene->desktop().volume - before, 1.0 / 16, 1e-9);
    // A screen plugged in later has its own menu bar.
    scene->addScreen(1280, 800, mac::sim::Scene::Side::right);
    // Lets the change of screens reach the application before the wheel turns over the new menu
    // bar.
    scene->settle();
    // The new screen begins at x 1440 and is 1280 wide, so this point is halfway along its top
    // edge.
    scene->scrollLines({1440 + 640, 10}, 1);
    scene->wait(0.1);
    EXPECT_NEAR(scene->desktop().volume - before, 2.0 / 16, 1e-9);
}

TEST_F(InputSceneTest, ClipboardHistoryRecordsThreeCopiesAndPastesTheSecond) {
    setOn(Fix::clipboardHistory, true);
    auto text = openDocument("");
    auto board = mac::Pasteboard::general();
    for (const char* copy : {"alpha", "beta", "gamma"}) {
        board.clearContents();
        board.setString(copy);
        // Each copy replaces the one before on the pasteboard, so the history needs time to take
        // it before the next arrives.
        scene->wait(0.6);
    }
    // The newest copy comes first, and the panel opens with that entry chosen. One Down therefore
    // moves from "gamma" to "beta".
    EXPECT_EQ(delegate->core.clipboardHistory.items(), (std::deque<std::string>{"gamma", "beta", "alpha"}));
    scene->press(mac::KeyCode::v, C | O);
    EXPECT_TRUE(delegate->core.clipboardHistory.isOpen());
    scene->press(mac::KeyCode::down);
    scene->press(mac::KeyCode::returnKey);
    scene->wait(0.2);
    EXPECT_FALSE(delegate->core.clipboardHistory.isOpen());
    EXPECT_EQ(value(text), "beta");
    // Pasting an entry also moves it to the front of the history.
    EXPECT_EQ(delegate->core.clipboardHistory.items().front(), "beta");
}

// The panel takes its keys whatever modifiers are held: the person opens it with Control-Option-V
// and, still holding both, chooses with Down and Return (or Up and Enter); the chosen clip is
// pasted and TextEdit gets no key of the choice, and its window stays where it was.
TEST_F(InputSceneTest, ClipboardHistoryTakesItsKeysWithTheShortcutsModifiersStillHeld) {
    // "beta" is copied last and so heads the list. Down moves to "alpha", while Up from the first
    // entry still gives "beta".
    struct Row {
        const char* name;
        uint16_t move;
        uint16_t choose;
        const char* pasted;
    } rows[] = {
        {"Down and Return", mac::KeyCode::down, mac::KeyCode::returnKey, "alpha"},
        {"Up and Enter", mac::KeyCode::up, mac::KeyCode::enter, "beta"},
    };
    setOn(Fix::clipboardHistory, true);
    // With snapping on, the frame check below also covers a choice key that gets past the panel
    // and acts on the window.
    setOn(Fix::snapping, true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row's name makes a separate file, so the second row starts in an empty document and
        // not in the one the first row pasted into.
        auto text = openDocument("", std::string(row.name) + ".txt");
        auto board = mac::Pasteboard::general();
        for (const char* copy : {"alpha", "beta"}) {
            board.clearContents();
            board.setString(copy);
            scene->wait(0.6);
        }
        auto window = mac::AXElement::application(textEditPid).get<mac::AXElement>("AXFocusedWindow");
        ASSERT_TRUE(window);
        const auto frame = axFrame(*window);
        // The modifiers go down before V and come up after the choice, so V, the move and the
        // choosing key all arrive with Control and Option held.
        scene->holdModifiers(C | O);
        scene->press(mac::KeyCode::v);
        ASSERT_TRUE(delegate->core.clipboardHistory.isOpen());
        scene->press(row.move);
        // The move key must not close the panel, or the choosing key would go to TextEdit.
        EXPECT_TRUE(delegate->core.clipboardHistory.isOpen());
        scene->press(row.choose);
        scene->releaseModifiers(C | O);
        scene->wait(0.3);
        EXPECT_FALSE(delegate->core.clipboardHistory.isOpen());
        EXPECT_EQ(value(text), row.pasted);
        EXPECT_EQ(axFrame(*window), frame);
    }
}

// Command-V after a clip was chosen goes only to the field that was in front: when the user
// brings another document forward before it is posted, neither document gets the clip.
TEST_F(InputSceneTest, AClipChosenJustBeforeASwitchIsPastedNowhere) {
    setOn(Fix::clipboardHistory, true);
    auto first = openDocument("", "first.txt");
    // Opened last, this document is in front when the panel opens, which makes it the one the clip
    // is meant for.
    auto second = openDocument("", "second.txt");
    auto board = mac::Pasteboard::general();
    for (const char* copy : {"alpha", "beta"}) {
        board.clearContents();
        board.setString(copy);
        scene->wait(0.6);
    }
    // The window is fetched ahead of time so that nothing but the raise itself stands between
    // Return and the switch.
    auto firstWindow = first.get<mac::AXElement>("AXWindow");
    ASSERT_TRUE(firstWindow);
    scene->press(mac::KeyCode::v, C | O);
    ASSERT_TRUE(delegate->core.clipboardHistory.isOpen());
    scene->press(mac::KeyCode::returnKey);
    // Before Command-V is posted, the other document comes forward.
    firstWindow->performAction("AXRaise");
    // No simulated time is let pass between Return and this point; a wait here could let the paste
    // reach the second document before the switch.
    firstWindow->setAttribute("AXMain", true);
    // Runs on long enough for a pending paste to show up in either document.
    scene->wait(0.5);
    EXPECT_EQ(value(first), "");
    EXPECT_EQ(value(second), "");
}

TEST_F(InputSceneTest, PlainPastePastesTextAndRestoresEveryRichType) {
    auto text = openDocument("");
    auto board = mac::Pasteboard::general();
    board.clearContents();
    mac::PasteboardItem rich;
    rich.setString(mac::PasteboardType::rtf, "{\\rtf1 bold}");
    rich.setString(mac::PasteboardType::html, "<b>bold</b>");
    rich.setString(mac::PasteboardType::string, "bold");
    board.writeItems({rich});
    // The snapshot is taken before the first paste, because plain pasting changes the pasteboard
    // for a while.
    auto before = board.items();

    // Two plain pastes in a row still give the rich copy back.
    scene->press(mac::KeyCode::v, C | O | S);
    scene->press(mac::KeyCode::v, C | O | S);
    // Outlasts the 0.6 s after which the user's copy is put back, so the pasteboard is read in its
    // final state.
    scene->wait(1);
    EXPECT_EQ(value(text), "boldbold");
    auto after = board.items();
    // The size is checked first because the lines below index the item. Comparing its entries
    // covers the RTF, the HTML and the plain string together.
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].entries(), before[0].entries());
}

// Close means close, as a timed table: a left click on the close button of an application's last
// window quits it once the window has gone (0.8 s later), and nothing else does.
TEST_F(InputSceneTest, ClosingTheLastWindowQuitsTheApplicationAndNothingElseDoes) {
    struct Row {
        const char* name;
        bool on;
        int windows;
        mac::Point offset;  // from the front window's top left
        mac::MouseButton button;
        bool quits;
        // The application excluded, and another application brought in front of TextEdit: the
        // application whose window is closed decides, not the one in front.
        const char* excluded = nullptr;
        bool notesInFront = false;
    };
    // Both points are at the same height in the title bar, so the title bar row differs from the
    // close button row in horizontal position alone.
    const mac::Point closeButton{14, 14}, titleBar{200, 14};
    const std::vector<Row> rows = {
        {"the last window's close button", true, 1, closeButton, mac::MouseButton::left, true},
        {"a window is left", true, 2, closeButton, mac::MouseButton::left, false},
        {"the fix is off", false, 1, closeButton, mac::MouseButton::left, false},
        {"the title bar", true, 1, titleBar, mac::MouseButton::left, false},
        {"a right click", true, 1, closeButton, mac::MouseButton::right, false},
        {"TextEdit excluded, Notes in front", true, 1, closeButton, mac::MouseButton::left, false,
         mac::sim::TextEdit::bundleID, true},
        {"Notes excluded and in front", true, 1, closeButton, mac::MouseButton::left, true,
         "com.example.notes", true},
    };
    // Launched by the first row that needs it and kept for the next, so Notes is started once.
    mac::sim::GenericApp* notes = nullptr;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setOn(Fix::closeQuits, row.on);
        // Distinct file names give distinct windows. TextEdit was ended after the previous row, so
        // the row has exactly the number of windows it asks for.
        for (int i = 0; i < row.windows; ++i)
            openDocument("window " + std::to_string(i), "note-" + std::to_string(i) + ".txt");
        if (row.excluded)
            delegate->core.excludedApps.add(row.excluded);
        if (row.notesInFront) {
            if (!notes) {
                notes = &scene->launch("com.example.notes", "Notes");
                scene->openWindow(*notes, "Shopping", {900, 500, 400, 300});
            }
            scene->desktop().activate(notes->pid());
            scene->settle();
        }
        // The total keeps growing across the rows, so each row compares the difference.
        const int64_t usedBefore = delegate->core.usage.total(UsageItem{Fix::closeQuits});
        // Asked of TextEdit by its process number, this gives TextEdit's own focused window even
        // when Notes is in front.
        auto focused = mac::AXElement::application(textEditPid).get<mac::AXElement>("AXFocusedWindow");
        ASSERT_TRUE(focused && focused->windowNumber());
        const uint32_t front = *focused->windowNumber();
        // The window number links the Accessibility element to the simulated window, whose frame
        // turns the row's offset into a point on the screen.
        const mac::sim::SimWindow* window = scene->windows().window(front);
        ASSERT_NE(window, nullptr);
        scene->click({window->frame.minX() + row.offset.x, window->frame.minY() + row.offset.y}, 0,
                     row.button);
        scene->wait(0.5);
        EXPECT_TRUE(textEditRuns()) << "the application gets time to close the window";
        // The two waits lie on either side of the 0.8 s delay: after 0.5 s TextEdit must still
        // run, and after 1.2 s in total the row's outcome must hold.
        scene->wait(0.7);
        EXPECT_EQ(!textEditRuns(), row.quits);
        // A use is counted when the application is quit, not for a click that leads to nothing.
        EXPECT_EQ(delegate->core.usage.total(UsageItem{Fix::closeQuits}) - usedBefore, row.quits ? 1 : 0);
        // The exclusion would otherwise carry over to the following rows.
        if (row.excluded)
            delegate->core.excludedApps.remove(row.excluded);
        // Ends TextEdit where the row expected it to stay, so the next row does not start with
        // leftover windows.
        for (const auto& app : mac::RunningApplication::withBundleIdentifier(mac::sim::TextEdit::bundleID))
            app.terminate();
        scene->settle();
    }
}

// Close means close whatever the click's length: a person's instant click (press and release
// reach the stream together) and a 150 ms one both quit TextEdit once its last window has gone.
TEST_F(InputSceneTest, ClosingTheLastWindowQuitsWhateverTheClicksLength) {
    struct Row {
        const char* name;
        double hold;  // seconds between the press and the release; below zero: both at once
    } rows[] = {{"an instant click", -1}, {"a quick click", 0.02}, {"a 150 ms click", 0.15}};
    setOn(Fix::closeQuits, true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        openDocument("only window", "only.txt");
        auto focused = mac::AXElement::application(textEditPid).get<mac::AXElement>("AXFocusedWindow");
        ASSERT_TRUE(focused && focused->windowNumber());
        const mac::sim::SimWindow* window = scene->windows().window(*focused->windowNumber());
        ASSERT_NE(window, nullptr);
        const mac::Point at{window->frame.minX() + 14, window->frame.minY() + 14};
        // The pointer is in place before the button goes down, as the events below are injected
        // directly and do not move it there first.
        scene->moveMouse(at);
        // Injects a single button event instead of using the scene's click, which lets the row set
        // the time between press and release. The click state of 1 marks both events as belonging
        // to a single click.
        auto button = [&](mac::EventType type) {
            mac::Event e = mac::Event::mouse(nullptr, type, at, mac::MouseButton::left);
            e.setIntegerValue(mac::EventField::mouseClickState, 1);
            scene->hid().inject(std::move(e));
        };
        button(mac::EventType::leftMouseDown);
        // For the instant click the main loop does not run between the two injections, so the
        // release is already in the stream before the press is dealt with.
        if (row.hold >= 0)
            mac::mainLoop().runFor(row.hold);
        button(mac::EventType::leftMouseUp);
        scene->settle();
        // Counted from the release, this passes the 0.8 s delay for every click length.
        scene->wait(1.2);
        EXPECT_FALSE(textEditRuns());
        // Nothing is left to end when the row succeeds; after a failure this keeps a surviving
        // TextEdit out of the next row.
        for (const auto& app : mac::RunningApplication::withBundleIdentifier(mac::sim::TextEdit::bundleID))
            app.forceTerminate();
        scene->settle();
    }
}

// Plain paste as a timed table: the plain text goes in, the user's own copy comes back 0.6 s
// later unless the user copied something new meanwhile, and with no text there is only a beep.
TEST_F(InputSceneTest, PlainPasteRestoresTheUsersCopyUnlessANewerCopyCame) {
    // The three starting states separate the cases: text with a rich version, an item that has no
    // text, and no item whatever.
    enum class Board { rich, imageOnly, empty };
    struct Step {
        double at;
        const char* copy;  // a new copy of this text, or a plain paste when none
    };
    struct Row {
        const char* name;
        bool on;
        Board board;
        std::vector<Step> steps;
        const char* typed;
        const char* boardAfter;  // the text the pasteboard holds at the end; none: the first copy
        int beeps;
    };
    // The step times are chosen around the restore 0.6 s after a paste. A step at 0.3 comes while
    // the plain text is still on the pasteboard, and one at 1.0 comes after the rich copy has
    // returned.
    const std::vector<Row> rows = {
        {"one plain paste", true, Board::rich, {{0, nullptr}}, "bold", nullptr, 0},
        {"two pastes before the restore",
         true,
         Board::rich,
         {{0, nullptr}, {0.3, nullptr}},
         "boldbold",
         nullptr,
         0},
        {"a newer copy is kept", true, Board::rich, {{0, nullptr}, {0.3, "newer"}}, "bold", "newer", 0},
        {"a paste after the restore",
         true,
         Board::rich,
         {{0, nullptr}, {1.0, nullptr}},
         "boldbold",
         nullptr,
         0},
        {"no text to paste", true, Board::imageOnly, {{0, nullptr}}, "", nullptr, 1},
        {"an empty pasteboard", true, Board::empty, {{0, nullptr}}, "", nullptr, 1},
        {"the fix is off", false, Board::rich, {{0, nullptr}}, "", nullptr, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setOn(Fix::plainPaste, row.on);
        auto text = openDocument("");
        auto board = mac::Pasteboard::general();
        board.clearContents();
        mac::PasteboardItem first;
        if (row.board == Board::rich) {
            first.setString(mac::PasteboardType::rtf, "{\\rtf1 bold}");
            first.setString(mac::PasteboardType::string, "bold");
        }
        if (row.board == Board::imageOnly)
            first.setData(mac::PasteboardType::png, mac::Bytes{0x89, 'P', 'N', 'G'});
        // For the empty case nothing is written after the clear, so the pasteboard has no items to
        // compare later.
        if (row.board != Board::empty)
            board.writeItems({first});
        const auto before = board.items();
        // The beep count runs on across rows, so its starting value is kept.
        const int beeps = mac::sim::beepCount();
        double clock = 0;
        for (const Step& step : row.steps) {
            // Step times count from the start of the row, and the wait is the difference from the
            // last step: times 0 and 0.3 give waits of 0 and 0.3. The steps must therefore be
            // listed in ascending order.
            scene->wait(step.at - clock);
            clock = step.at;
            if (step.copy) {
                board.clearContents();
                board.setString(step.copy);
            } else {
                scene->press(mac::KeyCode::v, C | O | S);
            }
        }
        // Long enough after the last step for a restore to have happened, or to show that it was
        // rightly left out.
        scene->wait(1.5);
        EXPECT_EQ(value(text), row.typed);
        // With a newer copy expected, its text is enough. Otherwise the pasteboard must match the
        // first copy item by item, which also holds for the rows where nothing was pasted.
        if (row.boardAfter) {
            EXPECT_EQ(board.string(), row.boardAfter);
        } else {
            const auto after = board.items();
            ASSERT_EQ(after.size(), before.size());
            for (size_t i = 0; i < after.size(); ++i)
                EXPECT_EQ(after[i].entries(), before[i].entries());
        }
        EXPECT_EQ(mac::sim::beepCount() - beeps, row.beeps);
        for (const auto& app : mac::RunningApplication::withBundleIdentifier(mac::sim::TextEdit::bundleID))
            app.terminate();
        scene->settle();
    }
}

TEST_F(InputSceneTest, AnApplicationThatDoesNotAnswerDoesNotHoldTheTapUp) {
    auto& hung = scene->launch<mac::sim::HungApp>("com.example.hung", "Hung");
    scene->openWindow(hung, "Busy", {100, 100, 400, 300});
    // The application that does not answer must have the keys, since the dispatcher's handling of
    // Home concerns the one in front.
    scene->desktop().activate(hung.pid());
    scene->settle();
    std::vector<uint16_t> passed;
    // A tap appended at the tail sees events after the taps ahead of it, so it records what the
    // dispatcher passed on and not the key as pressed. It is kept in a variable so that it lives
    // until after the press.
    auto tail = mac::EventTap::create(mac::TapPlacement::tailAppend, mac::TapKind::listenOnly,
                                      mac::eventMaskBit(mac::EventType::keyDown),
                                      [&](mac::EventType, const mac::Event& e) -> std::optional<mac::Event> {
                                          passed.push_back(e.keyCode());
                                          return e;
                                      });
    scene->press(mac::KeyCode::home);
    // Home still became the move to the line start: the dispatcher answered in time.
    EXPECT_EQ(passed, (std::vector<uint16_t>{mac::KeyCode::left}));
}

}  // namespace
}  // namespace cv
