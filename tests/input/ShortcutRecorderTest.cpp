// The shortcut recorder's key handling as data: the keys pressed while recording, the answers to
// its questions, and the shortcuts stored afterwards.
#include <optional>
#include <vector>

#include "main/core/keys/EventFlags.h"
#include "main/core/shortcuts/ShortcutRecorder.h"
#include "main/core/shortcuts/Shortcuts.h"
#include "platform/KeyCodes.h"
#include "tests/core/CoreFixture.h"
#include "tests/support/Modifiers.h"

namespace cv {
namespace {

using A = ShortcutAction;
using cv::test::modifiers::C;
using cv::test::modifiers::M;
using cv::test::modifiers::O;
using cv::test::modifiers::S;
// Drives a ShortcutRecorder the way its window would: clicked() starts recording, keyDown() hands
// it keys, and the confirm, beep and changed callbacks report back to the test. The outcome is
// read from the stored shortcut, the callback counts and the recording flag of Shortcuts. That
// flag is shared between recorder and fixture: it is on while keys are being recorded, and off
// during a question and once the recorder has stopped, left its window or been destroyed.
constexpr int64_t f5 = 96, k = 40;

struct Press {
    int64_t code;
    uint64_t flags = 0;
};

// A row's last two members have defaults, so rows that concern a single action leave them out.
struct Row {
    const char* name;
    A action;
    std::vector<Press> keys;
    std::vector<bool> answers;  // to the questions, in order
    // Afterwards: the action's shortcut (nothing: none), whether it is still recording, the
    // questions' confirm buttons, beeps and changes.
    std::optional<Shortcut> shortcut;
    bool recording;
    std::vector<std::string> asked;
    int beeps;
    int changes;
    // Another action and its shortcut afterwards.
    std::optional<A> other = std::nullopt;
    // Checked only when other is set. Nothing then means that the other action must have lost its
    // shortcut, as in the row where Control-Option-T is taken over.
    std::optional<Shortcut> otherShortcut = std::nullopt;
};

// The table is built once, on the first call. Where a row expects snapLeft to keep
// Control-Option-Left, that is its default, so nothing was stored.
const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {"a letter alone beeps and keeps recording",
         A::snapLeft,
         {{mac::KeyCode::a}, {mac::KeyCode::a, S}},
         {},
         Shortcut(mac::KeyCode::left, C | O),
         true,
         {},
         2,
         0},
        {"a function key alone is taken", A::snapLeft, {{f5}}, {}, Shortcut(f5, 0), false, {}, 0, 1},
        {"shift and a function key is taken", A::snapLeft, {{f5, S}}, {}, Shortcut(f5, S), false, {}, 0, 1},
        {"escape cancels",
         A::snapLeft,
         {{mac::KeyCode::escape}},
         {},
         Shortcut(mac::KeyCode::left, C | O),
         false,
         {},
         0,
         0},
        {"control escape is a shortcut",
         A::snapLeft,
         {{mac::KeyCode::escape, C}},
         {},
         Shortcut(mac::KeyCode::escape, C),
         false,
         {},
         0,
         1},
        {"backspace removes the shortcut",
         A::snapLeft,
         {{mac::KeyCode::backspace}},
         {},
         std::nullopt,
         false,
         {},
         0,
         1},
        {"forward delete removes the shortcut",
         A::snapLeft,
         {{mac::KeyCode::forwardDelete}},
         {},
         std::nullopt,
         false,
         {},
         0,
         1},
        {"option backspace is a shortcut",
         A::snapLeft,
         {{mac::KeyCode::backspace, O}},
         {},
         Shortcut(mac::KeyCode::backspace, O),
         false,
         {},
         0,
         1},
        {"caps lock and fn take no part",
         A::snapLeft,
         {{k, C | O | mac::EventFlag::capsLock | Flag::secondaryFn}},
         {},
         Shortcut(k, C | O),
         false,
         {},
         0,
         1},
        {"its own default asks nothing",
         A::keepOnTop,
         {{mac::KeyCode::t, C | O}},
         {},
         Shortcut(mac::KeyCode::t, C | O),
         false,
         {},
         0,
         1},
        {"another action's shortcut, taken over",
         A::snapLeft,
         {{mac::KeyCode::t, C | O}},
         {true},
         Shortcut(mac::KeyCode::t, C | O),
         false,
         {"Use It Here"},
         0,
         1,
         A::keepOnTop,
         std::nullopt},
        {"another action's shortcut, cancelled",
         A::snapLeft,
         {{mac::KeyCode::t, C | O}},
         {false},
         Shortcut(mac::KeyCode::left, C | O),
         false,
         {"Use It Here"},
         0,
         0,
         A::keepOnTop,
         Shortcut(mac::KeyCode::t, C | O)},
        {"a Mac shortcut, used anyway",
         A::snapLeft,
         {{mac::KeyCode::space, M}},
         {true},
         Shortcut(mac::KeyCode::space, M),
         false,
         {"Use It Anyway"},
         0,
         1},
        {"a Mac shortcut, cancelled",
         A::snapLeft,
         {{mac::KeyCode::space, M}},
         {false},
         Shortcut(mac::KeyCode::left, C | O),
         false,
         {"Use It Anyway"},
         0,
         0},
    };
    return table;
}

