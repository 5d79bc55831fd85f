/*
 * Checks desktop placement, Finder's folder order, the task manager's font and the settings
 * window's folds, each function answering one row. The desktop checks give DesktopLayout made-up
 * icons on one fixed area and compare the names and positions it answers; several take their
 * expected spots from a layout of twelve icons, so they test free spots against the layout itself.
 * The checks for folders first and for open folds write real preferences and put the stored value
 * back before they return. The table at the end gives each function its number and name.
 */
#include "main/selftest/FolderAndDesktopChecks.h"
#include "platform/Preferences.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "main/finder/DesktopLayout.h"
#include "main/finder/FoldersFirst.h"
#include "main/selftest/CheckTable.h"
#include "main/selftest/RunningApp.h"
#include "main/settings/FixCards.h"
#include "main/taskmanager/TMFont.h"

namespace cv::FolderAndDesktopChecks {

namespace {

using DesktopLayout::Entry;
using DesktopLayout::Move;

// The made-up desktop every check places on: a 1512 × 900 area below a 33-point menu bar.
const mac::Rect area{0, 33, 1512, 900};

// Every check uses this one size, which desktopColumns() expects to be 124 wide and 112 high.
mac::Size cell() {
    return DesktopLayout::cellSize(64, 54);
}

// Deliberately out of order, with mixed case, folders among files and a 10 before a 2, so that no
// ordering rule passes by chance.
std::vector<Entry> mixedDesktop() {
    return {{"File 10", false}, {"file 2", false}, {"Zebra", true}, {"apple", false}, {"Beta", true}};
}

// Both ends count: 1 to 20 gives twenty files. `format` must take exactly one int; names longer
// than 31 characters are cut. The callers pad to two digits, so name order and number order agree.
std::vector<Entry> numbered(const char* format, int from, int to) {
    std::vector<Entry> items;
    for (int i = from; i <= to; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, format, i);
        items.push_back({name, false});
    }
    return items;
}

// G0 to G11: where the twelve icons "c00" to "c11" are laid out.
std::vector<mac::Point> twelveCells() {
    // The names sort in number order, so index i is the i-th spot in filling order. The callers
    // check the size before they index.
    std::vector<mac::Point> cells;
    for (const Move& move : DesktopLayout::layout(numbered("c%02d", 0, 11), false, area, cell()))
        cells.push_back(move.position);
    return cells;
}

// Keeps the order of the moves, which is what the order checks compare.
std::vector<std::string> names(const std::vector<Move>& moves) {
    std::vector<std::string> out;
    for (const Move& move : moves)
        out.push_back(move.name);
    return out;
}

// A coordinate as a whole number, cut towards zero.
std::string cut(double value) {
    // 12.9 gives "12" and -0.5 gives "0"; this is for details only, the comparisons use the uncut
    // values.
    return std::to_string(static_cast<long long>(std::trunc(value)));
}

std::string xy(mac::Point p, const std::string& separator = ", ") {
    return cut(p.x) + separator + cut(p.y);
}

LayoutCheck nameOrderRow(std::string name, bool foldersFirst, const std::vector<std::string>& expected) {
    // The same five icons serve both order checks; only the folders-first flag and the expected
    // list differ.
    const auto order = names(DesktopLayout::layout(mixedDesktop(), foldersFirst, area, cell()));
    return {std::move(name), order == expected, joinedTexts(order, ", ")};
}

}  // namespace

LayoutCheck foldersFirst() {
    // Finder's own "Keep folders on top", set in Finder, is what the switch shows: on, off and
    // never set. The user's own value goes back exactly.
    auto finder = mac::Preferences::domain(mac::Preferences::finderDomain);
    // The raw value is kept as an optional, so "never set" can be told from a stored false when it
    // is put back.
    const auto stored = finder.value("_FXSortFoldersFirst");
    // Read before the loop overwrites the setting, because the detail reports the user's own
    // state.
    const bool usersOwn = FoldersFirst::isOn();
    bool follows = true;
    for (const std::optional<bool> set :
         {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()}) {
        if (set)
            finder.set("_FXSortFoldersFirst", *set);
        else
            finder.remove("_FXSortFoldersFirst");
        // An absent value must read as off. After one mismatch `follows` stays false, while the
        // remaining values are still written.
        follows = follows && FoldersFirst::isOn() == set.value_or(false);
    }
    if (stored)
        finder.set("_FXSortFoldersFirst", *stored);
    else
        finder.remove("_FXSortFoldersFirst");
    return {"Folders first: reads Finder's setting", follows,
            usersOwn ? "folders first is on" : "folders first is off"};
}

