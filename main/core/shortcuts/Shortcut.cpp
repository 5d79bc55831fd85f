#include "main/core/shortcuts/Shortcut.h"

#include <algorithm>
#include <array>
#include <utility>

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

constexpr std::array<int64_t, 19> functionKeys = {122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                                  103, 111, 105, 107, 113, 106, 64, 79,  80};

// What each key types on a US layout without modifiers; empty where it types nothing.
constexpr std::array<std::string_view, 93> usLayout = [] {
    std::array<std::string_view, 93> t{};
    constexpr std::pair<int, std::string_view> keys[] = {
        {0, "a"},  {1, "s"},   {2, "d"},  {3, "f"},  {4, "h"},  {5, "g"},  {6, "z"},  {7, "x"},
        {8, "c"},  {9, "v"},   {10, "§"}, {11, "b"}, {12, "q"}, {13, "w"}, {14, "e"}, {15, "r"},
        {16, "y"}, {17, "t"},  {18, "1"}, {19, "2"}, {20, "3"}, {21, "4"}, {22, "6"}, {23, "5"},
        {24, "="}, {25, "9"},  {26, "7"}, {27, "-"}, {28, "8"}, {29, "0"}, {30, "]"}, {31, "o"},
        {32, "u"}, {33, "["},  {34, "i"}, {35, "p"}, {37, "l"}, {38, "j"}, {39, "'"}, {40, "k"},
        {41, ";"}, {42, "\\"}, {43, ","}, {44, "/"}, {45, "n"}, {46, "m"}, {47, "."}, {50, "`"},
        {65, "."}, {67, "*"},  {69, "+"}, {75, "/"}, {78, "-"}, {81, "="}, {82, "0"}, {83, "1"},
        {84, "2"}, {85, "3"},  {86, "4"}, {87, "5"}, {88, "6"}, {89, "7"}, {91, "8"}, {92, "9"},
    };
    for (auto [code, text] : keys)
        t[code] = text;
    return t;
}();

std::string upperCased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

std::string Shortcut::keyName(int64_t code) {
    for (auto [special, name] : specialNames)
        if (special == code)
            return std::string(name);
    if (code >= 0 && code < static_cast<int64_t>(usLayout.size())) {
        std::string_view text = usLayout[code];
        bool visible = std::any_of(text.begin(), text.end(), [](char c) { return c != ' ' && c != '\t'; });
        if (visible)
            return upperCased(text);
    }
    return "Key " + std::to_string(code);
}

bool Shortcut::hasSpecialName(int64_t code) {
    return std::any_of(specialNames.begin(), specialNames.end(), [code](const auto& s) { return s.first == code; });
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
