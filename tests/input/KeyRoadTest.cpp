// The key road as data: key events in, the context they meet, the events that come out.
#include <vector>

#include "main/core/EventDispatcher.h"
#include "main/core/Key.h"
#include "main/core/PostedEvents.h"
#include "main/core/Shortcuts.h"
#include "main/switcher/DockNewWindow.h"
#include "tests/core/CoreFixture.h"
#include "tests/input/FakeEnvironment.h"

namespace cv {
namespace {

using T = mac::EventType;
using F = Fix::Value;
constexpr uint64_t S = Flag::shift, C = Flag::control, O = Flag::option, M = Flag::command;
constexpr uint64_t caps = mac::EventFlag::capsLock, fn = Flag::secondaryFn, pad = Flag::numericPad;
constexpr uint64_t arrow = arrowFlags;

// One event: down or up, key code, flags, and whether it is an auto-repeat. `unseen` events never
// reach the dispatcher, as while the tap is disabled; `own` ones carry the pass-through marker.
struct Ev {
    T type;
    int64_t code;
    uint64_t flags = 0;
    bool repeat = false;
    bool unseen = false;
    bool own = false;
    bool operator==(const Ev& o) const {
        return type == o.type && code == o.code && flags == o.flags && repeat == o.repeat;
    }
};
Ev down(int64_t code, uint64_t flags = 0) {
    return {T::keyDown, code, flags};
}
Ev up(int64_t code, uint64_t flags = 0) {
    return {T::keyUp, code, flags};
}
Ev repeat(int64_t code, uint64_t flags = 0) {
    return {T::keyDown, code, flags, true};
}
Ev lost(Ev e) {
    e.unseen = true;
    return e;
}
Ev own(Ev e) {
    e.own = true;
    return e;
}

void PrintTo(const Ev& e, std::ostream* os) {
    *os << (e.type == T::keyDown ? "down " : "up ") << e.code << " flags 0x" << std::hex << e.flags
        << std::dec << (e.repeat ? " repeat" : "");
}

constexpr const char* textEdit = "com.apple.TextEdit";
constexpr const char* finder = "com.apple.finder";
constexpr const char* terminal = "com.apple.Terminal";

struct Row {
    const char* name;
    std::vector<F> fixes;
    const char* bundle;
    std::vector<Ev> in;
    std::vector<Ev> out;
    size_t queued = 0;
    bool editing = false;
};

const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        // Home and End.
        {"home",
         {F::homeEnd},
         textEdit,
         {down(Key::home, fn), up(Key::home, fn)},
         {down(Key::left, M | arrow), up(Key::left, M | arrow)}},
        {"shift end selects",
         {F::homeEnd},
         textEdit,
         {down(Key::end, S | fn), up(Key::end, S | fn)},
         {down(Key::right, S | M | arrow), up(Key::right, S | M | arrow)}},
        {"control home",
         {F::homeEnd},
         textEdit,
         {down(Key::home, C | O | fn), up(Key::home, C | fn)},
         {down(Key::up, M | arrow), up(Key::up, M | arrow)}},
        {"home in terminal",
         {F::homeEnd},
         terminal,
         {down(Key::home, fn), up(Key::home, fn)},
         {down(Key::home, fn), up(Key::home, fn)}},
        {"home with the fix off",
         {},
         textEdit,
         {down(Key::home, fn), up(Key::home, fn)},
         {down(Key::home, fn), up(Key::home, fn)}},
        // Control as Command.
        {"control c copies, released control first",
         {F::ctrlAsCommand},
         textEdit,
         {down(Key::c, C), up(Key::c)},
         {down(Key::c, M), up(Key::c, M)}},
        {"control c in terminal",
         {F::ctrlAsCommand},
         terminal,
         {down(Key::c, C), up(Key::c, C)},
         {down(Key::c, C), up(Key::c, C)}},
        {"control shift y redoes",
         {F::ctrlAsCommand},
         textEdit,
         {down(Key::y, C | S)},
         {down(Key::z, M | S)}},
        {"control shift backspace deletes a word",
         {F::ctrlAsCommand},
         textEdit,
         {down(Key::backspace, C | S)},
         {down(Key::backspace, O)}},
        {"control shift left selects a word",
         {F::ctrlAsCommand},
         textEdit,
         {down(Key::left, C | S | arrow)},
         {down(Key::left, S | O | arrow)}},
        {"control q and control option c pass",
         {F::ctrlAsCommand},
         textEdit,
         {down(Key::q, C), down(Key::c, C | O)},
         {down(Key::q, C), down(Key::c, C | O)}},
        {"caps lock does not matter, and is dropped by the rewrite",
         {F::ctrlAsCommand},
         textEdit,
         {down(Key::a, C | caps)},
         {down(Key::a, M)}},
        {"control shift c in finder is copy path",
         {F::ctrlAsCommand, F::finderKeys},
         finder,
         {down(Key::c, C | S)},
         {down(Key::c, M | O)}},
        {"control shift c in finder without finder keys",
         {F::ctrlAsCommand},
         finder,
         {down(Key::c, C | S)},
         {down(Key::c, M | S)}},
        {"control end with both fixes",
         {F::ctrlAsCommand, F::homeEnd},
         textEdit,
         {down(Key::end, C | fn)},
         {down(Key::down, M | arrow)}},
        // The section key.
        {"section deletes forwards, repeats and one up",
         {F::sectionDelete},
         textEdit,
         {down(Key::section), repeat(Key::section), repeat(Key::section), up(Key::section)},
         {down(Key::forwardDelete, fn),
          {T::keyDown, Key::forwardDelete, fn, true},
          {T::keyDown, Key::forwardDelete, fn, true},
          up(Key::forwardDelete, fn)}},
        {"shift section types plus-minus",
         {F::sectionDelete},
         textEdit,
         {down(Key::section, S)},
         {down(Key::section, S)}},
        {"control option section opens force quit",
         {F::sectionDelete, F::windowsShortcuts},
         textEdit,
         {down(Key::section, C | O), up(Key::section, C | O)},
         {},
         1},
        // Windows shortcuts.
        {"option f4 quits, whatever is released first",
         {F::windowsShortcuts},
         textEdit,
         {down(Key::f4, O | fn), up(Key::f4, fn)},
         {down(Key::q, M), up(Key::q, M)}},
        {"option f4 in finder closes the window",
         {F::windowsShortcuts},
         finder,
         {down(Key::f4, O | fn)},
         {down(Key::w, M)}},
        {"option shift f4 passes",
         {F::windowsShortcuts},
         textEdit,
         {down(Key::f4, O | S | fn)},
         {down(Key::f4, O | S | fn)}},
        {"print screen", {F::windowsShortcuts}, textEdit, {down(Key::f13), up(Key::f13)}, {}, 1},
        {"shift print screen passes",
         {F::windowsShortcuts},
         textEdit,
         {down(Key::f13, S)},
         {down(Key::f13, S)}},
        {"control option backspace opens force quit",
         {F::windowsShortcuts},
         textEdit,
         {down(Key::backspace, C | O), down(Key::backspace, C | O | S)},
         {down(Key::backspace, C | O | S)},
         1},
        {"control option digits open dock apps",
         {F::windowsShortcuts},
         textEdit,
         {down(Key::digits[2], C | O), up(Key::digits[2], C | O), down(29, C | O)},
         {down(29, C | O)},
         1},
        // Configurable shortcuts; arrows carry the pad and fn bits.
        {"snap left with arrow bits",
         {F::snapping},
         textEdit,
         {down(Key::left, C | O | pad | fn), up(Key::left, C | O | pad | fn)},
         {},
         1},
        {"snap left with its fix off",
         {},
         textEdit,
         {down(Key::left, C | O | arrow)},
         {down(Key::left, C | O | arrow)}},
        {"clipboard history opens whatever its switch", {}, textEdit, {down(Key::v, C | O)}, {}, 1},
        {"new menu only in finder", {F::newItem}, textEdit, {down(Key::n, C | O)}, {down(Key::n, C | O)}},
        // Finder keys and cut and paste of files.
        {"finder return opens, f2 renames, backspace goes back",
         {F::finderKeys},
         finder,
         {down(Key::returnKey), up(Key::returnKey), down(Key::f2), down(Key::backspace)},
         {down(Key::down, M | arrow), up(Key::down, M | arrow), down(Key::returnKey),
          down(Key::leftBracket, M)}},
        {"finder keys leave a name being typed alone",
         {F::finderKeys},
         finder,
         {down(Key::returnKey), down(Key::backspace)},
         {down(Key::returnKey), down(Key::backspace)},
         0,
         true},
        {"finder cut then paste moves",
         {F::finderCutPaste},
         finder,
         {down(Key::x, M), down(Key::v, M)},
         {down(Key::c, M), down(Key::v, M | O)}},
        {"finder cut, copy, paste copies",
         {F::finderCutPaste},
         finder,
         {down(Key::x, M), down(Key::c, M), down(Key::v, M)},
         {down(Key::c, M), down(Key::c, M), down(Key::v, M)}},
        {"control x then control v moves files with control as command",
         {F::finderCutPaste, F::ctrlAsCommand},
         finder,
         {down(Key::x, C), up(Key::x), down(Key::v, C), up(Key::v, C)},
         {down(Key::c, M), up(Key::c, M), down(Key::v, M | O), up(Key::v, M | O)}},
        // Bookkeeping.
        {"a key-up with no key-down passes",
         {F::homeEnd, F::ctrlAsCommand},
         textEdit,
         {up(Key::home), up(Key::c, C)},
         {up(Key::home), up(Key::c, C)}},
        {"a release lost while the tap was off does not rewrite a later one",
         {F::ctrlAsCommand},
         textEdit,
         {down(Key::c, C), lost(up(Key::c)), down(Key::c), up(Key::c)},
         {down(Key::c, M), down(Key::c), up(Key::c)}},
        {"a repeat follows its press when the modifiers change",
         {F::homeEnd},
         textEdit,
         {down(Key::home, fn), repeat(Key::home, C | fn), up(Key::home, C | fn)},
         {down(Key::left, M | arrow), {T::keyDown, Key::left, M | arrow, true}, up(Key::left, M | arrow)}},
        {"own keystrokes pass untouched",
         {F::ctrlAsCommand},
         textEdit,
         {own(down(Key::c, C)), own(up(Key::c, C))},
         {down(Key::c, C), up(Key::c, C)}},
    };
    return table;
}

