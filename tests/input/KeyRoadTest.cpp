// The key road as data: key events in, the context they meet, the events that come out.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "main/core/fixes/Usage.h"
#include "main/core/keys/EventDispatcher.h"
#include "main/core/keys/PostedEvents.h"
#include "main/core/shortcuts/Shortcuts.h"
#include "platform/KeyCodes.h"
#include "tests/core/CoreFixture.h"
#include "tests/input/FakeEnvironment.h"
#include "tests/support/Modifiers.h"

namespace cv {
namespace {

using T = mac::EventType;
using F = Fix::Value;
using cv::test::modifiers::C;
using cv::test::modifiers::M;
using cv::test::modifiers::O;
using cv::test::modifiers::S;
// Masks that rows OR into an event's flags. `caps` shows that a lock bit neither stops a match nor
// survives a rewrite, and `fn` and `pad` are bits the system sets on function and arrow keys by
// itself, so matching must not take them for modifiers the user chose.
constexpr uint64_t caps = mac::EventFlag::capsLock, fn = Flag::secondaryFn, pad = Flag::numericPad;
// The flags of an arrow key press. Rows put them on rewritten arrows too, as in Home turning into
// Left with `M | arrow`, because applications should see the arrow as the keyboard would send it.
constexpr uint64_t arrow = arrowFlags;

// One event: down or up, key code, flags, and whether it is an auto-repeat. `unseen` events never
// reach the dispatcher, as while the tap is disabled; `own` ones carry the pass-through marker and
// `posted` ones the marker of the keys Corvalen posts through its own taps; a `late` one is
// answered too late, so the system passes it as it came and disables the tap. `copies` are the
// pasteboard changes made just before the event.
struct Ev {
    // Goes to the dispatcher next to the event itself; rows use key-down and key-up only.
    T type;
    // Wider than the `uint16_t` an event is built from, so that it compares directly with the
    // 64-bit value read back from the event.
    int64_t code;
    uint64_t flags = 0;
    // Written to the event's auto-repeat field on the way in and read back on the way out, so a
    // rewrite that drops the bit fails its row.
    bool repeat = false;
    bool unseen = false;
    bool own = false;
    bool posted = false;
    bool late = false;
    // Added to the environment's change count, so it is the number of changes since the previous
    // event and not a running total.
    int copies = 0;
    // The address bar opens (1) or closes (-1) just before the event.
    int bar = 0;
    // Compares just what an outgoing event shows. The fields that steer the replay are left out,
    // so an expected `down(home, fn)` equals the event that went in as `late(down(home, fn))`. A
    // field added to Ev that the output can show must be added here, or differences in it go
    // unnoticed.
    bool operator==(const Ev& o) const {
        return type == o.type && code == o.code && flags == o.flags && repeat == o.repeat;
    }
};
// The braces fill Ev by position, here and in the two helpers below, so type, code, flags and
// repeat must stay its first four fields in that order.
Ev down(int64_t code, uint64_t flags = 0) {
    return {T::keyDown, code, flags};
}
Ev up(int64_t code, uint64_t flags = 0) {
    return {T::keyUp, code, flags};
}
// A repeat is a key-down with the bit set; there is no event type of its own for it.
Ev repeat(int64_t code, uint64_t flags = 0) {
    return {T::keyDown, code, flags, true};
}
// Like the wrappers that follow, takes the event by value and hands back the changed copy, so it
// can wrap `down`, `up` or another wrapper inside a row.
Ev lost(Ev e) {
    e.unseen = true;
    return e;
}
Ev own(Ev e) {
    e.own = true;
    return e;
}
Ev posted(Ev e) {
    e.posted = true;
    return e;
}
// The dispatcher still handles a late event; only its answer is thrown away. That differs from
// `lost`, where it never hears of the event.
Ev late(Ev e) {
    e.late = true;
    return e;
}
// The difference between 1 and 2 matters after a cut: the cut is sent as a copy, which itself
// changes the pasteboard once. One change therefore leaves the cut pending, while a second one
// means that something else was copied since.
Ev afterCopies(int copies, Ev e) {
    e.copies = copies;
    return e;
}
// The bar keeps this state for the events that follow, until one of them changes it.
Ev barOpens(Ev e) {
    e.bar = 1;
    return e;
}
// The bar is already hidden when this event is handled, so a key-up wrapped in it tests what
// happens to a key whose press the bar took.
Ev barCloses(Ev e) {
    e.bar = -1;
    return e;
}

// An address bar that takes every key while it shows, and notes them.
struct NotingBar : AddressBar {
    // In order of arrival, compared with the row's `toBar` at the end.
    std::vector<Ev> taken;
    // Sets the state kept in the AddressBar base, so that whoever asks the base whether the bar
    // shows gets the same answer that `forward` acts on.
    void show(bool on) { isShowing_ = on; }
    // True means the bar took the key and the application must not get it. While hidden it refuses
    // and notes nothing, which is why the release of "a key typed into the bar comes up there
    // after the bar closed" appears neither in `toBar` nor in `out`.
    bool forward(const mac::Event& event) override {
        if (!isShowing_)
            return false;
        // The repeat bit is not noted, so a repeat typed into the bar would compare as a plain
        // key-down.
        taken.push_back({event.type(), event.keyCode(), event.flags()});
        return true;
    }
    // This and the two overrides below only satisfy the interface. They do not touch `isShowing_`,
    // so in these tests the bar opens and closes solely by `Ev::bar`.
    bool showOverFinder() override { return true; }
    std::optional<mac::Rect> fileDialog(int32_t) override { return std::nullopt; }
    void showOverPanel(mac::Rect, int32_t) override {}
};

// GoogleTest finds this by argument-dependent lookup and prints events with it when a vector
// comparison fails; without it a failure would show raw bytes. `std::hex` sticks to the stream, so
// `std::dec` is needed before the key code of the next event in the same vector is printed.
void PrintTo(const Ev& e, std::ostream* os) {
    *os << (e.type == T::keyDown ? "down " : "up ") << e.code << " flags 0x" << std::hex << e.flags
        << std::dec << (e.repeat ? " repeat" : "");
}

// Stands for an ordinary application, where the fixes under test apply in full.
constexpr const char* textEdit = "com.apple.TextEdit";
// Has rules of its own: Option F4 closes the window here instead of quitting, and Return, F2 and
// Backspace act on files.
constexpr const char* finder = "com.apple.finder";
// Terminals are left alone by the Home and End fix and by Control as Command, since Control C
// means something else there.
constexpr const char* terminal = "com.apple.Terminal";

using Uses = std::vector<Fix>;

// Filled by position, so the order of the fields is part of the table. The defaults let most rows
// stop after `out`; a row that names `uses` has to spell out everything before it, which is where
// the runs of `{}, false, {}` come from. New fields belong at the end, with a default.
struct Row {
    // Put in the trace of each failure, so it should tell the row apart from its neighbours.
    const char* name;
    // The fixes to switch on. Those not listed stay as the fake environment starts them, and rows
    // such as "home with the fix off" count on that being off.
    std::vector<F> fixes;
    // The application that has the keys. Null leaves the environment's application as it was made.
    const char* bundle;
    std::vector<Ev> in;
    // What the application gets, in order. A key that was swallowed or went to the address bar is
    // simply absent.
    std::vector<Ev> out;
    // Names of the actions carried out, such as "force quit". Left empty, it still asserts that
    // none was.
    std::vector<std::string> work = {};
    // Whether text is being edited, as when a file is being renamed in Finder; Return and
    // Backspace must then type and not act.
    bool editing = false;
    // The keys the address bar got.
    std::vector<Ev> toBar = {};
    // The uses counted, in order, where the row names them.
    std::optional<std::vector<Fix>> uses = std::nullopt;
};

// Built once, on the first call, and shared by reference. Many rows change the modifiers between
// press and release on purpose: in "control home" the press carries `C | O | fn` and the release
// only `C | fn`, yet both must come out as Up with `M | arrow`. A release judged by its own flags
// would leave the application with a key that never comes up. When adding a row, write the key-up
// as the application should see it after its press, not as the road would decide it afresh.
const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        // Home and End.
        {"home",
         {F::homeEnd},
         textEdit,
         {down(mac::KeyCode::home, fn), up(mac::KeyCode::home, fn)},
         {down(mac::KeyCode::left, M | arrow), up(mac::KeyCode::left, M | arrow)}},
        {"shift end selects",
         {F::homeEnd},
         textEdit,
         {down(mac::KeyCode::end, S | fn), up(mac::KeyCode::end, S | fn)},
         {down(mac::KeyCode::right, S | M | arrow), up(mac::KeyCode::right, S | M | arrow)}},
        {"control home",
         {F::homeEnd},
         textEdit,
         {down(mac::KeyCode::home, C | O | fn), up(mac::KeyCode::home, C | fn)},
         {down(mac::KeyCode::up, M | arrow), up(mac::KeyCode::up, M | arrow)}},
        {"home in terminal",
         {F::homeEnd},
         terminal,
         {down(mac::KeyCode::home, fn), up(mac::KeyCode::home, fn)},
         {down(mac::KeyCode::home, fn), up(mac::KeyCode::home, fn)}},
        {"home with the fix off",
         {},
         textEdit,
         {down(mac::KeyCode::home, fn), up(mac::KeyCode::home, fn)},
         {down(mac::KeyCode::home, fn), up(mac::KeyCode::home, fn)}},
        // Control as Command.
        {"control c copies, released control first",
         {F::ctrlAsCommand},
         textEdit,
         {down(mac::KeyCode::c, C), up(mac::KeyCode::c)},
         {down(mac::KeyCode::c, M), up(mac::KeyCode::c, M)}},
        {"control c in terminal",
         {F::ctrlAsCommand},
         terminal,
         {down(mac::KeyCode::c, C), up(mac::KeyCode::c, C)},
         {down(mac::KeyCode::c, C), up(mac::KeyCode::c, C)}},
        {"control shift y redoes",
         {F::ctrlAsCommand},
         textEdit,
         {down(mac::KeyCode::y, C | S)},
         {down(mac::KeyCode::z, M | S)}},
        {"control shift backspace deletes a word",
         {F::ctrlAsCommand},
         textEdit,
         {down(mac::KeyCode::backspace, C | S)},
         {down(mac::KeyCode::backspace, O)}},
        {"control shift left selects a word",
         {F::ctrlAsCommand},
         textEdit,
         {down(mac::KeyCode::left, C | S | arrow)},
         {down(mac::KeyCode::left, S | O | arrow)}},
        {"control q and control option c pass",
         {F::ctrlAsCommand},
         textEdit,
         {down(mac::KeyCode::q, C), down(mac::KeyCode::c, C | O)},
         {down(mac::KeyCode::q, C), down(mac::KeyCode::c, C | O)}},
        {"caps lock does not matter, and is dropped by the rewrite",
         {F::ctrlAsCommand},
         textEdit,
         {down(mac::KeyCode::a, C | caps)},
         {down(mac::KeyCode::a, M)}},
        {"control shift c in finder is copy path",
         {F::ctrlAsCommand, F::finderKeys},
         finder,
         {down(mac::KeyCode::c, C | S)},
         {down(mac::KeyCode::c, M | O)},
         {},
         false,
         {},
         Uses{F::finderKeys}},
        {"control shift c in finder without finder keys",
         {F::ctrlAsCommand},
         finder,
         {down(mac::KeyCode::c, C | S)},
         {down(mac::KeyCode::c, M | S)},
         {},
         false,
         {},
         Uses{F::ctrlAsCommand}},
        {"control c counts one use and its release is rewritten",
         {F::ctrlAsCommand},
         textEdit,
         {down(mac::KeyCode::c, C), up(mac::KeyCode::c, C)},
         {down(mac::KeyCode::c, M), up(mac::KeyCode::c, M)},
         {},
         false,
         {},
         Uses{F::ctrlAsCommand}},
        {"control c with the fix off passes and counts nothing",
         {F::finderKeys, F::homeEnd},
         textEdit,
         {down(mac::KeyCode::c, C), up(mac::KeyCode::c, C)},
         {down(mac::KeyCode::c, C), up(mac::KeyCode::c, C)},
         {},
         false,
         {},
         Uses{}},
        {"control v in a virtual machine passes and counts nothing",
         {F::ctrlAsCommand},
         "com.utmapp.UTM",
         {down(mac::KeyCode::v, C), up(mac::KeyCode::v, C)},
         {down(mac::KeyCode::v, C), up(mac::KeyCode::v, C)},
         {},
         false,
         {},
         Uses{}},
        {"control c with another modifier passes",
         {F::ctrlAsCommand},
         textEdit,
         {down(mac::KeyCode::c, C | M), down(mac::KeyCode::c, C | S | O), down(mac::KeyCode::x, M)},
         {down(mac::KeyCode::c, C | M), down(mac::KeyCode::c, C | S | O), down(mac::KeyCode::x, M)},
         {},
         false,
         {},
         Uses{}},
        {"control shift keeps shift on command keys and word moves only",
         {F::ctrlAsCommand},
         textEdit,
         {down(mac::KeyCode::a, C | S), down(mac::KeyCode::y, C),
          down(mac::KeyCode::forwardDelete, C | S | fn), down(mac::KeyCode::right, C | arrow)},
         {down(mac::KeyCode::a, M | S), down(mac::KeyCode::z, M | S), down(mac::KeyCode::forwardDelete, O),
          down(mac::KeyCode::right, O | arrow)}},
        {"control with a key it does not turn passes",
         {F::ctrlAsCommand},
         textEdit,
         {down(mac::KeyCode::b, C), down(mac::KeyCode::up, C | arrow), down(mac::KeyCode::two, C)},
         {down(mac::KeyCode::b, C), down(mac::KeyCode::up, C | arrow), down(mac::KeyCode::two, C)},
         {},
         false,
         {},
         Uses{}},
        {"control c in finder is a copy",
         {F::ctrlAsCommand, F::finderCutPaste, F::finderKeys},
         finder,
         {down(mac::KeyCode::c, C), up(mac::KeyCode::c, C)},
         {down(mac::KeyCode::c, M), up(mac::KeyCode::c, M)},
         {},
         false,
         {},
         Uses{F::ctrlAsCommand}},
        {"a repeat of control c keeps the press's command when control goes",
         {F::ctrlAsCommand},
         textEdit,
         {down(mac::KeyCode::c, C), repeat(mac::KeyCode::c, C), repeat(mac::KeyCode::c), up(mac::KeyCode::c)},
         {down(mac::KeyCode::c, M), repeat(mac::KeyCode::c, M), repeat(mac::KeyCode::c, M),
          up(mac::KeyCode::c, M)}},
        {"control end with both fixes",
         {F::ctrlAsCommand, F::homeEnd},
         textEdit,
         {down(mac::KeyCode::end, C | fn)},
         {down(mac::KeyCode::down, M | arrow)}},
        // The section key.
        {"section deletes forwards, repeats and one up",
         {F::sectionDelete},
         textEdit,
         {down(mac::KeyCode::section), repeat(mac::KeyCode::section), repeat(mac::KeyCode::section),
          up(mac::KeyCode::section)},
         {down(mac::KeyCode::forwardDelete, fn),
          {T::keyDown, mac::KeyCode::forwardDelete, fn, true},
          {T::keyDown, mac::KeyCode::forwardDelete, fn, true},
          up(mac::KeyCode::forwardDelete, fn)}},
        {"shift section types plus-minus",
         {F::sectionDelete},
         textEdit,
         {down(mac::KeyCode::section, S)},
         {down(mac::KeyCode::section, S)}},
        {"control option section opens force quit",
         {F::sectionDelete, F::windowsShortcuts},
         textEdit,
         {down(mac::KeyCode::section, C | O), up(mac::KeyCode::section, C | O)},
         {},
         {"force quit"}},
        // Windows shortcuts.
        {"option f4 quits, whatever is released first",
         {F::windowsShortcuts},
         textEdit,
         {down(mac::KeyCode::f4, O | fn), up(mac::KeyCode::f4, fn)},
         {down(mac::KeyCode::q, M), up(mac::KeyCode::q, M)}},
        {"option f4 in finder closes the window",
         {F::windowsShortcuts},
         finder,
         {down(mac::KeyCode::f4, O | fn)},
         {down(mac::KeyCode::w, M)}},
        {"option shift f4 passes",
         {F::windowsShortcuts},
         textEdit,
         {down(mac::KeyCode::f4, O | S | fn)},
         {down(mac::KeyCode::f4, O | S | fn)}},
        {"print screen",
         {F::windowsShortcuts},
         textEdit,
         {down(mac::KeyCode::f13), up(mac::KeyCode::f13)},
         {},
         {"screenshot"}},
        {"shift print screen passes",
         {F::windowsShortcuts},
         textEdit,
         {down(mac::KeyCode::f13, S)},
         {down(mac::KeyCode::f13, S)}},
        {"control option backspace opens force quit",
         {F::windowsShortcuts},
         textEdit,
         {down(mac::KeyCode::backspace, C | O), down(mac::KeyCode::backspace, C | O | S)},
         {down(mac::KeyCode::backspace, C | O | S)},
         {"force quit"}},
        {"control option digits open dock apps",
         {F::windowsShortcuts},
         textEdit,
         {down(mac::KeyCode::digits[2], C | O), up(mac::KeyCode::digits[2], C | O), down(29, C | O)},
         {down(29, C | O)},
         {"dock app 3"}},
        {"a repeat keeps its press's outcome and does none of the work the road now finds for it",
         {F::windowsShortcuts, F::ctrlAsCommand},
         textEdit,
         {down(mac::KeyCode::digits[2]), repeat(mac::KeyCode::digits[2], C | O),
          up(mac::KeyCode::digits[2], C | O), down(mac::KeyCode::c, C), up(mac::KeyCode::c, C),
          down(mac::KeyCode::digits[1], C | O)},
         {down(mac::KeyCode::digits[2]),
          {T::keyDown, mac::KeyCode::digits[2], C | O, true},
          up(mac::KeyCode::digits[2], C | O),
          down(mac::KeyCode::c, M),
          up(mac::KeyCode::c, M)},
         {"dock app 2"}},
        // Configurable shortcuts; arrows carry the pad and fn bits.
        {"snapping is not built: its shortcut goes to the application",
         {F::snapping},
         textEdit,
         {down(mac::KeyCode::left, C | O | pad | fn), up(mac::KeyCode::left, C | O | pad | fn)},
         {down(mac::KeyCode::left, C | O | pad | fn), up(mac::KeyCode::left, C | O | pad | fn)}},
        {"snap left with its fix off",
         {},
         textEdit,
         {down(mac::KeyCode::left, C | O | arrow)},
         {down(mac::KeyCode::left, C | O | arrow)}},
        {"clipboard history opens whatever its switch",
         {},
         textEdit,
         {down(mac::KeyCode::v, C | O)},
         {},
         {"clipboardHistory"}},
        {"snip", {F::windowsShortcuts}, textEdit, {down(mac::KeyCode::s, S | C | O)}, {}, {"snip"}},
        {"new menu only in finder",
         {F::newItem},
         textEdit,
         {down(mac::KeyCode::n, C | O)},
         {down(mac::KeyCode::n, C | O)}},
        // Finder keys and cut and paste of files.
        {"finder return opens, f2 renames, backspace goes back",
         {F::finderKeys},
         finder,
         {down(mac::KeyCode::returnKey), up(mac::KeyCode::returnKey), down(mac::KeyCode::f2),
          down(mac::KeyCode::backspace)},
         {down(mac::KeyCode::down, M | arrow), up(mac::KeyCode::down, M | arrow),
          down(mac::KeyCode::returnKey), down(mac::KeyCode::leftBracket, M)}},
        {"finder keys leave a name being typed alone",
         {F::finderKeys},
         finder,
         {down(mac::KeyCode::returnKey), down(mac::KeyCode::backspace)},
         {down(mac::KeyCode::returnKey), down(mac::KeyCode::backspace)},
         {},
         true},
        {"finder cut then paste moves",
         {F::finderCutPaste},
         finder,
         {down(mac::KeyCode::x, M), down(mac::KeyCode::v, M)},
         {down(mac::KeyCode::c, M), down(mac::KeyCode::v, M | O)}},
        {"finder cut, copy, paste copies",
         {F::finderCutPaste},
         finder,
         {down(mac::KeyCode::x, M), down(mac::KeyCode::c, M), down(mac::KeyCode::v, M)},
         {down(mac::KeyCode::c, M), down(mac::KeyCode::c, M), down(mac::KeyCode::v, M)}},
        {"the cut's own copy keeps the paste a move",
         {F::finderCutPaste},
         finder,
         {down(mac::KeyCode::x, M), afterCopies(1, down(mac::KeyCode::v, M))},
         {down(mac::KeyCode::c, M), down(mac::KeyCode::v, M | O)}},
        {"a copy made after a pending cut makes the paste a plain paste",
         {F::finderCutPaste},
         finder,
         {down(mac::KeyCode::x, M), afterCopies(2, down(mac::KeyCode::v, M))},
         {down(mac::KeyCode::c, M), down(mac::KeyCode::v, M)}},
        {"control x then control v moves files with control as command",
         {F::finderCutPaste, F::ctrlAsCommand},
         finder,
         {down(mac::KeyCode::x, C), up(mac::KeyCode::x), down(mac::KeyCode::v, C), up(mac::KeyCode::v, C)},
         {down(mac::KeyCode::c, M), up(mac::KeyCode::c, M), down(mac::KeyCode::v, M | O),
          up(mac::KeyCode::v, M | O)}},
        // Bookkeeping.
        {"a key-up with no key-down passes",
         {F::homeEnd, F::ctrlAsCommand},
         textEdit,
         {up(mac::KeyCode::home), up(mac::KeyCode::c, C)},
         {up(mac::KeyCode::home), up(mac::KeyCode::c, C)}},
        {"a release lost while the tap was off does not rewrite a later one",
         {F::ctrlAsCommand},
         textEdit,
         {down(mac::KeyCode::c, C), lost(up(mac::KeyCode::c)), down(mac::KeyCode::c), up(mac::KeyCode::c)},
         {down(mac::KeyCode::c, M), down(mac::KeyCode::c), up(mac::KeyCode::c)}},
        {"a repeat follows its press when the modifiers change",
         {F::homeEnd},
         textEdit,
         {down(mac::KeyCode::home, fn), repeat(mac::KeyCode::home, C | fn), up(mac::KeyCode::home, C | fn)},
         {down(mac::KeyCode::left, M | arrow),
          {T::keyDown, mac::KeyCode::left, M | arrow, true},
          up(mac::KeyCode::left, M | arrow)}},
        {"a posted key never uses or clears the entry of a held key with the same code",
         {F::ctrlAsCommand},
         textEdit,
         {down(mac::KeyCode::v, C), posted(down(mac::KeyCode::v, M)), posted(up(mac::KeyCode::v, M)),
          repeat(mac::KeyCode::v, C), up(mac::KeyCode::v, C)},
         {down(mac::KeyCode::v, M),
          down(mac::KeyCode::v, M),
          up(mac::KeyCode::v, M),
          {T::keyDown, mac::KeyCode::v, M, true},
          up(mac::KeyCode::v, M)}},
        {"a posted key rewritten by a fix has its own key-up rewritten",
         {F::ctrlAsCommand},
         textEdit,
         {down(mac::KeyCode::c, C), posted(down(mac::KeyCode::c, C)), up(mac::KeyCode::c),
          posted(up(mac::KeyCode::c, C))},
         {down(mac::KeyCode::c, M), down(mac::KeyCode::c, M), up(mac::KeyCode::c, M),
          up(mac::KeyCode::c, M)}},
        {"a key-down answered too late leaves no rewrite of its key-up",
         {F::homeEnd},
         textEdit,
         {late(down(mac::KeyCode::home, fn)), up(mac::KeyCode::home, fn)},
         {down(mac::KeyCode::home, fn), up(mac::KeyCode::home, fn)}},
        // The address bar takes the keys typed while it shows, down and up, and nothing else.
        {"a key held before the address bar opened comes up in Finder",
         {F::finderKeys},
         finder,
         {down(mac::KeyCode::escape), barOpens(up(mac::KeyCode::escape))},
         {down(mac::KeyCode::escape), up(mac::KeyCode::escape)}},
        {"a key held while option d opens the bar comes up in Finder",
         {F::finderKeys},
         finder,
         {down(mac::KeyCode::n), barOpens(down(mac::KeyCode::a)), up(mac::KeyCode::a), up(mac::KeyCode::n)},
         {down(mac::KeyCode::n), up(mac::KeyCode::n)},
         {},
         false,
         {down(mac::KeyCode::a), up(mac::KeyCode::a)}},
        {"a key held before the bar opened keeps its repeats and key-up",
         {F::finderKeys},
         finder,
         {down(mac::KeyCode::n), barOpens(repeat(mac::KeyCode::n)), up(mac::KeyCode::n)},
         {down(mac::KeyCode::n), repeat(mac::KeyCode::n), up(mac::KeyCode::n)}},
        {"a key typed into the bar comes up there after the bar closed",
         {F::finderKeys},
         finder,
         {barOpens(down(mac::KeyCode::a)), barCloses(up(mac::KeyCode::a)), down(mac::KeyCode::b),
          up(mac::KeyCode::b)},
         {down(mac::KeyCode::b), up(mac::KeyCode::b)},
         {},
         false,
         {down(mac::KeyCode::a)}},
        {"own keystrokes pass untouched",
         {F::ctrlAsCommand},
         textEdit,
         {own(down(mac::KeyCode::c, C)), own(up(mac::KeyCode::c, C))},
         {down(mac::KeyCode::c, C), up(mac::KeyCode::c, C)}},
    };
    return table;
}

