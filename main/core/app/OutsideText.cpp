#include "main/core/app/OutsideText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "platform/Utf8.h"

namespace cv::OutsideText {

namespace {

// Enough bytes for `maxCharacters` characters of any script, with room for combining marks.
constexpr size_t outsideTextByteCap = 16 * 1024;

char outsideTextLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool outsideTextIsLetter(char c) {
    c = outsideTextLower(c);
    return c >= 'a' && c <= 'z';
}

// Where `needle` (lower case) next starts in `text` from `from`, ignoring case; npos if nowhere.
size_t outsideTextFind(std::string_view text, size_t from, std::string_view needle) {
    for (size_t i = from; i + needle.size() <= text.size(); ++i) {
        size_t j = 0;
        while (j < needle.size() && outsideTextLower(text[i + j]) == needle[j])
            ++j;
        if (j == needle.size())
            return i;
    }
    return std::string_view::npos;
}

void outsideTextAppendCodePoint(std::string& out, uint32_t c) {
    if (c == 0 || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
        c = 0xfffd;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | (c >> 6));
        out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    } else {
        out += char(0xf0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3f));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    }
}

// The code point of the entity whose name (after "&", before ";") is `name`, if it is known.
std::optional<uint32_t> outsideTextEntity(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, uint32_t>, 7> named = {{
        {"amp", '&'},
        {"lt", '<'},
        {"gt", '>'},
        {"quot", '"'},
        {"apos", '\''},
        {"nbsp", ' '},
        {"hellip", 0x2026},
    }};
    for (const auto& [entity, code] : named)
        if (name == entity)
            return code;
    if (name.size() < 2 || name[0] != '#')
        return std::nullopt;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 7)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && outsideTextLower(c) >= 'a' && outsideTextLower(c) <= 'f')
            digit = outsideTextLower(c) - 'a' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * (hex ? 16 : 10) + uint32_t(digit);
    }
    return value;
}

// Tags that sit inside a line of text; every other tag separates words.
bool outsideTextIsInlineTag(std::string_view name) {
    static constexpr std::array<std::string_view, 14> inlineTags = {
        "a", "abbr", "b", "code", "em", "font", "i", "kbd", "small", "span", "strong", "sub", "sup", "u"};
    for (auto tag : inlineTags)
        if (name == tag)
            return true;
    return false;
}

// Appends what shows of outside text to `out` until it ends or `out` reaches the byte cap;
// true when the cap stopped it.
bool outsideTextReduce(std::string_view text, std::string& out) {
    bool space = false;
    auto keep = [&](std::string_view piece) {
        if (space && !out.empty())
            out += ' ';
        space = false;
        out += piece;
    };
    size_t i = 0;
    while (i < text.size()) {
        if (out.size() >= outsideTextByteCap)
            return true;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '<' && i + 1 < text.size() &&
            (outsideTextIsLetter(text[i + 1]) || text[i + 1] == '/' || text[i + 1] == '!' ||
             text[i + 1] == '?')) {
            const size_t close = text.find('>', i + 1);
            if (close == std::string_view::npos)
                break;
            const bool closing = text[i + 1] == '/';
            size_t nameEnd = i + (closing ? 2 : 1);
            std::string name;
            while (nameEnd < close && outsideTextIsLetter(text[nameEnd]) && name.size() < 16)
                name += outsideTextLower(text[nameEnd++]);
            i = close + 1;
            if (!closing && (name == "script" || name == "style" || name == "head" || name == "title")) {
                // Their contents are no text of the page, or repeat its heading.
                const size_t end = outsideTextFind(text, i, "</" + name);
                if (end == std::string_view::npos)
                    break;
                const size_t endClose = text.find('>', end);
                i = endClose == std::string_view::npos ? text.size() : endClose + 1;
                space = true;
                continue;
            }
            if (!outsideTextIsInlineTag(name))
                space = true;
            continue;
        }
        if (c == '&') {
            const size_t semicolon = text.substr(i, 12).find(';');
            if (semicolon != std::string_view::npos)
                if (auto code = outsideTextEntity(text.substr(i + 1, semicolon - 1))) {
                    i += semicolon + 1;
                    if (*code <= 0x20 || (*code >= 0x7f && *code <= 0x9f) || *code == 0x2028 ||
                        *code == 0x2029) {
                        space = true;
                    } else {
                        std::string piece;
                        outsideTextAppendCodePoint(piece, *code);
                        keep(piece);
                    }
                    continue;
                }
        }
        if (c <= 0x20 || c == 0x7f) {
            space = true;
            ++i;
            continue;
        }
        // C1 control characters and the Unicode line and paragraph separators.
        if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80) {
            space = true;
            i += 2;
            continue;
        }
        if (c == 0xe2 && text.substr(i, 3) == "\xe2\x80\xa8") {
            space = true;
            i += 3;
            continue;
        }
        if (c == 0xe2 && text.substr(i, 3) == "\xe2\x80\xa9") {
            space = true;
            i += 3;
            continue;
        }
        keep(text.substr(i, 1));
        ++i;
    }
    return false;
}

