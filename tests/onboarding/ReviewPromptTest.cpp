/*
 * Checks when the app asks for a review, what its popover does and what the send check writes.
 * `shouldAsk` is tested alone with a fixed time; the other tests launch the app with stored usage
 * and reach the popover through `checkNow`, the timer after launch, `show` and a hook. The count
 * and the date of asking live in the preferences, where the tests read them back. Showing by the
 * hook or by `show(false)` leaves the count as it is.
 */
#include "main/onboarding/ReviewPrompt.h"

#include <unistd.h>

#include <fstream>

#include "main/onboarding/ReviewHooks.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Preferences.h"
#include "tests/onboarding/ReviewAppScene.h"
#include "tests/support/SimApps.h"

namespace cv {
namespace {

constexpr double day = 86400;

// Seven days and 50 fixes are themselves enough, as the last row shows. A second asking also needs
// time since the first: 10 days are too few and 31 are enough. After two there is no third.
TEST(ReviewPromptRule, AsksAfterAWeekAnd50FixesAtMostTwice) {
    const mac::Date now{2'000'000'000};
    struct Case {
        const char* name;
        double days;
        long long fixes;
        bool sent;
        long long asked;
        std::optional<double> lastAskedDaysAgo;
        bool ask;
    } cases[] = {
        {"8 days, 60 fixes", 8, 60, false, 0, {}, true},
        {"6 days", 6, 500, false, 0, {}, false},
        {"49 fixes", 30, 49, false, 0, {}, false},
        {"sent", 30, 500, true, 0, {}, false},
        {"asked 10 days ago", 30, 500, false, 1, 10, false},
        {"asked 31 days ago", 60, 500, false, 1, 31, true},
        {"asked twice", 90, 500, false, 2, 40, false},
        {"asked once without a date", 90, 500, false, 1, {}, false},
        {"exactly 7 days and 50 fixes", 7, 50, false, 0, {}, true},
    };
    for (const auto& c : cases) {
        std::optional<mac::Date> lastAsked;
        // A missing date stays missing. The row that was asked once without a date expects no
        // asking, since nothing tells how long ago it was.
        if (c.lastAskedDaysAgo)
            lastAsked = now - *c.lastAskedDaysAgo * day;
        EXPECT_EQ(ReviewPrompt::shouldAsk(now, now - c.days * day, c.fixes, c.sent, c.asked, lastAsked),
                  c.ask)
            << c.name;
    }
}

TEST(ReviewPromptRule, TheHeadlineCountsWithGroupingSeparators) {
    EXPECT_EQ(ReviewNoteController::headline(0), "How are you finding Corvalen?");
    EXPECT_EQ(ReviewNoteController::headline(1234), "Corvalen has fixed 1,234 Windows habits for you");
    EXPECT_EQ(ReviewNoteController::headline(1234567), "Corvalen has fixed 1,234,567 Windows habits for you");
}

class ReviewPromptTest : public test::ReviewAppScene {
  protected:
    // Corvalen used for eight days, its guide finished, with 60 fixes counted.
    AppDelegate& launchUsed() {
        auto defaults = mac::Preferences::standard();
        // Eight days and the 60 fixes below clear both thresholds, seven days and 50 fixes, so in
        // these tests only the moment decides whether the popover opens.
        defaults.set("usageSince", mac::mainLoop().now() - 8 * day);
        defaults.set("welcomeFinished", true);
        auto& app = launch();
        for (int i = 0; i < 60; ++i)
            app.core.usage.add(Fix::homeEnd);
        return app;
    }
    static long long askedCount() {
        return mac::Preferences::standard().integer("reviewAskedCount").value_or(0);
    }
    // There may be no popover yet, so the pointer is tested before it is used.
    bool popoverShown() const {
        return delegate->reviewPrompt.popover() && delegate->reviewPrompt.popover()->isShown();
    }
};

TEST_F(ReviewPromptTest, NothingShowsOrCountsWhileTheMomentIsWrong) {
    auto& app = launchUsed();
    auto& player = scene->launch("com.example.Player", "Player");
    // Each case spoils one condition and then restores it. `undo` has to leave the app as it was,
    // or the next case would be refused for the wrong reason.
    struct Case {
        const char* name;
        std::function<void()> make;
        std::function<void()> undo;
    } cases[] = {
        {"a Corvalen window open", [&] { app.about.show(); }, [&] { app.about.window()->close(); }},
        {"the guide unfinished", [] { mac::Preferences::standard().set("welcomeFinished", false); },
         [] { mac::Preferences::standard().set("welcomeFinished", true); }},
        {"the self-test running", [&] { app.core.selfTest.running = true; },
         [&] { app.core.selfTest.running = false; }},
        {"the menu bar hidden by a full-screen window",
         [&] {
             // The undo goes back to the first space and leaves the movie in full screen. The
             // popover opens afterwards all the same, so what counts is the space in front and not
             // whether such a window exists.
             const uint32_t window = scene->openWindow(player, "Movie", {100, 100, 400, 300});
             scene->windows().setFullScreen(window, true);
         },
         [&] { scene->windows().switchToSpace(scene->windows().spaces().front().id); }},
    };
    for (const auto& c : cases) {
        c.make();
        app.reviewPrompt.checkNow();
        EXPECT_FALSE(popoverShown()) << c.name;
        EXPECT_EQ(askedCount(), 0) << c.name;
        c.undo();
    }
    // The same call now succeeds, which shows that each refusal above came from its own case and
    // that none of them used up an asking.
    app.reviewPrompt.checkNow();
    EXPECT_TRUE(popoverShown());
    EXPECT_EQ(askedCount(), 1);
    EXPECT_EQ(mac::Preferences::standard().date("reviewAskedAt"), mac::mainLoop().now());
    // Asking again while it shows counts nothing.
    app.reviewPrompt.show(true);
    EXPECT_EQ(askedCount(), 1);
}

TEST_F(ReviewPromptTest, TenMinutesAfterLaunchThePopoverOpensBelowTheStatusItem) {
    auto& app = launchUsed();
    scene->wait(599);
    EXPECT_FALSE(popoverShown());
    // 599 and 2 seconds make 601, just past the ten minutes.
    scene->wait(2);
    ASSERT_TRUE(popoverShown());
    EXPECT_EQ(askedCount(), 1);
    mac::Window& bubble = const_cast<mac::Popover*>(app.reviewPrompt.popover())->window();
    const mac::Rect item = app.statusItem.item().window().frame();
    // Window frames run upwards, so the popover's top edge, `maxY`, has to lie at or under the
    // item's bottom edge, `minY`.
    EXPECT_LE(bubble.frame().maxY(), item.minY()) << "below the menu-bar icon";
    EXPECT_TRUE(showsText(bubble.contentView(), "Corvalen has fixed 60 Windows habits for you"));

    clickView(*find<mac::Button>(bubble.contentView(), "Not Now"));
    EXPECT_FALSE(popoverShown());

    // The hook shows it without counting; "Leave a Review…" opens the review window.
    auto& center = mac::DistributedNotificationCenter::defaultCenter();
    ASSERT_TRUE(center.post(std::string(HookRegistry::prefix) + "reviewnote"));
    // The sleep takes real time, unlike the scene's own waits. The loop drains the main loop up to
    // 400 times with 2 ms between, about 0.8 seconds in all, and stops as soon as the popover is
    // up.
    for (int i = 0; i < 400 && !popoverShown(); ++i) {
        ::usleep(2000);
        mac::mainLoop().drain();
    }
    ASSERT_TRUE(popoverShown());
    EXPECT_EQ(askedCount(), 1);
    mac::Window& again = const_cast<mac::Popover*>(app.reviewPrompt.popover())->window();
    clickView(*find<mac::Button>(again.contentView(), "Leave a Review…"));
    EXPECT_FALSE(popoverShown());
    EXPECT_TRUE(app.review.isShowing());
    app.review.window()->close();

    // Left alone, it closes itself after two minutes; the link closes it too.
    app.reviewPrompt.show(false);
    scene->wait(119);
    EXPECT_TRUE(popoverShown());
    // 119 and 2 seconds make 121, just past the two minutes.
    scene->wait(2);
    EXPECT_FALSE(popoverShown());
    app.reviewPrompt.show(false);
    mac::Window& third = const_cast<mac::Popover*>(app.reviewPrompt.popover())->window();
    clickView(*find<mac::Button>(third.contentView(), "Something not working? Tell us instead"));
    EXPECT_FALSE(popoverShown());
    // Still the one asking by the timer: the hook and both calls of `show(false)` have added
    // nothing.
    EXPECT_EQ(askedCount(), 1);
}

TEST_F(ReviewPromptTest, ReviewHooksWriteTheSendCheck) {
    launch();
    const auto log = home->home().logs() / "Corvalen-reviewsend.log";
    // Opens the log anew at each call and reads all of it. The comparisons below expect a single
    // line, so each check has to replace the log and not add to it.
    auto read = [&] {
        std::ifstream file(log);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    };
    // Without the setting the check writes its line at once and sends nothing, so there is no
    // request to wait for.
    delegate->reviewHooks.sendCheck();
    EXPECT_EQ(read(), "SKIP  not sent: CVReviewURL isn't set to a test server\n");
    EXPECT_TRUE(site->requests().empty());

    mac::Preferences::standard().set("CVReviewURL", "https://corvalen.app/api/review");
    delegate->reviewHooks.sendCheck();
    settleRequests();
    EXPECT_EQ(read(), "PASS  review sent from the app: sent\n");
    site->reply("/api/review", 400, R"({"ok":false,"error":"Nope"})");
    delegate->reviewHooks.sendCheck();
    settleRequests();
    EXPECT_EQ(read(), "FAIL  review sent from the app: rejected(\"Nope\")\n");
    EXPECT_FALSE(mac::Preferences::standard().contains("reviewSent")) << "the check stores nothing";
}

}  // namespace
}  // namespace cv
