/*
 * Opens the real switcher panel twice, with icons and then with pictures, and turns measurements
 * of its tiles into one pass, fail or not-judged result per rule. The rule that is pure arithmetic
 * is worked out first, so it is reported even when the panel cannot be opened. The other
 * measurements follow the panel through its states in turn: opened, moved one step on, closed,
 * opened with pictures, closed. What the enlarged tile covers is looked for in three of those
 * states and answered last.
 */
#include "main/switcher/SwitcherLayoutChecks.h"

#include <cmath>
#include <cstdio>
#include <set>

#include "main/windows/WindowList.h"
#include "platform/Screens.h"

namespace cv {

namespace {

// The position of a name is the rule's identity: `add` in run() takes it counted from 1, while
// rowRule() and skipped() use it counted from 0. Inserting or moving a name means changing those
// numbers too.
const char* const ruleNames[] = {
    "Alt-Tab shows a tile for every window",
    "Alt-Tab panel fits on the screen",
    "Selected item is 25% bigger",
    "Selected item sits on top of its neighbours",
    "Enlarged item stays inside the panel",
    "Every item shows its name; the selected one stands out",
    "Name is just the app name",
    "Name sits centred under the icon",
    "Highlight is a darker see-through shade",
    "Selected item has a lighter rim",
    "Tab moves the enlargement and name on",
    "Previous item goes back to normal size",
    "Preview tiles fill one row first, up to 620 wide",
    "Preview highlight is solid dark grey",
    "Minimised windows have an ID for previews",
    "Preview sizes follow the one-row-first rule",
    "Enlarged item covers no neighbour's picture or name",
};

struct Row {
    int count;
    double width;
    int columns;
};
// Tiles keep a gutter of an eighth of their width between them, so four share 2560 × 0.86 at
// 503 points and nine no longer fit in one row of 240-point tiles.
constexpr Row oneRowFirst[] = {{1, 620, 1}, {3, 620, 3},  {4, 503, 4},
                               {9, 240, 8}, {10, 240, 8}, {20, 240, 8}};

std::string number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    return buffer;
}

// Rounds outward to whole points, near edges down and far edges up, so the text can show a
// slightly larger rectangle than the one measured: x 10.4 with width 100 reads as 10.0 and 101.0.
std::string integralText(const mac::Rect& r) {
    const double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
    const double x1 = std::ceil(r.maxX()), y1 = std::ceil(r.maxY());
    return "(" + number(x0) + ", " + number(y0) + ", " + number(x1 - x0) + ", " + number(y1 - y0) + ")";
}

std::string colourText(const std::optional<mac::RGBA>& c) {
    if (!c)
        return "none";
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "sRGB %.3f %.3f %.3f %.3f", c->r, c->g, c->b, c->a);
    return buffer;
}

// Dark and nearly neutral: red and green, and green and blue, each less than 0.02 apart, with red
// below 0.35. A missing colour is not grey, which lets callers read the alpha right after this
// test.
bool isGrey(const std::optional<mac::RGBA>& c) {
    return c && std::abs(c->r - c->g) < 0.02 && std::abs(c->g - c->b) < 0.02 && c->r < 0.35;
}

// Cuts the fraction off instead of rounding, so 167.5 reads as 167.
std::string integer(double v) {
    return std::to_string(static_cast<long long>(v));
}

// Touching edges count as inside; there is no tolerance. Both rectangles must be in the same
// coordinates.
bool inside(const mac::Rect& inner, const mac::Rect& outer) {
    return inner.minX() >= outer.minX() && inner.minY() >= outer.minY() && inner.maxX() <= outer.maxX() &&
           inner.maxY() <= outer.maxY();
}

// Tests previewLayout() against the table on a fixed 2560 × 1410 area, so the result does not
// depend on the screen or on open windows. Four tiles: 2201.6 ÷ 4.375 is 503.2, cut to 503.
LayoutCheck rowRule() {
    std::string misses;
    for (const Row& row : oneRowFirst) {
        auto [width, columns] = SwitcherPanel::previewLayout(row.count, {0, 0, 2560, 1410});
        // Exact comparison works because these widths come out as whole numbers.
        if (width == row.width && columns == row.columns)
            continue;
        if (!misses.empty())
            misses += ", ";
        misses += std::to_string(row.count) + ": " + integer(width) + "×" + std::to_string(columns);
    }
    return {ruleNames[15], misses.empty(),
            misses.empty() ? "1–3 → 620, 4 → 503, 9+ → 240 in rows of 8" : misses};
}

// Keeps the arithmetic rule's real result and gives the other sixteen no verdict, only the reason,
// so a skipped run still holds one entry per rule.
std::vector<LayoutCheck> skipped(LayoutCheck rule, const std::string& reason) {
    std::vector<LayoutCheck> out{std::move(rule)};
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 9, 16})
        out.push_back({ruleNames[i], std::nullopt, reason});
    return out;
}

