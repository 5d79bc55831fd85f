#include <gtest/gtest.h>

#include <optional>

#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/SimHome.h"
#include "platform/ui/Window.h"

namespace mac {
namespace {

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RunLoop::resetMain(std::make_unique<VirtualClock>());
        // Autosaved frames go to the preferences of a home of the test's own.
        home.emplace();
        sim::setPreferencesFolder(home->home().preferences());
    }
    static std::shared_ptr<Window> titled(Rect content = {100, 100, 400, 300}) {
        return std::make_shared<Window>(content,
                                        StyleMask::titled | StyleMask::closable | StyleMask::resizable);
    }

    std::optional<sim::TemporaryHome> home;
};

TEST_F(WindowTest, FrameIncludesTheTitleBarUnlessContentIsFullSize) {
    auto plain = titled();
    EXPECT_EQ(plain->frame(), (Rect{100, 100, 400, 300 + Window::titleBarHeight}));
    EXPECT_EQ(plain->contentView()->frame(), (Rect{0, 0, 400, 300}));
    auto full = std::make_shared<Window>(Rect{100, 100, 400, 300},
                                         StyleMask::titled | StyleMask::fullSizeContentView);
    EXPECT_EQ(full->frame(), (Rect{100, 100, 400, 300}));
    EXPECT_EQ(full->contentView()->frame(), (Rect{0, 0, 400, 300}));
    // Content size changes keep the top edge in place.
    double top = plain->frame().maxY();
    plain->setContentSize({500, 200});
    EXPECT_EQ(plain->frame().maxY(), top);
    EXPECT_EQ(plain->contentView()->frame().size, (Size{500, 200}));
}

TEST_F(WindowTest, KeyAndMainFollowOrderingAndClosing) {
    auto a = titled(), b = titled();
    auto panel = std::make_shared<Window>(Rect{0, 0, 100, 100}, StyleMask::borderless, true);
    a->makeKeyAndOrderFront();
    b->makeKeyAndOrderFront();
    EXPECT_TRUE(b->isKeyWindow());
    EXPECT_TRUE(b->isMainWindow());
    EXPECT_FALSE(a->isKeyWindow());
    // A borderless panel does not take key status unless it says it can.
    panel->makeKeyAndOrderFront();
    EXPECT_TRUE(b->isKeyWindow());
    panel->setCanBecomeKey(true);
    panel->makeKeyWindow();
    EXPECT_TRUE(panel->isKeyWindow());
    EXPECT_TRUE(b->isMainWindow());  // panels never become main
    panel->orderOut();
    // The next window in line becomes key again.
    EXPECT_NE(AppWindows::keyWindow(), nullptr);
    b->close();
    EXPECT_TRUE(a->isKeyWindow());
    EXPECT_FALSE(b->isVisible());
}

TEST_F(WindowTest, CloseDelegateCanRefuseAndHearsTheClose) {
    auto w = titled();
    w->setReleasedWhenClosed(false);
    bool allow = false;
    int willClose = 0;
    w->delegate().shouldClose = [&] { return allow; };
    w->delegate().willClose = [&] { ++willClose; };
    w->makeKeyAndOrderFront();
    w->performClose();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(willClose, 0);
    allow = true;
    w->performClose();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(willClose, 1);
    // Kept when closed: it can be shown again as it was.
    w->makeKeyAndOrderFront();
    EXPECT_TRUE(w->isVisible());
}

TEST_F(WindowTest, MiniaturiseHidesUntilDeminiaturised) {
    auto w = titled();
    int events = 0;
    w->delegate().didMiniaturize = [&] { ++events; };
    w->delegate().didDeminiaturize = [&] { ++events; };
    w->makeKeyAndOrderFront();
    w->miniaturize();
    EXPECT_TRUE(w->isMiniaturized());
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->isKeyWindow());
    w->deminiaturize();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isKeyWindow());
    EXPECT_EQ(events, 2);
}

TEST_F(WindowTest, AutosavedFrameGoesToThePreferencesAndComesBackForTheSameName) {
    {
        auto w = titled();
        w->setFrameAutosaveName("TaskManagerWindow");
        w->setFrame({50, 60, 700, 500.5});
    }
    EXPECT_EQ(Preferences::standard().text("NSWindow Frame TaskManagerWindow"), "50 60 700 500.5");
    auto again = titled();
    again->setFrameAutosaveName("TaskManagerWindow");
    EXPECT_EQ(again->frame(), (Rect{50, 60, 700, 500.5}));
    auto other = titled();
    other->setFrameAutosaveName("Settings");
    EXPECT_EQ(other->frame(), titled()->frame());
    EXPECT_EQ(Preferences::standard().text("NSWindow Frame Settings"), "100 100 400 328");
}

