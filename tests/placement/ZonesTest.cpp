#include <gtest/gtest.h>

#include "main/core/keys/EventFlags.h"
#include "main/placement/DragSnap.h"
#include "main/placement/GrabMove.h"
#include "main/placement/SnapAssist.h"
#include "main/placement/SnapMove.h"
#include "platform/KeyCodes.h"

namespace cv {
namespace {

using Z = DragSnap::Zone;

TEST(SnapZones, RectanglesRoundHalvesAwayFromZeroAndOverlapOnOddSizes) {
    const mac::Rect a{0, 25, 1440, 875};
    const mac::Rect odd{0, 25, 1441, 875};
    struct Row {
        Z zone;
        mac::Rect area;
        mac::Rect expected;
    } rows[] = {
        {Z::left, a, {0, 25, 720, 875}},
        {Z::right, a, {720, 25, 720, 875}},
        {Z::top, a, a},
        {Z::topLeft, a, {0, 25, 720, 438}},
        {Z::topRight, a, {720, 25, 720, 438}},
        {Z::bottomLeft, a, {0, 462, 720, 438}},
        {Z::bottomRight, a, {720, 462, 720, 438}},
        {Z::left, odd, {0, 25, 721, 875}},
        {Z::right, odd, {720, 25, 721, 875}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DragSnap::rect(r.zone, r.area), r.expected) << DragSnap::name(r.zone);
}

TEST(SnapZones, SpotFindsTheZoneWithin24PointsAndALeftEdgeUpTo160Inside) {
    const mac::Rect a{0, 25, 1440, 875};
    struct Row {
        mac::Rect frame;
        std::optional<Z> expected;
    } rows[] = {
        {a, Z::top},
        {{24, 49, 1416, 851}, Z::top},
        {{100, 25, 1340, 875}, Z::top},  // all but the leftmost 100 points
        {{200, 25, 1240, 875}, std::nullopt},
        {{0, 25, 720, 875}, Z::left},
        {{720, 25, 720, 875}, Z::right},
        {{0, 25, 744, 875}, Z::left},
        {{0, 25, 745, 875}, std::nullopt},
        {{150, 25, 570, 875}, Z::left},
        {{0, 462, 720, 438}, Z::bottomLeft},
        {{0, 400, 720, 500}, std::nullopt},
        {{720, 25, 720, 438}, Z::topRight},
        {{300, 300, 500, 300}, std::nullopt},
    };
    for (const Row& r : rows)
        EXPECT_EQ(SnapMove::spot(r.frame, a), r.expected) << SnapMove::describe(r.frame);
}

TEST(SnapZones, NextWalksHalvesQuartersAndBack) {
    using R = SnapMove::Result;
    const auto L = mac::KeyCode::left, Rt = mac::KeyCode::right, U = mac::KeyCode::up, D = mac::KeyCode::down;
    struct Row {
        std::optional<Z> from;
        int64_t key;
        R expected;
    } rows[] = {
        {std::nullopt, L, R::go(Z::left)},    {std::nullopt, Rt, R::go(Z::right)},
        {std::nullopt, U, R::go(Z::top)},     {std::nullopt, D, R::restore()},
        {Z::left, U, R::go(Z::topLeft)},      {Z::left, D, R::go(Z::bottomLeft)},
        {Z::right, U, R::go(Z::topRight)},    {Z::right, D, R::go(Z::bottomRight)},
        {Z::top, U, R::go(Z::top)},           {Z::top, D, R::restore()},
        {Z::top, L, R::go(Z::left)},          {Z::topLeft, U, R::go(Z::top)},
        {Z::topLeft, D, R::go(Z::left)},      {Z::topRight, D, R::go(Z::right)},
        {Z::bottomLeft, U, R::go(Z::left)},   {Z::bottomLeft, D, R::restore()},
        {Z::bottomRight, U, R::go(Z::right)}, {Z::bottomRight, D, R::restore()},
        {Z::bottomRight, 49, R::restore()},   {Z::left, 49, R::go(Z::bottomLeft)},
    };
    for (const Row& r : rows)
        EXPECT_EQ(SnapMove::next(r.from, r.key), r.expected)
            << (r.from ? DragSnap::name(*r.from) : "none") << " key " << r.key;
}

TEST(SnapZones, PointerZonesAtTheEdgesOfTheFullScreenFrame) {
    const mac::Rect s{0, 0, 1440, 900};
    struct Row {
        mac::Point at;
        std::optional<Z> expected;
    } rows[] = {
        {{3, 400}, Z::left},           {{4, 400}, std::nullopt},   {{1436, 400}, Z::right},
        {{1435, 400}, std::nullopt},   {{80, 2}, Z::topLeft},      {{81, 2}, Z::top},
        {{1360, 2}, Z::topRight},      {{700, 3}, Z::top},         {{700, 4}, std::nullopt},
        {{0, 80}, Z::topLeft},         {{0, 81}, Z::left},         {{0, 820}, Z::bottomLeft},
        {{1439, 820}, Z::bottomRight}, {{700, 899}, std::nullopt},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DragSnap::zone(r.at, s), r.expected) << r.at.x << "," << r.at.y;
}

TEST(SnapZones, FreeHalfOnlyAfterAHalf) {
    const mac::Rect a{0, 25, 1440, 875};
    EXPECT_EQ(SnapAssist::freeHalf(Z::left, a), DragSnap::rect(Z::right, a));
    EXPECT_EQ(SnapAssist::freeHalf(Z::right, a), DragSnap::rect(Z::left, a));
    for (Z z : {Z::top, Z::topLeft, Z::bottomRight})
        EXPECT_FALSE(SnapAssist::freeHalf(z, a));
}

TEST(SnapZones, TraceRectanglesKeepAFractionalPart) {
    EXPECT_EQ(SnapMove::describe({0, 25, 720, 875}), "(0.0, 25.0, 720.0, 875.0)");
    EXPECT_EQ(SnapMove::describe({166.5, -3, 0.25, 1e6}), "(166.5, -3.0, 0.25, 1000000.0)");
}

TEST(GrabMoveRules, ModeTable) {
    using M = GrabMove::Mode;
    const uint64_t co = Flag::control | Flag::option;
    struct Row {
        uint64_t flags;
        bool right;
        std::optional<M> expected;
    } rows[] = {
        {co, false, M::move},
        {co, true, M::resize},
        {co | Flag::shift, false, M::resize},
        {co | Flag::shift, true, std::nullopt},
        {co | Flag::command, false, std::nullopt},
        {Flag::control, false, std::nullopt},
        {0, true, std::nullopt},
        {co | Flag::capsLock, false, M::move},  // Caps Lock takes no part
    };
    for (const Row& r : rows)
        EXPECT_EQ(GrabMove::mode(r.flags, r.right), r.expected) << r.flags << " right " << r.right;
}

TEST(GrabMoveRules, EdgesByThirdsAndResizeKeepsTheOppositeEdges) {
    using E = GrabMove::Edges;
    const mac::Rect f{100, 100, 900, 600};
    EXPECT_EQ(GrabMove::edges({110, 110}, f), (E{true, false, true, false}));
    EXPECT_EQ(GrabMove::edges({550, 110}, f), (E{false, false, true, false}));
    EXPECT_EQ(GrabMove::edges({110, 400}, f), (E{true, false, false, false}));
    EXPECT_EQ(GrabMove::edges({550, 400}, f), (E{false, true, false, true}));  // the middle
    EXPECT_EQ(GrabMove::edges({990, 690}, f), (E{false, true, false, true}));

    struct Row {
        double dx, dy;
        E edges;
        mac::Rect expected;
    } rows[] = {
        {1000, 0, {true, false, true, false}, {840, 100, 160, 600}},
        {-50, -40, {true, false, true, false}, {50, 60, 950, 640}},
        {0, 1000, {false, false, true, false}, {100, 600, 900, 100}},
        {-2000, -2000, {false, true, false, true}, {100, 100, 160, 100}},
        {30, 20, {false, true, false, true}, {100, 100, 930, 620}},
        {30, 20, {false, false, false, false}, f},
    };
    for (const Row& r : rows)
        EXPECT_EQ(GrabMove::resized(f, r.dx, r.dy, r.edges), r.expected) << r.dx << "," << r.dy;
}

TEST(GrabMoveRules, PointerNames) {
    using M = GrabMove::Mode;
    using E = GrabMove::Edges;
    EXPECT_EQ(GrabMove::pointer(M::move, {true, false, true, false}, 15).second, "closed hand");
    EXPECT_EQ(GrabMove::pointer(M::resize, E{true, false, false, false}, 15).second, "left-right arrows");
    EXPECT_EQ(GrabMove::pointer(M::resize, E{false, false, true, false}, 15).second, "up-down arrows");
    EXPECT_EQ(GrabMove::pointer(M::resize, E{true, false, true, false}, 15),
              std::pair(mac::CursorShape::frameResizeTopLeft, std::string("corner arrows")));
    EXPECT_EQ(GrabMove::pointer(M::resize, E{false, true, false, true}, 26).first,
              mac::CursorShape::frameResizeBottomRight);
    EXPECT_EQ(GrabMove::pointer(M::resize, E{false, true, false, true}, 14),
              std::pair(mac::CursorShape::closedHand, std::string("closed hand (corner, macOS 14)")));
}

}  // namespace
}  // namespace cv
