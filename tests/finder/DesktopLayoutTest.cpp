#include <gtest/gtest.h>

#include <algorithm>

#include "main/finder/DesktopLayout.h"

namespace cv {
namespace {

using namespace DesktopLayout;
using mac::Point;

const mac::Rect kArea{0, 33, 1512, 900};
const mac::Size kCell{124, 112};

std::vector<std::string> names(const std::vector<Move>& moves) {
    std::vector<std::string> out;
    for (const auto& m : moves)
        out.push_back(m.name);
    return out;
}

TEST(DesktopNameOrder, FinderLikeOrderOfNames) {
    struct Row {
        const char* a;
        const char* b;
        bool aFirst;
    } rows[] = {
        {"file 2", "File 10", true},   // digits by value, case ignored
        {"File 10", "file 2", false},  //
        {"apple", "Beta", true},       // case does not matter
        {"Beta", "apple", false},      //
        {"école", "ecrire", true},     // accents do not matter: "ecole" < "ecrire"
        {"ｆｉｌｅ", "fila", false},   // full width reads as "file"
        {"a", "A", false},             // equal but for case: by Unicode scalars, "A" first
        {"A", "a", true},              //
        {"same", "same", false},       // identical: neither first
    };
    for (const auto& r : rows)
        EXPECT_EQ(nameOrder(r.a, r.b), r.aFirst) << r.a << " / " << r.b;
}

TEST(DesktopGrid, CellsAndGridOfTheMainScreen) {
    EXPECT_EQ(cellSize(64, 54), (mac::Size{124, 112}));
    EXPECT_EQ(cellSize(48, 40), (mac::Size{94, 82}));
    Grid g = grid(kArea, kCell);
    EXPECT_EQ(g.rows, 7);
    EXPECT_EQ(g.columns, 12);
    struct Row {
        int index;
        Point at;
    } cells[] = {{0, {66, 73}}, {6, {66, 745}}, {7, {190, 73}}, {13, {190, 745}}, {84, {1554, 73}}};
    for (const auto& c : cells)
        EXPECT_EQ(cellPosition(g, kCell, c.index), c.at) << c.index;
    // A tiny area still has one cell.
    Grid tiny = grid({0, 0, 50, 50}, kCell);
    EXPECT_EQ(tiny.rows, 1);
    EXPECT_EQ(tiny.columns, 1);
    // A cell without size gives one cell instead of a division by zero.
    EXPECT_EQ(grid(kArea, {0, 0}).rows, 1);

    // The menu bar (24) above and the Dock (70) below a 1440 × 900 screen.
    mac::ScreenInfo screen{1, {0, 0, 1440, 900}, {0, 70, 1440, 806}, 2};
    EXPECT_EQ(usableArea(screen), (mac::Rect{0, 24, 1440, 806}));
    // A Dock on the left.
    mac::ScreenInfo left{1, {0, 0, 1440, 900}, {80, 0, 1360, 876}, 2};
    EXPECT_EQ(usableArea(left), (mac::Rect{80, 24, 1360, 876}));
}

TEST(DesktopLayoutOrder, FullLayoutSortsAndFillsColumnsFromTheTopLeft) {
    const std::vector<Entry> items = {
        {"File 10", false}, {"file 2", false}, {"Zebra", true}, {"apple", false}, {"Beta", true}};
    EXPECT_EQ(names(layout(items, false, kArea, kCell)),
              (std::vector<std::string>{"apple", "Beta", "file 2", "File 10", "Zebra"}));
    auto foldersFirst = layout(items, true, kArea, kCell);
    EXPECT_EQ(names(foldersFirst), (std::vector<std::string>{"Beta", "Zebra", "apple", "file 2", "File 10"}));
    EXPECT_EQ(foldersFirst[0].position, (Point{66, 73}));
    EXPECT_EQ(foldersFirst[4].position, (Point{66, 521}));

    // More items than cells: the columns go on beyond the area.
    std::vector<Entry> many;
    for (int i = 0; i < 90; ++i)
        many.push_back({"f" + std::to_string(i), false});
    auto far = layout(many, false, kArea, kCell);
    EXPECT_EQ(far.back().position, (Point{66 + 12 * 124, 73 + 5 * 112}));
    EXPECT_TRUE(layout({}, false, kArea, kCell).empty());
}

TEST(DesktopLayoutOrder, FreeSpotsFillTheFirstGapsInOrder) {
    Grid g = grid(kArea, kCell);
    auto cell = [&](int i) { return cellPosition(g, kCell, i); };
    struct Row {
        const char* what;
        std::vector<Entry> items;
        std::vector<Point> occupied;
        std::vector<Move> expected;
    } rows[] = {
        {"the first gap", {{"new.txt", false}}, {cell(0), cell(1), cell(3)}, {{"new.txt", cell(2)}}},
        {"two new icons in order",
         {{"b.txt", false}, {"a.txt", false}},
         {cell(0), cell(2)},
         {{"a.txt", cell(1)}, {"b.txt", cell(3)}}},
        {"nearly on a cell still takes it",
         {{"x", false}},
         {{cell(0).x + 61, cell(0).y - 55}},
         {{"x", cell(1)}}},
        {"off the grid takes no cell", {{"x", false}}, {{-500, -500}, {5000, 90}}, {{"x", cell(0)}}},
        {"empty", {}, {cell(0)}, {}},
    };
    for (const auto& r : rows) {
        auto got = freeSpots(r.items, r.occupied, false, kArea, kCell);
        ASSERT_EQ(got.size(), r.expected.size()) << r.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, r.expected[i].name) << r.what;
            EXPECT_EQ(got[i].position, r.expected[i].position) << r.what;
        }
    }
    // Every cell taken: nothing moves.
    std::vector<Point> all;
    for (int i = 0; i < g.rows * g.columns; ++i)
        all.push_back(cell(i));
    EXPECT_TRUE(freeSpots({{"late.txt", false}}, all, false, kArea, kCell).empty());
    // One cell left: the first item in order takes it, the other stays out.
    all.pop_back();
    EXPECT_EQ(names(freeSpots({{"z", false}, {"y", false}}, all, false, kArea, kCell)),
              std::vector<std::string>{"y"});
}

