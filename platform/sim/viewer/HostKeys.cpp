/*
 * Finds the Mac key for one SDL scan code, without keeping any state. A switch settles the keys
 * that need special handling, and what it leaves is searched for in two tables of ordinary keys.
 * The kind in the answer decides how HostInput sends the key and whether it remembers it as held,
 * so a key moved to another kind changes its behaviour, not just its code.
 */
#include "platform/sim/viewer/HostKeys.h"

#include <SDL2/SDL_scancode.h>

namespace mac::sim {

namespace {

// The search takes the first row with the scan code, so a second row for the same one would have
// no effect. Mac codes may repeat: F13 and Print Screen both give 105, and HostInput, which tracks
// codes, sees them as one key.
struct Row {
    SDL_Scancode scancode;
    uint16_t code;
};

// The keys that type or move: scan code, Mac virtual key.
constexpr Row kKeys[] = {
    {SDL_SCANCODE_A, 0},
    {SDL_SCANCODE_S, 1},
    {SDL_SCANCODE_D, 2},
    {SDL_SCANCODE_F, 3},
    {SDL_SCANCODE_H, 4},
    {SDL_SCANCODE_G, 5},
    {SDL_SCANCODE_Z, 6},
    {SDL_SCANCODE_X, 7},
    {SDL_SCANCODE_C, 8},
    {SDL_SCANCODE_V, 9},
    {SDL_SCANCODE_NONUSBACKSLASH, 10},
    {SDL_SCANCODE_B, 11},
    {SDL_SCANCODE_Q, 12},
    {SDL_SCANCODE_W, 13},
    {SDL_SCANCODE_E, 14},
    {SDL_SCANCODE_R, 15},
    {SDL_SCANCODE_Y, 16},
    {SDL_SCANCODE_T, 17},
    {SDL_SCANCODE_1, 18},
    {SDL_SCANCODE_2, 19},
    {SDL_SCANCODE_3, 20},
    {SDL_SCANCODE_4, 21},
    {SDL_SCANCODE_6, 22},
    {SDL_SCANCODE_5, 23},
    {SDL_SCANCODE_EQUALS, 24},
    {SDL_SCANCODE_9, 25},
    {SDL_SCANCODE_7, 26},
    {SDL_SCANCODE_MINUS, 27},
    {SDL_SCANCODE_8, 28},
    {SDL_SCANCODE_0, 29},
    {SDL_SCANCODE_RIGHTBRACKET, 30},
    {SDL_SCANCODE_O, 31},
    {SDL_SCANCODE_U, 32},
    {SDL_SCANCODE_LEFTBRACKET, 33},
    {SDL_SCANCODE_I, 34},
    {SDL_SCANCODE_P, 35},
    {SDL_SCANCODE_RETURN, 36},
    {SDL_SCANCODE_L, 37},
    {SDL_SCANCODE_J, 38},
    {SDL_SCANCODE_APOSTROPHE, 39},
    {SDL_SCANCODE_K, 40},
    {SDL_SCANCODE_SEMICOLON, 41},
    {SDL_SCANCODE_BACKSLASH, 42},
    {SDL_SCANCODE_NONUSHASH, 42},
    {SDL_SCANCODE_COMMA, 43},
    {SDL_SCANCODE_SLASH, 44},
    {SDL_SCANCODE_N, 45},
    {SDL_SCANCODE_M, 46},
    {SDL_SCANCODE_PERIOD, 47},
    {SDL_SCANCODE_TAB, 48},
    {SDL_SCANCODE_SPACE, 49},
    {SDL_SCANCODE_GRAVE, 50},
    {SDL_SCANCODE_BACKSPACE, 51},
    {SDL_SCANCODE_ESCAPE, 53},
    {SDL_SCANCODE_F17, 64},
    {SDL_SCANCODE_KP_PERIOD, 65},
    {SDL_SCANCODE_KP_MULTIPLY, 67},
    {SDL_SCANCODE_KP_PLUS, 69},
    {SDL_SCANCODE_NUMLOCKCLEAR, 71},
    {SDL_SCANCODE_KP_DIVIDE, 75},
    {SDL_SCANCODE_KP_ENTER, 76},
    {SDL_SCANCODE_KP_MINUS, 78},
    {SDL_SCANCODE_F18, 79},
    {SDL_SCANCODE_F19, 80},
    {SDL_SCANCODE_KP_EQUALS, 81},
    {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_KP_1, 83},
    {SDL_SCANCODE_KP_2, 84},
    {SDL_SCANCODE_KP_3, 85},
    {SDL_SCANCODE_KP_4, 86},
    {SDL_SCANCODE_KP_5, 87},
    {SDL_SCANCODE_KP_6, 88},
    {SDL_SCANCODE_KP_7, 89},
    {SDL_SCANCODE_KP_8, 91},
    {SDL_SCANCODE_KP_9, 92},
    {SDL_SCANCODE_F5, 96},
    {SDL_SCANCODE_F6, 97},
    {SDL_SCANCODE_F7, 98},
    {SDL_SCANCODE_F3, 99},
    {SDL_SCANCODE_F8, 100},
    {SDL_SCANCODE_F9, 101},
    {SDL_SCANCODE_F11, 103},
    {SDL_SCANCODE_F13, 105},
    {SDL_SCANCODE_PRINTSCREEN, 105},
    {SDL_SCANCODE_F16, 106},
    {SDL_SCANCODE_F14, 107},
    {SDL_SCANCODE_SCROLLLOCK, 107},
    {SDL_SCANCODE_F10, 109},
    {SDL_SCANCODE_F12, 111},
    {SDL_SCANCODE_F15, 113},
    {SDL_SCANCODE_PAUSE, 113},
    {SDL_SCANCODE_INSERT, 114},
    {SDL_SCANCODE_HOME, 115},
    {SDL_SCANCODE_PAGEUP, 116},
    {SDL_SCANCODE_DELETE, 117},
    {SDL_SCANCODE_F4, 118},
    {SDL_SCANCODE_END, 119},
    {SDL_SCANCODE_F2, 120},
    {SDL_SCANCODE_PAGEDOWN, 121},
    {SDL_SCANCODE_F1, 122},
};

// These are searched after kKeys and come out with the same kind, so arrows are held and repeated
// just like letters.
constexpr Row kArrows[] = {
    {SDL_SCANCODE_LEFT, 123}, {SDL_SCANCODE_RIGHT, 124}, {SDL_SCANCODE_DOWN, 125}, {SDL_SCANCODE_UP, 126}};

}  // namespace

// The switch runs before the tables, so its answer would win over a row for the same scan code.
std::optional<HostKey> hostKey(int sdlScancode, bool swapOptionCommand) {
    using K = HostKey::Kind;
    const auto sc = static_cast<SDL_Scancode>(sdlScancode);
    switch (sc) {
        // Left and right have codes of their own, so both can be held at once and each is released
        // separately.
        case SDL_SCANCODE_LCTRL:
            return HostKey{K::modifier, 59};
        case SDL_SCANCODE_RCTRL:
            return HostKey{K::modifier, 62};
        case SDL_SCANCODE_LSHIFT:
            return HostKey{K::modifier, 56};
        case SDL_SCANCODE_RSHIFT:
            return HostKey{K::modifier, 60};
        // Swapping trades codes within one side. Left Alt gives 58 (Option) normally and 55
        // (Command) when swapped, and the left GUI key the reverse; the right-hand pair does the
        // same with 61 and 54.
        case SDL_SCANCODE_LALT:
            return HostKey{K::modifier, uint16_t(swapOptionCommand ? 55 : 58)};
        case SDL_SCANCODE_RALT:
            return HostKey{K::modifier, uint16_t(swapOptionCommand ? 54 : 61)};
        case SDL_SCANCODE_LGUI:
            return HostKey{K::modifier, uint16_t(swapOptionCommand ? 58 : 55)};
        case SDL_SCANCODE_RGUI:
            return HostKey{K::modifier, uint16_t(swapOptionCommand ? 61 : 54)};
        // Caps Lock has its own kind because it sends one flags change per press and none on
        // release. As an ordinary modifier it would be held and then released.
        case SDL_SCANCODE_CAPSLOCK:
            return HostKey{K::capsLock, 57};
        // For volume the code is a button number, not a virtual key: 0 here is volume up, while 0
        // with Kind::key is the A key. A caller must look at the kind before the code.
        case SDL_SCANCODE_VOLUMEUP:
            return HostKey{K::volume, 0};
        case SDL_SCANCODE_VOLUMEDOWN:
            return HostKey{K::volume, 1};
        // SDL has two scan codes for mute, and both lead to the same button.
        case SDL_SCANCODE_MUTE:
        case SDL_SCANCODE_AUDIOMUTE:
            return HostKey{K::volume, 7};
        default:
            break;
    }
    for (const Row& r : kKeys)
        if (r.scancode == sc)
            return HostKey{K::key, r.code};
    for (const Row& r : kArrows)
        if (r.scancode == sc)
            return HostKey{K::key, r.code};
    // The Application (menu) key, for one, is in neither the switch nor the tables and ends here;
    // HostInput then logs it once and ignores it.
    return std::nullopt;
}

}  // namespace mac::sim
