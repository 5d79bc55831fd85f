/*
 * Translates between virtual key codes and text through fixed tables: one shared by all layouts
 * and one per layout. Which layout table applies is looked up on the desktop at each call, so
 * nothing here has to be refreshed when the user switches. Typing goes from key to text, and
 * synthesising input goes from character to key and Shift; both search the shared table first.
 * Separate switches relate modifier keys to event flags and give the extra flags that some keys'
 * events carry.
 */
#include "platform/sim/KeyLayout.h"

#include <span>
#include <string_view>

#include "platform/Events.h"
#include "platform/KeyCodes.h"
#include "platform/sim/Desktop.h"

namespace mac::sim::KeyLayout {

namespace {

// What a key types: plain and with Shift, in UTF-8.
struct KeyText {
    // The virtual key code names a physical position, so the same code recurs in each layout's
    // table with different text.
    uint16_t code;
    const char* plain;
    const char* shifted;
};

// The keys every layout shares: Return, Tab, Space, Delete, Escape and the numeric keypad.
constexpr KeyText kCommon[] = {
    {36, "\r", "\r"}, {48, "\t", "\t"}, {49, " ", " "}, {51, "\x7F", "\x7F"}, {53, "\x1B", "\x1B"},
    {65, ".", "."},   {67, "*", "*"},   {69, "+", "+"}, {75, "/", "/"},       {78, "-", "-"},
    {81, "=", "="},   {82, "0", "0"},   {83, "1", "1"}, {84, "2", "2"},       {85, "3", "3"},
    {86, "4", "4"},   {87, "5", "5"},   {88, "6", "6"}, {89, "7", "7"},       {91, "8", "8"},
    {92, "9", "9"},
};

// No code here or in the other two layout tables also appears in kCommon, so searching kCommon
// first hides no layout key.
constexpr KeyText kUS[] = {
    {0, "a", "A"},  {1, "s", "S"},  {2, "d", "D"},   {3, "f", "F"},  {4, "h", "H"},  {5, "g", "G"},
    {6, "z", "Z"},  {7, "x", "X"},  {8, "c", "C"},   {9, "v", "V"},  {10, "§", "±"}, {11, "b", "B"},
    {12, "q", "Q"}, {13, "w", "W"}, {14, "e", "E"},  {15, "r", "R"}, {16, "y", "Y"}, {17, "t", "T"},
    {18, "1", "!"}, {19, "2", "@"}, {20, "3", "#"},  {21, "4", "$"}, {22, "6", "^"}, {23, "5", "%"},
    {24, "=", "+"}, {25, "9", "("}, {26, "7", "&"},  {27, "-", "_"}, {28, "8", "*"}, {29, "0", ")"},
    {30, "]", "}"}, {31, "o", "O"}, {32, "u", "U"},  {33, "[", "{"}, {34, "i", "I"}, {35, "p", "P"},
    {37, "l", "L"}, {38, "j", "J"}, {39, "'", "\""}, {40, "k", "K"}, {41, ";", ":"}, {42, "\\", "|"},
    {43, ",", "<"}, {44, "/", "?"}, {45, "n", "N"},  {46, "m", "M"}, {47, ".", ">"}, {50, "`", "~"},
};

// Apple's French layout: A and Q, Z and W swapped, M beside L, the digits shifted.
constexpr KeyText kFrench[] = {
    {0, "q", "Q"},  {1, "s", "S"},  {2, "d", "D"},   {3, "f", "F"},  {4, "h", "H"},  {5, "g", "G"},
    {6, "w", "W"},  {7, "x", "X"},  {8, "c", "C"},   {9, "v", "V"},  {10, "@", "#"}, {11, "b", "B"},
    {12, "a", "A"}, {13, "z", "Z"}, {14, "e", "E"},  {15, "r", "R"}, {16, "y", "Y"}, {17, "t", "T"},
    {18, "&", "1"}, {19, "é", "2"}, {20, "\"", "3"}, {21, "'", "4"}, {22, "§", "6"}, {23, "(", "5"},
    {24, "-", "_"}, {25, "ç", "9"}, {26, "è", "7"},  {27, ")", "°"}, {28, "!", "8"}, {29, "à", "0"},
    {30, "$", "*"}, {31, "o", "O"}, {32, "u", "U"},  {33, "^", "¨"}, {34, "i", "I"}, {35, "p", "P"},
    {37, "l", "L"}, {38, "j", "J"}, {39, "ù", "%"},  {40, "k", "K"}, {41, "m", "M"}, {42, "`", "£"},
    {43, ";", "."}, {44, "=", "+"}, {45, "n", "N"},  {46, ",", "?"}, {47, ":", "/"}, {50, "<", ">"},
};

// Apple's German layout: Y and Z swapped, the umlauts beside L and P.
constexpr KeyText kGerman[] = {
    {0, "a", "A"},  {1, "s", "S"},   {2, "d", "D"},  {3, "f", "F"},  {4, "h", "H"},  {5, "g", "G"},
    {6, "y", "Y"},  {7, "x", "X"},   {8, "c", "C"},  {9, "v", "V"},  {10, "^", "°"}, {11, "b", "B"},
    {12, "q", "Q"}, {13, "w", "W"},  {14, "e", "E"}, {15, "r", "R"}, {16, "z", "Z"}, {17, "t", "T"},
    {18, "1", "!"}, {19, "2", "\""}, {20, "3", "§"}, {21, "4", "$"}, {22, "6", "&"}, {23, "5", "%"},
    {24, "´", "`"}, {25, "9", ")"},  {26, "7", "/"}, {27, "ß", "?"}, {28, "8", "("}, {29, "0", "="},
    {30, "+", "*"}, {31, "o", "O"},  {32, "u", "U"}, {33, "ü", "Ü"}, {34, "i", "I"}, {35, "p", "P"},
    {37, "l", "L"}, {38, "j", "J"},  {39, "ä", "Ä"}, {40, "k", "K"}, {41, "ö", "Ö"}, {42, "#", "'"},
    {43, ",", ";"}, {44, "-", "_"},  {45, "n", "N"}, {46, "m", "M"}, {47, ".", ":"}, {50, "<", ">"},
};

// Pairs a layout's public description with a view of its keys; the span owns nothing and relies on
// the tables living as long as the process.
struct LayoutTable {
    KeyLayout::Layout layout;
    std::span<const KeyText> keys;
};

// The first entry doubles as the fallback in currentTable, so U.S. has to stay at the top; the
// order is also the one that layouts() reports.
const LayoutTable kLayouts[] = {
    {{"com.apple.keylayout.US", "U.S."}, kUS},
    {{"com.apple.keylayout.French", "French"}, kFrench},
    {{"com.apple.keylayout.German", "German"}, kGerman},
};

// Compares the desktop's stored identifier with each table by text. Without a desktop, or with an
// identifier that matches no table, the first table serves, so callers need no error path.
const LayoutTable& currentTable() {
    if (Desktop::exists()) {
        const std::string& chosen = Desktop::shared().keyboardLayout();
        for (const LayoutTable& t : kLayouts)
            if (chosen == t.layout.identifier)
                return t;
    }
    return kLayouts[0];
}

}  // namespace

const std::vector<Layout>& layouts() {
    // Built once, on the first call, so the returned reference stays valid and its contents do not
    // change afterwards.
    static const std::vector<Layout> all = [] {
        std::vector<Layout> out;
        for (const LayoutTable& t : kLayouts)
            out.push_back(t.layout);
        return out;
    }();
    return all;
}

std::string current() {
    return currentTable().layout.identifier;
}

// The identifier is checked against the tables before the desktop is touched, so an unknown one
// leaves the current layout as it was.
bool select(const std::string& identifier) {
    for (const LayoutTable& t : kLayouts)
        if (identifier == t.layout.identifier) {
            Desktop::shared().setKeyboardLayout(identifier);
            return true;
        }
    return false;
}

// Example: key 12 without Shift gives "q" on U.S. and "a" on French, while key 36 gives a carriage
// return on both because kCommon answers first.
std::string text(uint16_t keyCode, bool shift) {
    for (const KeyText& k : kCommon)
        if (k.code == keyCode)
            return shift ? k.shifted : k.plain;
    for (const KeyText& k : currentTable().keys)
        if (k.code == keyCode)
            return shift ? k.shifted : k.plain;
    // Keys found in neither table, such as the arrows, come out as an empty string.
    return {};
}

// Finds the first table entry whose whole text is the character. On U.S., '!' gives key 18 with
// Shift; on French it gives key 28 without. Digits are found in kCommon, so '1' gives keypad key
// 83 on every layout and needs no Shift even on French.
std::optional<Stroke> strokeFor(char c) {
    // The Return key's entry holds a carriage return, so a newline has to be turned into one to
    // find it.
    if (c == '\n')
        c = '\r';
    // Made a one-character string to compare with the tables' UTF-8 text. Entries of several
    // bytes, such as "é", cannot equal it, and a zero character becomes an empty string, which no
    // entry holds.
    const char typed[2] = {c, 0};
    // The current layout is fetched once, when this list is built, so the whole search runs
    // against one layout.
    for (std::span<const KeyText> keys : {std::span<const KeyText>(kCommon), currentTable().keys})
        for (const KeyText& k : keys) {
            // Plain is tried before shifted, so keys with the same text both ways, such as Space,
            // are reported without Shift.
            if (std::string_view(k.plain) == typed)
                return Stroke{k.code, false};
            if (std::string_view(k.shifted) == typed)
                return Stroke{k.code, true};
        }
    return std::nullopt;
}

// Matches the whole value, so it takes exactly one flag: two flags combined fall through to
// nothing.
std::optional<uint16_t> modifierKey(uint64_t flag) {
    switch (flag) {
        case EventFlag::command:
            return KeyCode::leftCommand;
        case EventFlag::shift:
            return KeyCode::leftShift;
        case EventFlag::capsLock:
            return KeyCode::capsLock;
        case EventFlag::option:
            return KeyCode::leftOption;
        case EventFlag::control:
            return KeyCode::leftControl;
        case EventFlag::secondaryFn:
            return KeyCode::function;
        default:
            return std::nullopt;
    }
}

// Left and right keys share one flag, so going through modifierKey and back loses the side: right
// Shift gives the shift flag, which maps to left Shift.
uint64_t modifierFlag(uint16_t keyCode) {
    switch (keyCode) {
        case KeyCode::rightCommand:
        case KeyCode::leftCommand:
            return EventFlag::command;
        case KeyCode::leftShift:
        case KeyCode::rightShift:
            return EventFlag::shift;
        case KeyCode::capsLock:
            return EventFlag::capsLock;
        case KeyCode::leftOption:
        case KeyCode::rightOption:
            return EventFlag::option;
        case KeyCode::leftControl:
        case KeyCode::rightControl:
            return EventFlag::control;
        case KeyCode::function:
            return EventFlag::secondaryFn;
        default:
            return 0;
    }
}

uint64_t deviceFlags(uint16_t keyCode) {
    switch (keyCode) {
        case KeyCode::left:
        case KeyCode::right:
        case KeyCode::down:
        case KeyCode::up:
            // Arrows carry both flags; the group below gets the function flag without the
            // numeric-pad one.
            return EventFlag::numericPad | EventFlag::secondaryFn;
        case 114:  // help
        case KeyCode::home:
        case KeyCode::pageUp:
        case KeyCode::forwardDelete:
        case KeyCode::end:
        case KeyCode::pageDown:
        case KeyCode::f5:
        case KeyCode::f6:
        case KeyCode::f7:
        case KeyCode::f3:
        case KeyCode::f8:
        case KeyCode::f9:
        case KeyCode::f11:
        case KeyCode::f13:
        case 107:
        case KeyCode::f10:
        case KeyCode::f12:
        case 113:
        case KeyCode::f4:
        case KeyCode::f2:
        case KeyCode::f1:
            return EventFlag::secondaryFn;
        default:
            return 0;
    }
}

}  // namespace mac::sim::KeyLayout