TEST(DesktopLayoutOrder, NewIconsAgainstTheKnownPositions) {
    const Positions known = {{"Old name.txt", {600, 400}}, {"Kept.txt", {66, 73}}};
    const std::vector<Item> items = {{"Renamed.txt", false, {600, 400}},
                                     {"Brand new.txt", false, {1400, 90}},
                                     {"Kept.txt", false, {900, 700}}};
    auto fresh = newIcons(items, known, kCell);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].name, "Brand new.txt");

    // A vacated spot serves one renamed icon only, and only within a third of a cell.
    auto two =
        newIcons({{"R1", false, {610, 410}}, {"R2", false, {600, 400}}}, {{"Gone", {600, 400}}}, kCell);
    EXPECT_EQ(two.size(), 1u);
    auto farOff = newIcons({{"R", false, {600 + 42, 400}}}, {{"Gone", {600, 400}}}, kCell);
    EXPECT_EQ(farOff.size(), 1u);
}

DesktopScripting::Desktop desktopOf(std::vector<Item> items, bool sorted = false) {
    DesktopScripting::Desktop d;
    d.items = std::move(items);
    d.sortedByFinder = sorted;
    d.arrangement = sorted ? "arranged by name" : "not arranged";
    return d;
}

TEST(DesktopArrangePlan, MovesOnlyIconsMoreThanAThirdOfACellAway) {
    struct Row {
        const char* what;
        Point at;
        bool moves;
    } rows[] = {
        {"41 points right", {66 + 41, 73}, false}, {"42 points right", {66 + 42, 73}, true},
        {"37 points down", {66, 73 + 37}, false},  {"38 points down", {66, 73 + 38}, true},
        {"41 points left", {66 - 41, 73}, false},
    };
    for (const auto& r : rows) {
        Plan p = plan(desktopOf({{"a.txt", false, r.at}}), kArea, false, Mode::fullArrange(), kCell);
        EXPECT_EQ(p.moves.size(), r.moves ? 1u : 0u) << r.what;
        EXPECT_EQ(p.positions.at("a.txt"), r.at) << r.what;
    }
}