// Adds nothing to the core fixture but the suite's name. Each test builds its own Road, so the
// state of the dispatcher is not shared through the fixture.
class KeyRoadTest : public test::CoreFixture {};

// Replays each row through a real dispatcher, then compares four things: the events let through,
// the keys the bar got, the uses counted where the row names them, and the work done.
TEST_F(KeyRoadTest, EventVectors) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        // New for each row. Held keys, a pending cut and queued work live on between events, and
        // must not reach the next row.
        test::Road road;
        // A reference, since the settings below have to land in the environment this road works
        // with and not in a copy.
        test::FakeEnvironment& env = road.env;
        for (F f : row.fixes)
            env.setOn(f);
        if (row.bundle)
            env.app = KeyApp{700, row.bundle};
        env.editing = row.editing;
        EventDispatcher& dispatcher = road.dispatcher;
        NotingBar bar;
        // The bar is attached only for rows that open or close it. The others run with no address
        // bar set, so the table covers that state of the dispatcher as well.
        if (std::any_of(row.in.begin(), row.in.end(), [](const Ev& e) { return e.bar != 0; }))
            dispatcher.setAddressBar(&bar);
        std::vector<Ev> out;
        for (const Ev& e : row.in) {
            // Comes before the event is handled and before the `unseen` check, so the bar moves
            // even when the event itself is lost. Zero leaves it as the previous event left it.
            if (e.bar)
                bar.show(e.bar > 0);
            // Skipped before anything is built, so the dispatcher goes on believing the key is
            // held. The row about a lost release needs just that: the next plain press of C has to
            // replace the old entry. The `copies` of a skipped event are not counted either.
            if (e.unseen)
                continue;
            auto event = mac::Event::keyboard(nullptr, static_cast<uint16_t>(e.code), e.type == T::keyDown);
            // Sets the flags outright, so the event carries what the row says and nothing that
            // came with its creation.
            event.setFlags(e.flags);
            // Written for every event, zero included, so that the bit never depends on how the
            // event was made.
            event.setIntegerValue(mac::EventField::keyboardAutorepeat, e.repeat);
            // Both marks go into the same field, so an event carries one or the other. The
            // dispatcher lets an event with this one through unchanged: Control C stays Control C
            // even with the fix on.
            if (e.own)
                event.setIntegerValue(mac::EventField::sourceUserData, ownKeystrokeMark);
            // Unlike the pass-through mark, this one does not exempt the key: a posted Control C
            // is rewritten too. What it changes is the bookkeeping, as posted keys are kept apart
            // from held ones with the same code.
            if (e.posted)
                event.setIntegerValue(mac::EventField::sourceUserData, selfMadeMark);
            // Must come before `handle`, where a paste decides whether the cut is still pending.
            // After Command X, a count raised by 1 gives `M | O`, a move; raised by 2, it gives a
            // plain `M`.
            env.changeCount += e.copies;
            // `handle` rewrites the event in place, so its first state is kept here for the late
            // branch.
            const mac::Event original = event;
            // True lets the event go on, with whatever was rewritten in it; false means it was
            // swallowed, taken by the bar or turned into work.
            const bool passed = dispatcher.handle(e.type, event, now());
            // The order is that of the system: the dispatcher first decides and notes its rewrite,
            // and only then learns that the tap was disabled. It must then forget the rewrite.
            // Otherwise the application, having got Home down as it came, would be sent the
            // release of Left.
            if (e.late) {
                // The system gave up waiting: the event went on as it came.
                dispatcher.tapDisabled(T::tapDisabledByTimeout);
                // Added whatever `handle` answered, and from the kept copy, since neither the
                // answer nor the rewrite reached the application.
                out.push_back({e.type, original.keyCode(), original.flags(), e.repeat});
            } else if (passed) {
                // Code, flags and repeat are read back from the event, because that is where a
                // rewrite shows.
                out.push_back({e.type, event.keyCode(), event.flags(),
                               event.integerValue(mac::EventField::keyboardAutorepeat) != 0});
            }
        }
        // Order and number count as well: a swallowed event that slips through, or one let through
        // twice, fails here.
        EXPECT_EQ(out, row.out);
        EXPECT_EQ(bar.taken, row.toBar);
        // Not the same as an empty list. A row without `uses` says nothing about counting, while
        // `Uses{}` asserts that no use was counted.
        if (row.uses) {
            // Compares the fixes by their raw names, so that a failure prints readable text.
            auto names = [](const Uses& uses) {
                std::vector<std::string_view> n;
                for (Fix f : uses)
                    n.push_back(f.rawValue());
                return n;
            };
            EXPECT_EQ(names(env.uses), names(*row.uses));
        }
        // Handling a key only queues its work. It runs here, after the last event, so `performed`
        // is still incomplete before this call and must be compared after it.
        road.runQueued();
        EXPECT_EQ(road.performed, row.work);
    }
}

