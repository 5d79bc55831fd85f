#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/core/options/DesktopArrangeStatus.h"
#include "main/finder/DesktopScripting.h"
#include "platform/Geometry.h"
#include "platform/Screens.h"

namespace cv {

// Where desktop icons go: the grid of cells from the top-left corner of the main screen, the
// Finder-like order of names, and the plan that turns one reading of the desktop into one
// batch of moves. Pure functions, any thread. Positions are in Finder's desktop coordinates.
namespace DesktopLayout {

using Item = DesktopScripting::Item;
using Move = DesktopScripting::Move;
// Where each icon stood after the last arrange, by name.
using Positions = std::map<std::string, mac::Point>;

// A name and whether it is a folder: what the order looks at.
struct Entry {
    std::string name;
    bool isFolder = false;
};

// The cells: the centre of the top-left one, and how many fit in the area.
struct Grid {
    double left = 0;
    double top = 0;
    int rows = 1;
    int columns = 1;
};

// How to arrange: every icon into its place in the order, or only the icons that are new
// against the known positions (with none known, nothing moves and the positions are taken).
struct Mode {
    bool full = false;
    std::optional<Positions> known;

    static Mode fullArrange() { return {true, std::nullopt}; }
    static Mode fillGaps(std::optional<Positions> known) { return {false, std::move(known)}; }
};

// The outcome of an arrange, and what the desktop order shows.
using Status = DesktopArrangeStatus;

// True when `a` goes before `b`: the user's locale, ignoring case, accents and width, digits
// by value; names equal that way go by their Unicode scalars.
bool nameOrder(std::string_view a, std::string_view b);

// One icon's cell: icon size plus spacing plus 6 wide, plus spacing less 6 high.
mac::Size cellSize(double iconSize, double gridSpacing);
// The part of a screen that the menu bar and the Dock leave free, in desktop coordinates.
mac::Rect usableArea(const mac::ScreenInfo& screen);
Grid grid(const mac::Rect& area, const mac::Size& cell);
// The centre of cell `index`, counted down each column from the top-left one.
mac::Point cellPosition(const Grid& grid, const mac::Size& cell, int index);

// Every item's place in a full arrange, in sorted order; beyond the area the columns go on to
// the right. Cells nearest to the `occupied` positions are left out.
std::vector<Move> layout(const std::vector<Entry>& items, bool foldersFirst, const mac::Rect& area,
                         const mac::Size& cell, const std::vector<mac::Point>& occupied = {});
// The new items in the first free cells from the top-left, in sorted order; items that find no
// free cell in the area are left out.
std::vector<Move> freeSpots(const std::vector<Entry>& items, const std::vector<mac::Point>& occupied,
                            bool foldersFirst, const mac::Rect& area, const mac::Size& cell);
// The items that are new against the known positions, in their given order. An unknown item
// within a third of a cell of a vacated known spot is taken for a renamed icon.
std::vector<Item> newIcons(const std::vector<Item>& items, const Positions& known, const mac::Size& cell);

// One arrange planned from a reading of the desktop.
struct Plan {
    // The moves to send, in order.
    std::vector<Move> moves;
    // Where the icons are now (names that occur once only).
    Positions positions;
};
// Names that occur more than once cannot be told apart by Finder: they stay where they are,
// their cells count as taken, and they are neither moved nor remembered.
Plan plan(const DesktopScripting::Desktop& desktop, const mac::Rect& area, bool foldersFirst,
          const Mode& mode, const mac::Size& cell);
// The positions after Finder carried out the moves with these indexes.
Positions afterMoves(const Plan& plan, const std::vector<size_t>& done);

}  // namespace DesktopLayout

}  // namespace cv