class ShortcutRecorderTest : public test::CoreFixture {
  protected:
    // New for each test, but shared by all rows of the table test.
    Shortcuts shortcuts;
};

TEST_F(ShortcutRecorderTest, KeysWhileRecording) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        // Puts the defaults back before each row. Without it, the row that takes Control-Option-T
        // from keepOnTop would leave that action with no shortcut, and the next row, which cancels
        // the same takeover, would have no conflict to be asked about.
        shortcuts.resetAll();
        ShortcutRecorder recorder(row.action, shortcuts);
        std::vector<std::string> asked;
        int beeps = 0, changes = 0;
        size_t answer = 0;
        recorder.confirm = [&](const RecorderAlert& alert) {
            asked.push_back(alert.confirmButton);
            // Recording has to be off by the time a question is put, not just after it is
            // answered.
            EXPECT_FALSE(shortcuts.recording);
            // Answers are used up in order. A question beyond the last one gets false, a cancel,
            // and its extra entry in asked then fails the comparison below.
            return answer < row.answers.size() && row.answers[answer++];
        };
        recorder.beep = [&] { ++beeps; };
        recorder.changed = [&] { ++changes; };
        recorder.clicked();
        ASSERT_TRUE(shortcuts.recording);
        // Each key is reported as handled, even one that only beeps or cancels.
        for (const Press& p : row.keys)
            EXPECT_TRUE(recorder.keyDown(p.code, p.flags));
        EXPECT_EQ(Shortcuts::current(row.action), row.shortcut);
        EXPECT_EQ(recorder.isRecording(), row.recording);
        // The recorder's own state and the shared flag must agree.
        EXPECT_EQ(shortcuts.recording, row.recording);
        EXPECT_EQ(asked, row.asked);
        EXPECT_EQ(beeps, row.beeps);
        EXPECT_EQ(changes, row.changes);
        if (row.other) {
            EXPECT_EQ(Shortcuts::current(*row.other), row.otherShortcut);
        }
        // What the event tap looks up follows what was stored.
        if (row.shortcut && !row.recording) {
            // Looks the keys up the other way, from code and modifiers to action. After the
            // takeover, Control-Option-T must lead to snapLeft and no longer to keepOnTop.
            EXPECT_EQ(shortcuts.action(row.shortcut->code, row.shortcut->mods), row.action);
        }
        // Ends a recording that is still on, as after the row with a letter alone, before the next
        // row resets the shortcuts.
        recorder.removedFromWindow();
    }
}

TEST_F(ShortcutRecorderTest, TheQuestionsNameBothActionsAndTheMacShortcut) {
    std::vector<RecorderAlert> alerts;
    ShortcutRecorder recorder(A::snapLeft, shortcuts);
    // Keeps a copy of each alert for the checks after the loop. Answering false stores nothing, so
    // the second question is asked with the defaults still in place.
    recorder.confirm = [&](const RecorderAlert& a) {
        alerts.push_back(a);
        return false;
    };
    // Control-Option-T belongs to another action and Command-Space to the Mac, so each brings up
    // one kind of question. A cancelled question ends the recording, hence the new click for each.
    for (auto [code, flags] : {std::pair{mac::KeyCode::t, C | O}, std::pair{mac::KeyCode::space, M}}) {
        recorder.clicked();
        recorder.keyDown(code, flags);
    }
    ASSERT_EQ(alerts.size(), 2u);
    const std::string owner(A(A::keepOnTop).title()), mine(A(A::snapLeft).title());
    EXPECT_EQ(alerts[0].message, "⌃⌥T is already used for “" + owner + "”");
    EXPECT_EQ(alerts[0].informative, "Use it for “" + mine + "” instead? “" + owner +
                                         "” will have no shortcut until you give it one.");
    EXPECT_EQ(alerts[1].message, "⌘Space is a Mac shortcut for Spotlight");
    EXPECT_EQ(alerts[1].informative,
              "If you use it here, Corvalen takes it over and Spotlight won't work with these keys.");
}

TEST_F(ShortcutRecorderTest, StoppingOrLeavingTheWindowHandsTheKeysBack) {
    ShortcutRecorder first(A::snapLeft, shortcuts);
    first.clicked();
    EXPECT_TRUE(shortcuts.recording);
    EXPECT_EQ(first.title(), "Type shortcut…");
    // A second click while recording stops it without a change, and the title goes back to the
    // stored shortcut.
    first.clicked();
    EXPECT_FALSE(shortcuts.recording);
    EXPECT_EQ(first.title(), Shortcut(mac::KeyCode::left, C | O).display());
    first.clicked();
    first.removedFromWindow();
    EXPECT_FALSE(shortcuts.recording);
    // When not recording, the recorder reports the key as not handled, unlike the keys in the
    // table test.
    EXPECT_FALSE(first.keyDown(mac::KeyCode::t, C | O));
    {
        // Destroyed while still recording. The destructor has to clear the shared flag, since no
        // recorder would be left to do it.
        ShortcutRecorder gone(A::keepOnTop, shortcuts);
        gone.clicked();
    }
    EXPECT_FALSE(shortcuts.recording);
}

}  // namespace
}  // namespace cv
