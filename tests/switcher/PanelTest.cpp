// The switcher panel: the layout rule, the tiles and their states, the search line, pictures of
// the panel as the user sees it, and the layout checks the self-test runs.
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "main/core/keys/EventFlags.h"
#include "main/switcher/SwitcherLayoutChecks.h"
#include "main/uitests/ExplorerLog.h"
#include "main/uitests/LookRules.h"
#include "main/windows/WindowList.h"
#include "platform/KeyCodes.h"
#include "platform/Preferences.h"
#include "platform/sim/apps/TestApps.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/GlassEffectView.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/VisualEffectView.h"
#include "tests/support/InkContrast.h"
#include "tests/support/Modifiers.h"
#include "tests/support/PictureReference.h"
#include "tests/switcher/SwitcherScene.h"

namespace cv {
namespace {

using cv::test::modifiers::O;

TEST(PreviewLayoutTest, OneRowFirstThenRowsOfMinimumWidth) {
    struct Row {
        int count;
        mac::Rect screen;
        double width;
        int columns;
    };
    const mac::Rect wide{0, 0, 2560, 1410};
    // No windows are laid out like one, so the answer never has zero columns. In the
    // 700-point-high row, 200-point tiles would fit nine to a row and need three rows; at 190 ten
    // fit, 1900 plus nine gutters of 24 being 2116 of 2201.6, and two rows are enough. The last
    // row stops at 100 points although its ten rows are taller than the screen.
    const std::vector<Row> rows = {
        {0, wide, 620, 1},
        {1, wide, 620, 1},
        {3, wide, 620, 3},
        // Four tiles and their three gutters of 63 points share 2201.6 points.
        {4, wide, 503, 4},
        // Nine 240-point tiles with eight 30-point gutters need 2400: they wrap at eight.
        {9, wide, 240, 8},
        {10, wide, 240, 8},
        {20, wide, 240, 8},
        // Too short for the rows: the width shrinks by 10 and the columns re-flow...
        {20, {0, 0, 2560, 700}, 190, 10},
        // ...and the first width of 100 or less is returned as it is.
        {30, {0, 0, 400, 300}, 100, 3},
    };
    for (const Row& r : rows) {
        auto [width, columns] = SwitcherPanel::previewLayout(r.count, r.screen);
        EXPECT_EQ(width, r.width) << r.count << " on " << r.screen.width() << "×" << r.screen.height();
        EXPECT_EQ(columns, r.columns) << r.count << " on " << r.screen.width() << "×" << r.screen.height();
    }
}

class PanelTest : public test::SwitcherScene {
  protected:
    // Applications without windows are kept out of the list, so the number of tiles equals the
    // number of windows a test opens. Many checks below index tiles on that ground.
    void SetUp() override {
        SwitcherScene::SetUp();
        WindowList::setShowWindowlessApps(false);
    }
    // Opens `count` windows of as many applications and brings the first one forward.
    void windows(int count, const std::string& prefix = "App") {
        std::vector<mac::sim::GenericApp*> apps;
        for (int i = 0; i < count; ++i) {
            apps.push_back(&app(prefix + std::to_string(i)));
            window(*apps.back(), "Document " + std::to_string(i), {80.0 + 30 * i, 60.0 + 20 * i, 600, 400});
        }
        // Activated from last to first, the applications end up in the order of their numbers,
        // App0 in front and App1 next. The panel's first tile is then the first window opened.
        for (auto it = apps.rbegin(); it != apps.rend(); ++it)
            activate(**it);
    }
    void openPanel() {
        // The modifier is still held on return, which keeps the panel open. A test has to release
        // it itself, and pressing Escape before that ends the panel without a switch.
        scene->holdModifiers(O);
        scene->keyDown(mac::KeyCode::tab);
        scene->keyUp(mac::KeyCode::tab);
        scene->wait(0.2);
    }
    std::filesystem::path out() {
        // The folder is made on each call, so a picture can be written whichever test runs first.
        auto dir = std::filesystem::path(CORVALEN_BUILD_DIR) / "test-output" / "switcher";
        std::filesystem::create_directories(dir);
        return dir;
    }
};

TEST_F(PanelTest, ThePanelIsADarkNonActivatingPopUpOnThePointersScreen) {
    windows(3);
    openPanel();
    mac::Window* panel = switcher().panel().window();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->hasStyle(mac::StyleMask::nonactivatingPanel));
    EXPECT_EQ(panel->level(), mac::WindowLevel::popUpMenu);
    EXPECT_EQ(panel->appearance(), mac::Appearance::darkAqua);
    EXPECT_FALSE(panel->isOpaque());
    EXPECT_FALSE(panel->isKeyWindow());
    auto* effect = dynamic_cast<mac::VisualEffectView*>(panel->contentView());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->material(), mac::Material::hudWindow);
    // The corner inset is 26% of the height but at most 48 points, a limit reached from a height
    // of about 185 points.
    EXPECT_EQ(effect->maskImage()->capInsets().top, std::min(0.26 * panel->frame().height(), 48.0));
    EXPECT_EQ(effect->maskImage()->resizingMode(), mac::Picture::ResizingMode::tile);
    // Icon tiles: 134 × 154 at full scale, the middle one selected and 25% larger.
    const auto& tiles = switcher().panel().tiles();
    ASSERT_EQ(tiles.size(), 3u);
    // baseFrame is the tile's place before any enlargement, and frame includes it. The selected
    // tile is thus 167.5 points wide while the layout still counts 134.
    EXPECT_EQ(tiles[0]->baseFrame().size, (mac::Size{134, 154}));
    EXPECT_TRUE(tiles[1]->isSelected());
    EXPECT_EQ(tiles[1]->frame().width(), 134 * 1.25);
    scene->releaseModifiers(O);

