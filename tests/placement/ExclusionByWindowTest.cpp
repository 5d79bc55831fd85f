// The window fixes judge the application that owns the window they act on, whichever application
// is in front: with TextEdit excluded, its windows are left alone even while Finder is in front,
// and Finder's windows are served even while TextEdit is in front.
#include <functional>

#include "platform/sim/apps/Finder.h"
#include "tests/placement/PlacementScene.h"

namespace cv::test {
namespace {

using Z = DragSnap::Zone;

class ExclusionByWindowScene : public PlacementScene {
  protected:
    void SetUp() override {
        PlacementScene::SetUp();
        finder = &scene->launch<mac::sim::Finder>();
        finderWindow = finder->openFolder(home->home().root());
        scene->settle();
        setOn(Fix::grabMove, true);
        delegate->core.excludedApps.add(mac::sim::TextEdit::bundleID);
    }

    mac::sim::Finder* finder = nullptr;
    uint32_t finderWindow = 0;
};

TEST_F(ExclusionByWindowScene, EachWindowFixJudgesTheApplicationOfItsWindow) {
    enum class Act { greenButton, titleBarDrag, modifierDrag };
    struct Row {
        const char* what;
        Act act;
        bool onTextEdit;  // acts on TextEdit's window with Finder in front, else the reverse
        bool acts;
    } rows[] = {
        {"green button of Finder's window", Act::greenButton, false, true},
        {"title-bar drag of TextEdit's window", Act::titleBarDrag, true, false},
        {"title-bar drag of Finder's window", Act::titleBarDrag, false, true},
        {"Control-Option-drag of TextEdit's window", Act::modifierDrag, true, false},
        {"Control-Option-drag of Finder's window", Act::modifierDrag, false, true},
        // Last: the system's own full screen that this click gets takes the window away.
        {"green button of TextEdit's window", Act::greenButton, true, false},
    };
    const mac::Rect documentStart{200, 150, 600, 400}, finderStart{850, 150, 500, 400};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        windows().setFrame(document, documentStart);
        windows().setFrame(finderWindow, finderStart);
        if (row.onTextEdit)
            front(*finder);
        else
            front(*editor);
        const uint32_t target = row.onTextEdit ? document : finderWindow;
        const uint32_t other = row.onTextEdit ? finderWindow : document;
        const mac::Rect start = frame(target), otherStart = frame(other);
        const int64_t usesBefore = uses(Fix::greenFills) + uses(Fix::dragSnap) + uses(Fix::grabMove);
        mac::Rect acted;
        switch (row.act) {
            case Act::greenButton:
                scene->click(greenButton(target));
                acted = area();
                break;
            case Act::titleBarDrag:
                pressAndDrag(titleBar(target), {1, 400});
                EXPECT_EQ(placement().dragSnap.outlineShowing(), row.acts);
                scene->mouseUp({1, 400});
                acted = DragSnap::rect(Z::left, area());
                break;
            case Act::modifierDrag: {
                const mac::Point from{start.midX(), start.midY()};
                scene->drag(from, {from.x + 60, from.y + 40}, 4, Flag::control | Flag::option);
                acted = {start.minX() + 60, start.minY() + 40, start.width(), start.height()};
                break;
            }
        }
        scene->wait(0.3);
        const int64_t used = uses(Fix::greenFills) + uses(Fix::dragSnap) + uses(Fix::grabMove) - usesBefore;
        EXPECT_EQ(used, row.acts ? 1 : 0);
        // Left alone, the window gets the system's own behaviour: full screen for the green
        // button, a plain move for the title bar, text selection for the modifier drag.
        if (row.acts)
            EXPECT_EQ(frame(target), acted);
        else
            EXPECT_NE(frame(target), acted);
        EXPECT_EQ(frame(other), otherStart);
    }
}

}  // namespace
}  // namespace cv::test