// With the application held and the counts of the application at hand, the second press of a key
// is decided from memory alone; it must come out, and be counted, as when everything is asked.
TEST_F(KeyRoadTest, ControlAsCommandDecidesAlikeFromMemoryAndByAsking) {
    // The same expectation serves both ways of deciding, which is what makes the test a
    // comparison.
    struct Case {
        const char* name;
        const char* bundle;
        // Passed on to `setOn`, so the case with the fix off switches it off explicitly and does
        // not lean on a default.
        bool on;
        std::vector<Ev> out;
        // Uses are counted once for each rewritten press and not for its release: three presses
        // give 3, though six events come in.
        size_t counted;
    };
    // Three presses of Z, with Shift added on the second. The last repeats the first, so the same
    // key is decided once more after the road has already met it. No event is a repeat or lost, so
    // the loop below can do without those branches.
    const std::vector<Ev> in = {down(mac::KeyCode::z, C),     up(mac::KeyCode::z, C),
                                down(mac::KeyCode::z, C | S), up(mac::KeyCode::z, C | S),
                                down(mac::KeyCode::z, C),     up(mac::KeyCode::z, C)};
    // Where nothing may be rewritten, `in` itself is the expected output and the count is 0.
    const std::vector<Case> cases = {
        {"a plain application",
         textEdit,
         true,
         {down(mac::KeyCode::z, M), up(mac::KeyCode::z, M), down(mac::KeyCode::z, M | S),
          up(mac::KeyCode::z, M | S), down(mac::KeyCode::z, M), up(mac::KeyCode::z, M)},
         3},
        {"Finder",
         finder,
         true,
         {down(mac::KeyCode::z, M), up(mac::KeyCode::z, M), down(mac::KeyCode::z, M | S),
          up(mac::KeyCode::z, M | S), down(mac::KeyCode::z, M), up(mac::KeyCode::z, M)},
         3},
        {"an excluded terminal", terminal, true, in, 0},
        {"the fix off", textEdit, false, in, 0},
    };
    for (const Case& c : cases) {
        // Asking runs first, then memory, each with a new road, so that nothing learned in one run
        // helps the other.
        for (bool fromMemory : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fromMemory ? ", from memory" : ", asking"));
            test::Road road;
            test::FakeEnvironment& env = road.env;
            env.setOn(F::ctrlAsCommand, c.on);
            env.app = KeyApp{700, c.bundle};
            // Kept in a suite named for this test. The exact totals below need it to start from
            // zero for this fix.
            Usage usage(*mac::Preferences::suite("com.corvalen.test.keyroad"), now());
            // Done once `env.app` is set, so that there is an application to hold. From here on
            // uses are counted in `usage`, which is why the total is read from a different place
            // below.
            if (fromMemory) {
                env.holdApplication();
                env.countIn(usage);
            }
            std::vector<Ev> out;
            for (const Ev& e : in) {
                auto event =
                    mac::Event::keyboard(nullptr, static_cast<uint16_t>(e.code), e.type == T::keyDown);
                event.setFlags(e.flags);
                // Swallowed events would be missing from `out`; none is expected, so each case
                // lists all six.
                if (road.dispatcher.handle(e.type, event, now()))
                    out.push_back({e.type, event.keyCode(), event.flags()});
            }
            EXPECT_EQ(out, c.out);
            // When asking, `env.uses` holds the uses of every fix, yet its size will do, because
            // Control as Command is the only fix this test sets.
            const size_t counted =
                fromMemory ? size_t(usage.total(UsageItem{Fix::ctrlAsCommand})) : env.uses.size();
            EXPECT_EQ(counted, c.counted);
        }
    }
}