LayoutCheck desktopNameOrder() {
    return nameOrderRow("Desktop top-left: A to Z like Finder (2 before 10, case ignored)", false,
                        {"apple", "Beta", "file 2", "File 10", "Zebra"});
}

LayoutCheck desktopFoldersFirst() {
    return nameOrderRow("Desktop top-left: folders first when that's on", true,
                        {"Beta", "Zebra", "apple", "file 2", "File 10"});
}

LayoutCheck desktopColumns() {
    const mac::Size size = cell();
    std::vector<mac::Point> p;
    for (const Move& move : DesktopLayout::layout(numbered("Item %02d", 1, 20), false, area, size))
        p.push_back(move.position);
    // Rows per column after 8 points are taken off the height: (900 - 8) / 112 is 7.96, cut to 7.
    // So p[0] to p[6] fill the first column and p[7] starts the second.
    const int n = static_cast<int>((area.height() - 8) / size.height);
    // These bounds guard p[1] and p[n] below; with n at 20 or more there would be no second column
    // to measure.
    bool passed = p.size() == 20 && n >= 1 && n < 20;
    if (passed) {
        // Finder's grid at 64-point icons and a spacing of 54: cells 124 points wide, 112 high.
        passed = p[0].x == p[1].x && p[1].y - p[0].y == 112 && p[n].x - p[0].x == 124 && p[n].y == p[0].y &&
                 p[0].x < area.minX() + size.width;
        // Half a cell is added to y to reach the cell's lower edge, which may pass the area's by
        // one point: y + 56 must not exceed 934. Twenty icons at seven per column take three
        // columns, 372 points, so each must stay left of the middle at 756.
        for (const mac::Point& position : p)
            passed = passed && position.y + size.height / 2 <= area.maxY() + 1 && position.x > area.minX() &&
                     position.x < area.midX();
    }
    // The detail is written for failed rows too, so an empty layout falls back to the zero point.
    const mac::Point first = p.empty() ? mac::Point{} : p[0];
    return {"Desktop top-left: starts top-left, fills down, then the next column", passed,
            "first at " + xy(first) + "; " + std::to_string(n) + " per column" +
                (p.size() > static_cast<size_t>(n) && n >= 1
                     ? "; cells " + xy({p[n].x - p[0].x, p[1].y - p[0].y}, " by ")
                     : std::string())};
}

LayoutCheck desktopFirstGap() {
    // Spots 0, 1 and 3 are taken, so the gap at 2 comes before every free spot after 3.
    const auto g = twelveCells();
    const mac::Point gap = g.size() > 2 ? g[2] : mac::Point{};
    std::vector<mac::Point> occupied;
    if (g.size() > 3)
        occupied = {g[0], g[1], g[3]};
    const auto spots = DesktopLayout::freeSpots({{"New.pdf", false}}, occupied, false, area, cell());
    const mac::Point went = spots.empty() ? mac::Point{} : spots.front().position;
    // The size is part of the result, because with too few spots the gap and the answer could both
    // be the zero point and match by accident.
    return {"Desktop free spot: a new icon fills the first gap from the top-left",
            g.size() == 12 && !spots.empty() && went == gap,
            "went to " + xy(went) + "; the gap is at " + xy(gap)};
}

LayoutCheck desktopSeveralNew() {
    const auto g = twelveCells();
    std::vector<mac::Point> occupied;
    // The first free spots are 3 and 4. Spot 9 is taken further on, to show that icons fill from
    // the front and don't follow the last one.
    if (g.size() == 12)
        occupied = {g[0], g[1], g[2], g[9]};
    // Given as b, a on purpose: a.txt must still come first and get the earlier spot.
    const auto spots =
        DesktopLayout::freeSpots({{"b.txt", false}, {"a.txt", false}}, occupied, false, area, cell());
    // The name comparison also proves there are exactly two spots, so it must stand before
    // spots[0] and spots[1].
    const bool passed = g.size() == 12 && names(spots) == std::vector<std::string>{"a.txt", "b.txt"} &&
                        spots[0].position == g[3] && spots[1].position == g[4];
    std::vector<std::string> described;
    for (const Move& spot : spots)
        described.push_back(spot.name + " " + xy(spot.position, ","));
    return {"Desktop free spot: several new icons go in A to Z order", passed, joinedTexts(described, "; ")};
}