// Whether each code point of `text` is a character of its own, so that characters can be counted
// and cut without finding their boundaries: valid UTF-8 below U+0300, where the combining marks,
// joiners, Hangul jamo, regional indicators and prepended signs begin. Below it only a carriage
// return before a line feed makes one character of two; reduced text holds no control character,
// and text with one takes the general way.
bool outsideTextOneCodePointPerCharacter(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20)
                return false;
            continue;
        }
        // Two bytes from C2 80 (U+0080) to CB BF (U+02FF).
        if (c < 0xc2 || c > 0xcb || i + 1 == text.size() ||
            (static_cast<unsigned char>(text[i + 1]) & 0xc0) != 0x80)
            return false;
        ++i;
    }
    return true;
}

// The text of reduced outside text as shown: at most `maxCharacters` characters, then "…" when
// it was longer or `cut` at the byte cap. `count` counts the characters of `text`, `leading`
// gives its first ones.
template <class Count, class Leading>
std::string outsideTextCut(std::string text, bool cut, Count count, Leading leading) {
    const size_t characters = count(text);
    if (characters <= maxCharacters && !cut)
        return text;
    // A cut at the byte cap may have split the last character: it goes too.
    text = leading(text, characters > maxCharacters ? maxCharacters : characters - 1);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text + "…";
}

// Reduced outside text as shown, its characters found by their boundaries.
std::string outsideTextBoundedByCharacters(const std::string& reduced, bool cut) {
    return outsideTextCut(
        mac::withCodePointsPerCharacter(mac::repairedUtf8(reduced), maxCodePointsPerCharacter), cut,
        [](const std::string& shown) { return mac::characterCount(shown); },
        [](const std::string& shown, size_t characters) {
            return mac::leadingCharacters(shown, characters);
        });
}

}  // namespace

std::string bounded(std::string_view text) {
    std::string reduced;
    const bool cut = outsideTextReduce(text, reduced);
    if (!outsideTextOneCodePointPerCharacter(reduced))
        return outsideTextBoundedByCharacters(reduced, cut);
    // Every code point starts at a byte that is no continuation byte.
    auto isStart = [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; };
    return outsideTextCut(
        std::move(reduced), cut,
        [&](const std::string& shown) { return size_t(std::count_if(shown.begin(), shown.end(), isStart)); },
        [&](const std::string& shown, size_t characters) {
            size_t end = 0;
            for (size_t seen = 0; end < shown.size(); ++end)
                if (isStart(shown[end]) && seen++ == characters)
                    break;
            return shown.substr(0, end);
        });
}

std::string boundedByCharacters(std::string_view text) {
    std::string reduced;
    const bool cut = outsideTextReduce(text, reduced);
    return outsideTextBoundedByCharacters(reduced, cut);
}

std::string shownOrTryAgain(std::string_view text) {
    std::string shown = bounded(text);
    return shown.empty() ? std::string(tryAgainText) : shown;
}

bool nestsWithin(std::string_view json, int levels) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > levels)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace cv::OutsideText
