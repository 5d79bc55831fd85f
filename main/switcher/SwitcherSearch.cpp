/*
 * Turns key codes into search text and narrows a window list to the entries that match it. Neither
 * function keeps state, so the caller holds the query and passes the full list again after each
 * change.
 */
#include "main/switcher/SwitcherSearch.h"

#include <algorithm>

#include "main/core/shortcuts/Shortcut.h"
#include "platform/KeyCodes.h"
#include "platform/KeyboardLayout.h"
#include "platform/TextCompare.h"
#include "platform/Utf8.h"

namespace cv {

namespace {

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

std::optional<std::string> SwitcherSearch::character(int64_t code) {
    if (code == mac::KeyCode::space)
        return " ";
    // The range test has to precede the cast to 16 bits below, or 0x10000 would wrap round to key
    // 0.
    if (Shortcut::hasSpecialName(code) || code < 0 || code > 0xFFFF)
        return std::nullopt;
    // What the key types on the keyboard layout in use, as the user reads it on the key.
    std::string typed = mac::KeyboardLayout::characters(static_cast<uint16_t>(code));
    std::u32string chars = mac::decodeUtf8(typed);
    // Counted in code points: a key that types a letter plus a separate combining mark gives two
    // and is refused.
    if (chars.size() != 1 || isLineBreakOrSpace(chars[0]) || chars[0] < 0x20 || chars[0] == 0x7F)
        return std::nullopt;
    return typed;
}

std::vector<SwitchableWindow> SwitcherSearch::filter(const std::vector<SwitchableWindow>& list,
                                                     std::string_view query, std::string_view locale) {
    query = trimmed(query);
    // A query of blanks alone also ends here, so a leading space filters nothing.
    if (query.empty())
        return list;
    const mac::TextComparer matching(
        mac::CompareOption::caseInsensitive | mac::CompareOption::diacriticInsensitive, locale);
    // Query and names pass through the same matchKey(), which lets a plain substring search find
    // "Café" for "cafe".
    const std::string needle = matching.matchKey(query);
    std::vector<SwitchableWindow> out;
    for (const SwitchableWindow& w : list) {
        if (matching.matchKey(w.app.localizedName().value_or("")).find(needle) != std::string::npos ||
            matching.matchKey(w.title).find(needle) != std::string::npos)
            out.push_back(w);
    }
    return out;
}

}  // namespace cv