// Keys are handled while the user types, so looking up the application or the text focus for each
// letter would slow down typing. A plain letter must be settled from its code and flags alone.
TEST_F(KeyRoadTest, PlainTypingNeverAsksWhichApplicationHasTheKeys) {
    test::Road road;
    test::FakeEnvironment& env = road.env;
    // With all fixes on and Finder in front, a lookup has the best chance to happen, so a count of
    // zero means something.
    env.allOn();
    env.app = KeyApp{700, finder};
    EventDispatcher& dispatcher = road.dispatcher;
    // Several of these keys have a meaning with a modifier, such as C, X and V, and are therefore
    // the ones likely to cause a needless lookup. Return and Backspace are left out: Finder keys
    // act on them without a modifier, so they do need the context.
    for (int64_t code : {mac::KeyCode::a, mac::KeyCode::c, mac::KeyCode::v, mac::KeyCode::x, mac::KeyCode::d,
                         mac::KeyCode::l, mac::KeyCode::space}) {
        auto e = mac::Event::keyboard(nullptr, static_cast<uint16_t>(code), true);
        EXPECT_TRUE(dispatcher.handle(T::keyDown, e, now()));
    }
    // Checked after the loop, so a single read for any of the keys fails the test.
    EXPECT_EQ(env.contextReads, 0);
    EXPECT_EQ(env.editingReads, 0);
}