    // From macOS 26 the background is the system's glass.
    scene->desktop().systemMajorVersion = 26;
    // Only the system version changes between the two openings, so the background has to be chosen
    // when the panel is shown and not once at the start.
    openPanel();
    auto* glass = dynamic_cast<mac::GlassEffectView*>(switcher().panel().window()->contentView());
    ASSERT_NE(glass, nullptr);
    EXPECT_EQ(glass->tintColor(), (mac::RGBA{1, 1, 1, 0.12}));
    scene->releaseModifiers(O);
}

TEST_F(PanelTest, ThePanelFollowsThePointerToAScreenLeftOfThePrimary) {
    scene->addScreen(1280, 800, mac::sim::Scene::Side::left);
    windows(2);
    // The pointer has to be on the left screen before the panel opens. That screen covers x from
    // -1280 to 0, so both edges of the panel must be negative and inside it.
    scene->moveMouse({-600, 400});
    openPanel();
    const mac::Rect frame = switcher().panel().window()->frame();
    EXPECT_LT(frame.maxX(), 0);
    EXPECT_GT(frame.minX(), -1280);
    scene->releaseModifiers(O);
}

TEST_F(PanelTest, IconTilesShrinkToSixtyPercentAndWrapOnANarrowScreen) {
    windows(30);
    openPanel();
    const auto& tiles = switcher().panel().tiles();
    ASSERT_EQ(tiles.size(), 30u);
    // 60% of 134 × 154 is 80.4 × 92.4, rounded to 80 × 92.
    EXPECT_EQ(tiles[0]->baseFrame().size, (mac::Size{80, 92}));
    // y counts upwards here, so the last tile is the lowest. It may reach at most one point below
    // the panel's edge, and a lower position than the first tile's means the tiles have wrapped.
    EXPECT_GT(tiles.back()->baseFrame().minY() + 1, 0);
    EXPECT_LT(tiles.back()->baseFrame().minY(), tiles[0]->baseFrame().minY()) << "more rows";
    scene->releaseModifiers(O);
}

