#include "platform/sim/KeyLayout.h"

#include <array>

#include "platform/Events.h"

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
    if (keyCode == 10)
        return shift ? "\xC2\xB1" : "\xC2\xA7";  // § and ±
    if (keyCode == 51)
        return "\x7F";
    if (keyCode == 53)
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
            return 55;
        case EventFlag::shift:
            return 56;
        case EventFlag::capsLock:
            return 57;
        case EventFlag::option:
            return 58;
        case EventFlag::control:
            return 59;
        case EventFlag::secondaryFn:
            return 63;
        default:
            return std::nullopt;
    }
}

uint64_t modifierFlag(uint16_t keyCode) {
    switch (keyCode) {
        case 54:
        case 55:
            return EventFlag::command;
        case 56:
        case 60:
            return EventFlag::shift;
        case 57:
            return EventFlag::capsLock;
        case 58:
        case 61:
            return EventFlag::option;
        case 59:
        case 62:
            return EventFlag::control;
        case 63:
            return EventFlag::secondaryFn;
        default:
            return 0;
    }
}

uint64_t deviceFlags(uint16_t keyCode) {
    switch (keyCode) {
        case 123:
        case 124:
        case 125:
        case 126:
            return EventFlag::numericPad | EventFlag::secondaryFn;
        case 114:  // help
        case 115:  // home
        case 116:  // page up
        case 117:  // forward delete
        case 119:  // end
        case 121:  // page down
        case 96:
        case 97:
        case 98:
        case 99:
        case 100:
        case 101:
        case 103:
        case 105:
        case 107:
        case 109:
        case 111:
        case 113:
        case 118:
        case 120:
        case 122:
            return EventFlag::secondaryFn;
        default:
            return 0;
    }
}

}  // namespace mac::sim::KeyLayout
