/*
 * Turns a shortcut into the text the user sees and into the dictionary kept in the preferences,
 * and reads that dictionary back. A key's name comes from a fixed table first, then from the
 * keyboard layout, then from its number, so display() has a name for any code. Reading back goes
 * through the Shortcut constructor, which masks the modifiers again.
 */
#include "main/core/shortcuts/Shortcut.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/KeyboardLayout.h"

namespace cv {

namespace {

// Names of keys that type nothing useful to show.
constexpr std::array<std::pair<int64_t, std::string_view>, 34> specialNames = {{
    {123, "←"},    {124, "→"},       {126, "↑"},         {125, "↓"},   {48, "Tab"},  {53, "Esc"},
    {49, "Space"}, {36, "↩"},        {76, "⌤"},          {51, "⌫"},    {117, "⌦"},   {115, "Home"},
    {119, "End"},  {116, "Page Up"}, {121, "Page Down"}, {122, "F1"},  {120, "F2"},  {99, "F3"},
    {118, "F4"},   {96, "F5"},       {97, "F6"},         {98, "F7"},   {100, "F8"},  {101, "F9"},
    {109, "F10"},  {103, "F11"},     {111, "F12"},       {105, "F13"}, {107, "F14"}, {113, "F15"},
    {106, "F16"},  {64, "F17"},      {79, "F18"},        {80, "F19"},
}};

// F1 to F19 in that order. The codes themselves follow no order, so isFunctionKey() has to search
// the list rather than test a range.
constexpr std::array<int64_t, 19> functionKeys = {122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                                  103, 111, 105, 107, 113, 106, 64, 79,  80};

// Letters in upper case: ASCII and the Latin-1 letters the keyboard layouts type (é, ü, ç...).
std::string upperCased(std::string_view text) {
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c >= 'a' && c <= 'z') {
            out[i] = static_cast<char>(c - 'a' + 'A');
        } else if (c == 0xC3 && i + 1 < out.size()) {
            // U+00E0 to U+00FE, but for the division sign, are the small letters of U+00C0 to U+00DE.
            unsigned char next = static_cast<unsigned char>(out[i + 1]);
            // In UTF-8 the second byte of the small letter is 0x20 above that of its capital: é is
            // C3 A9 and becomes C3 89, É. ß (C3 9F) and ÿ (C3 BF) lie outside the range and stay
            // as they are, ÿ because its capital is not in this block.
            if (next >= 0xA0 && next <= 0xBE && next != 0xB7)
                out[i + 1] = static_cast<char>(next - 0x20);
            ++i;
        }
    }
    return out;
}

}  // namespace

std::string Shortcut::keyName(int64_t code) {
    for (auto [special, name] : specialNames)
        if (special == code)
            return std::string(name);
    // Checked before the cast to 16 bits, which would wrap a larger code onto another key: 65537
    // would be looked up as 1.
    if (code >= 0 && code <= 0xFFFF) {
        const std::string text = mac::KeyboardLayout::characters(static_cast<uint16_t>(code));
        // Compared as unsigned so that the bytes of a UTF-8 letter, 0x80 and up, count as visible.
        // Text of only spaces or control characters doesn't.
        const bool visible = std::any_of(text.begin(), text.end(), [](char c) {
            return static_cast<unsigned char>(c) > ' ' && c != 0x7F;
        });
        if (visible)
            return upperCased(text);
    }
    return "Key " + std::to_string(code);
}

bool Shortcut::hasSpecialName(int64_t code) {
    return std::any_of(specialNames.begin(), specialNames.end(),
                       [code](const auto& s) { return s.first == code; });
}

bool Shortcut::isFunctionKey(int64_t code) {
    return std::find(functionKeys.begin(), functionKeys.end(), code) != functionKeys.end();
}

std::string Shortcut::display() const {
    std::string out;
    if (mods & Flag::control)
        out += "⌃";
    if (mods & Flag::option)
        out += "⌥";
    if (mods & Flag::shift)
        out += "⇧";
    if (mods & Flag::command)
        out += "⌘";
    return out + keyName(code);
}

mac::PrefValue Shortcut::stored() const {
    return mac::PrefValue::Dictionary{{"code", code}, {"mods", static_cast<int64_t>(mods)}};
}

std::optional<Shortcut> Shortcut::fromStored(const mac::PrefValue& value) {
    auto dict = value.asDictionary();
    if (!dict)
        return std::nullopt;
    // One value that isn't an integer rejects the whole dictionary, even under a key not used
    // here; further integer keys are ignored.
    for (const auto& [key, v] : *dict)
        if (!v.asInt())
            return std::nullopt;
    auto code = dict->find("code"), mods = dict->find("mods");
    if (code == dict->end() || mods == dict->end())
        return std::nullopt;
    auto c = code->second.asInt(), m = mods->second.asInt();
    if (!c || !m)
        return std::nullopt;
    return Shortcut(*c, static_cast<uint64_t>(*m));
}

}  // namespace cv
