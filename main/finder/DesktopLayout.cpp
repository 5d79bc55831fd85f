/*
 * Turns one reading of the desktop into moves that put icons into a grid of cells. `plan` sets
 * aside names that occur more than once, then gives the rest to `layout` for a full arrange, or
 * the icons that `newIcons` picks out to `freeSpots`. Both sort their entries and fill the cells
 * column by column through `place`. Taken and planned cells share one set of integer keys, so no
 * icon is planned onto a marked cell. `afterMoves` needs the very plan that was sent, because the
 * indexes it receives count that plan's moves.
 */
#include "main/finder/DesktopLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "main/core/app/BreakTable.h"
#include "platform/TextCompare.h"

namespace cv::DesktopLayout {

namespace {

// The entries in the order of items: folders first when asked, then by name. Sort keys make a
// batch cheap.
std::vector<const Entry*> sorted(const std::vector<Entry>& entries, bool foldersFirst) {
    // `keys[i]` belongs to `entries[i]`, so the sort shuffles indexes and reaches both through one
    // number. The result points into `entries`, which must outlive it.
    const mac::NameOrder byName;
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const Entry& e : entries)
        keys.push_back(byName.sortKey(e.name));
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t{0});
    if (!BreakTable::isBroken(FeatureBreak::desktopOrder))
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            // Folder against file is settled first; names decide only between two of a kind. With
            // `foldersFirst` a folder "z" goes before a file "a", without it after.
            const Entry& ea = entries[a];
            const Entry& eb = entries[b];
            if (foldersFirst && ea.isFolder != eb.isFolder)
                return ea.isFolder;
            return mac::NameOrder::before(keys[a], ea.name, keys[b], eb.name);
        });
    std::vector<const Entry*> out;
    out.reserve(order.size());
    for (size_t i : order)
        out.push_back(&entries[i]);
    return out;
}

// Distinct for rows 0 to 99999: column 1, row 2 gives 100002. A point above the grid gets a key
// outside it: column 1, row -1 gives 99999, no cell of a grid with fewer than 100000 rows.
int64_t cellKey(int64_t column, int64_t row) {
    return column * 100000 + row;
}

// The key of the cell nearest to a point, halves rounded away from zero.
int64_t nearestKey(const Grid& g, const mac::Size& cell, mac::Point p) {
    // With `left` 66 and cells 124 wide, x = 120 is 0.44 cells along and gives column 0; x = 130
    // is 0.52 along and gives column 1.
    double column = std::round((p.x - g.left) / cell.width);
    double row = std::round((p.y - g.top) / cell.height);
    // Far-off points cannot name a cell; keep the arithmetic in range.
    column = std::clamp(column, -1e9, 1e9);
    row = std::clamp(row, -1e9, 1e9);
    return cellKey(static_cast<int64_t>(column), static_cast<int64_t>(row));
}

// Puts the sorted entries into the cells in order, skipping marked cells; stops at `limit`
// cells when given.
std::vector<Move> place(const std::vector<const Entry*>& entries, std::unordered_set<int64_t>& marked,
                        const Grid& g, const mac::Size& cell, std::optional<int64_t> limit) {
    std::vector<Move> out;
    out.reserve(entries.size());
    int64_t i = 0;
    for (const Entry* e : entries) {
        // `i` is not advanced after a placement: the cell just marked makes this loop step past it
        // for the next entry. With cells 0 and 1 taken, two entries get cells 2 and 3. Without a
        // limit the loop still ends, since the marked cells are finite in number.
        while ((!limit || i < *limit) && marked.count(cellKey(i / g.rows, i % g.rows)))
            ++i;
        if (limit && i >= *limit)
            break;
        out.push_back({e->name, cellPosition(g, cell, static_cast<int>(i))});
        marked.insert(cellKey(i / g.rows, i % g.rows));
    }
    return out;
}

bool withinThird(mac::Point a, mac::Point b, const mac::Size& cell) {
    return std::abs(a.x - b.x) < cell.width / 3 && std::abs(a.y - b.y) < cell.height / 3;
}

}  // namespace

bool nameOrder(std::string_view a, std::string_view b) {
    return mac::NameOrder()(a, b);
}

// Icons of 64 with a spacing of 54 give a cell of 124 by 112.
mac::Size cellSize(double iconSize, double gridSpacing) {
    if (BreakTable::isBroken(FeatureBreak::desktopCellSize))
        return {iconSize + gridSpacing + 7, iconSize + gridSpacing - 6};
    return {iconSize + gridSpacing + 6, iconSize + gridSpacing - 6};
}

// Screen frames count y upward and the desktop counts it downward, so the gap between the two top
// edges becomes the area's y. A frame ending at 900 with a visible part ending at 875 gives y =
// 25.
mac::Rect usableArea(const mac::ScreenInfo& screen) {
    const mac::Rect& f = screen.frame;
    const mac::Rect& v = screen.visibleFrame;
    return {v.minX() - f.minX(), f.maxY() - v.maxY(), v.width(), v.height()};
}

Grid grid(const mac::Rect& area, const mac::Size& cell) {
    Grid g;
    // A cell without size fits nowhere: one cell, so every item still gets a place.
    if (cell.width > 0)
        g.columns = std::max(1, static_cast<int>(std::clamp((area.width() - 8) / cell.width, 0.0, 1e6)));
    // The clamp comes before the cast, because casting a double beyond the range of int is
    // undefined. A negative height becomes 0 and then one row.
    if (cell.height > 0)
        g.rows = std::max(1, static_cast<int>(std::clamp((area.height() - 8) / cell.height, 0.0, 1e6)));
    // For cells of 124 by 112 in an area at (0, 25), 1440 by 875, this gives (66, 65) as the first
    // centre, with 11 columns and 7 rows.
    g.left = area.minX() + cell.width / 2 + 4;
    g.top = area.minY() + cell.height / 2 - 16;
    return g;
}

