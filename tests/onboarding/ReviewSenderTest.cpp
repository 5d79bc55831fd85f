/*
 * Checks how a written review reaches the product's site and what happens to it when it cannot.
 * The rules for readiness, payload and endpoint are called directly, while sending goes through a
 * simulated site whose reply is set beforehand. A reply or failure becomes an Outcome, and one
 * pending review in the preferences waits there for a later resend. Sending is asynchronous, so
 * the main loop must run, through sendAndWait or settleRequests, before a result is read.
 */
#include "main/onboarding/ReviewSender.h"

#include "platform/Preferences.h"
#include "platform/sim/SimNetwork.h"
#include "tests/onboarding/OutreachScene.h"

namespace cv {
namespace {

using Outcome = ReviewSender::Outcome;
using Review = ReviewSender::Review;

// The simulated Mac without a network connection while it lives.
struct ReviewNoNetwork {
    ReviewNoNetwork() { mac::sim::SimNetwork::setConnected(false); }
    // Reconnecting in the destructor restores the network even when the scope is left early, so
    // the shared switch does not stay off for later tests.
    ~ReviewNoNetwork() { mac::sim::SimNetwork::setConnected(true); }
};

class ReviewSenderTest : public test::OutreachScene {
  protected:
    // Sends `review` and runs the loop until its outcome arrives.
    std::optional<Outcome> sendAndWait(ReviewSender& sender, const Review& review) {
        // Stays empty if the loop reaches its limit of 30 first, and an empty optional compares
        // unequal to any Outcome, so a missing answer fails the caller's check.
        std::optional<Outcome> outcome;
        sender.send(review, [&](Outcome o) { outcome = o; });
        mac::mainLoop().runUntil([&] { return outcome.has_value(); }, 30);
        return outcome;
    }
    // Passes the readiness rule with 17 characters of text. The fields are rating, text, first
    // name, the system switched from and the consent to publish.
    const Review review{4, "Works really well", "Sam", "Windows 11", true};
};

TEST(ReviewSenderRules, IsReadyNeedsStarsTenCharactersAndAFirstName) {
    struct Case {
        int rating;
        std::string text, firstName;
        bool ready;
    } cases[] = {
        {4, "Works really well", "Sam", true},
        {0, "Works really well", "Sam", false},
        {6, "Works really well", "Sam", false},
        {5, "  12345678 \n", "Sam", false},      // 8 after trimming
        {5, "\n 1234567890  ", "Sam", true},     // exactly 10
        {5, "123456789", "Sam", false},          // 9
        {1, "Works really well", "   ", false},  // blank name
        {3, "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301", "Sam",
         false},  // 9 accented letters
        {3, "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301", "Sam", true},
    };
    // Length counts letters as a reader sees them: nine e's with combining accents are 18 code
    // points and 27 bytes in UTF-8, yet still too short. Trimming comes first, so the spaces
    // around 12345678 do not help it to ten.
    for (const auto& c : cases)
        EXPECT_EQ(ReviewSender::isReady(c.rating, c.text, c.firstName), c.ready)
            << c.rating << " '" << c.text << "'";
}

TEST_F(ReviewSenderTest, ThePayloadHasExactlyEightTrimmedEntries) {
    const auto body = ReviewSender::payload({5, " Great tool\n ", " Sam ", " Windows 10\t", false});
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items())
        keys.push_back(key);
    // The expected names are in alphabetical order, which is how nlohmann::json walks a default
    // object. An extra or missing key fails here, whatever its value.
    EXPECT_EQ(keys, (std::vector<std::string>{"can_publish", "first_name", "macos", "rating", "source",
                                              "switched_from", "text", "version"}));
    EXPECT_EQ(body["text"], "Great tool");
    EXPECT_EQ(body["first_name"], "Sam");
    EXPECT_EQ(body["switched_from"], "Windows 10");
    EXPECT_EQ(body["rating"], 5);
    EXPECT_EQ(body["can_publish"], false);
    EXPECT_EQ(body["source"], "app");
    EXPECT_EQ(body["version"], "2.4");
    EXPECT_EQ(body["macos"], "Version 15.5 (Build 24F74)");
}

TEST_F(ReviewSenderTest, APendingReviewReadsBackAndBadDataReadsAsNone) {
    ReviewSender::setPending(review);
    EXPECT_EQ(ReviewSender::pending(), review);
    ReviewSender::setPending(std::nullopt);
    // Clearing removes the key itself instead of storing an empty record.
    EXPECT_FALSE(mac::Preferences::standard().contains(ReviewSender::pendingKey));
    EXPECT_EQ(ReviewSender::pending(), std::nullopt);

    // A stored record missing a field, or not JSON at all, is unreadable and left in place.
    for (std::string stored : {R"({"rating":4,"text":"x","firstName":"y","switchedFrom":""})", "{{{"}) {
        mac::Preferences::standard().set(ReviewSender::pendingKey,
                                         mac::PrefValue(mac::PrefValue::Bytes(stored.begin(), stored.end())));
        EXPECT_EQ(ReviewSender::pending(), std::nullopt) << stored;
        EXPECT_TRUE(mac::Preferences::standard().contains(ReviewSender::pendingKey));
    }
}

TEST_F(ReviewSenderTest, RepliesMapToOutcomes) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        Outcome outcome;
    } cases[] = {
        {"200 ok", 200, R"({"ok":true})", Outcome::sent()},
        {"200 not ok", 200, R"({"ok":false,"error":"Too short"})", Outcome::rejected("Too short")},
        {"400 with error", 400, R"({"ok":false,"error":"Bad rating"})", Outcome::rejected("Bad rating")},
        {"400 not JSON", 400, "nope", Outcome::rejected("Please try again in a moment.")},
        {"200 empty", 200, "", Outcome::rejected("Please try again in a moment.")},
        {"503", 503, R"({"ok":false,"error":"Down"})", Outcome::offline(Outcome::Delay::busy)},
        {"429", 429, R"({"ok":false,"error":"Slow down"})", Outcome::offline(Outcome::Delay::busy)},
        {"408", 408, "", Outcome::offline(Outcome::Delay::timedOut)},
        {"400 with a long error", 400, R"({"ok":false,"error":")" + std::string(500, 'x') + "\"}",
         Outcome::rejected(std::string(300, 'x') + "…")},
        {"400 with an HTML error", 400, R"({"ok":false,"error":"<p>Bad <b>rating</b></p>\n"})",
         Outcome::rejected("Bad rating")},
        {"400 too long to read", 400, R"({"ok":false,"error":")" + std::string(100'000, 'x') + "\"}",
         Outcome::rejected("Please try again in a moment.")},
        {"502 too long to read", 502, std::string(100'000, 'x'), Outcome::offline(Outcome::Delay::busy)},
    };
    ReviewSender sender(mac::mainLoop());
    // A 200 alone is not success: the body must say ok. Refusals carry the site's reason, cut from
    // 500 characters to 300 plus the ellipsis, while 408, 429, 502 and 503 count as offline. A
    // body of 100,000 characters is not used, so the status decides: 400 gives the fixed text, 502
    // gives busy.
    for (const auto& c : cases) {
        site->reply("/api/review", c.status, c.body);
        EXPECT_EQ(sendAndWait(sender, review), c.outcome) << c.name;
    }
    const auto requests = site->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().method, "POST");
    EXPECT_EQ(requests.back().headers.at("X-Corvalen"), "app");
    EXPECT_EQ(requests.back().headers.at("Content-Type"), "application/json");

    // A certificate the Mac does not trust, then no network at all, then no site.
    site->presentUntrustedCertificate(true);
    EXPECT_EQ(sendAndWait(sender, review), Outcome::offline(Outcome::Delay::insecure));
    site->presentUntrustedCertificate(false);
    {
        const ReviewNoNetwork offline;
        EXPECT_EQ(sendAndWait(sender, review), Outcome::offline(Outcome::Delay::noConnection));
    }
    // Destroying the site comes last, as nothing can answer after it. The network is back by now,
    // yet an unreachable site gives the same outcome as no connection.
    site.reset();
    EXPECT_EQ(sendAndWait(sender, review), Outcome::offline(Outcome::Delay::noConnection));
}