// Prefers the screen the panel was shown on, then the main screen. The result is empty when
// neither is known, and rule 2 then fails.
mac::Rect visibleFrameOf(const SwitcherPanel& panel) {
    if (panel.window() && !panel.screen().visibleFrame.isEmpty())
        return panel.screen().visibleFrame;
    if (auto main = mac::Screens::main())
        return main->visibleFrame;
    return {};
}

// The first neighbour's picture (or icon) or name that a selected tile's frame covers, in
// window coordinates; empty when every selected tile keeps clear of the others.
std::string enlargedCovers(const std::vector<std::shared_ptr<SwitcherTile>>& tiles) {
    for (const auto& selected : tiles) {
        if (!selected->isSelected())
            continue;
        // Tiles sit in their container and pictures in their tile, so both are converted to window
        // coordinates before they are intersected.
        const mac::Rect grown = selected->convertTo(selected->bounds(), nullptr);
        for (size_t i = 0; i < tiles.size(); ++i) {
            const SwitcherTile& other = *tiles[i];
            if (&other == selected.get())
                continue;
            const mac::View& picture =
                other.usesPreview() ? static_cast<const mac::View&>(other.preview()) : other.icon();
            const std::pair<const char*, const mac::View*> parts[] = {{"picture", &picture},
                                                                      {"name", &other.nameLabel()}};
            for (const auto& [what, view] : parts) {
                // Both sides of the overlap must exceed half a point, so edges that merely touch
                // after rounding are not reported.
                const mac::Rect covered = grown.intersection(view->convertTo(view->bounds(), nullptr));
                if (covered.width() > 0.5 && covered.height() > 0.5)
                    return "covers the " + std::string(what) + " of item " + std::to_string(i + 1) + " by " +
                           integer(covered.width()) + "×" + integer(covered.height());
            }
        }
    }
    return {};
}

}  // namespace

std::vector<std::string> SwitcherLayoutChecks::names() {
    return {std::begin(ruleNames), std::end(ruleNames)};
}

