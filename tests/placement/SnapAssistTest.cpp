#include <cairo.h>

#include <functional>

#include "main/core/fixes/Pause.h"
#include "main/uitests/ExplorerLog.h"
#include "main/uitests/LookRules.h"
#include "main/uitests/WindowChecks.h"
#include "main/windows/WindowPreviews.h"
#include "platform/DispatchQueue.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/TextField.h"
#include "tests/placement/PlacementScene.h"
#include "tests/support/AppearancePictures.h"
#include "tests/support/InkContrast.h"

namespace cv::test {
namespace {

using Z = DragSnap::Zone;

class SnapAssistScene : public PlacementScene {
  protected:
    void SetUp() override {
        PlacementScene::SetUp();
        other = &scene->launch("com.example.notes", "Notes");
        first = open(*other, "Shopping", {300, 200, 500, 350});
        second = open(*other, "Ideas", {350, 250, 500, 350});
        front(*editor);
    }
    SnapAssist& assist() { return placement().snapAssist; }
    // The frontmost ordinary window.
    uint32_t frontWindow() {
        for (const mac::sim::SimWindow* w : windows().ordered())
            if (w->spec.layer == mac::WindowLayer::normal && windows().isOnScreen(*w))
                return w->number;
        return 0;
    }

    mac::sim::GenericApp* other = nullptr;
    uint32_t first = 0, second = 0;
};

TEST_F(SnapAssistScene, OffersTheOtherWindowsAndReturnSnapsTheFirst) {
    snapKey(mac::KeyCode::left);
    EXPECT_FALSE(assist().isShowing());
    scene->wait(0.25);
    ASSERT_TRUE(assist().isShowing());
    EXPECT_EQ(assist().offeredTitles(), (std::vector<std::string>{"Ideas", "Shopping"}));
    const mac::Rect right = DragSnap::rect(Z::right, area());
    const mac::Rect panel = Coordinates::flip(assist().panel()->frame(), 900);
    EXPECT_EQ(panel,
              (mac::Rect{right.minX() + 10, right.minY() + 10, right.width() - 20, right.height() - 20}));
    EXPECT_EQ(assist().tiles().size(), 2u);
    scene->wait(0.2);
    EXPECT_TRUE(scene->writePng(::testing::TempDir() + "/snap-assist-two-columns.png"));

    scene->press(mac::KeyCode::returnKey);
    scene->settle();
    EXPECT_FALSE(assist().isShowing());
    EXPECT_EQ(frame(second), right);
    EXPECT_EQ(frontWindow(), second);
    EXPECT_EQ(uses(Fix::snapAssist), 1);
    EXPECT_EQ(placement().memory.lastSnap(WindowKey{other->pid(), second, {}})->zone, Z::right);
    EXPECT_FALSE(placement().memory.savedFrame(WindowKey{other->pid(), second, {}}));
}

// The panel as a person sees it in either appearance, with a window it offers behind it: the
// rules of look on the panel itself (over a white and a black desktop, a long title shortened
// with "…" and whole in its tool tip), and every text of it read off the screen against what is
// actually behind.
TEST_F(SnapAssistScene, ItsTextCanBeReadInBothAppearances) {
    // A white window right behind the heading and the titles, its title too long for a tile.
    open(*other, "Minutes of the committee meeting on the spring garden party, second draft with notes",
         {740, 30, 690, 300});
    for (const auto& [appearance, suffix] :
         {std::pair{mac::Appearance::aqua, "light"}, std::pair{mac::Appearance::darkAqua, "dark"}}) {
        SCOPED_TRACE(suffix);
        mac::AppearanceCenter::setSystem(appearance);
        windows().setFrame(document, {200, 150, 600, 400});
        front(*editor);
        snapKey(mac::KeyCode::left);
        scene->wait(0.3 + SnapAssist::fadeIn);
        ASSERT_TRUE(assist().isShowing());
        mac::Window& panel = *assist().panel();
        ExplorerLog look;
        LookRules(look).check(panel, std::string("Snap Assist, ") + suffix);
        EXPECT_TRUE(look.lines().empty()) << ::testing::PrintToString(look.lines());

        cairo_surface_t* surface = mac::sim::DesktopRenderer::renderDesktop(scene->desktop(), 2);
        const mac::Bitmap screen = mac::Bitmap::fromImage(mac::sim::DesktopRenderer::imageFrom(surface));
        cairo_surface_destroy(surface);
        const mac::Rect onScreen = Coordinates::flip(panel.frame(), 900);
        int texts = 0;
        for (mac::View* view : WindowChecks::allViews(panel.contentView())) {
            auto* text = dynamic_cast<mac::TextField*>(view);
            if (!text || text->stringValue().empty())
                continue;
            ++texts;
            const mac::Rect r = test::pixelRect(*text, panel, 1);
            const mac::Rect pixels{(onScreen.minX() + r.minX()) * 2, (onScreen.minY() + r.minY()) * 2,
                                   r.width() * 2, r.height() * 2};
            // The heading is 13-point semibold: 3:1; the titles 4.5:1.
            const bool large = text->font().pointSize() >= 13 &&
                               int(text->font().weight()) >= int(mac::FontWeight::semibold);
            const double needed = large ? 3 : 4.5;
            EXPECT_GE(test::inkContrast(screen, pixels), needed) << text->stringValue();
        }
        EXPECT_EQ(texts, 4);  // the heading and the three titles
        scene->press(mac::KeyCode::escape);
        scene->settle();
        EXPECT_FALSE(assist().isShowing());
    }
    mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
}

TEST_F(SnapAssistScene, ArrowsWrapAndAClickOnATileChoosesIt) {
    snapKey(mac::KeyCode::right);
    scene->wait(0.3);
    ASSERT_TRUE(assist().isShowing());
    scene->press(mac::KeyCode::left);
    scene->settle();
    EXPECT_EQ(assist().selected(), 1);
    scene->press(mac::KeyCode::tab);
    scene->settle();
    EXPECT_EQ(assist().selected(), 0);
    // The second tile, clicked through the event stream.
    const mac::Rect tile = assist().tiles()[1]->frame();
    const mac::Rect panel = assist().panel()->frame();
    scene->click(Coordinates::flip(mac::Point{panel.minX() + tile.midX(), panel.minY() + tile.midY()}, 900));
    scene->settle();
    EXPECT_FALSE(assist().isShowing());
    EXPECT_EQ(frame(first), DragSnap::rect(Z::left, area()));
}

TEST_F(SnapAssistScene, SpaceHidesThePanelAndReachesTextEdit) {
    snapKey(mac::KeyCode::left);
    scene->wait(0.3);
    ASSERT_TRUE(assist().isShowing());
    scene->press(mac::KeyCode::space);
    scene->settle();
    EXPECT_FALSE(assist().isShowing());
    EXPECT_EQ(editor->view(document)->utf8(), " ");
    // A click outside the panel hides it too.
    snapKey(mac::KeyCode::left);
    scene->wait(0.3);
    ASSERT_TRUE(assist().isShowing());
    scene->click({200, 400});
    scene->settle();
    EXPECT_FALSE(assist().isShowing());
}

TEST_F(SnapAssistScene, NothingAfterQuartersFillsOrWithoutOthersOffered) {
    snapKey(mac::KeyCode::up);
    scene->wait(0.3);
    EXPECT_FALSE(assist().isShowing());
    // Minimised and other-Space windows are never offered.
    windows().setMinimised(first, true);
    const int desktopSpace = windows().currentSpace(mac::Screens::all()[0].displayID);
    windows().setFullScreen(second, true);
    windows().switchToSpace(desktopSpace);
    front(*editor);
    snapKey(mac::KeyCode::left);
    scene->wait(0.3);
    EXPECT_FALSE(assist().isShowing());
    // Switched off.
    windows().setMinimised(first, false);
    setOn(Fix::snapAssist, false);
    snapKey(mac::KeyCode::right);
    scene->wait(0.3);
    EXPECT_FALSE(assist().isShowing());
}

TEST_F(SnapAssistScene, AtMostSixWithPicturesInOneColumnOnANarrowHalf) {
    for (int i = 0; i < 7; ++i)
        open(*other, "Extra " + std::to_string(i), {100.0 + 10 * i, 100, 300, 200});
    WindowPreviews::setEnabled(true);
    // A narrow screen beside the first: its free half is too narrow for two columns.
    scene->addScreen(900, 800, mac::sim::Scene::Side::right);
    windows().setFrame(document, {1540, 200, 500, 400});
    front(*editor);
    snapKey(mac::KeyCode::left);
    scene->wait(0.3);
    ASSERT_TRUE(assist().isShowing());
    EXPECT_EQ(assist().offeredTitles().size(), SnapAssist::maxWindows);
    const double panelWidth = assist().panel()->frame().width();
    EXPECT_EQ(panelWidth, 430);
    EXPECT_EQ(assist().tiles()[0]->frame().width(), panelWidth - 40);
    EXPECT_EQ(assist().tiles()[1]->frame().minX(), assist().tiles()[0]->frame().minX());
    for (int i = 0; i < 6; ++i) {
        mac::DispatchQueue::global().sync();
        mac::mainLoop().drain();
    }
    scene->wait(0.2);
    EXPECT_TRUE(scene->writePng(::testing::TempDir() + "/snap-assist-one-column-pictures.png"));
}

// Control-Option-Up after Control-Option-Left takes the window to the top-left quarter, whether
// the offer for the left half is still pending or its panel already shows; no panel is left.
TEST_F(SnapAssistScene, ANewerSnapKeyCancelsTheOfferAndIsNeverThePanelsKey) {
    const struct {
        const char* name;
        double apart;
    } rows[] = {{"0.1 s apart: the offer is pending", 0.1}, {"0.4 s apart: the panel shows", 0.4}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        windows().setFrame(document, {200, 150, 600, 400});
        front(*editor);
        snapKey(mac::KeyCode::left);
        scene->wait(row.apart - 0.01);
        EXPECT_EQ(assist().isShowing(), row.apart > SnapAssist::delay);
        snapKey(mac::KeyCode::up);
        EXPECT_EQ(frame(document), DragSnap::rect(Z::topLeft, area()));
        scene->wait(0.5);
        EXPECT_FALSE(assist().isShowing());
        EXPECT_EQ(frame(document), DragSnap::rect(Z::topLeft, area()));
        EXPECT_EQ(frame(first), (mac::Rect{300, 200, 500, 350}));
        EXPECT_EQ(frame(second), (mac::Rect{350, 250, 500, 350}));
        if (row.apart > SnapAssist::delay) {
            EXPECT_TRUE(cv::test::writeBothAppearances(*scene, "placement", "snap-assist-left-then-up"));
        }
    }
    // Plain arrows are still the panel's.
    snapKey(mac::KeyCode::right);
    scene->wait(0.3);
    ASSERT_TRUE(assist().isShowing());
    scene->press(mac::KeyCode::down);
    scene->settle();
    EXPECT_TRUE(assist().isShowing());
    EXPECT_EQ(assist().selected(), 1);
}

// The offer is read again when it comes up: what happened within the delay decides it. A window
// minimised meanwhile is not offered; when the snapped window has left the front (every window
// minimised, another application switched to) nothing shows, and the next Return reaches the
// application in front without moving any window.
TEST_F(SnapAssistScene, TheOfferIsReadAgainWhenItComesUp) {
    setOn(Fix::altTab, true);
    setOn(Fix::minimiseAll, true);
    struct Row {
        const char* what;
        std::function<void()> meanwhile;
        bool shows;
        std::vector<std::string> offered;
    } rows[] = {
        {"nothing", [] {}, true, {"Ideas", "Shopping"}},
        {"an offered window minimised", [&] { windows().setMinimised(second, true); }, true, {"Shopping"}},
        {"every window minimised",
         [&] { scene->press(mac::KeyCode::d, Flag::control | Flag::option); },
         false,
         {}},
        {"Alt-Tab to Notes", [&] { scene->press(mac::KeyCode::tab, Flag::option); }, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (uint32_t w : {document, first, second})
            windows().setMinimised(w, false);
        windows().setFrame(document, {200, 150, 600, 400});
        front(*editor);
        snapKey(mac::KeyCode::left);
        row.meanwhile();
        scene->settle();
        std::vector<mac::Rect> before;
        for (uint32_t w : {document, first, second})
            before.push_back(frame(w));
        scene->wait(0.5);
        ASSERT_EQ(assist().isShowing(), row.shows);
        if (row.shows) {
            EXPECT_EQ(assist().offeredTitles(), row.offered);
            scene->press(mac::KeyCode::escape);
            scene->settle();
            continue;
        }
        scene->press(mac::KeyCode::returnKey);
        scene->settle();
        std::vector<mac::Rect> after;
        for (uint32_t w : {document, first, second})
            after.push_back(frame(w));
        EXPECT_EQ(after, before) << "the Return moved no window";
    }
}

// A panel showing goes with its cause: switching the fix off or a pause takes it away.
TEST_F(SnapAssistScene, SwitchingOffOrAPauseTakesThePanelAway) {
    struct Row {
        const char* what;
        std::function<void()> stop, undo;
    } rows[] = {
        {"switched off", [&] { setOn(Fix::snapAssist, false); }, [&] { setOn(Fix::snapAssist, true); }},
        {"paused", [] { Pause::pause(600); }, [] { Pause::resume(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        windows().setFrame(document, {200, 150, 600, 400});
        front(*editor);
        snapKey(mac::KeyCode::left);
        scene->wait(0.3);
        ASSERT_TRUE(assist().isShowing());
        row.stop();
        scene->settle();
        EXPECT_FALSE(assist().isShowing());
        EXPECT_FALSE(assist().panel()->isVisible());
        row.undo();
    }
}

// A fill with the green button or a Control-Option-drag of a window soon after a snap ends the
// offer made for it.
TEST_F(SnapAssistScene, AFillOrAModifierDragWithinTheDelayCancelsTheOffer) {
    const struct {
        const char* name;
        bool fill;
    } rows[] = {{"green button", true}, {"Control-Option-drag", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        windows().setFrame(document, {200, 150, 600, 400});
        front(*editor);
        snapKey(mac::KeyCode::left);
        const mac::Rect snapped = frame(document);
        if (row.fill) {
            scene->click(greenButton(document));
            scene->settle();
            EXPECT_EQ(frame(document), area());
        } else {
            const mac::Point from{snapped.midX(), snapped.midY()};
            scene->holdModifiers(Flag::control | Flag::option);
            pressAndDrag(from, {from.x + 100, from.y + 20}, 3);
            scene->mouseUp({from.x + 100, from.y + 20});
            scene->settle();
            scene->releaseModifiers(Flag::control | Flag::option);
            EXPECT_EQ(frame(document).origin, (mac::Point{snapped.minX() + 100, snapped.minY() + 20}));
        }
        scene->wait(0.5);
        EXPECT_FALSE(assist().isShowing());
    }
}

}  // namespace
}  // namespace cv::test