// Needs `rows` of at least 1, which `grid` ensures. With 7 rows, index 9 is column 1, row 2.
mac::Point cellPosition(const Grid& g, const mac::Size& cell, int index) {
    int column = index / g.rows;
    int row = index % g.rows;
    return {g.left + column * cell.width, g.top + row * cell.height};
}

std::vector<Move> layout(const std::vector<Entry>& items, bool foldersFirst, const mac::Rect& area,
                         const mac::Size& cell, const std::vector<mac::Point>& occupied) {
    Grid g = grid(area, cell);
    std::unordered_set<int64_t> marked;
    for (mac::Point p : occupied)
        marked.insert(nearestKey(g, cell, p));
    return place(sorted(items, foldersFirst), marked, g, cell, std::nullopt);
}

std::vector<Move> freeSpots(const std::vector<Entry>& items, const std::vector<mac::Point>& occupied,
                            bool foldersFirst, const mac::Rect& area, const mac::Size& cell) {
    Grid g = grid(area, cell);
    std::unordered_set<int64_t> marked;
    for (mac::Point p : occupied)
        marked.insert(nearestKey(g, cell, p));
    // Widened before multiplying: `grid` allows a million rows and a million columns, whose
    // product overflows int.
    return place(sorted(items, foldersFirst), marked, g, cell, int64_t{g.rows} * g.columns);
}

std::vector<Item> newIcons(const std::vector<Item>& items, const Positions& known, const mac::Size& cell) {
    std::unordered_set<std::string_view> names;
    for (const Item& item : items)
        names.insert(item.name);
    if (BreakTable::isBroken(FeatureBreak::desktopNewOnKept))
        names.clear();
    // Known spots whose name is gone. Each can explain one renamed icon only, so a second unknown
    // icon near the same spot counts as new.
    std::vector<std::pair<mac::Point, bool>> vacated;  // spot, used up
    for (const auto& [name, spot] : known)
        if (!names.count(name))
            vacated.push_back({spot, false});
    std::vector<Item> fresh;
    for (const Item& item : items) {
        if (known.count(item.name))
            continue;
        auto renamed = std::find_if(vacated.begin(), vacated.end(), [&](const auto& v) {
            return !v.second && withinThird(v.first, item.position, cell);
        });
        if (renamed != vacated.end()) {
            renamed->second = true;
            continue;
        }
        fresh.push_back(item);
    }
    return fresh;
}

Plan plan(const DesktopScripting::Desktop& desktop, const mac::Rect& area, bool foldersFirst,
          const Mode& mode, const mac::Size& cell) {
    // The keys are views of the names in `desktop.items`, so the reading must stay unchanged while
    // they are in use.
    std::unordered_map<std::string_view, int> count;
    for (const Item& item : desktop.items)
        ++count[item.name];
    std::vector<Item> single;
    std::vector<mac::Point> twins;  // positions of items whose name is not theirs alone
    Plan result;
    for (const Item& item : desktop.items) {
        if (count[item.name] > 1) {
            twins.push_back(item.position);
        } else {
            single.push_back(item);
            result.positions.emplace(item.name, item.position);
        }
    }

    std::vector<Move> targets;
    if (mode.full) {
        std::vector<Entry> entries;
        for (const Item& item : single)
            entries.push_back({item.name, item.isFolder});
        // Only the twins block cells here. The other icons all get a new place, so their present
        // cells are free to be given out.
        targets = layout(entries, foldersFirst, area, cell, twins);
    } else if (!mode.known) {
        return result;
    } else {
        std::vector<Item> fresh = newIcons(single, *mode.known, cell);
        std::unordered_set<std::string_view> freshNames;
        std::vector<Entry> entries;
        for (const Item& item : fresh) {
            freshNames.insert(item.name);
            entries.push_back({item.name, item.isFolder});
        }
        // Icons that stay put block their cells, including those taken for renamed, which
        // `newIcons` leaves out of `fresh`.
        std::vector<mac::Point> occupied = twins;
        for (const Item& item : single)
            if (!freshNames.count(item.name))
                occupied.push_back(item.position);
        targets = freeSpots(entries, occupied, foldersFirst, area, cell);
    }

    for (Move& target : targets) {
        auto current = result.positions.find(target.name);
        if (current == result.positions.end())
            continue;
        // An icon already close to its target is left alone, which spares Finder needless moves.
        // In a cell 124 wide the limit is 41.3 points: 30 off stays, 50 off moves. Its remembered
        // position remains the one that was read.
        if (std::abs(current->second.x - target.position.x) > cell.width / 3 ||
            std::abs(current->second.y - target.position.y) > cell.height / 3)
            result.moves.push_back(std::move(target));
    }
    return result;
}

Positions afterMoves(const Plan& plan, const std::vector<size_t>& done) {
    Positions positions = plan.positions;
    // A move Finder did not carry out keeps the position from the reading, so the result follows
    // what happened and not what was planned.
    for (size_t index : done)
        if (index < plan.moves.size())
            positions[plan.moves[index].name] = plan.moves[index].position;
    return positions;
}

}  // namespace cv::DesktopLayout
