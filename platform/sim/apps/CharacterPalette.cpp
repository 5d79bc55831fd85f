/*
 * Offers a searchable grid of characters and sends the chosen one to the frontmost application as
 * a key event. The search text belongs to the SystemPanel base; shown turns it into the current
 * list. Painting, clicks and Return all work from that list, so a position in the grid means the
 * same character in each. Painting and clicks also share the grid's origin and cell size, which
 * must change together.
 */
#include "platform/sim/apps/CharacterPalette.h"

#include <algorithm>
#include <cctype>

#include "platform/KeyCodes.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/apps/AppPainting.h"

namespace mac::sim {

namespace {

// Other flags, such as Caps Lock, are left out of the mask, so they do not stop Return from
// choosing a character.
constexpr uint64_t kPaletteMods =
    EventFlag::shift | EventFlag::control | EventFlag::option | EventFlag::command;

// The order here is the order in the grid. Names must be in lower case, because the search text is
// lowered before the comparison and the names are not.
constexpr CharacterPalette::Character kCharacters[] = {
    {"😀", "grinning face"},
    {"😂", "face with tears of joy"},
    {"😊", "smiling face"},
    {"😍", "heart eyes"},
    {"😎", "sunglasses cool"},
    {"🤔", "thinking face"},
    {"😢", "crying face"},
    {"😡", "angry face"},
    {"👍", "thumbs up"},
    {"👎", "thumbs down"},
    {"👏", "clapping hands"},
    {"🙏", "folded hands thanks"},
    {"👋", "waving hand hello"},
    {"💪", "flexed biceps strong"},
    {"❤️", "red heart love"},
    {"💔", "broken heart"},
    {"🔥", "fire"},
    {"✨", "sparkles"},
    {"⭐", "star"},
    {"🎉", "party popper"},
    {"✅", "check mark done"},
    {"❌", "cross mark"},
    {"⚠️", "warning"},
    {"❓", "question mark"},
    {"☕", "hot coffee"},
    {"🍕", "pizza"},
    {"🍎", "red apple"},
    {"🎂", "birthday cake"},
    {"🌞", "sun with face"},
    {"🌧️", "rain cloud"},
    {"❄️", "snowflake"},
    {"🌈", "rainbow"},
    {"🐶", "dog face"},
    {"🐱", "cat face"},
    {"🚀", "rocket"},
    {"✈️", "airplane"},
    {"🏠", "house home"},
    {"💻", "laptop computer"},
    {"📱", "mobile phone"},
    {"📎", "paperclip"},
    {"📅", "calendar"},
    {"⏰", "alarm clock"},
    {"💡", "light bulb idea"},
    {"🔒", "locked padlock"},
    {"→", "rightwards arrow"},
    {"←", "leftwards arrow"},
    {"•", "bullet"},
    {"…", "ellipsis"},
    {"€", "euro sign"},
    {"£", "pound sign"},
    {"©", "copyright sign"},
    {"°", "degree sign"},
    {"±", "plus minus sign"},
    {"×", "multiplication sign"},
    {"÷", "division sign"},
    {"✓", "check mark"},
};

std::string paletteLowered(std::string s) {
    // The parameter is an unsigned char because tolower is undefined for negative values, which
    // the bytes of UTF-8 text can be where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

}  // namespace

// The width is eight cells of 36 plus 32, so 320, which leaves a margin of 16 on each side of the
// grid.
CharacterPalette::CharacterPalette()
    : SystemPanel(
          "com.apple.CharacterPaletteIM", "CharacterPalette",
          {"Characters", {columns * cell + 32, 380}, 101, false, true, SystemPanel::Focus::keyOnly, false}) {}

// Matches the search text anywhere in a name and keeps the table's order: "heart" gives heart
// eyes, red heart love and broken heart. An empty search gives the whole table.
std::vector<CharacterPalette::Character> CharacterPalette::shown() const {
    const std::string query = paletteLowered(fieldText());
    std::vector<Character> out;
    for (const Character& c : kCharacters)
        if (query.empty() || std::string(c.name).find(query) != std::string::npos)
            out.push_back(c);
    return out;
}

void CharacterPalette::type(const Character& c) {
    // The character goes to the application that has the keyboard behind the picker, as typed
    // text of its own: no key of the keyboard makes it.
    SimApp* target = desktop().app(desktop().frontmostPid());
    // With no frontmost application, or with the picker itself in front, the character is dropped;
    // sending it to itself would come back into its own keyEvent.
    if (!target || target == this)
        return;
    Event e = Event::keyboard(nullptr, 0, true);
    // Flags are cleared so that the receiver sees plain text and not a shortcut.
    e.setFlags(0);
    e.setText(c.text);
    target->keyEvent(e);
}

void CharacterPalette::keyEvent(const Event& event) {
    if (event.type() == EventType::keyDown && (event.flags() & kPaletteMods) == 0 && isShowing() &&
        (event.keyCode() == mac::KeyCode::returnKey || event.keyCode() == mac::KeyCode::enter)) {
        const auto characters = shown();
        if (!characters.empty())
            type(characters.front());
        // Return is used up even when nothing matches, so it does not reach the panel's own key
        // handling.
        return;
    }
    SystemPanel::keyEvent(event);
}

void CharacterPalette::mouseEvent(uint32_t window, Point local, const Event& event) {
    // Points left of or above the grid are refused first, since the conversion to int rounds
    // towards zero and would count a point just outside as column or row 0.
    if (event.type() != EventType::leftMouseDown || local.y < gridTop || local.x < 16)
        return;
    // A click at (100, 120) gives column 84 / 36 = 2 and row 44 / 36 = 1, so index 10, the
    // clapping hands when there is no search.
    const int column = int((local.x - 16) / cell), row = int((local.y - gridTop) / cell);
    const auto characters = shown();
    const size_t index = size_t(row) * columns + size_t(column);
    // From x = 304 on the column is 8, in the right margin; without this check it would pick the
    // first character of the next row.
    if (column < columns && index < characters.size())
        type(characters[index]);
}

void CharacterPalette::paint(cairo_t* cr, double width, double height) const {
    using namespace AppPainting;
    const SystemInk& ink = systemInk();
    paintMaterial(cr, width, height);
    // The search field, then the section's heading and the grid.
    setColour(cr, ink.field);
    roundedRect(cr, 12, 10, width - 24, 28, 7);
    cairo_fill(cr);
    const bool empty = fieldText().empty();
    text(cr, empty ? "Search" : fieldText(), 22, 24, width - 44, 13, empty ? ink.disabled : ink.fieldText);
    text(cr, empty ? "Frequently Used" : "Search Results", 16, 58, width - 32, 11, ink.secondary, false,
         true);
    const auto characters = shown();
    if (characters.empty())
        text(cr, "No Emoji Found", 16, gridTop + cell, width - 32, 13, ink.secondary, true);
    for (size_t i = 0; i < characters.size(); ++i) {
        const double x = 16 + cell * double(i % columns), y = gridTop + cell * double(i / columns);
        // Stops before a row that would run into the bottom margin. At a height of 380 the limit
        // is 372: the eighth row ends at 364 and a ninth would end at 400.
        if (y + cell > height - 8)
            break;
        text(cr, characters[i].text, x, y + cell / 2, cell, 22, ink.label, true);
    }
}

}  // namespace mac::sim