// Recording a shortcut needs the keys as they are typed, so the road steps aside for the time
// being. What it noted about keys already held must survive that.
TEST_F(KeyRoadTest, WhileRecordingEveryKeyPassesAndEntriesStay) {
    test::Road road;
    test::FakeEnvironment& env = road.env;
    env.allOn();
    env.app = KeyApp{700, textEdit};
    EventDispatcher& dispatcher = road.dispatcher;
    // Pressed before recording begins. Home is rewritten to Left, which leaves an entry saying how
    // its release has to come out.
    auto home = mac::Event::keyboard(nullptr, mac::KeyCode::home, true);
    // An assertion that ends the test, since the rest is about the entry this press leaves.
    ASSERT_TRUE(dispatcher.handle(T::keyDown, home, now()));
    road.shortcuts.recording = true;
    auto copy = mac::Event::keyboard(nullptr, mac::KeyCode::c, true);
    // With the fix on, Control C would normally come out as Command C. Unchanged flags therefore
    // show that no rewrite took place.
    copy.setFlags(C);
    EXPECT_TRUE(dispatcher.handle(T::keyDown, copy, now()));
    EXPECT_EQ(copy.flags(), C);
    // Released while recording: it passes as Home, although its press went out as Left.
    auto homeUp = mac::Event::keyboard(nullptr, mac::KeyCode::home, false);
    EXPECT_TRUE(dispatcher.handle(T::keyUp, homeUp, now()));
    EXPECT_EQ(homeUp.keyCode(), mac::KeyCode::home);
    road.shortcuts.recording = false;
    // The release above was not matched with its press, so the entry must still be there. An
    // implementation that cleared or used entries while recording would fail here.
    EXPECT_TRUE(dispatcher.pendingUp().find(mac::KeyCode::home).has_value());
}