std::vector<LayoutCheck> SwitcherLayoutChecks::run(WindowSwitcher& switcher) {
    // A panel left open without its trigger held is closed to make way for the checks. If a switch
    // is still active after this, it is left alone and the panel rules are skipped.
    if (switcher.active() && !switcher.triggerHeld())
        switcher.close(false);
    LayoutCheck rule = rowRule();
    if (switcher.active())
        return skipped(std::move(rule), "switcher in use");
    const std::vector<SwitchableWindow> list = WindowList::current(switcher.appOrder());
    if (list.size() < 2)
        return skipped(std::move(rule), "needs 2+ windows open");

    std::vector<LayoutCheck> out;
    // Takes the rule's number counted from 1. An empty `passed` means the rule could not be
    // judged, which is different from a failure.
    auto add = [&](int index, std::optional<bool> passed, std::string detail = "") {
        out.push_back({ruleNames[index - 1], passed, std::move(detail)});
    };
    const size_t n = list.size();

    // With icons.
    switcher.openForChecks(list, false);
    // These are references into the panel, not copies. SwitcherPanel::show() clears the tile list,
    // so t0 and t1 must not be used once the panel is built again.
    SwitcherPanel& panel = switcher.panel();
    const auto& tiles = panel.tiles();
    const SwitcherTile& t0 = *tiles.at(0);
    const SwitcherTile& t1 = *tiles.at(1);
    const mac::View* container = t0.superview();

    add(1, tiles.size() == n, std::to_string(tiles.size()) + " tiles, " + std::to_string(n) + " windows");
    if (const mac::Rect v = visibleFrameOf(panel); panel.window() && !v.isEmpty()) {
        add(2, inside(panel.window()->frame(), v),
            "panel " + integralText(panel.window()->frame()) + ", screen " + integralText(v));
    } else {
        add(2, false, "no panel");
    }
    // The first tile is expected to be the selected one. The 1.5 points allow for rounding: a base
    // width of 134 should grow to 167.5, and 166 to 169 passes.
    add(3,
        std::abs(t0.frame().width() - 1.25 * t0.baseFrame().width()) <= 1.5 &&
            std::abs(t0.frame().height() - 1.25 * t0.baseFrame().height()) <= 1.5 &&
            std::abs(t1.frame().width() - t1.baseFrame().width()) <= 1.5,
        "selected " + integer(t0.frame().width()) + "×" + integer(t0.frame().height()) + ", normal " +
            integer(t1.frame().width()) + "×" + integer(t1.frame().height()));
    // Siblings later in the list are drawn over earlier ones, so the tile on top is the last
    // subview.
    auto isTop = [](const SwitcherTile& t) {
        const mac::View* parent = t.superview();
        return parent && !parent->subviews().empty() && parent->subviews().back().get() == &t;
    };
    add(4, isTop(t0));
    const mac::Rect bounds = container ? container->bounds() : mac::Rect{};
    bool enlargedInside = true;
    for (const auto& t : tiles)
        if (t->isSelected() && !inside(t->frame(), bounds))
            enlargedInside = false;
    add(5, enlargedInside, "item " + integralText(t0.frame()) + " in " + integralText(bounds));
    // The enlarged item is measured first, one step on, and with pictures.
    std::string covers = enlargedCovers(tiles);

    // Fails on a hidden name, on an unselected tile that is emphasised, or on a selected one that
    // is not.
    bool names6 = t0.nameEmphasised();
    for (size_t i = 0; i < tiles.size(); ++i) {
        if (tiles[i]->nameLabel().isHidden() || (i > 0 && tiles[i]->nameEmphasised()))
            names6 = false;
        // Names can only run into each other within a row, so a pair is compared when the two
        // frames share a bottom edge. An overlap of up to one point is let through.
        if (i + 1 < tiles.size() && tiles[i]->frame().minY() == tiles[i + 1]->frame().minY()) {
            const mac::Rect a = tiles[i]->nameLabel().convertTo(tiles[i]->nameLabel().bounds(), nullptr);
            const mac::Rect b =
                tiles[i + 1]->nameLabel().convertTo(tiles[i + 1]->nameLabel().bounds(), nullptr);
            if (a.maxX() > b.minX() + 1)
                names6 = false;
        }
    }
    add(6, names6);
    const std::string label = t0.nameLabel().stringValue();
    // The em dash is refused as well as any difference from the app's name.
    add(7, label == list[0].app.localizedName().value_or("") && label.find("\u2014") == std::string::npos,
        "\"" + label + "\"");
    const mac::Rect nameFrame = t0.nameLabel().frame(), iconFrame = t0.icon().frame();
    // y grows upwards here, so a name under the icon has its top edge at or below the icon's
    // bottom edge, give or take a point.
    add(8, nameFrame.maxY() <= iconFrame.minY() + 1 && std::abs(nameFrame.midX() - iconFrame.midX()) <= 1.5,
        "name " + integralText(nameFrame) + ", icon " + integralText(iconFrame));
    const auto highlight = t0.highlightColour();
    add(9, isGrey(highlight) && highlight->a < 1, colourText(highlight));
    const auto rim = t0.rimColour();
    // Light means an average above 0.8 over the three channels. The unselected neighbour must have
    // no rim at all.
    add(10, rim && (rim->r + rim->g + rim->b) / 3 > 0.8 && rim->a > 0 && !t1.rimColour(), colourText(rim));
    // There are at least two windows here, so this is index 1, the second tile.
    switcher.select(static_cast<int>((n + 1) % n));
    add(11, t1.nameEmphasised() && !t0.nameEmphasised() &&
                std::abs(t1.frame().width() - 1.25 * t1.baseFrame().width()) <= 1.5 && isTop(t1));
    add(12, std::abs(t0.frame().width() - t0.baseFrame().width()) <= 1.5 &&
                std::abs(t0.frame().height() - t0.baseFrame().height()) <= 1.5);
    // The first overlap found is kept, so a later state that is clear cannot wipe out an earlier
    // miss.
    if (covers.empty())
        covers = enlargedCovers(tiles);
    switcher.close(false);

    // With pictures.
    switcher.openForChecks(list, true);
    const SwitcherTile& p0 = *panel.tiles().at(0);
    const mac::Rect v = visibleFrameOf(panel);
    const double expected = SwitcherPanel::previewLayout(static_cast<int>(n), v).first;
    // Counts rows by their distinct bottom edges. The base frame is used because the selected
    // tile's enlarged frame could look like a row of its own.
    std::set<long long> bottoms;
    for (const auto& t : panel.tiles())
        bottoms.insert(static_cast<long long>(std::floor(t->baseFrame().minY())));
    const double w = p0.baseFrame().width();
    const size_t rows = bottoms.size();
    bool rowsPass;
    // One row is demanded whenever tiles of the minimum width would fit in one. With 2560 points
    // of width the limit is 2201.6: eight tiles need 2130 and must share a row, nine need 2400 and
    // may wrap.
    if (std::abs(w - expected) > 1.5)
        rowsPass = false;
    else if (w > 620 || SwitcherPanel::rowWidth(static_cast<int>(n), 240) > v.width() * 0.86)
        rowsPass = w <= 620;
    else
        rowsPass = rows == 1;
    add(13, rowsPass,
        std::to_string(n) + " windows: " + integer(w) + " wide in " + std::to_string(rows) + " row" +
            (rows == 1 ? "" : "s"));
    const auto solid = p0.highlightColour();
    // Unlike the icon highlight, which must have an alpha below 1, this one must be fully opaque.
    add(14, isGrey(solid) && solid->a == 1, colourText(solid));
    if (covers.empty())
        covers = enlargedCovers(panel.tiles());
    switcher.close(false);

    size_t minimised = 0, withID = 0;
    for (const auto& e : list)
        if (e.minimised) {
            ++minimised;
            withID += e.windowID ? 1 : 0;
        }
    // With nothing minimised there is nothing to judge, so the rule is left without a verdict
    // instead of passing.
    if (minimised == 0)
        add(15, std::nullopt, "no minimised windows open");
    else
        add(15, withID == minimised, std::to_string(withID) + " of " + std::to_string(minimised));
    out.push_back(std::move(rule));
    add(17, covers.empty(), covers.empty() ? std::string("clear of its neighbours") : covers);
    return out;
}

}  // namespace cv