class KeyRoadTest : public test::CoreFixture {};

TEST_F(KeyRoadTest, EventVectors) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        test::FakeEnvironment env;
        for (F f : row.fixes)
            env.on.insert(f);
        if (row.bundle)
            env.app = KeyApp{700, row.bundle};
        env.editing = row.editing;
        EventDispatcher dispatcher(env);
        std::vector<Ev> out;
        for (const Ev& e : row.in) {
            if (e.unseen)
                continue;
            auto event = mac::Event::keyboard(nullptr, static_cast<uint16_t>(e.code), e.type == T::keyDown);
            event.setFlags(e.flags);
            event.setIntegerValue(mac::EventField::keyboardAutorepeat, e.repeat);
            if (e.own)
                event.setIntegerValue(mac::EventField::sourceUserData, ownKeystrokeMark);
            if (dispatcher.handle(e.type, event, now()))
                out.push_back({e.type, event.keyCode(), event.flags(),
                               event.integerValue(mac::EventField::keyboardAutorepeat) != 0});
        }
        EXPECT_EQ(out, row.out);
        EXPECT_EQ(env.queued.size(), row.queued);
    }
}

TEST_F(KeyRoadTest, PlainTypingNeverAsksWhichApplicationHasTheKeys) {
    test::FakeEnvironment env;
    env.allOn();
    env.app = KeyApp{700, finder};
    EventDispatcher dispatcher(env);
    for (int64_t code : {Key::a, Key::c, Key::v, Key::x, Key::d, Key::l, Key::space}) {
        auto e = mac::Event::keyboard(nullptr, static_cast<uint16_t>(code), true);
        EXPECT_TRUE(dispatcher.handle(T::keyDown, e, now()));
    }
    EXPECT_EQ(env.contextReads, 0);
    EXPECT_EQ(env.editingReads, 0);
}