TEST_F(KeyRoadTest, TraceKeepsTwelveKeysOnlyWhileTheSelfTestRuns) {
    test::Road road;
    test::FakeEnvironment& env = road.env;
    env.app = KeyApp{700, finder};
    EventDispatcher& dispatcher = road.dispatcher;
    // The answer of `handle` is ignored, because only the trace matters here. Just key-downs are
    // sent, one for each line expected.
    auto press = [&](int64_t code) {
        auto e = mac::Event::keyboard(nullptr, static_cast<uint16_t>(code), true);
        dispatcher.handle(T::keyDown, e, now());
    };
    // The self-test is not running yet, so this key must leave no line.
    press(mac::KeyCode::a);
    EXPECT_TRUE(dispatcher.keyTrace().lines().empty());
    env.selfTest = true;
    // Two more than the trace may hold, so its size shows whether it is bounded.
    for (int i = 0; i < 14; ++i)
        press(mac::KeyCode::returnKey);
    // Ends the test on a wrong size, since calling `back()` on an empty list would be undefined.
    ASSERT_EQ(dispatcher.keyTrace().lines().size(), 12u);
    // Pins the text of a line: 36 is the code of Return, followed by the modifiers, the bundle of
    // the application and the editing state. Note that it names the key as pressed, not the Down
    // arrow that Finder keys turn it into.
    EXPECT_EQ(dispatcher.keyTrace().lines().back(), "key 36 mods 0 focus com.apple.finder editing false");
}

