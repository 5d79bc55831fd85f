/*
 * Drives the update badge through the two delegates that the update framework calls, without a
 * window, a site or an installer. A delegate's call takes effect when the main loop turns, so the
 * tests call, then drain the loop, then look at the badge's state and version and at the number of
 * posts. The order of the queued calls decides what is left at the end: a ready badge outlives the
 * end of a session, an available one does not.
 */
#include <gtest/gtest.h>

#include "main/onboarding/UpdateBadge.h"
#include "main/onboarding/UpdateDriverDelegate.h"
#include "main/onboarding/UpdaterDelegate.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/sim/SimHome.h"

namespace cv {
namespace {

class UpdateBadgeTest : public ::testing::Test {
  protected:
    // Declared before the badge because members are made in order and the badge takes this loop:
    // the drain() in a test has to turn the queue on which the delegates' calls wait.
    mac::RunLoop& loop = mac::RunLoop::resetMain(std::make_unique<mac::VirtualClock>());
    mac::sim::TemporaryHome home;
    UpdateBadge badge{loop, mac::NotificationCenter::defaultCenter()};
    UpdaterDelegate delegate{badge};
    UpdateDriverDelegate driver{badge};
    int posts = 0;
    mac::NotificationObserver observer = mac::NotificationCenter::defaultCenter().addObserver(
        std::string(UpdateBadge::changed), [this](const auto&) { ++posts; });
    int installs = 0;

    UpdateItem update(const std::string& version) {
        return {version, version, "https://x/a.tar.gz", 1, "", {}};
    }
};

// The framework says "will install on quit" and at once "run will finish" before the main
// queue has turned: the clear is decided in order, after the show, and keeps the ready badge.
TEST_F(UpdateBadgeTest, AFinishRightAfterReadyKeepsTheBadgeAndItsAction) {
    EXPECT_TRUE(delegate.willInstallUpdateOnQuit(update("2.0"), [this] { ++installs; }));
    driver.willFinishUpdateSession();
    EXPECT_EQ(badge.state(), UpdateBadge::State::none) << "nothing changes where the framework calls";
    loop.drain();
    EXPECT_EQ(badge.state(), UpdateBadge::State::ready);
    EXPECT_EQ(badge.version(), "2.0");
    EXPECT_EQ(posts, 2) << "every show and clear posts, also when nothing changed";

    // A scheduled check that finds nothing keeps it too.
    delegate.didNotFindUpdate();
    loop.drain();
    EXPECT_EQ(badge.state(), UpdateBadge::State::ready);

    // A newer version the framework will not show changes the version and keeps the action.
    driver.willHandleShowingUpdate(false, update("2.1"));
    loop.drain();
    EXPECT_EQ(badge.version(), "2.1");
    EXPECT_EQ(badge.state(), UpdateBadge::State::ready);
    badge.open();
    EXPECT_EQ(installs, 1);
}

TEST_F(UpdateBadgeTest, ShowsPostEveryTimeAndAnAvailableBadgeClearsAtTheEndOfARun) {
    int checks = 0;
    badge.setUserCheck([&] { ++checks; });
    driver.willHandleShowingUpdate(false, update("2.0"));
    driver.willHandleShowingUpdate(false, update("2.0"));
    // The two calls with false post once each, although the second brings nothing new. This one,
    // with true, posts nothing, so the count after the drain is 2 and not 3.
    driver.willHandleShowingUpdate(true, update("2.0"));
    loop.drain();
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(badge.state(), UpdateBadge::State::available);
    badge.open();
    EXPECT_EQ(checks, 1) << "an available badge starts a user check";
    driver.willFinishUpdateSession();
    loop.drain();
    EXPECT_EQ(badge.state(), UpdateBadge::State::none);
    EXPECT_EQ(posts, 3);
}

TEST_F(UpdateBadgeTest, GentleRemindersAndTheFeedParameters) {
    EXPECT_TRUE(driver.supportsGentleScheduledUpdateReminders());
    EXPECT_TRUE(driver.shouldHandleShowingScheduledUpdate(update("2.0"), true));
    EXPECT_FALSE(driver.shouldHandleShowingScheduledUpdate(update("2.0"), false));
    // Whatever the flag, the list holds the one entry "v", and the value shown for it equals the
    // value sent.
    for (bool profile : {false, true}) {
        auto parameters = delegate.feedParameters(profile);
        ASSERT_EQ(parameters.size(), 1u);
        EXPECT_EQ(parameters[0].key, "v");
        EXPECT_EQ(parameters[0].displayKey, "v");
        EXPECT_EQ(parameters[0].value, parameters[0].displayValue);
    }
}

}  // namespace
}  // namespace cv
