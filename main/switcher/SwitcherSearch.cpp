#include "main/switcher/SwitcherSearch.h"

#include <algorithm>

#include "main/core/shortcuts/Shortcut.h"
#include "platform/KeyCodes.h"
#include "platform/Utf8.h"

namespace cv {

namespace {

// The base letter of a precomposed Latin letter with an accent (Latin-1 and Latin Extended-A),
// already in lower case; 0 when it has none.
char32_t baseLetter(char32_t c) {
    using namespace std::literals;
    static constexpr std::u32string_view latin1 =
        U"aaaaaaaceeeeiiii"
        U"dnooooo\0ouuuuy\0s"  // U+00C0..U+00DF
        U"aaaaaaaceeeeiiii"
        U"dnooooo\0ouuuuy\0y"sv;  // U+00E0..U+00FF, with nulls inside
    if (c >= 0xC0 && c <= 0xFF)
        return latin1[c - 0xC0];
    static constexpr std::u32string_view extendedA =
        U"aaaaaaccccccccdddd"
        U"eeeeeeeeeegggggggghhhh"
        U"iiiiiiiiiijjjjkkk"
        U"llllllllllnnnnnnnnn"
        U"oooooooorrrrrrssssssss"
        U"tttttt"
        U"uuuuuuuuuuuuwwyyyzzzzzzs";  // U+0100..U+017F
    if (c >= 0x100 && c < 0x100 + extendedA.size())
        return extendedA[c - 0x100];
    return 0;
}

bool isCombiningMark(char32_t c) {
    return (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool isLineBreakOrSpace(char32_t c) {
    return c == ' ' || c == '\t' || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029 ||
           c == 0xA0;
}

}  // namespace

std::u32string SwitcherSearch::folded(std::string_view text) {
    std::u32string out;
    for (char32_t c : mac::decodeUtf8(text)) {
        if (isCombiningMark(c))
            continue;
        if (c >= 'A' && c <= 'Z')
            c = c - 'A' + 'a';
        else if (char32_t base = baseLetter(c))
            c = base;
        else if (c >= 0x391 && c <= 0x3A9)  // Greek capitals
            c += 0x20;
        else if (c >= 0x410 && c <= 0x42F)  // Cyrillic capitals
            c += 0x20;
        out.push_back(c);
    }
    return out;
}

std::optional<std::string> SwitcherSearch::character(int64_t code) {
    if (code == mac::KeyCode::space)
        return " ";
    if (Shortcut::hasSpecialName(code))
        return std::nullopt;
    std::string name = Shortcut::keyName(code);
    std::u32string chars = mac::decodeUtf8(name);
    if (chars.size() != 1 || isLineBreakOrSpace(chars[0]))
        return std::nullopt;
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

std::vector<SwitchableWindow> SwitcherSearch::filter(const std::vector<SwitchableWindow>& list,
                                                     std::string_view query) {
    query = trimmed(query);
    if (query.empty())
        return list;
    const std::u32string needle = folded(query);
    std::vector<SwitchableWindow> out;
    for (const SwitchableWindow& w : list) {
        const std::u32string name = folded(w.app.localizedName().value_or(""));
        const std::u32string title = folded(w.title);
        if (name.find(needle) != std::u32string::npos || title.find(needle) != std::u32string::npos)
            out.push_back(w);
    }
    return out;
}

}  // namespace cv
