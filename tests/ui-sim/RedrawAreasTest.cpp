// A window's picture is drawn again only where its views changed. Whatever the change, the
// picture must equal the window drawn whole, pixel for pixel, and views away from the change
// are not drawn again.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/ui/RedrawAreas.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/VisualEffectView.h"
#include "platform/ui/Window.h"

namespace mac {
namespace {

// A titled window holding tiles with layers, labels, a check box, a material, a shadowed and a
// turned view, overlapping views and a scrolled list.
struct RedrawScene {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{40, 40, 420, 300}, StyleMask::titled);
    std::shared_ptr<View> content = make<View>(Rect{0, 0, 420, 300});
    std::vector<std::shared_ptr<View>> tiles;
    std::vector<std::shared_ptr<TextField>> labels;
    std::shared_ptr<Button> check = Button::checkBox("Keep");
    std::shared_ptr<VisualEffectView> material = make<VisualEffectView>(Rect{300, 10, 110, 80});
    std::shared_ptr<View> shape = make<View>(Rect{300, 110, 100, 60});
    std::shared_ptr<ScrollView> scroll = make<ScrollView>(Rect{10, 190, 280, 100});
    std::map<const View*, int> draws;

    RedrawScene() {
        window->setContentView(content);
        // The material has rounded corners: a stretched mask image.
        material->setMaskImage(Picture::drawn({25, 25}, [](GraphicsContext& g, Rect r) {
                                   g.setFillColor(Color::black());
                                   g.fillRoundedRect(r, 12);
                               }).resizable({12, 12, 12, 12}, Picture::ResizingMode::tile));
        content->addSubview(material);
        for (int i = 0; i < 6; ++i) {
            auto tile = make<View>(Rect{10.0 + 92 * (i % 3), 10.0 + 86 * (i / 3), 84, 78});
            tile->setFlipped(i % 2 == 0);
            tile->setWantsLayer(true);
            tile->layer()->backgroundColor = RGBA{0.2 + 0.1 * i, 0.4, 0.8 - 0.1 * i, 1};
            tile->layer()->cornerRadius = 8;
            tile->layer()->borderColor = RGBA{0, 0, 0, 0.5};
            tile->layer()->borderWidth = i % 3 == 0 ? 2 : 0;
            if (i == 4) {
                tile->layer()->shadowColor = RGBA{0, 0, 0, 1};
                tile->layer()->shadowOpacity = 0.6;
            }
            tile->setDrawHandler([this](View& v, GraphicsContext& g, Rect) {
                ++draws[&v];
                g.setFillColor(Color(RGBA{1, 1, 1, 0.6}));
                g.fillRect({6, 6, 20, 10});
            });
            auto label = TextField::label("Tile " + std::to_string(i));
            label->setFrameOrigin({8, 40});
            tile->addSubview(label);
            labels.push_back(label);
            content->addSubview(tile);
            tiles.push_back(tile);
        }
        check->setFrame({300, 180, 100, 20});
        content->addSubview(check);
        shape->setWantsLayer(true);
        auto outline = std::make_shared<ShapeLayer>();
        outline->path = Path::roundedRect({4, 4, 80, 40}, 6, 6);
        outline->strokeColor = RGBA{0.9, 0.1, 0.1, 1};
        outline->lineDashPattern = {4, 2};
        shape->layer()->sublayers.push_back(outline);
        content->addSubview(shape);
        auto list = make<View>(Rect{0, 0, 260, 400});
        list->setFlipped(true);
        for (int row = 0; row < 20; ++row) {
            auto line = TextField::label("Row " + std::to_string(row));
            line->setFrameOrigin({4, 20.0 * row});
            list->addSubview(line);
        }
        scroll->setDocumentView(list);
        content->addSubview(scroll);
    }
};

size_t redrawAreasDifferingPixels(const Bitmap& a, const Bitmap& b) {
    size_t differing = 0;
    for (size_t i = 0; i < size_t(a.width()) * size_t(a.height()); ++i)
        differing += a.data()[i] != b.data()[i];
    return differing;
}

// Each change in turn, drawn into the window's kept picture at whole and fractional scales,
// equals the window drawn whole.
TEST(RedrawAreas, APictureDrawnOverItsChangedAreasEqualsTheWholeWindowDrawn) {
    for (double scale : {1.0, 1.5, 2.0}) {
        RedrawScene s, fresh;
        struct Change {
            const char* name;
            std::function<void(RedrawScene&)> apply;
        };
        const std::vector<Change> changes = {
            {"nothing", [](RedrawScene&) {}},
            {"a tile moves by parts of a point",
             [](RedrawScene& s) {
                 s.tiles[1]->setFrameOrigin({110.5, 14.25});
             }},
            {"a tile grows",
             [](RedrawScene& s) {
                 s.tiles[2]->setFrameSize({96, 70});
             }},
            {"a tile hides", [](RedrawScene& s) { s.tiles[0]->setHidden(true); }},
            {"it shows again", [](RedrawScene& s) { s.tiles[0]->setHidden(false); }},
            {"a layer's colour changes",
             [](RedrawScene& s) {
                 s.tiles[3]->layer()->backgroundColor = RGBA{1, 0.5, 0, 1};
             }},
            {"a border appears", [](RedrawScene& s) { s.tiles[4]->layer()->borderWidth = 3; }},
            {"a label's text", [](RedrawScene& s) { s.labels[5]->setStringValue("Tile five, longer"); }},
            {"a label's colour",
             [](RedrawScene& s) {
                 s.labels[2]->setTextColor(Color(RGBA{1, 0, 0, 1}));
             }},
            {"the check box turns on", [](RedrawScene& s) { s.check->setState(ControlState::on); }},
            {"a tile leaves", [](RedrawScene& s) { s.tiles[5]->removeFromSuperview(); }},
            {"a new view arrives over others",
             [](RedrawScene& s) {
                 auto v = make<View>(Rect{60, 60, 140, 50});
                 v->setWantsLayer(true);
                 v->layer()->backgroundColor = RGBA{0, 0.6, 0.2, 0.7};
                 s.content->addSubview(v);
             }},
            {"a covered tile comes to the front",
             [](RedrawScene& s) { s.content->bringSubviewToFront(*s.tiles[1]); }},
            {"a tile turns",
             [](RedrawScene& s) {
                 s.tiles[3]->layer()->transform =
                     AffineTransform{std::cos(0.2), std::sin(0.2), -std::sin(0.2), std::cos(0.2), 0, 0};
             }},
            {"a tile fades", [](RedrawScene& s) { s.tiles[0]->setAlphaValue(0.5); }},
            {"a shape's path",
             [](RedrawScene& s) {
                 s.shape->layer()->sublayers[0]->path = Path::oval({10, 6, 60, 44});
             }},
            {"the material's colour", [](RedrawScene& s) { s.material->setMaterial(Material::hudWindow); }},
            {"the material grows",
             [](RedrawScene& s) {
                 s.material->setFrame({296.5, 8, 118, 90});
             }},
            {"the list scrolls",
             [](RedrawScene& s) {
                 s.scroll->scrollTo({0, 20});
             }},
            {"the window turns dark", [](RedrawScene& s) { s.window->setAppearance(Appearance::darkAqua); }},
            {"a tile changes in the dark", [](RedrawScene& s) { s.tiles[2]->layer()->cornerRadius = 20; }},
            {"the title", [](RedrawScene& s) { s.window->setTitle("Renamed"); }},
            {"the window grows",
             [](RedrawScene& s) {
                 s.window->setFrame({40, 40, 460, 320});
             }},
            {"a tile after the growth",
             [](RedrawScene& s) {
                 s.tiles[4]->setFrameOrigin({200, 120});
             }},
        };
        for (const Change& change : changes) {
            change.apply(s);
            change.apply(fresh);
            const Bitmap kept = renderWindow(*s.window, scale);
            // Another scale first: the fresh window's picture is then drawn whole.
            renderWindow(*fresh.window, scale == 1 ? 2 : 1);
            const Bitmap whole = renderWindow(*fresh.window, scale);
            ASSERT_EQ(kept.width(), whole.width());
            ASSERT_EQ(kept.height(), whole.height());
            size_t differing = 0;
            for (size_t i = 0; i < size_t(kept.width()) * size_t(kept.height()); ++i)
                differing += kept.data()[i] != whole.data()[i];
            EXPECT_EQ(differing, 0u) << change.name << " at " << scale << "×";
        }
    }
}

// A picture handed back to the window is brought up to date by copying in only what changed
// since it was drawn. However the pictures come back (dropped at once, held over several draws,
// written into first, back after many draws, out of order), each picture handed out equals the
// window drawn whole.
TEST(RedrawAreas, APictureHandedBackAndCopiedOverItsChangesEqualsTheWholeWindowDrawn) {
    struct Handing {
        const char* name;
        // How many of the last pictures are kept out, and whether each is written into.
        size_t heldOut;
        bool written;
        // Draws before a change that leave the window as it is.
        int idleDraws;
    };
    const std::vector<Handing> handings = {
        {"each dropped before the next", 0, false, 0},
        {"the last one held while the next is drawn", 1, false, 0},
        {"three held, handed back oldest first", 3, false, 0},
        {"each written into before it is dropped", 0, true, 0},
        {"two held and written into", 2, true, 0},
        {"held over more changes than are remembered", 12, false, 0},
        {"drawn again with nothing changed in between", 1, false, 2},
    };
    const std::vector<std::function<void(RedrawScene&, int)>> changes = {
        [](RedrawScene& s, int i) {
            s.tiles[size_t(i % 6)]->layer()->backgroundColor = RGBA{0.1 * (i % 9), 0.5, 0.3, 1};
        },
        [](RedrawScene& s, int i) {
            s.labels[size_t(i % 6)]->setStringValue("Tile " + std::to_string(i * 7));
        },
        [](RedrawScene& s, int i) {
            s.tiles[size_t((i + 2) % 6)]->setFrameOrigin({10.0 + 3 * i, 10.0 + 2 * (i % 5)});
        },
        [](RedrawScene& s, int i) { s.check->setState(i % 2 ? ControlState::on : ControlState::off); },
        [](RedrawScene& s, int i) {
            s.scroll->scrollTo({0, 4.0 * (i % 7)});
        },
    };
    for (const Handing& handing : handings) {
        RedrawScene s, fresh;
        std::deque<Bitmap> out;
        for (int i = 0; i < 24; ++i) {
            changes[size_t(i) % changes.size()](s, i);
            changes[size_t(i) % changes.size()](fresh, i);
            for (int idle = 0; idle < handing.idleDraws; ++idle)
                renderWindow(*s.window, 2);
            out.push_back(renderWindow(*s.window, 2));
            renderWindow(*fresh.window, 1);
            const Bitmap whole = renderWindow(*fresh.window, 2);
            const Bitmap& kept = std::as_const(out.back());
            ASSERT_EQ(kept.width(), whole.width());
            ASSERT_EQ(kept.height(), whole.height());
            EXPECT_EQ(redrawAreasDifferingPixels(kept, whole), 0u) << handing.name << ", change " << i;
            if (handing.written)
                out.back().data()[size_t(i) * 97 % (size_t(kept.width()) * size_t(kept.height()))] ^=
                    0x00ff00ffu;
            while (out.size() > handing.heldOut)
                out.pop_front();
        }
    }
}

// A change to one tile draws the part of the picture around it again and leaves tiles far from
// it alone; nothing changed draws nothing; another scale draws every tile.
TEST(RedrawAreas, OnlyThePartAroundAChangeIsDrawnAgain) {
    RedrawScene s;
    // A wide window, the third and sixth tiles far to the right of the first and fourth.
    s.window->setFrame({40, 40, 1400, 300});
    s.tiles[2]->setFrameOrigin({1200, 10});
    s.tiles[5]->setFrameOrigin({1200, 96});
    auto drawsOf = [&](int tile) { return s.draws[s.tiles[size_t(tile)].get()]; };
    renderWindow(*s.window, 2);
    for (int i = 0; i < 6; ++i)
        EXPECT_GE(drawsOf(i), 1) << "tile " << i;

    s.draws.clear();
    renderWindow(*s.window, 2);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(drawsOf(i), 0) << "nothing changed, tile " << i;

    s.tiles[0]->layer()->backgroundColor = RGBA{0, 0, 0, 1};
    renderWindow(*s.window, 2);
    EXPECT_GE(drawsOf(0), 1);
    EXPECT_EQ(drawsOf(2), 0) << "a tile far to the right";
    EXPECT_EQ(drawsOf(5), 0) << "a tile in the other row, far to the right";

    s.draws.clear();
    s.labels[5]->setStringValue("Changed");
    renderWindow(*s.window, 2);
    EXPECT_GE(drawsOf(5), 1) << "the label's tile, under it";
    EXPECT_EQ(drawsOf(0), 0);
    EXPECT_EQ(drawsOf(3), 0);

    s.draws.clear();
    renderWindow(*s.window, 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_GE(drawsOf(i), 1) << "another scale draws all, tile " << i;
}

// The changed areas of a picture overlap (a view's box before and after a change, its subviews
// within it, changes in turn); made disjoint, they cover the same pixels, each once.
TEST(RedrawAreas, DisjointAreasCoverTheSamePixelsOnce) {
    using Areas = std::vector<cairo_rectangle_int_t>;
    const std::vector<std::pair<const char*, Areas>> cases = {
        {"none", {}},
        {"one", {{3, 4, 10, 6}}},
        {"the same box twice", {{3, 4, 10, 6}, {3, 4, 10, 6}}},
        {"a box within another", {{0, 0, 40, 30}, {5, 6, 10, 8}, {0, 0, 40, 30}}},
        {"crossing", {{10, 0, 6, 40}, {0, 15, 40, 5}}},
        {"a box moved by a little", {{4, 4, 20, 20}, {7, 9, 20, 20}}},
        {"side by side and apart", {{0, 0, 10, 10}, {10, 0, 10, 10}, {30, 30, 5, 5}}},
        {"a chain of overlaps", {{0, 0, 12, 12}, {8, 8, 12, 12}, {16, 16, 12, 12}, {2, 20, 30, 3}}},
        {"empty boxes among them", {{5, 5, 0, 9}, {1, 1, 8, 8}, {6, 6, 4, 0}}},
    };
    constexpr int side = 64;
    for (const auto& [name, areas] : cases) {
        std::vector<int> wanted(side * side, 0), covered(side * side, 0);
        for (const cairo_rectangle_int_t& r : areas)
            for (int y = r.y; y < r.y + r.height; ++y)
                for (int x = r.x; x < r.x + r.width; ++x)
                    wanted[size_t(y * side + x)] = 1;
        for (const cairo_rectangle_int_t& r : sim::disjointAreas(areas)) {
            EXPECT_TRUE(r.width > 0 && r.height > 0) << name;
            for (int y = r.y; y < r.y + r.height; ++y)
                for (int x = r.x; x < r.x + r.width; ++x)
                    ++covered[size_t(y * side + x)];
        }
        EXPECT_EQ(covered, wanted) << name;
    }
}

}  // namespace
}  // namespace mac
