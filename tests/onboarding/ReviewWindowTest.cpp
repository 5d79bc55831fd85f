/*
 * Drives the review form as a user would and checks what it shows, sends and remembers. Clicks and
 * keystrokes, or the fill helper, change the fields; the form then enables Send, and submit hands
 * the review to a ReviewSender. The simulated site's answer comes back through the main loop, so
 * settleRequests must run before the status or thanks are read. Rows of a table share the form,
 * the preferences and the site, and so they reset what they depend on.
 */
#include "main/onboarding/ReviewWindow.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "main/onboarding/ReviewPrompt.h"
#include "main/uitests/ExplorerLog.h"
#include "main/uitests/LookRules.h"
#include "platform/KeyCodes.h"
#include "platform/Preferences.h"
#include "platform/sim/SimNetwork.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Rendering.h"
#include "tests/onboarding/LightAndDark.h"
#include "tests/onboarding/ReviewAppScene.h"
#include "tests/onboarding/SiteErrorTexts.h"
#include "tests/support/InkContrast.h"
#include "tests/support/PictureReference.h"

namespace cv {
namespace {

using Outcome = ReviewSender::Outcome;

class ReviewWindowTest : public test::ReviewAppScene {
  protected:
    // Fills the open form directly, as typing would.
    static void fill(ReviewWindow& window, int rating, const std::string& text, const std::string& name) {
        window.choose(rating);
        window.text().setString(text);
        // Announces the edit to the form, which typing would do by itself.
        window.text().didChangeText();
        window.firstName().setStringValue(name);
        window.firstName().setStringValue(name);
    }
};

TEST_F(ReviewWindowTest, LeaveAReviewOpensAFormThatSendsWhatWasTyped) {
    auto& app = launch();
    ASSERT_TRUE(chooseFromStatusMenu("Leave a Review…"));
    ReviewWindow& review = app.review;
    ASSERT_TRUE(review.isShowing());
    mac::Window& window = *review.window();
    EXPECT_EQ(window.title(), "Leave a Review");
    // 522 wide, and at least 520 high: as high as the form, so nothing under its margin is cut.
    const mac::Size content = window.contentRectForFrame(window.frame()).size;
    EXPECT_EQ(content.width, 522);
    EXPECT_GE(content.height, 520);
    EXPECT_EQ(content.height, window.contentView()->frame().height());
    // The checks below index into this list, so the test stops if it is short.
    ASSERT_EQ(review.starButtons().size(), 5u);
    EXPECT_EQ(review.starButtons()[0]->accessibilityLabel(), "1 star");
    EXPECT_EQ(review.starButtons()[1]->accessibilityLabel(), "2 stars");
    EXPECT_EQ(review.ratingWordLabel().stringValue(), "");
    EXPECT_FALSE(review.sendButton().isEnabled());

    clickView(*review.starButtons()[2]);
    EXPECT_EQ(review.rating(), 3);
    EXPECT_EQ(review.ratingWordLabel().stringValue(), "Good");
    // Stars up to the rating are filled: for 3, index 2 is the last filled one and index 3 the
    // first empty one.
    EXPECT_EQ(review.starButtons()[2]->image().symbolName(), "star.fill");
    EXPECT_EQ(review.starButtons()[3]->image().symbolName(), "star");
    EXPECT_FALSE(review.sendButton().isEnabled()) << "no text yet";

    clickView(review.text());
    scene->type("It fixed Home and End");
    clickView(review.switchedFrom());
    scene->type("Windows 11");
    EXPECT_EQ(review.text().string(), "It fixed Home and End");
    EXPECT_EQ(review.switchedFrom().stringValue(), "Windows 11");
    EXPECT_FALSE(review.sendButton().isEnabled()) << "the first name is still missing";
    clickView(review.firstName());
    // The spaces stay in the field; they are trimmed for the payload and for the remembered name,
    // where " Sam " becomes "Sam".
    scene->type(" Sam ");
    EXPECT_EQ(review.firstName().stringValue(), " Sam ");
    EXPECT_TRUE(review.sendButton().isEnabled());

    // Return sends the form although the cursor is still in the first-name field.
    scene->press(mac::KeyCode::returnKey);
    settleRequests();
    const auto requests = site->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/api/review");
    EXPECT_EQ(requests[0].headers.at("X-Corvalen"), "app");
    const auto body = nlohmann::json::parse(requests[0].body);
    EXPECT_EQ(body.size(), 8u);
    EXPECT_EQ(body["rating"], 3);
    EXPECT_EQ(body["text"], "It fixed Home and End");
    EXPECT_EQ(body["first_name"], "Sam");
    EXPECT_EQ(body["switched_from"], "Windows 11");
    // The publish box was not touched, so this is its default.
    EXPECT_EQ(body["can_publish"], true);

    EXPECT_TRUE(showsText(window.contentView(), "Thank you!"));
    EXPECT_TRUE(ReviewPrompt::sent());
    EXPECT_EQ(mac::Preferences::standard().text("reviewFirstName"), "Sam");

    // The next form is fresh, with the remembered first name.
    review.show();
    // Calling show() after a finished review clears rating and text but refills the first name
    // from the preferences.
    EXPECT_EQ(review.rating(), 0);
    EXPECT_EQ(review.text().string(), "");
    EXPECT_EQ(review.firstName().stringValue(), "Sam");
    EXPECT_EQ(review.publish().state(), mac::ControlState::on);
}

TEST_F(ReviewWindowTest, OutcomesShowThanksOrTheReason) {
    auto& app = launch();
    ReviewWindow& review = app.review;
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string shown;
        bool pending;
    } cases[] = {
        {"200 ok", [&] { site->reply("/api/review", 200, R"({"ok":true})"); }, "Thank you!", false},
        {"503", [&] { site->reply("/api/review", 503, "{}"); }, "Thank you!", true},
        {"400 with error", [&] { site->reply("/api/review", 400, R"({"ok":false,"error":"Too short"})"); },
         "Couldn't send: Too short", false},
    };
    // The rejected row must stay last, since the checks after the loop read the form as that row
    // left it.
    for (const auto& c : cases) {
        // The 503 row leaves a pending review behind, which could otherwise be mistaken for one
        // kept by the 400 row.
        ReviewSender::setPending(std::nullopt);
        c.prepare();
        review.show();
        fill(review, 5, "A really useful app", "Kim");
        review.submit();
        // Checked before settleRequests, while the answer is still outstanding.
        EXPECT_FALSE(review.sendButton().isEnabled()) << c.name << ": disabled while sending";
        settleRequests();
        EXPECT_TRUE(showsText(review.window()->contentView(), c.shown)) << c.name;
        EXPECT_EQ(ReviewSender::pending().has_value(), c.pending) << c.name;
    }
    // After the rejection the form keeps what was typed and may send again.
    EXPECT_EQ(review.text().string(), "A really useful app");
    EXPECT_TRUE(review.sendButton().isEnabled());
    // A system colour depends on the appearance, so both sides are resolved for the same one
    // before comparing.
    EXPECT_EQ(review.status().textColor().resolved(mac::Appearance::aqua),
              mac::Color::systemRed().resolved(mac::Appearance::aqua));

