// The text half of the release notes: parsing them and comparing versions. It touches no window,
// so it builds on its own (the fuzz target of the release notes links only this file).
#include "main/onboarding/WhatsNewController.h"

#include "main/core/app/OutsideText.h"

#include <algorithm>

#include "main/core/app/VersionOrder.h"
#include "platform/Utf8.h"

namespace cv {

namespace {

// Decodes the code point at `i` of valid UTF-8 text and moves `i` past it.
char32_t decodeAt(std::string_view text, size_t& i) {
    auto byte = [&](size_t k) { return char32_t(static_cast<unsigned char>(text[k])); };
    char32_t c = byte(i);
    size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (i + length > text.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t out = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < length; ++k)
        out = (out << 6) | (byte(i + k) & 0x3F);
    i += length;
    return out;
}

// Blank characters that a line is trimmed of: the tab and the Unicode space separators. A
// carriage return is not one of them.
bool isBlank(char32_t c) {
    return c == '\t' || c == ' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Characters that Unicode classes as numeric: the decimal digits of every script whose digits
// run from a zero in ten consecutive code points, and the other digits and number forms.
bool isNumeric(char32_t c) {
    static constexpr char32_t zeros[] = {
        0x30,    0x660,   0x6F0,   0x7C0,   0x966,   0x9E6,   0xA66,   0xAE6,   0xB66,   0xBE6,
        0xC66,   0xCE6,   0xD66,   0xDE6,   0xE50,   0xED0,   0xF20,   0x1040,  0x1090,  0x17E0,
        0x1810,  0x1946,  0x19D0,  0x1A80,  0x1A90,  0x1B50,  0x1BB0,  0x1C40,  0x1C50,  0xA620,
        0xA8D0,  0xA900,  0xA9D0,  0xA9F0,  0xAA50,  0xABF0,  0xFF10,  0x104A0, 0x11066, 0x110F0,
        0x11136, 0x111D0, 0x112F0, 0x11450, 0x114D0, 0x11650, 0x116C0, 0x11730, 0x118E0, 0x11C50,
        0x11D50, 0x16A60, 0x16B50, 0x1D7CE, 0x1D7D8, 0x1D7E2, 0x1D7EC, 0x1D7F6, 0x1E950};
    for (char32_t zero : zeros)
        if (c >= zero && c < zero + 10)
            return true;
    return c == 0xB2 || c == 0xB3 || c == 0xB9 || (c >= 0xBC && c <= 0xBE) || (c >= 0x2070 && c <= 0x2079) ||
           (c >= 0x2080 && c <= 0x2089) || (c >= 0x2150 && c <= 0x2189) || (c >= 0x2460 && c <= 0x249B) ||
           (c >= 0x24EA && c <= 0x24FF) || (c >= 0x2776 && c <= 0x2793) || c == 0x3007 ||
           (c >= 0x3021 && c <= 0x3029);
}

std::string_view trimmed(std::string_view line) {
    size_t start = 0;
    while (start < line.size()) {
        size_t next = start;
        if (!isBlank(decodeAt(line, next)))
            break;
        start = next;
    }
    size_t end = start;
    for (size_t i = start; i < line.size();) {
        bool blank = isBlank(decodeAt(line, i));
        if (!blank)
            end = i;
    }
    return line.substr(start, end - start);
}

// Whether a trimmed line opens a release: a "|" with only digits and dots before it, a digit
// first.
bool isVersionLine(std::string_view line) {
    size_t bar = line.find('|');
    if (bar == std::string_view::npos || bar == 0)
        return false;
    std::string_view head = line.substr(0, bar);
    size_t i = 0;
    bool first = true;
    while (i < head.size()) {
        char32_t c = decodeAt(head, i);
        if (first && !isNumeric(c))
            return false;
        first = false;
        if (c != '.' && !isNumeric(c))
            return false;
    }
    return true;
}

// A note or date as shown: bounded as outside text, with no white space left at either end.
std::string shownText(std::string_view text) {
    return std::string(trimmed(OutsideText::bounded(text)));
}

}  // namespace

std::vector<WhatsNewController::Release> WhatsNewController::parse(std::string_view text) {
    std::vector<Release> out;
    if (!mac::isValidUtf8(text))
        return out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string_view line =
            trimmed(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (!line.empty()) {
            // Bounded like every text from outside: as many releases and notes as a window can
            // show, each note (and date) as long as the update feed's.
            if (isVersionLine(line)) {
                if (out.size() == maxReleases)
                    break;
                size_t bar = line.find('|');
                out.push_back(
                    {std::string(line.substr(0, bar)), OutsideText::bounded(line.substr(bar + 1)), {}});
            } else if (!out.empty() && out.back().notes.size() < maxNotes) {
                if (std::string note = shownText(line); !note.empty())
                    out.back().notes.push_back(std::move(note));
            }
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return out;
}

WhatsNewController::SplitNote WhatsNewController::split(std::string_view note) {
    size_t at = note.find(" :: ");
    if (at == std::string_view::npos)
        return {std::nullopt, std::string(note)};
    return {std::string(note.substr(0, at)), std::string(note.substr(at + 4))};
}

int WhatsNewController::compare(std::string_view a, std::string_view b) {
    return VersionOrder::compare(a, b);
}

std::vector<WhatsNewController::Release> WhatsNewController::releasesSince(
    const std::optional<std::string>& last, const std::string& current,
    const std::vector<Release>& releases) {
    std::vector<Release> out;
    for (const auto& release : releases) {
        if (release.notes.empty())
            continue;
        bool wanted = last ? compare(release.version, *last) > 0 && compare(release.version, current) <= 0
                           : release.version == current;
        if (wanted)
            out.push_back(release);
    }
    return out;
}

}  // namespace cv