TEST_F(PanelTest, FoldedSelectionAndAnEmptyFilteredList) {
    windows(5);
    std::vector<SwitchableWindow> list = WindowList::current({});
    SwitcherPanel panel;
    // The panel is used by itself here, without the switcher, so its callbacks do nothing.
    SwitcherPanel::Callbacks none{[](size_t) {}, [](size_t) {}, [](std::string) {}, [] { return true; }};
    // show() answers the index it really selected, folded into the list of five: -1 becomes the
    // last, 4, and 7 becomes 7 - 5 = 2.
    EXPECT_EQ(panel.show({&list, 0, "", -1, false}, none), 4);
    EXPECT_EQ(panel.show({&list, 0, "", 7, false}, none), 2);
    std::vector<SwitchableWindow> empty;
    // The 5 is the number of windows before filtering, which the search line reports beside the 0
    // that match.
    panel.show({&empty, 5, "zz", 0, false}, none);
    EXPECT_TRUE(panel.tiles().empty());
    ASSERT_NE(panel.searchLine(), nullptr);
    EXPECT_EQ(panel.searchLine()->stringValue(), "\u201Czz\u201D  \u00B7  0 of 5 windows");
    const mac::Rect frame = panel.window()->frame();
    // An empty list keeps the width of one 134-point tile, so the panel is 220 points wide and 136
    // high and the search line has somewhere to stand.
    EXPECT_EQ(frame.width(), 2 * (17 + 26) + 134.0);
    EXPECT_EQ(frame.height(), 2 * (19 + 26) + 46.0);
}

TEST_F(PanelTest, OtherSpaceTilesNeverOfferCloseAndAReleaseOutsideClosesNothing) {
    windows(2);
    auto& movie = app("Movie");
    const uint32_t full = window(movie, "Film", {0, 0, 600, 400});
    // Full screen moves the film to a space of its own, which is what gives its tile the
    // otherSpace mark looked for below.
    scene->windows().setFullScreen(full, true);
    for (const auto& a : scene->desktop().apps())
        if (a->name() == "App0")
            activate(*a);
    openPanel();
    const auto& tiles = switcher().panel().tiles();
    // The size of the list stands for "not found", and the ASSERT after the loop stops the test
    // before it could be used as an index.
    size_t other = tiles.size();
    for (size_t i = 0; i < switcher().windows().size(); ++i)
        if (switcher().windows()[i].otherSpace)
            other = i;
    ASSERT_LT(other, tiles.size());
    auto points = switcher().tilePoints(other);
    scene->moveMouse(points->centre);
    EXPECT_TRUE(tiles[other]->closeDot().isHidden());
    // Hiding the dot is not enough: the tile has no close action at all, so no other path can
    // close a window in another space.
    EXPECT_FALSE(tiles[other]->onClose);

    // On the selected tile (drawn above its neighbours) the dot shows; pressing it and releasing
    // elsewhere closes nothing.
    const size_t plain = static_cast<size_t>(switcher().selectedIndex());
    ASSERT_NE(plain, other);
    auto p = switcher().tilePoints(plain);
    scene->moveMouse(p->centre);
    EXPECT_FALSE(tiles[plain]->closeDot().isHidden());
    const size_t before = switcher().windowCount();
    scene->mouseDown(p->close);
    // The release lies 60 points away from the dot in both directions, so the press began on it
    // but did not end there.
    scene->mouseUp({p->close.x - 60, p->close.y + 60});
    scene->wait(0.3);
    EXPECT_EQ(switcher().windowCount(), before);
    // The trace proves that the press did reach the dot. Without this, an unchanged window count
    // could simply mean that the click had missed.
    EXPECT_NE(std::find(switcher().trace().begin(), switcher().trace().end(), "✕ pressed"),
              switcher().trace().end());
    // Pressing and releasing on it closes that window.
    scene->click(switcher().tilePoints(plain)->close);
    scene->wait(0.15);
    EXPECT_EQ(switcher().windowCount(), before - 1);
    scene->releaseModifiers(O);
}