TEST_F(KeyRoadTest, WhileRecordingEveryKeyPassesAndEntriesStay) {
    test::FakeEnvironment env;
    env.allOn();
    env.app = KeyApp{700, textEdit};
    EventDispatcher dispatcher(env);
    auto home = mac::Event::keyboard(nullptr, Key::home, true);
    ASSERT_TRUE(dispatcher.handle(T::keyDown, home, now()));
    Shortcuts::recording = true;
    auto copy = mac::Event::keyboard(nullptr, Key::c, true);
    copy.setFlags(C);
    EXPECT_TRUE(dispatcher.handle(T::keyDown, copy, now()));
    EXPECT_EQ(copy.flags(), C);
    auto homeUp = mac::Event::keyboard(nullptr, Key::home, false);
    EXPECT_TRUE(dispatcher.handle(T::keyUp, homeUp, now()));
    EXPECT_EQ(homeUp.keyCode(), Key::home);
    Shortcuts::recording = false;
    EXPECT_TRUE(dispatcher.pendingUp().find(Key::home).has_value());
}

TEST_F(KeyRoadTest, TraceKeepsTwelveKeysOnlyWhileTheSelfTestRuns) {
    test::FakeEnvironment env;
    env.app = KeyApp{700, finder};
    EventDispatcher dispatcher(env);
    auto press = [&](int64_t code) {
        auto e = mac::Event::keyboard(nullptr, static_cast<uint16_t>(code), true);
        dispatcher.handle(T::keyDown, e, now());
    };
    press(Key::a);
    EXPECT_TRUE(dispatcher.finderKeyTrace().empty());
    env.selfTest = true;
    for (int i = 0; i < 14; ++i)
        press(Key::returnKey);
    ASSERT_EQ(dispatcher.finderKeyTrace().size(), 12u);
    EXPECT_EQ(dispatcher.finderKeyTrace().back(), "key 36 mods 0 focus com.apple.finder editing false");
}

