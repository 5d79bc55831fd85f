/*
 * Keeps the set of desktop icons and works out where each one stands. `refresh` merges the
 * folder's entries and the mounted volumes into `icons_`, then gives new icons to `placeNew`, or
 * the whole set to `layOutSorted` when the order is imposed. Setters store their value first and
 * lay out afterwards, so the layout reads the new state. Placement in cells goes through `grid`,
 * `cellPosition` and `nearestCell`, which derive the cells from area, icon size and spacing. After
 * a refresh `icons_` itself is in name order, whatever the layout on screen.
 */
#include "platform/sim/apps/FinderDesktop.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/sim/apps/FinderNames.h"

namespace mac::sim {

namespace {

// One row ties an enumerator to both of its texts, so the four conversions below read the same
// table. Their lookups compare whole texts exactly, case included.
struct ArrangementName {
    DesktopArrangement value;
    const char* script;
    const char* preference;
};
constexpr ArrangementName arrangementNames[] = {
    {DesktopArrangement::notArranged, "not arranged", "none"},
    {DesktopArrangement::snapToGrid, "snap to grid", "grid"},
    {DesktopArrangement::byName, "arranged by name", "name"},
    {DesktopArrangement::byModificationDate, "arranged by modification date", "dateModified"},
    {DesktopArrangement::byCreationDate, "arranged by creation date", "dateCreated"},
    {DesktopArrangement::bySize, "arranged by size", "size"},
    {DesktopArrangement::byKind, "arranged by kind", "kind"},
    {DesktopArrangement::byLabel, "arranged by label", "label"},
};

// Takes the text after the last dot: "gz" for "archive.tar.gz". A name with no dot or only a
// leading one gives an empty text, which sorts ahead of real extensions in `layOutSorted`.
std::string extensionOf(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

}  // namespace

std::string scriptName(DesktopArrangement a) {
    for (const auto& n : arrangementNames)
        if (n.value == a)
            return n.script;
    return "not arranged";
}

std::optional<DesktopArrangement> arrangementFromScriptName(const std::string& text) {
    for (const auto& n : arrangementNames)
        if (text == n.script)
            return n.value;
    return std::nullopt;
}

std::string preferenceName(DesktopArrangement a) {
    for (const auto& n : arrangementNames)
        if (n.value == a)
            return n.preference;
    return "none";
}

std::optional<DesktopArrangement> arrangementFromPreferenceName(const std::string& text) {
    for (const auto& n : arrangementNames)
        if (text == n.preference)
            return n.value;
    return std::nullopt;
}

void FinderDesktop::setArea(Rect area) {
    area_ = area;
    if (sortedByFinder())
        layOutSorted();
}

void FinderDesktop::setIconSize(double size) {
    // The lower bounds here and in `setGridSpacing` keep a cell's size positive, 23 by 11 points
    // at the smallest; `grid` and `nearestCell` divide by it.
    iconSize_ = std::clamp(size, 16.0, 512.0);
    if (sortedByFinder())
        layOutSorted();
}

void FinderDesktop::setGridSpacing(double spacing) {
    gridSpacing_ = std::clamp(spacing, 1.0, 100.0);
    if (sortedByFinder())
        layOutSorted();
}

void FinderDesktop::setFoldersFirst(bool on) {
    foldersFirst_ = on;
    if (sortedByFinder())
        layOutSorted();
}

void FinderDesktop::setGroupBy(std::string groupBy) {
    groupBy_ = std::move(groupBy);
    // Only switching to a real grouping moves icons; going back to "None" leaves them where they
    // are.
    if (stacksOn())
        layOutSorted();
}

void FinderDesktop::setArrangement(DesktopArrangement a) {
    arrangement_ = a;
    if (sortedByFinder()) {
        layOutSorted();
    } else if (a == DesktopArrangement::snapToGrid) {
        Grid g = grid();
        for (Icon& icon : icons_) {
            auto [c, r] = nearestCell(g, icon.position);
            icon.position = cellPosition(g, c, r);
        }
    }
}

// Counts the whole cells that fit and finds the position of the top-left one. With the default
// sizes a cell is 124 by 112, so the default area gives 1432 / 124 = 11 columns and 798 / 112 = 7
// rows, starting at (66, 64). A tiny area still gets one row and one column, because callers
// divide by `rows` and clamp to `columns - 1`.
FinderDesktop::Grid FinderDesktop::grid() const {
    Size c = cell();
    Grid g;
    g.rows = std::max(1, static_cast<int>((area_.height() - 8) / c.height));
    g.columns = std::max(1, static_cast<int>((area_.width() - 8) / c.width));
    g.left = area_.minX() + c.width / 2 + 4;
    g.top = area_.minY() + c.height / 2 - 16;
    return g;
}

Point FinderDesktop::cellPosition(const Grid& g, int column, int row) const {
    Size c = cell();
    return {std::round(g.left + column * c.width), std::round(g.top + row * c.height)};
}

// Clamping brings a point beyond the grid to its edge cell. In the default grid x = 1400 gives
// (1400 - 66) / 124 = 10.76, which rounds to 11 and is clamped to column 10.
std::pair<int, int> FinderDesktop::nearestCell(const Grid& g, Point p) const {
    Size c = cell();
    int column = static_cast<int>(std::round((p.x - g.left) / c.width));
    int row = static_cast<int>(std::round((p.y - g.top) / c.height));
    return {std::clamp(column, 0, g.columns - 1), std::clamp(row, 0, g.rows - 1)};
}

void FinderDesktop::sortIcons() {
    std::stable_sort(icons_.begin(), icons_.end(),
                     [](const Icon& a, const Icon& b) { return FinderNames::less(a.name, b.name); });
}

void FinderDesktop::layOutSorted() {
    // Sorting pointers instead of the icons leaves `icons_` in its listing order while the
    // positions follow another one.
    std::vector<Icon*> order;
    for (Icon& icon : icons_)
        order.push_back(&icon);
    const bool byKind = arrangement_ == DesktopArrangement::byKind || stacksOn();
    std::stable_sort(order.begin(), order.end(), [&](const Icon* a, const Icon* b) {
        if ((foldersFirst_ || byKind) && a->isFolder != b->isFolder)
            return a->isFolder;
        if (byKind) {
            std::string ea = extensionOf(a->name), eb = extensionOf(b->name);
            if (ea != eb)
                return FinderNames::less(ea, eb);
        }
        return FinderNames::less(a->name, b->name);
    });
    Grid g = grid();
    for (size_t i = 0; i < order.size(); ++i) {
        // Fills downwards from the top-right corner, then leftwards. With 7 rows and 11 columns, i
        // = 8 lands in column 10 - 8 / 7 = 9, row 1.
        int column = g.columns - 1 - static_cast<int>(i) / g.rows;
        int row = static_cast<int>(i) % g.rows;
        order[i]->position = cellPosition(g, column, row);
    }
}

// `fresh` holds indices into `icons_`, so this must run before that vector is reordered; `refresh`
// calls `sortIcons` only afterwards.
void FinderDesktop::placeNew(std::vector<size_t> fresh) {
    Grid g = grid();
    std::set<std::pair<int, int>> taken;
    std::set<size_t> freshSet(fresh.begin(), fresh.end());
    for (size_t i = 0; i < icons_.size(); ++i)
        if (!freshSet.count(i))
            taken.insert(nearestCell(g, icons_[i].position));
    std::sort(fresh.begin(), fresh.end(),
              [&](size_t a, size_t b) { return FinderNames::less(icons_[a].name, icons_[b].name); });
    // The scan carries on from one icon to the next without starting over, since `taken` only
    // grows and the cells already passed stay occupied.
    int column = g.columns - 1, row = 0;
    for (size_t index : fresh) {
        while (column >= 0 && taken.count({column, row})) {
            if (++row == g.rows) {
                row = 0;
                --column;
            }
        }
        if (column < 0) {
            // No free cell: Finder stacks the rest on the last cell of the grid.
            icons_[index].position = cellPosition(g, 0, g.rows - 1);
            continue;
        }
        icons_[index].position = cellPosition(g, column, row);
        taken.insert({column, row});
    }
}

namespace {

// The prefix keeps a volume and a folder item of the same name from sharing one stored position.
std::string storeKey(const FinderDesktop::Icon& icon) {
    return icon.isVolume() ? "disk:" + icon.name : icon.name;
}

}  // namespace

std::map<std::string, Point> FinderDesktop::positions() const {
    std::map<std::string, Point> out;
    for (const Icon& icon : icons_)
        out.emplace(storeKey(icon), icon.position);
    return out;
}

bool FinderDesktop::refresh() {
    std::vector<Icon> wanted;
    for (const auto& entry : FinderNames::list(folder_, false))
        wanted.push_back({entry.name, entry.isFolder, {}, false, {}});
    for (const auto& v : volumes_)
        wanted.push_back({v.name, false, {}, false, v.root});
    std::vector<Icon> next;
    std::vector<size_t> fresh;
    // Equal sizes do not prove that nothing changed: when one item has replaced another, the
    // failed lookup below sets the flag.
    bool changed = wanted.size() != icons_.size();
    for (Icon& want : wanted) {
        // Identity is the name plus the volume root. A known icon keeps its position and
        // selection, and only its folder flag comes from the new listing.
        auto it = std::find_if(icons_.begin(), icons_.end(),
                               [&](const Icon& i) { return i.name == want.name && i.volume == want.volume; });
        if (it != icons_.end()) {
            Icon kept = *it;
            kept.isFolder = want.isFolder;
            next.push_back(kept);
            continue;
        }
        changed = true;
        if (auto r = restored_.find(storeKey(want)); r != restored_.end()) {
            want.position = r->second;
        } else {
            // This is the index the icon is about to get in `next`, so it has to be read before
            // the push.
            fresh.push_back(next.size());
        }
        next.push_back(want);
    }
    // Restored positions serve a single refresh, so an item that comes back later gets a free cell
    // instead of its old place.
    restored_.clear();
    icons_ = std::move(next);
    if (sortedByFinder() || stacksOn())
        layOutSorted();
    else if (!fresh.empty())
        placeNew(fresh);
    sortIcons();
    return changed;
}

// If a folder item and a volume share a name, the folder item is found, because `refresh` lists
// volumes last and the sort is stable. The pointer leads into `icons_` and must not be kept across
// a refresh.
const FinderDesktop::Icon* FinderDesktop::icon(const std::string& name) const {
    for (const Icon& i : icons_)
        if (i.name == name)
            return &i;
    return nullptr;
}

bool FinderDesktop::setPosition(const std::string& name, Point position) {
    auto it = std::find_if(icons_.begin(), icons_.end(), [&](const Icon& i) { return i.name == name; });
    if (it == icons_.end())
        return false;
    if (sortedByFinder() || stacksOn()) {
        layOutSorted();
        return true;
    }
    if (arrangement_ == DesktopArrangement::snapToGrid) {
        Grid g = grid();
        auto [c, r] = nearestCell(g, position);
        it->position = cellPosition(g, c, r);
    } else {
        it->position = {std::round(position.x), std::round(position.y)};
    }
    return true;
}

// The position is the centre of the picture, and the label hangs below it. A 64-point icon at
// (1306, 64) covers x 1266 to 1346 and y 32 to 118.
Rect FinderDesktop::frame(const Icon& icon) const {
    double w = std::max(iconSize_ + 16, 80.0);
    return {icon.position.x - w / 2, icon.position.y - iconSize_ / 2, w, iconSize_ + 22};
}

const FinderDesktop::Icon* FinderDesktop::iconAt(Point p) const {
    // Walks backwards, so where frames overlap the icon later in the listing wins.
    for (auto it = icons_.rbegin(); it != icons_.rend(); ++it)
        if (frame(*it).contains(p))
            return &*it;
    return nullptr;
}

void FinderDesktop::select(const std::string& name) {
    for (Icon& i : icons_)
        i.selected = !name.empty() && i.name == name;
}

std::vector<std::filesystem::path> FinderDesktop::selectedPaths() const {
    std::vector<std::filesystem::path> out;
    for (const Icon& i : icons_)
        if (i.selected)
            out.push_back(path(i));
    return out;
}

std::vector<std::string> FinderDesktop::selection() const {
    std::vector<std::string> out;
    for (const Icon& i : icons_)
        if (i.selected)
            out.push_back(i.name);
    return out;
}

}  // namespace mac::sim