TEST_F(ReviewSenderTest, ATimeOutIsOffline) {
    // The sender gives up after 0.3 seconds, well inside the limit of sendAndWait.
    ReviewSender sender(mac::mainLoop(), 0.3);
    site->fail("/api/review", mac::sim::SiteStandIn::Failure::timeOut);
    EXPECT_EQ(sendAndWait(sender, review), Outcome::offline(Outcome::Delay::timedOut));
}

TEST_F(ReviewSenderTest, TheOverrideIsUsedOnlyWhenItIsASafeAddress) {
    auto defaults = mac::Preferences::standard();
    struct Case {
        std::string stored;
        std::string endpoint;
    } cases[] = {
        {"https://test.example/api/review", "https://test.example/api/review"},
        {"http://127.0.0.1:8080/r", "http://127.0.0.1:8080/r"},
        {"http://test.example/api/review", "https://corvalen.app/api/review"},
        {"not a url", "https://corvalen.app/api/review"},
        {"file:///etc/passwd", "https://corvalen.app/api/review"},
    };
    for (const auto& c : cases) {
        defaults.set("CVReviewURL", c.stored);
        EXPECT_EQ(ReviewSender::endpoint(), c.endpoint) << c.stored;
    }
}

TEST_F(ReviewSenderTest, TheResendComesAMinuteAfterStartAndKeepsOnlyOfflineReviews) {
    ReviewSender sender(mac::mainLoop());
    sender.startRetrying();
    // Stored after startRetrying, so the review must be looked up when the timer fires and not
    // when it is set.
    ReviewSender::setPending(review);
    site->reply("/api/review", 502, "{}");
    scene->wait(59);
    EXPECT_TRUE(bodies("/api/review").empty());
    scene->wait(2);
    settleRequests();
    EXPECT_EQ(bodies("/api/review").size(), 1u);
    EXPECT_EQ(ReviewSender::pending(), review) << "kept after 502";

    // A site that asks to be called later keeps the review too.
    site->reply("/api/review", 429, R"({"ok":false,"error":"Too many requests"})");
    sender.retryPending();
    settleRequests();
    EXPECT_EQ(bodies("/api/review").size(), 2u);
    EXPECT_EQ(ReviewSender::pending(), review) << "kept after 429";

    // A 400 is the site's final answer, so the review is cleared; the 502 and 429 above left it
    // for another try.
    site->reply("/api/review", 400, R"({"ok":false,"error":"Spam"})");
    sender.retryPending();
    settleRequests();
    EXPECT_EQ(ReviewSender::pending(), std::nullopt) << "dropped after 400";
}

TEST_F(ReviewSenderTest, ANewerPendingReviewWrittenDuringAResendSurvivesIt) {
    ReviewSender sender(mac::mainLoop());
    ReviewSender::setPending(review);
    sender.retryPending();
    sender.retryPending();  // one resend at a time
    const Review newer{2, "Could be better here", "Kim", "", false};
    // Replaces the record while the first review is still on its way. The finishing resend may
    // clear the record only if it still holds the review it sent; otherwise the newer one would be
    // lost.
    ReviewSender::setPending(newer);
    settleRequests();
    EXPECT_EQ(bodies("/api/review").size(), 1u);
    EXPECT_EQ(ReviewSender::pending(), newer);
}

}  // namespace
}  // namespace cv