TEST_F(WindowTest, UnreadableSavedFrameIsIgnoredAndReplaced) {
    for (const char* text : {"", "garbage", "1 2 3", "1 2 3 4 5", "1 2 0 4", "1 2 -3 4", "1  2 3 4",
                             "nan 2 3 4", "1e999 2 3 4", "1 2 3 4x"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(Preferences::standard().set("NSWindow Frame Broken", text));
        auto w = titled();
        Rect before = w->frame();
        w->setFrameAutosaveName("Broken");
        EXPECT_EQ(w->frame(), before);
        EXPECT_EQ(Preferences::standard().text("NSWindow Frame Broken"), "100 100 400 328");
    }
    // A saved frame of another type is no frame either.
    ASSERT_TRUE(Preferences::standard().set("NSWindow Frame Broken", int64_t{7}));
    auto w = titled();
    w->setFrameAutosaveName("Broken");
    EXPECT_EQ(w->frame(), titled()->frame());
}

TEST_F(WindowTest, CentreUsesTheMainScreensUsableArea) {
    AppWindows::setMainScreenVisibleFrame({0, 0, 1000, 800});
    auto w = titled({0, 0, 400, 272});
    w->center();
    EXPECT_EQ(w->frame().midX(), 500);
    // Somewhat above the middle.
    EXPECT_GT(w->frame().midY(), 400);
    EXPECT_LE(w->frame().maxY(), 800);
}

TEST_F(WindowTest, ChildWindowsMoveAndShowWithTheirParent) {
    auto parent = titled();
    auto child = std::make_shared<Window>(Rect{120, 120, 50, 50}, StyleMask::borderless, true);
    parent->makeKeyAndOrderFront();
    parent->addChildWindow(child);
    EXPECT_TRUE(child->isVisible());
    EXPECT_EQ(child->parentWindow(), parent.get());
    parent->setFrameOrigin({200, 150});
    EXPECT_EQ(child->frame().origin, (Point{220, 170}));
    parent->orderOut();
    EXPECT_FALSE(child->isVisible());
}

TEST_F(WindowTest, AlphaFadesOverTimeOnTheRunLoop) {
    auto panel = std::make_shared<Window>(Rect{0, 0, 100, 100}, StyleMask::borderless, true);
    panel->setAlphaValue(0);
    bool done = false;
    panel->animateAlpha(1, 0.2, [&] { done = true; });
    RunLoop::main().runFor(0.1);
    EXPECT_GT(panel->alphaValue(), 0);
    EXPECT_LT(panel->alphaValue(), 1);
    EXPECT_FALSE(done);
    RunLoop::main().runFor(0.2);
    EXPECT_EQ(panel->alphaValue(), 1);
    EXPECT_TRUE(done);
    // Setting the alpha directly ends a fade under way.
    bool second = false;
    panel->animateAlpha(0, 1, [&] { second = true; });
    panel->setAlphaValue(0.5);
    EXPECT_TRUE(second);
    RunLoop::main().runFor(1.5);
    EXPECT_EQ(panel->alphaValue(), 0.5);
}

TEST_F(WindowTest, IgnoringTheMouseLetsClicksThrough) {
    auto panel = std::make_shared<Window>(Rect{0, 0, 100, 100}, StyleMask::borderless, true);
    panel->orderFront();
    EXPECT_TRUE(panel->sendMouseEvent({MouseEventType::leftDown, {50, 50}}));
    panel->setIgnoresMouseEvents(true);
    EXPECT_FALSE(panel->sendMouseEvent({MouseEventType::leftDown, {50, 50}}));
}

TEST_F(WindowTest, ListIsFrontToBackWithHigherLevelsInFront) {
    auto normal = titled(), floating = titled(), later = titled();
    floating->setLevel(WindowLevel::floating);
    normal->orderFront();
    floating->orderFront();
    later->orderFront();
    std::vector<std::shared_ptr<Window>> mine;
    for (auto& w : AppWindows::all())
        if (w == normal || w == floating || w == later)
            mine.push_back(w);
    EXPECT_EQ(mine, (std::vector<std::shared_ptr<Window>>{floating, later, normal}));
    // A window nobody holds any more leaves the list once it is off screen.
    std::weak_ptr<Window> weak = later;
    mine.clear();
    later->orderOut();
    later.reset();
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace mac