    // The review is kept, and the thanks name the cause.
    struct Kept {
        const char* name;
        std::function<void()> prepare;
        std::string begins;
    } kept[] = {
        {"no network", [] { mac::sim::SimNetwork::setConnected(false); }, "You're offline at the moment, so"},
        {"no site", [&] { site.reset(); }, "You're offline at the moment, so"},
        {"a time-out", [&] { site->fail("/api/review", mac::sim::SiteStandIn::Failure::timeOut); },
         "The site didn't answer in time, so Corvalen will send your review later."},
        {"an untrusted certificate", [&] { site->presentUntrustedCertificate(true); },
         "Corvalen couldn't make a secure connection to the site, so it will send your review later."},
        {"503", [&] { site->reply("/api/review", 503, "<html><body>Service Unavailable</body></html>"); },
         "The site is busy at the moment, so Corvalen will send your review later."},
        {"429", [&] { site->reply("/api/review", 429, R"({"ok":false,"error":"Too many"})"); },
         "The site is busy at the moment, so Corvalen will send your review later."},
    };
    int picture = 0;
    for (const auto& c : kept) {
        SCOPED_TRACE(c.name);
        // A new site for each row: one row destroys it and others leave a failure, a reply or a
        // distrusted certificate set. It must exist before prepare() runs, as five of the six
        // calls act on it.
        site.emplace(std::string(ProductSite::host), home->root() / ".site");
        ReviewSender::setPending(std::nullopt);
        c.prepare();
        review.show();
        fill(review, 4, "Works really well", "Kim");
        review.submit();
        // A held request lets virtual time run on to its time-out.
        mac::mainLoop().runUntil([&] { return !review.status().stringValue().starts_with("Sending"); }, 120);
        settleRequests();
        // Undoes the first row's disconnection; for the other rows it changes nothing.
        mac::sim::SimNetwork::setConnected(true);
        EXPECT_TRUE(ReviewSender::pending().has_value());
        bool shown = false;
        // The cause opens the sentence and more may follow, so the labels are compared by their
        // beginning.
        for (mac::View* view : mac::allViews(review.window()->contentView()))
            if (auto* label = dynamic_cast<mac::TextField*>(view))
                shown |= label->stringValue().starts_with(c.begins);
        EXPECT_TRUE(shown);
        test::writeLightAndDark(*review.window(), "review-thanks-" + std::to_string(++picture));
    }
}

// Whatever the site sends as its "error", the form shows one bounded line of text.
TEST_F(ReviewWindowTest, TheSitesErrorTextIsBoundedInTheForm) {
    auto& app = launch();
    ReviewWindow& review = app.review;
    for (const auto& row : test::siteErrorTexts()) {
        SCOPED_TRACE(row.what);
        // Each row goes out as a 400, so the text is shown as the reason and not taken for a
        // delay.
        site->reply("/api/review", 400, test::siteErrorReply(row.error));
        review.show();
        fill(review, 5, "A really useful app", "Kim");
        review.submit();
        settleRequests();
        // The prefix comes on top of the bound: 40,000 x's show as the prefix, 300 x's and the
        // ellipsis.
        EXPECT_EQ(review.status().stringValue(), "Couldn't send: " + row.shown);
        EXPECT_FALSE(ReviewSender::pending().has_value());
    }
}

TEST_F(ReviewWindowTest, ASecondFormWaitsForTheFirstReviewsAnswer) {
    launch();
    // A sender and window of the test's own, so that the time-out is half a second.
    ReviewSender slowSender(mac::mainLoop(), 0.5);
    ReviewWindow review(slowSender);
    site->fail("/api/review", mac::sim::SiteStandIn::Failure::timeOut);
    review.show();
    fill(review, 5, "First review text", "Kim");
    review.submit();
    // The second form replaces the first while its review is still under way, so the answer
    // arrives at a form that did not send it.
    review.show();
    fill(review, 2, "Second review text", "Lee");
    EXPECT_FALSE(review.sendButton().isEnabled()) << "one review at a time";
    // Calling submit() directly bypasses the disabled button and must still send nothing, which
    // the single request below confirms.
    review.submit();
    settleRequests();
    // The held request lets virtual time run on to the sender's half-second time-out.
    mac::mainLoop().runUntil([] { return ReviewSender::pending().has_value(); }, 5);
    settleRequests();
    EXPECT_EQ(site->requests().size(), 1u);
    // The first review was kept for later, and the second form is untouched and may go now.
    ASSERT_TRUE(ReviewSender::pending().has_value());
    EXPECT_EQ(ReviewSender::pending()->text, "First review text");
    // A review kept for later counts as sent for the prompt.
    EXPECT_TRUE(ReviewPrompt::sent());
    EXPECT_EQ(review.text().string(), "Second review text");
    // The answer belongs to the first form, so the thanks must not replace what is being typed in
    // the second.
    EXPECT_FALSE(showsText(review.window()->contentView(), "Thank you!"));
    EXPECT_TRUE(review.sendButton().isEnabled());
}

TEST_F(ReviewWindowTest, SwitchedFromAloneNeverEnablesSending) {
    auto& app = launch();
    app.review.show();
    app.review.choose(4);
    app.review.switchedFrom().setStringValue("Windows 10 for twenty years");
    // Text and first name are still missing, and the switched-from field does not count towards
    // readiness.
    EXPECT_FALSE(app.review.sendButton().isEnabled());
    app.review.choose(1);
    EXPECT_EQ(app.review.ratingWordLabel().stringValue(), "Not for me");
}

// Empty and filled stars read against the form behind them, in light and in dark.
TEST_F(ReviewWindowTest, EveryStarCanBeSeen) {
    auto& app = launch();
    for (mac::Appearance appearance : {mac::Appearance::aqua, mac::Appearance::darkAqua}) {
        mac::AppearanceCenter::setSystem(appearance);
        app.review.show();
        // With a rating of 2, stars 1 and 2 are filled and 3 to 5 empty, so one picture holds both
        // drawings.
        app.review.choose(2);
        mac::Window& window = *app.review.window();
        // Final positions are needed before drawing, because the star rectangles are measured in
        // the picture afterwards.
        window.layoutIfNeeded();
        const mac::Bitmap picture = mac::renderWindow(window, 2);
        const auto out = std::filesystem::path(CORVALEN_BUILD_DIR) / "test-output" / "onboarding";
        std::filesystem::create_directories(out);
        EXPECT_TRUE(picture.writePNG(
            (out / (appearance == mac::Appearance::aqua ? "review-stars-light.png" : "review-stars-dark.png"))
                .string()));
        for (size_t i = 0; i < app.review.starButtons().size(); ++i)
            EXPECT_GE(test::inkContrast(picture, test::pixelRect(*app.review.starButtons()[i], window)), 3)
                << "star " << i + 1 << (appearance == mac::Appearance::aqua ? " in light" : " in dark");
        // The whole form by the rules of look, and as its reviewed reference shows it.
        const std::string suffix = appearance == mac::Appearance::aqua ? "-light" : "-dark";
        ExplorerLog look;
        LookRules(look).check(window, "Review form");
        // LookRules writes what it objects to into the log, so an empty log is a pass.
        EXPECT_TRUE(look.lines().empty()) << suffix << ": " << ::testing::PrintToString(look.lines());
        EXPECT_TRUE(test::matchesReference(picture, "review-form" + suffix));
        window.close();
    }
    // The appearance is shared by the whole simulated system, so light is put back for the tests
    // that follow.
    mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
}

TEST_F(ReviewWindowTest, TheSnapshotWritesFourPictures) {
    auto& app = launch();
    const auto folder = home->home().logs() / "Corvalen-review";
    app.review.snapshot(folder);
    for (const char* name : {"review-form", "review-thanks", "review-thanks-offline", "review-note"}) {
        auto picture = mac::Bitmap::readPNG((folder / (std::string(name) + ".png")).string());
        ASSERT_TRUE(picture) << name;
        EXPECT_GT(picture->width(), 500) << name;
    }
    // The snapshot fills in a sample review of its own and leaves its rating of 4 in the form, but
    // the window is closed.
    EXPECT_EQ(app.review.rating(), 4);
    EXPECT_EQ(app.review.ratingWordLabel().stringValue(), "Really good");
    EXPECT_FALSE(app.review.isShowing());
}

}  // namespace
}  // namespace cv