LayoutCheck desktopRenamed() {
    const auto g = twelveCells();
    // The kept icon sits on the first spot of the layout.
    const mac::Point kept = g.empty() ? mac::Point{} : g[0];
    // A new icon that Finder put on a kept icon's spot is new all the same: it moves off it.
    const std::vector<DesktopLayout::Item> desktop = {{"Renamed.txt", false, {600, 400}},
                                                      {"Brand new.txt", false, {1400, 90}},
                                                      {"Kept.txt", false, kept},
                                                      {"On Kept.txt", false, kept}};
    // "Old name.txt" is gone from the desktop, but its place at (600, 400) now holds
    // "Renamed.txt", which therefore counts as known. The place of "Kept.txt" can't vouch for "On
    // Kept.txt" in that way, since "Kept.txt" is still there.
    const DesktopLayout::Positions known = {{"Old name.txt", {600, 400}}, {"Kept.txt", kept}};
    std::vector<std::string> fresh;
    for (const auto& item : DesktopLayout::newIcons(desktop, known, cell()))
        fresh.push_back(item.name);
    // The order counts too: the new icons must come in the order of the desktop list.
    return {"Desktop free spot: a renamed icon stays put, a new one moves",
            fresh == std::vector<std::string>{"Brand new.txt", "On Kept.txt"}, joinedTexts(fresh, ", ")};
}

LayoutCheck taskManagerFont(TMFont& fonts) {
    // The family at size 13 is only the detail; the result comes from isOpenSans().
    const std::string family = fonts.ui(13).family();
    return {"Task Manager: uses Open Sans, like Windows' Segoe UI", fonts.isOpenSans(),
            family.empty() ? "?" : family};
}

LayoutCheck foldSummaries(const FixCards& cards) {
    const auto snapping = cards.foldText(Fix::snapping, 6);
    const auto minimise = cards.foldText(Fix::minimiseAll, 1);
    const auto dock = cards.foldText(Fix::dockPreviews, 0);
    // The preview size can vary, so only the text before it is compared. The other summaries must
    // match in full, with the count of 1 giving the singular "1 shortcut".
    const bool passed = snapping.first == "Shortcuts" &&
                        snapping.second == "halves, quarters, other screen" &&
                        minimise.second == "1 shortcut" && dock.second.starts_with("preview size: ");
    return {"Settings: folded options say what's inside", passed,
            snapping.first + " · " + snapping.second + "; " + minimise.second + "; " + dock.second};
}

LayoutCheck openFoldRemembered() {
    const std::string name = "Settings: an opened feature stays open next time";
    auto defaults = mac::Preferences::standard();
    // Two copies: the raw stored object to write back, and the open folds as FixCards reads them
    // to compare with at the end.
    const auto stored = defaults.value("settingsOpenOptions");
    const auto before = FixCards::optionsOpen();
    auto opened = before;
    // If "altTab" was open already, this changes nothing and the check still holds.
    opened.insert("altTab");
    FixCards::setOptionsOpen(opened);
    // Read before the write-back, which would take the added entry away again.
    const bool held = FixCards::optionsOpen().contains("altTab");
    // The stored object goes back exactly, an absent one staying absent.
    if (stored)
        defaults.set("settingsOpenOptions", *stored);
    else
        defaults.remove("settingsOpenOptions");
    // Reported only now, so that a failed check has put the user's setting back as well.
    if (!held)
        return {name, false, "forgotten"};
    // The second half of the result: after the write-back the folds must read as they did at the
    // start.
    return {name, FixCards::optionsOpen() == before, "remembered"};
}

// The names repeat those in the functions' rows, since checks are picked by the table's name;
// change both together. The fonts and cards are fetched from `app` when their check runs, so `app`
// must outlive `checks`.
void add(FeatureChecks& checks, RunningApp& app) {
    const auto row = checkRow;
    addCheckTable(
        checks,
        {
            row(52, "Folders first: reads Finder's setting", foldersFirst),
            row(53, "Desktop top-left: A to Z like Finder (2 before 10, case ignored)", desktopNameOrder),
            row(54, "Desktop top-left: folders first when that's on", desktopFoldersFirst),
            row(55, "Desktop top-left: starts top-left, fills down, then the next column", desktopColumns),
            row(56, "Desktop free spot: a new icon fills the first gap from the top-left", desktopFirstGap),
            row(57, "Desktop free spot: several new icons go in A to Z order", desktopSeveralNew),
            row(58, "Desktop free spot: a renamed icon stays put, a new one moves", desktopRenamed),
            row(59, "Task Manager: uses Open Sans, like Windows' Segoe UI",
                [&app] { return taskManagerFont(app.taskManager.fonts()); }),
            row(60, "Settings: folded options say what's inside",
                [&app] { return foldSummaries(app.settings.cards()); }),
            row(61, "Settings: an opened feature stays open next time", openFoldRemembered),
        });
}

}  // namespace cv::FolderAndDesktopChecks