// A stand-in for the Dock's new-window click: a shift-click or middle click on its one icon is
// taken, and the application opened.
struct DockIconWatcher : PointerWatcher {
    // Spans 280 to 320 across and 860 to 900 down, so the test's point at 300, 880 lies inside and
    // the one at 600, 400 does not.
    mac::Rect icon{280, 860, 40, 40};
    // Grows when the queued work runs, not when the press is taken.
    std::vector<std::string> opened;
    PressDecision pressed(const ButtonPress& press, InputEnvironment&) override {
        // The left button, 0, needs Shift, while the middle one, 2, counts by itself. Any other
        // button, such as the 3 used below, is not wanted even on the icon.
        const bool wanted = (press.button == 0 && (press.flags & Flag::shift)) || press.button == 2;
        // Passing leaves the press untouched, and an untouched press is what clears a swallow left
        // over from an earlier one.
        if (!wanted || !icon.contains(press.at))
            return PressDecision::pass();
        // The work captures `this` and is run later from the queue, so the watcher has to outlive
        // that queue's run.
        return PressDecision::taken([this] { opened.push_back("viewer"); });
    }
};

// A one-shot release swallow belongs to the press that set it and to its button: when that
// release never reached the tap, the next untouched press of the same button clears it, so its
// own release gets through; another button's release is never eaten.
TEST_F(KeyRoadTest, ReleaseSwallowsBelongToTheirPressAndButton) {
    struct Click {
        T type;
        mac::Point at;
        uint64_t flags = 0;
        bool unseen = false;
        // Minus 1 keeps the number the event was created with. Only clicks of an extra button set
        // it.
        int64_t button = -1;
    };
    // One point on the icon of DockIconWatcher and one well away from it.
    const mac::Point icon{300, 880}, elsewhere{600, 400};
    const mac::EventType leftDown = T::leftMouseDown, leftUp = T::leftMouseUp;
    // The system reports every button beyond left and right with these two types, so the type
    // alone cannot tell the middle button from button 3; the number in the event has to.
    const mac::EventType midDown = T::otherMouseDown, midUp = T::otherMouseUp;
    struct Case {
        const char* name;
        std::vector<Click> in;
        // Types only. A case is told by which presses and releases get through and in what order.
        std::vector<T> passed;
        std::vector<std::string> opened;
    };
    // In each case the press on the icon is taken and so absent from `passed`. Take the lost left
    // release: the press arms a swallow, its release is never seen, and the press elsewhere clears
    // the swallow, so the last release passes. In the last case the click of button 3 falls
    // between the middle press and release; both its events must pass while the swallow stays
    // armed for the middle button.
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
        {"the middle swallow never eats another extra button's release",
         {{midDown, icon}, {midDown, elsewhere, 0, false, 3}, {midUp, elsewhere, 0, false, 3}, {midUp, icon}},
         {midDown, midUp},
         {"viewer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case, so a swallow still armed at the end of one cannot eat a release in
        // the next.
        test::Road road;
        test::FakeEnvironment& env = road.env;
        env.app = KeyApp{700, textEdit};
        DockIconWatcher dock;
        // Registered by reference, so `dock` must stay alive as long as events are handled.
        road.dispatcher.addPointerWatcher(dock);
        std::vector<T> passed;
        for (const Click& click : c.in) {
            // The release that never reached the tap: the dispatcher is not told, and its swallow
            // stays armed.
            if (click.unseen)
                continue;
            const bool middle = click.type == midDown || click.type == midUp;
            auto e = mac::Event::mouse(nullptr, click.type, click.at,
                                       middle ? mac::MouseButton::center : mac::MouseButton::left);
            // Has to follow the creation of the event, which has already set the number of the
            // centre button; for button 3 this replaces it.
            if (click.button >= 0)
                e.setIntegerValue(mac::EventField::mouseButtonNumber, click.button);
            // Shift travels in the flags, and the watcher decides by them whether a left click is
            // wanted.
            e.setFlags(click.flags);
            if (road.dispatcher.handle(click.type, e, now()))
                passed.push_back(click.type);
        }
        // The opening is only queued when the press is taken. It is run here while `dock`, which
        // it writes to, still exists.
        for (auto& work : env.queued)
            work();
        EXPECT_EQ(passed, c.passed);
        // Exactly one "viewer": the press on the icon opens the application once, and neither its
        // release nor the click elsewhere opens it again.
        EXPECT_EQ(dock.opened, c.opened);
    }
}

}  // namespace
}  // namespace cv
