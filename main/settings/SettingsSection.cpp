/*
 * Holds the fixed facts about each settings page and derives its search text from them. One table
 * gives title, symbol and extra keywords, and a switch gives the groups of fixes; searchText()
 * joins both with the fixes' names and details, then lower-cases the whole. The lower-casing works
 * on UTF-8 by decoding a code point, mapping it and encoding it again, without using the system
 * locale.
 */
#include "main/settings/SettingsSection.h"

namespace cv {

namespace {

struct SectionRow {
    std::string_view title;
    std::string_view symbol;
    std::string_view keywords;
};

// Indexed directly by the section's value, so the rows must stay in the order of those values.
// Pages with empty keywords are still found by their title and by the text of their fixes.
constexpr std::array<SectionRow, SettingsSection::count> rows = {{
    {"General", "gearshape",
     "status running permission start login welcome guide pause hour exclude apps games off export import "
     "backup "
     "restore copy another mac"},
    {"Finder", "folder", ""},
    {"Keyboard & Mouse", "keyboard", ""},
    {"Windows", "macwindow.on.rectangle", ""},
    {"Shortcuts", "command",
     "shortcut shortcuts keys change custom customise reset task manager activity monitor"},
    {"My Usage", "chart.bar", "usage statistics stats counts how often used my usage"},
    {"Software Update", "arrow.triangle.2.circlepath",
     "software update updates version build what's new release notes check automatically"},
    {"Help", "questionmark.circle", "help support version crash reports uninstall remove delete"},
    {"Feedback", "bubble.left.and.bubble.right",
     "feedback bug report feature request idea screenshot email contact"},
}};

// The lower-case form of one code point: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic
// capitals; everything else as it is.
char32_t lower(char32_t c) {
    // These capitals lie 0x20 below their small letters: 0xC9 becomes 0xE9. The multiplication
    // sign 0xD7 sits among the Latin-1 capitals but is no letter.
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    // This Cyrillic row lies 0x50 below its small letters: 0x401 becomes 0x451.
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    // The excluded code points have no partner right after them. Without this, 0x130 would become
    // the dotless i at 0x131, and the small letter 0x149 would become the capital 0x14A.
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x138 && c != 0x149 && c != 0x17F) {
        // Pairs: even capitals before 0x138 and from 0x14A, odd capitals between.
        const bool evenPairs = c < 0x138 || (c >= 0x14A && c < 0x178);
        // A capital is followed directly by its small letter, so 0x100 becomes 0x101 and 0x139
        // becomes 0x13A, while 0x101 and 0x13A stay.
        if (evenPairs ? c % 2 == 0 : c % 2 == 1)
            return c + 1;
    }
    return c;
}

void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // The lead byte carries the high bits and each following byte six more: 0xE9 is written as
        // 0xC3 0xA9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string lowerCased(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 0x20) : static_cast<char>(b);
            ++i;
            continue;
        }
        // The lead byte tells the sequence length. A stray continuation byte counts as 1 and is
        // copied as it is, as is a lead byte whose sequence would run past the end of the text.
        const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (length == 1 || i + length > text.size()) {
            out += text.substr(i, 1);
            ++i;
            continue;
        }
        // The shift leaves only the payload bits of the lead byte: the mask is 0x1F for two bytes,
        // 0x0F for three and 0x07 for four. For 0xC3 0x89 this gives 3, then 3 * 64 + 9 = 0xC9.
        char32_t c = b & (0x7F >> length);
        bool valid = true;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = valid && (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // A sequence with a wrong continuation byte is copied unchanged, so malformed input
        // neither fails nor loses bytes.
        if (valid)
            append(out, lower(c));
        else
            out += text.substr(i, length);
        i += length;
    }
    return out;
}

// The match is exact, including case: "Finder" is found, "finder" is not.
std::optional<SettingsSection> SettingsSection::fromRawValue(std::string_view title) {
    for (Value v : allCases)
        if (rows[v].title == title)
            return SettingsSection(v);
    return std::nullopt;
}

std::string_view SettingsSection::rawValue() const {
    return rows[value_].title;
}

std::string_view SettingsSection::symbol() const {
    return rows[value_].symbol;
}

std::string_view SettingsSection::keywords() const {
    return rows[value_].keywords;
}

// The order of groups and fixes here is also the order of fixes(). Sections without fixes return
// an empty list, which leaves their search text with title and keywords only.
std::vector<SettingsSection::Group> SettingsSection::groups() const {
    switch (value_) {
        case finder:
            return {{"Files and keys", {Fix::finderCutPaste, Fix::finderKeys, Fix::newItem}},
                    {"How Finder looks", {Fix::explorerWindows, Fix::foldersFirst}},
                    {"Desktop", {Fix::desktopTopLeft}}};
        case typing:
            return {{"Keyboard", {Fix::homeEnd, Fix::ctrlAsCommand, Fix::sectionDelete}},
                    {"Mouse", {Fix::mouseScroll, Fix::wheelVolume}}};
        case windows:
            return {{"Switch between windows", {Fix::altTab, Fix::dockPreviews, Fix::dockNewWindow}},
                    {"Snap and size",
                     {Fix::snapping, Fix::dragSnap, Fix::grabMove, Fix::snapAssist, Fix::greenFills}},
                    {"Pin, hide and close", {Fix::keepOnTop, Fix::minimiseAll, Fix::closeQuits}}};
        case shortcuts:
            return {{"Windows keys", {Fix::windowsShortcuts, Fix::startKey}},
                    {"Tools", {Fix::taskManager, Fix::clipboardHistory, Fix::plainPaste}}};
        default:
            return {};
    }
}

std::vector<Fix> SettingsSection::fixes() const {
    std::vector<Fix> out;
    for (const auto& group : groups())
        out.insert(out.end(), group.fixes.begin(), group.fixes.end());
    return out;
}

// The spaces keep neighbouring words from running together. The text is built anew on each call
// because the details depend on `facts`, and a query has to be lower-cased too before it can
// match.
std::string SettingsSection::searchText(const FixDetailFacts& facts) const {
    std::string text(rawValue());
    text += ' ';
    text += keywords();
    for (Fix fix : fixes()) {
        text += ' ';
        text += fix.name();
        text += ' ';
        text += fix.detail(facts);
    }
    return lowerCased(text);
}

// General has no groups, so this cannot be replaced by a test for whether the page has fixes.
bool SettingsSection::isCollapsible() const {
    return value_ == general || value_ == finder || value_ == typing || value_ == windows ||
           value_ == shortcuts;
}

}  // namespace cv