TEST(DesktopArrangePlan, ModesAndRememberedPositions) {
    const auto d = desktopOf({{"b.txt", false, {66, 73}}, {"a.txt", false, {700, 400}}});
    // Without known positions gap filling only records.
    Plan record = plan(d, kArea, false, Mode::fillGaps(std::nullopt), kCell);
    EXPECT_TRUE(record.moves.empty());
    EXPECT_EQ(record.positions, (Positions{{"a.txt", {700, 400}}, {"b.txt", {66, 73}}}));
    // Known: a.txt stays where the user put it.
    Plan kept = plan(d, kArea, false, Mode::fillGaps(record.positions), kCell);
    EXPECT_TRUE(kept.moves.empty());
    // Unknown a.txt is new: it takes the first free cell, below b.txt.
    Plan gap = plan(d, kArea, false, Mode::fillGaps(Positions{{"b.txt", {66, 73}}}), kCell);
    ASSERT_EQ(gap.moves.size(), 1u);
    EXPECT_EQ(gap.moves[0].name, "a.txt");
    EXPECT_EQ(gap.moves[0].position, (Point{66, 185}));
    // Full: both into order.
    Plan full = plan(d, kArea, false, Mode::fullArrange(), kCell);
    EXPECT_EQ(names(full.moves), (std::vector<std::string>{"a.txt", "b.txt"}));
    // Only the moves Finder carried out change the positions.
    EXPECT_EQ(afterMoves(full, {1}), (Positions{{"a.txt", {700, 400}}, {"b.txt", {66, 185}}}));
    EXPECT_EQ(afterMoves(full, {0, 1}), (Positions{{"a.txt", {66, 73}}, {"b.txt", {66, 185}}}));
    // An empty desktop.
    Plan empty = plan(desktopOf({}), kArea, false, Mode::fullArrange(), kCell);
    EXPECT_TRUE(empty.moves.empty());
    EXPECT_TRUE(empty.positions.empty());
}

TEST(DesktopArrangePlan, NamesThatOccurTwiceStayPutAndHoldTheirCells) {
    // A volume and a folder called alike: Finder cannot tell them apart by name.
    const auto d = desktopOf({{"Backup", true, {66, 73}},
                              {"Backup", false, {66, 185}},
                              {"c.txt", false, {900, 500}},
                              {"a.txt", false, {700, 400}}});
    Plan full = plan(d, kArea, false, Mode::fullArrange(), kCell);
    ASSERT_EQ(full.moves.size(), 2u);
    EXPECT_EQ(full.moves[0].name, "a.txt");
    EXPECT_EQ(full.moves[0].position, (Point{66, 297}));  // cells 0 and 1 are the twins'
    EXPECT_EQ(full.moves[1].name, "c.txt");
    EXPECT_EQ(full.moves[1].position, (Point{66, 409}));
    EXPECT_EQ(full.positions.count("Backup"), 0u) << "never remembered";

    Plan gaps = plan(d, kArea, false, Mode::fillGaps(Positions{{"c.txt", {900, 500}}}), kCell);
    ASSERT_EQ(gaps.moves.size(), 1u);
    EXPECT_EQ(gaps.moves[0].name, "a.txt");
    EXPECT_EQ(gaps.moves[0].position, (Point{66, 297}));
}

}  // namespace
}  // namespace cv
