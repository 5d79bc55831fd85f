#include "platform/sim/KeyLayout.h"

#include <array>

#include "platform/Events.h"
#include "platform/KeyCodes.h"

namespace mac::sim::KeyLayout {

namespace {

struct KeyText {
    uint16_t code;
    char plain;
    char shifted;
};

constexpr std::array<KeyText, 50> kKeys{{
    {0, 'a', 'A'},  {1, 's', 'S'},  {2, 'd', 'D'},   {3, 'f', 'F'},  {4, 'h', 'H'},  {5, 'g', 'G'},
    {6, 'z', 'Z'},  {7, 'x', 'X'},  {8, 'c', 'C'},   {9, 'v', 'V'},  {11, 'b', 'B'}, {12, 'q', 'Q'},
    {13, 'w', 'W'}, {14, 'e', 'E'}, {15, 'r', 'R'},  {16, 'y', 'Y'}, {17, 't', 'T'}, {18, '1', '!'},
    {19, '2', '@'}, {20, '3', '#'}, {21, '4', '$'},  {22, '6', '^'}, {23, '5', '%'}, {24, '=', '+'},
    {25, '9', '('}, {26, '7', '&'}, {27, '-', '_'},  {28, '8', '*'}, {29, '0', ')'}, {30, ']', '}'},
    {31, 'o', 'O'}, {32, 'u', 'U'}, {33, '[', '{'},  {34, 'i', 'I'}, {35, 'p', 'P'}, {36, '\r', '\r'},
    {37, 'l', 'L'}, {38, 'j', 'J'}, {39, '\'', '"'}, {40, 'k', 'K'}, {41, ';', ':'}, {42, '\\', '|'},
    {43, ',', '<'}, {44, '/', '?'}, {45, 'n', 'N'},  {46, 'm', 'M'}, {47, '.', '>'}, {48, '\t', '\t'},
    {49, ' ', ' '}, {50, '`', '~'},
}};

}  // namespace

std::string text(uint16_t keyCode, bool shift) {
    if (keyCode == KeyCode::section)
        return shift ? "\xC2\xB1" : "\xC2\xA7";  // § and ±
    if (keyCode == KeyCode::backspace)
        return "\x7F";
    if (keyCode == KeyCode::escape)
        return "\x1B";
    for (const auto& k : kKeys)
        if (k.code == keyCode)
            return std::string(1, shift ? k.shifted : k.plain);
    return {};
}

std::optional<Stroke> strokeFor(char c) {
    if (c == '\n')
        c = '\r';
    for (const auto& k : kKeys) {
        if (k.plain == c)
            return Stroke{k.code, false};
        if (k.shifted == c)
            return Stroke{k.code, true};
    }
    return std::nullopt;
}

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
