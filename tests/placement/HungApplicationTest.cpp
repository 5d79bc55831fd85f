#include <limits>

#include "main/switcher/WindowSwitcher.h"
#include "platform/EventTap.h"
#include "platform/sim/apps/TestApps.h"
#include "tests/placement/PlacementScene.h"

namespace cv::test {
namespace {

// An application that stops answering Accessibility holds up nothing of the user's: the event
// taps run on the main thread, which never waits for it, so its window's frames wait in its own
// queue while keys, snapping and the switcher go on at once.
TEST_F(PlacementScene, AHungApplicationHoldsUpNoKeyDragSnapOrSwitch) {
    auto& busy = scene->launch<mac::sim::HungApp>("com.example.busy", "Busy", 0.0);
    const uint32_t stuck = open(busy, "Stuck", {700, 200, 500, 300});
    front(busy);
    std::vector<mac::Event> passed;
    auto tail = mac::EventTap::create(mac::TapPlacement::tailAppend, mac::TapKind::listenOnly,
                                      mac::eventMaskBit(mac::EventType::keyDown),
                                      [&](mac::EventType, const mac::Event& e) -> std::optional<mac::Event> {
                                          passed.push_back(e);
                                          return e;
                                      });

    // A move starts while Busy answers; Busy stops answering half-way and never answers again.
    const uint64_t grab = Flag::control | Flag::option;
    scene->holdModifiers(grab);
    pressAndDrag({900, 350}, {850, 330}, 2);
    EXPECT_EQ(frame(stuck).origin, (mac::Point{650, 180}));
    busy.answerDelay = std::numeric_limits<double>::infinity();
    for (int i = 1; i <= 8; ++i)
        dragTo({850 - 20.0 * i, 330});
    scene->mouseUp({690, 330});
    scene->releaseModifiers(grab);
    EXPECT_EQ(frame(stuck).origin, (mac::Point{650, 180})) << "Busy moved nothing";

    // Keys: Home in TextEdit's text still goes to the start of the line.
    front(*editor);
    passed.clear();
    scene->press(mac::KeyCode::home);
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_EQ(passed[0].keyCode(), mac::KeyCode::left);
    EXPECT_EQ(passed[0].flags() & modifierMask, Flag::command);

    // Snapping: TextEdit's window takes the left half.
    snapKey(mac::KeyCode::left);
    EXPECT_EQ(frame(document), DragSnap::rect(DragSnap::Zone::left, area()));

    // The switcher lists Busy's window as the window server knows it and brings Busy forward.
    scene->holdModifiers(Flag::option);
    scene->keyDown(mac::KeyCode::tab);
    scene->keyUp(mac::KeyCode::tab);
    scene->wait(0.2);
    std::vector<std::string> listed;
    for (const SwitchableWindow& w : delegate->switcher.windows())
        listed.push_back(w.app.localizedName().value_or("?") + ": " + w.title);
    EXPECT_EQ(listed, (std::vector<std::string>{"TextEdit: Untitled", "Busy: Stuck"}));
    scene->releaseModifiers(Flag::option);
    scene->wait(0.3);
    EXPECT_EQ(scene->desktop().frontmostPid(), busy.pid());

    // Through it all, the main thread never waited on Busy longer than a look-up may take, and
    // the system never had to switch the tap off.
    EXPECT_LE(scene->desktop().mainThreadAccessibilityWaits.longest, mainThreadTimeout);
    EXPECT_TRUE(eventTap()->isEnabled());
}

}  // namespace
}  // namespace cv::test