TEST_F(PanelTest, OnlyLaterSelectionMovesAnimateAndNeverWithTheOptionOffOrReducedMotion) {
    windows(3);
    struct Row {
        bool option;
        bool reduceMotion;
        bool animates;
    };
    for (const Row& row : {Row{true, false, true}, Row{false, false, false}, Row{true, true, false}}) {
        WindowSwitcher::setAnimates(row.option);
        scene->desktop().reduceMotion = row.reduceMotion;
        openPanel();
        const auto& tiles = switcher().panel().tiles();
        // Opening the panel selects the second tile at its final size; only a selection made
        // afterwards may animate.
        EXPECT_TRUE(tiles[1]->layer()->animations.empty()) << "marked while the panel was built";
        scene->press(mac::KeyCode::tab);
        // An animation needs the option on and reduced motion off. The third row has the option on
        // and still gets none.
        EXPECT_EQ(tiles[2]->layer()->animations.count("resize"), row.animates ? 1u : 0u);
        if (row.animates) {
            const auto& a = tiles[2]->layer()->animations.at("resize");
            EXPECT_EQ(a.duration, 0.14);
            // The tiles already have their new frames, and the animation starts from the old size
            // relative to those: 1 / 1.25 = 0.8 for the growing tile and 1.25 for the one that
            // shrinks back.
            EXPECT_EQ(a.from.a, 0.8);
            EXPECT_EQ(tiles[1]->layer()->animations.at("resize").from.a, 1.25);
        }
        // Escape comes before the release so that no switch happens. The window order then stays
        // as it was, and the next row again finds its selection on the second tile.
        scene->press(mac::KeyCode::escape);
        scene->releaseModifiers(O);
    }
}

TEST_F(PanelTest, LongNamesAreCutInTheMiddleAndALongQueryStaysInside) {
    // The name and the title are both 300 characters long, so each would run far outside its tile
    // if it were not cut.
    auto& longApp = app(std::string(300, 'x'));
    window(longApp, std::string(300, 'x'), {100, 100, 600, 400});
    windows(1);
    openPanel();
    const auto& tiles = switcher().panel().tiles();
    for (const auto& t : tiles) {
        EXPECT_EQ(t->nameLabel().lineBreakMode(), mac::LineBreakMode::byTruncatingMiddle);
        EXPECT_LE(t->nameLabel().frame().maxX(), t->bounds().maxX());
    }
    // Typing while the panel is open makes the query; its 120 characters are too long for the line
    // as well.
    scene->type(std::string(120, 'x'));
    mac::TextField* line = switcher().panel().searchLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->lineBreakMode(), mac::LineBreakMode::byTruncatingMiddle);
    EXPECT_LE(line->frame().maxX(), line->superview()->bounds().maxX());
    scene->releaseModifiers(O);
}

TEST_F(PanelTest, PicturesFillTheTilesAndLatePicturesAreDropped) {
    WindowPreviews::setEnabled(true);
    auto& video = scene->launch<mac::sim::VideoApp>();
    video.openVideo("Trailer", {100, 100, 800, 450});
    windows(2);
    video.play();
    openPanel();
    finishCaptures();
    scene->wait(0.3);
    const auto& tiles = switcher().panel().tiles();
    ASSERT_EQ(tiles.size(), 3u);
    for (const auto& t : tiles)
        EXPECT_FALSE(t->preview().isHidden());
    ASSERT_TRUE(switcher().live());
    EXPECT_GT(switcher().live()->framesDelivered(), 0u);
    // The tiles are copied because the panel may let go of its own after the release, and the
    // comparison needs the same tile before and after.
    auto kept = tiles;
    scene->releaseModifiers(O);
    const auto image = kept[0]->preview().image().pixels();
    // The video is still playing during this half second, so frames that were on their way would
    // change the picture if they could still reach the tile.
    scene->wait(0.5);
    EXPECT_EQ(kept[0]->preview().image().pixels(), image) << "nothing reaches a tile after the switch";
    video.stop();
}

TEST_F(PanelTest, PicturesOfThePanelOnLightAndDarkDesktops) {
    WindowPreviews::setEnabled(true);
    auto& video = scene->launch<mac::sim::VideoApp>();
    video.openVideo("Trailer", {100, 100, 800, 450});
    windows(3, "Editor ");
    auto& cafe = app("Café");
    window(cafe, "Menu", {500, 300, 600, 400});
    activate(cafe);
    video.play();
    for (auto [appearance, suffix] :
         {std::pair{mac::Appearance::aqua, "light"}, std::pair{mac::Appearance::darkAqua, "dark"}}) {
        mac::AppearanceCenter::setSystem(appearance);
        // Icons and pictures are two separate openings, because the option is set before the panel
        // is built; the appearance is set before both for the same reason.
        WindowPreviews::setEnabled(false);
        openPanel();
        EXPECT_TRUE(scene->writePng((out() / ("panel-icons-" + std::string(suffix) + ".png")).string()));
        scene->releaseModifiers(O);
        WindowPreviews::setEnabled(true);
        openPanel();
        finishCaptures();
        scene->wait(0.3);
        EXPECT_TRUE(scene->writePng((out() / ("panel-pictures-" + std::string(suffix) + ".png")).string()));
        scene->type("edi");
        scene->wait(0.3);
        EXPECT_TRUE(scene->writePng((out() / ("panel-search-" + std::string(suffix) + ".png")).string()));
        // Cancelling before the release leaves the window order alone, so the dark pictures show
        // the same arrangement as the light ones.
        scene->press(mac::KeyCode::escape);
        scene->releaseModifiers(O);
    }
    // The appearance is set for the whole simulated system and not for this test's panel, so it
    // goes back to light at the end.
    mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
    video.stop();
}