// A one-shot release swallow belongs to the press that set it: when that release never reached
// the tap, the next untouched press of the same button clears it, so its own release gets through.
TEST_F(KeyRoadTest, AnUntouchedPressClearsAStaleReleaseSwallow) {
    struct Click {
        T type;
        mac::Point at;
        uint64_t flags = 0;
        bool unseen = false;
    };
    const mac::Point icon{300, 880}, elsewhere{600, 400};
    const mac::EventType leftDown = T::leftMouseDown, leftUp = T::leftMouseUp;
    const mac::EventType midDown = T::otherMouseDown, midUp = T::otherMouseUp;
    struct Case {
        const char* name;
        std::vector<Click> in;
        std::vector<T> passed;
        std::vector<std::string> opened;
    };
    const std::vector<Case> cases = {
        {"shift click on a dock icon drops its release",
         {{leftDown, icon, S}, {leftUp, icon, S}, {leftDown, elsewhere}, {leftUp, elsewhere}},
         {leftDown, leftUp},
         {"viewer"}},
        {"a lost left release does not eat the next click's",
         {{leftDown, icon, S}, {leftUp, icon, S, true}, {leftDown, elsewhere}, {leftUp, elsewhere}},
         {leftDown, leftUp},
         {"viewer"}},
        {"middle click on a dock icon drops its release",
         {{midDown, icon}, {midUp, icon}, {midDown, elsewhere}, {midUp, elsewhere}},
         {midDown, midUp},
         {"viewer"}},
        {"a lost middle release does not eat the next middle click's",
         {{midDown, icon}, {midUp, icon, 0, true}, {midDown, elsewhere}, {midUp, elsewhere}},
         {midDown, midUp},
         {"viewer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeEnvironment env;
        env.on.insert(F::dockNewWindow);
        env.app = KeyApp{700, textEdit};
        DockNewWindow::icons() = {{{280, 860, 40, 40}, "viewer"}};
        DockNewWindow::opened().clear();
        EventDispatcher dispatcher(env);
        std::vector<T> passed;
        for (const Click& click : c.in) {
            if (click.unseen)
                continue;
            const bool middle = click.type == midDown || click.type == midUp;
            auto e = mac::Event::mouse(nullptr, click.type, click.at,
                                       middle ? mac::MouseButton::center : mac::MouseButton::left);
            e.setFlags(click.flags);
            if (dispatcher.handle(click.type, e, now()))
                passed.push_back(click.type);
        }
        for (auto& work : env.queued)
            work();
        EXPECT_EQ(passed, c.passed);
        EXPECT_EQ(DockNewWindow::opened(), c.opened);
    }
}

}  // namespace
}  // namespace cv
