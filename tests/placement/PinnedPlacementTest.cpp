// Every placement feature on a window kept on top. The pin's border is a floating panel of
// Corvalen's that lets the mouse through; it must never count as the window under the pointer.
// Each row pins TextEdit's document with Control-Option-T, acts as the user would and checks the
// frame, that the border follows at the next pass of the watch, and that the window did not go
// into the system's full screen.
#include <optional>

#include "main/core/app/WindowAtPoint.h"
#include "main/placement/KeepOnTop.h"
#include "main/placement/PinnedWindow.h"
#include "platform/Workspace.h"
#include "tests/placement/PlacementScene.h"
#include "tests/support/AppearancePictures.h"

namespace cv::test {
namespace {

using Z = DragSnap::Zone;
namespace K = mac::KeyCode;
constexpr uint64_t pinnedCtrlOpt = Flag::control | Flag::option;

enum class PinnedAct {
    greenButton,
    greenButtonTwice,
    grabDrag,
    grabResize,
    edgeDrag,
    snapKey,
    snapAssistChoice,
    redButton
};

struct PinnedRow {
    const char* name;
    PinnedAct act;
    // The document's frame afterwards: the usable area, its frame before moved by `offset`,
    // grown by `growth` or put in `zone`; none of these when TextEdit must have quit.
    enum class Expect { area, start, zone, gone } expect;
    Z zone = Z::left;
    mac::Point offset{};
    mac::Size growth{};
};

class PinnedPlacement : public PlacementScene, public ::testing::WithParamInterface<PinnedRow> {
  protected:
    void SetUp() override {
        PlacementScene::SetUp();
        setOn(Fix::keepOnTop, true);
        setOn(Fix::closeQuits, true);
        notes = &scene->launch("com.example.notes", "Notes");
        notesWindow = open(*notes, "Shopping", {700, 300, 500, 350});
        front(*editor);
        scene->press(K::t, pinnedCtrlOpt);
        scene->wait(0.05);
    }

    KeepOnTop& keep() { return delegate->keepOnTop; }
    void grabDrag(mac::Point from, mac::Point to, mac::MouseButton button) {
        scene->holdModifiers(pinnedCtrlOpt);
        pressAndDrag(from, to, 6, button);
        scene->mouseUp(to, button);
        scene->settle();
        scene->releaseModifiers(pinnedCtrlOpt);
        scene->settle();
    }
    bool textEditRuns() {
        return !mac::RunningApplication::withBundleIdentifier(mac::sim::TextEdit::bundleID).empty();
    }

    void act(PinnedAct what) {
        const mac::Rect f = frame(document);
        switch (what) {
            case PinnedAct::greenButton:
                scene->click(greenButton(document));
                scene->settle();
                break;
            case PinnedAct::greenButtonTwice:
                scene->click(greenButton(document));
                scene->wait(KeepOnTop::watchInterval + 0.05);
                scene->click(greenButton(document));
                scene->settle();
                break;
            case PinnedAct::grabDrag:
                grabDrag({f.midX(), f.midY()}, {f.midX() + 120, f.midY() + 80}, mac::MouseButton::left);
                break;
            case PinnedAct::grabResize:
                grabDrag({f.maxX() - 20, f.maxY() - 20}, {f.maxX() + 80, f.maxY() + 30},
                         mac::MouseButton::right);
                break;
            case PinnedAct::edgeDrag:
                pressAndDrag(titleBar(document), {1, 400});
                EXPECT_TRUE(placement().dragSnap.outlineShowing());
                scene->mouseUp({1, 400});
                scene->wait(0.1);
                break;
            case PinnedAct::snapKey:
                snapKey(K::left);
                break;
            case PinnedAct::snapAssistChoice:
                front(*notes);
                snapKey(K::left);
                scene->wait(0.3);
                EXPECT_TRUE(placement().snapAssist.isShowing());
                scene->press(K::returnKey);
                scene->settle();
                break;
            case PinnedAct::redButton:
                scene->click({f.minX() + 14, f.minY() + 14});
                scene->wait(1.2);
                break;
        }
    }

    mac::sim::GenericApp* notes = nullptr;
    uint32_t notesWindow = 0;
};

using E = PinnedRow::Expect;

TEST_P(PinnedPlacement, ActsOnThePinnedWindowAndTheBorderFollows) {
    const PinnedRow& row = GetParam();
    ASSERT_EQ(keep().pinnedIDs(), std::vector<uint32_t>{document});
    ASSERT_TRUE(keep().pins().front()->panel().ignoresMouseEvents());
    // The border lies over the title bar and the buttons, yet the window under them is TextEdit's.
    const auto under = WindowAtPoint::window(greenButton(document));
    ASSERT_TRUE(under);
    EXPECT_EQ(under->number, document);

    const mac::Rect start = frame(document);
    act(row.act);
    scene->wait(KeepOnTop::watchInterval + 0.1);

    std::optional<mac::Rect> expected;
    switch (row.expect) {
        case E::area:
            expected = area();
            break;
        case E::start:
            expected = mac::Rect{start.minX() + row.offset.x, start.minY() + row.offset.y,
                                 start.width() + row.growth.width, start.height() + row.growth.height};
            break;
        case E::zone:
            expected = DragSnap::rect(row.zone, area());
            break;
        case E::gone:
            break;
    }
    if (!expected) {
        EXPECT_FALSE(textEditRuns());
        EXPECT_TRUE(keep().pins().empty());
        return;
    }
    ASSERT_NE(windows().window(document), nullptr);
    EXPECT_EQ(frame(document), *expected);
    EXPECT_FALSE(windows().window(document)->fullScreen);
    ASSERT_EQ(keep().pinnedIDs(), std::vector<uint32_t>{document});
    const auto& pin = keep().pins().front();
    EXPECT_TRUE(pin->isVisible());
    const double b = KeepOnTop::border();
    EXPECT_EQ(Coordinates::flip(pin->panel().frame()),
              (mac::Rect{expected->minX() - b, expected->minY() - b, expected->width() + 2 * b,
                         expected->height() + 2 * b}));
    if (row.expect == E::zone) {
        // A left snap offers the other windows: the pictures show the panel once it has faded in.
        scene->wait(SnapAssist::delay + SnapAssist::fadeIn);
        EXPECT_TRUE(cv::test::writeBothAppearances(*scene, "placement", std::string("pinned-") + row.name));
    }
}

const PinnedRow pinnedRows[] = {
    {"GreenButtonFills", PinnedAct::greenButton, E::area},
    {"SecondGreenClickRestores", PinnedAct::greenButtonTwice, E::start},
    {"ControlOptionDragMoves", PinnedAct::grabDrag, E::start, Z::left, {120, 80}},
    {"ControlOptionRightDragResizes", PinnedAct::grabResize, E::start, Z::left, {}, {100, 50}},
    {"TitleBarDragToTheLeftEdgeSnaps", PinnedAct::edgeDrag, E::zone, Z::left},
    {"ControlOptionLeftSnaps", PinnedAct::snapKey, E::zone, Z::left},
    {"ChosenInSnapAssist", PinnedAct::snapAssistChoice, E::zone, Z::right},
    {"RedButtonOnTheLastWindowQuits", PinnedAct::redButton, E::gone},
};

INSTANTIATE_TEST_SUITE_P(Rows, PinnedPlacement, ::testing::ValuesIn(pinnedRows),
                         [](const ::testing::TestParamInfo<PinnedRow>& info) { return info.param.name; });

}  // namespace
}  // namespace cv::test