// The pixels of a rectangle of a picture, for comparing one place across pictures.
std::vector<uint32_t> panelTestCrop(const mac::Bitmap& picture, const mac::Rect& area) {
    std::vector<uint32_t> out;
    // Pixels are gathered row by row, so two crops are equal only when every pixel agrees at the
    // same place. An area without pixels gives an empty list, and two of those count as equal.
    LookRules::pixelBox(picture, area).forEach([&](int x, int y) {
        out.push_back(picture.data()[y * picture.width() + x]);
    });
    return out;
}

// Tab walks the selection over every tile, in one row and in rows, in both appearances: each
// tile's picture and name look the same whichever other tile is enlarged, so the enlarged one
// never draws over a neighbour.
TEST_F(PanelTest, TheEnlargedTileLeavesEveryNeighbourAsItWasInARowAndInRows) {
    WindowPreviews::setEnabled(true);
    struct Case {
        int more;  // windows opened for this case, on top of the ones before
        bool rows;
    };
    // The cases build on each other: three windows fit in one row, and three more make six, which
    // need rows.
    const Case cases[] = {{3, false}, {3, true}};
    int opened = 0;
    for (const Case& c : cases) {
        // The number opened so far is part of the prefix, so the second case's applications don't
        // share names with the first's.
        windows(c.more, "Editor" + std::to_string(opened) + "-");
        opened += c.more;
        for (auto [appearance, suffix] :
             {std::pair{mac::Appearance::aqua, "light"}, std::pair{mac::Appearance::darkAqua, "dark"}}) {
            mac::AppearanceCenter::setSystem(appearance);
            const std::string name = std::to_string(opened) + " windows, " + suffix;
            openPanel();
            finishCaptures();
            scene->wait(0.3);
            SwitcherPanel& panel = switcher().panel();
            ASSERT_TRUE(panel.window()) << name;
            const auto tiles = panel.tiles();
            ASSERT_EQ(tiles.size(), size_t(opened)) << name;
            std::set<double> bottoms;
            // Rows are counted by the different lower edges of the base frames. The drawn frames
            // wouldn't do, since the enlarged tile's edge differs even within one row.
            for (const auto& t : tiles)
                bottoms.insert(t->baseFrame().minY());
            EXPECT_EQ(bottoms.size() > 1, c.rows) << name;

            // One picture per selection, Tab to Tab, with where each tile's picture and name lie.
            struct Shot {
                int selected;
                mac::Bitmap picture;
                std::vector<std::pair<mac::Rect, mac::Rect>> parts;
            };
            std::vector<Shot> shots;
            // One Tab for each tile lets every tile be the enlarged one once, and the last Tab
            // takes the selection round to where it began.
            for (int i = 0; i < opened; ++i) {
                Shot shot{switcher().selectedIndex(), mac::renderWindow(*panel.window(), 2), {}};
                // The rules of look on the panel as drawn: names readable, none cut, no tile over another.
                ExplorerLog look;
                // The rules write what they object to into the log, so an empty log is a pass and
                // its lines explain a failure.
                LookRules(look).check(*panel.window(), name);
                EXPECT_TRUE(look.lines().empty()) << ::testing::PrintToString(look.lines());
                for (const auto& t : tiles)
                    shot.parts.emplace_back(test::pixelRect(t->preview(), *panel.window()),
                                            test::pixelRect(t->nameLabel(), *panel.window()));
                // Only the first selection is saved and compared with the stored reference; the
                // others are compared with one another below.
                if (i == 0) {
                    shot.picture.writePNG(
                        (out() / ("panel-enlarged-" + std::to_string(opened) + "-" + suffix + ".png"))
                            .string());
                    EXPECT_TRUE(test::matchesReference(
                        shot.picture, std::string("switcher-") + (c.rows ? "rows-" : "row-") + suffix));
                }
                shots.push_back(std::move(shot));
                scene->keyDown(mac::KeyCode::tab);
                scene->keyUp(mac::KeyCode::tab);
                // 0.3 seconds outlasts the 0.14-second resize, so the next picture isn't taken
                // while two tiles are still changing size.
                scene->wait(0.3);
            }
            for (size_t t = 0; t < tiles.size(); ++t) {
                for (bool picture : {true, false}) {
                    // The first picture in which this tile isn't the enlarged one is the standard
                    // for the rest. With six tiles, five pictures remain for each, which makes
                    // four comparisons for its picture and four for its name.
                    std::optional<std::vector<uint32_t>> first;
                    for (const Shot& shot : shots) {
                        // The tile's own turn is left out, because then it is larger and must look
                        // different.
                        if (shot.selected == int(t))
                            continue;
                        const auto& [pictureArea, nameArea] = shot.parts[t];
                        auto crop = panelTestCrop(shot.picture, picture ? pictureArea : nameArea);
                        if (!first)
                            first = crop;
                        else
                            EXPECT_TRUE(crop == *first)
                                << name << ": item " << t + 1 << "'s " << (picture ? "picture" : "name")
                                << " changed with item " << shot.selected + 1 << " enlarged";
                    }
                }
            }
            scene->releaseModifiers(O);
            scene->wait(0.2);
        }
    }
    mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
}

TEST_F(PanelTest, LayoutChecksPassWithTwoWindowsAndSkipWithOne) {
    auto& lone = app("Lone");
    window(lone, "Only", {100, 100, 600, 400});
    auto checks = SwitcherLayoutChecks::run(switcher());
    // The number of checks is the same whether or not they can run, and the ASSERT guards the
    // fixed indexes used below.
    ASSERT_EQ(checks.size(), 17u);
    EXPECT_EQ(checks[0].name, "Preview sizes follow the one-row-first rule");
    EXPECT_EQ(checks[0].passed, true);
    EXPECT_EQ(checks[15].name, "Selected item has a lighter rim");
    EXPECT_EQ(checks.back().name, "Enlarged item covers no neighbour's picture or name");
    // A check that couldn't run has no verdict, which is neither a pass nor a failure, and says
    // why. Only the first, which works from the sizing rule alone, passes with a single window.
    for (size_t i = 1; i < checks.size(); ++i) {
        EXPECT_FALSE(checks[i].passed.has_value());
        EXPECT_EQ(checks[i].detail, "needs 2+ windows open");
    }

    windows(3);
    const uint32_t hidden = window(lone, "Minimised", {100, 100, 600, 400});
    // A minimised window is added so that the checks also run over a tile in that state.
    scene->windows().setMinimised(hidden, true);
    checks = SwitcherLayoutChecks::run(switcher());
    ASSERT_EQ(checks.size(), 17u);
    // Comparing with true also fails for a check without a verdict, so with enough windows none
    // may be skipped.
    for (const auto& c : checks)
        EXPECT_EQ(c.passed, true) << c.name << ": " << c.detail;
    // The checks work the switcher themselves and must leave it closed, or the user would be left
    // with an open panel.
    EXPECT_FALSE(switcher().active());
    EXPECT_FALSE(switcher().panelShowing());
}

TEST_F(PanelTest, LayoutChecksWaitWhileTheUserHoldsTheSwitcher) {
    windows(2);
    openPanel();
    auto checks = SwitcherLayoutChecks::run(switcher());
    ASSERT_EQ(checks.size(), 17u);
    // The second check is the one looked at, as the first doesn't need the switcher. While a panel
    // is held open the run must report this and leave the user's selection alone.
    EXPECT_EQ(checks[1].detail, "switcher in use");
    scene->releaseModifiers(O);
}

}  // namespace
}  // namespace cv
