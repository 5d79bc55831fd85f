#include <future>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "main/core/app/ProductSite.h"
#include "main/onboarding/NewsEmails.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimNetwork.h"
#include "platform/sim/SiteNewsletter.h"
#include "platform/sim/SiteStandIn.h"
#include "platform/sim/ui/ModalScript.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/onboarding/ViewTree.h"

namespace cv::test {
namespace {

using mac::sim::SiteStandIn;

class NewsEmailsTest : public ::testing::Test {
  protected:
    // Both steps have to precede the first sign-up: the preferences move into the temporary home,
    // and the site gets its working replies, which single tests then override with fail(), reply()
    // or answer().
    void SetUp() override {
        mac::sim::setPreferencesFolder(home.home().preferences());
        mac::sim::serveNewsletter(site);
    }
    void TearDown() override { mac::sim::ModalScript::reset(); }

    mac::Preferences prefs() { return mac::Preferences::standard(); }

    // Runs `start` and the main loop until its `done` has been called.
    NewsEmails::Outcome wait(const std::function<void(NewsEmails::Done)>& start) {
        // Two optionals are nested here: the outer one tells whether `done` was called, the inner
        // one is the outcome, empty on success.
        std::optional<NewsEmails::Outcome> got;
        // The callback refers to a local, so `done` must not be called once wait() has returned.
        start([&](NewsEmails::Outcome outcome) { got = outcome; });
        mac::mainLoop().runUntil([&] { return got.has_value(); }, 60);
        EXPECT_TRUE(got.has_value());
        // The loop can stop without a report. The fallback is a text, so it cannot be mistaken for
        // success.
        return got.value_or("no answer");
    }

    // With no request yet this is a null value, and a body that is not JSON becomes a discarded
    // value instead of throwing, so a test fails on its comparison.
    nlohmann::json lastBody() {
        auto requests = site.requests();
        return requests.empty() ? nlohmann::json()
                                : nlohmann::json::parse(requests.back().body, nullptr, false);
    }

    mac::sim::Scene scene{{.accessibilityTrusted = true}};
    mac::sim::TemporaryHome home;
    // Has to come after `home`, whose root it is built with; being last, it is also destroyed
    // first, while that folder still exists.
    SiteStandIn site{std::string(ProductSite::host), home.root() / ".site"};
};

// Spaces and tabs around an address are forgiven, a trailing line break is not. The domain needs a
// dot with something on both sides: "b.." passes because the second dot counts as something after
// the first. The limit is 254 characters in all: 64 + 1 + 185 + 4 is just allowed, one more "b" is
// not.
TEST(NewsEmailsRules, AddressCheck) {
    struct Row {
        std::string address;
        bool valid;
    } rows[] = {
        {"someone@example.com", true},
        {"  \tsomeone@example.com \t", true},
        {"first.last+tag@mail.example.co.uk", true},
        {"someone.example.com", false},
        {"someone@example", false},
        {"someone@.com", false},
        {"someone@example.", false},
        {"a@b.c", true},
        {"a@b..", true},
        {"some one@example.com", false},
        {"@example.com", false},
        {"someone@@example.com", false},
        {"someone@example.com\n", false},
        {"", false},
        {std::string(64, 'a') + "@" + std::string(185, 'b') + ".com", true},   // 254 characters
        {std::string(64, 'a') + "@" + std::string(186, 'b') + ".com", false},  // 255 characters
    };
    for (const auto& row : rows)
        EXPECT_EQ(NewsEmails::isValid(row.address), row.valid) << row.address;
}

// Success takes a good status and `ok` as a real JSON true; the text "true" or a 500 with ok true
// is not enough. An error text from the site is passed on at any status, cut to 300 characters
// plus an ellipsis, so 400 times "e" comes back as 300. An error of nothing but markup counts as
// no text. When no reply was received, the kind of failure decides, even if a status is present,
// as in the last row.
TEST(NewsEmailsRules, RepliesMapToOutcomes) {
    using mac::WebFailure;
    struct Row {
        const char* what;
        bool received;
        int status;
        std::string body;
        NewsEmails::Outcome outcome;
        // Last and with a default, so rows with a received reply can leave it out.
        WebFailure failure = WebFailure::none;
    } rows[] = {
        {"200 ok", true, 200, R"({"ok":true})", std::nullopt},
        {"200 with an error", true, 200, R"({"ok":false,"error":"Already signed up."})",
         "Already signed up."},
        {"200 neither ok nor error", true, 200, R"({"ok":false})", NewsEmails::tryAgainText},
        {"ok given as text", true, 200, R"({"ok":"true"})", NewsEmails::tryAgainText},
        {"500 with an error", true, 500, R"({"ok":false,"error":"Internal error"})", "Internal error"},
        {"500 ok true", true, 500, R"({"ok":true})", NewsEmails::tryAgainText},
        {"500 not JSON", true, 500, "<html>Internal Server Error</html>", NewsEmails::tryAgainText},
        {"200 a JSON list", true, 200, "[1,2]", NewsEmails::tryAgainText},
        {"400 with a long error", true, 400, R"({"ok":false,"error":")" + std::string(400, 'e') + "\"}",
         std::string(300, 'e') + "…"},
        {"400 with an error of markup only", true, 400, R"({"ok":false,"error":"<br>"})",
         NewsEmails::tryAgainText},
        {"no connection", false, 0, "", NewsEmails::offlineText, WebFailure::noConnection},
        {"time-out", false, 0, "", NewsEmails::timedOutText, WebFailure::timedOut},
        {"secure connection", false, 0, "", NewsEmails::insecureText, WebFailure::secureConnection},
        {"too long to read", false, 400, "", NewsEmails::tryAgainText, WebFailure::tooLarge},
    };
    for (const auto& row : rows) {
        const mac::WebResponse response{
            .received = row.received, .failure = row.failure, .status = row.status, .body = row.body};
        EXPECT_EQ(NewsEmails::outcomeOf(response), row.outcome) << row.what;
    }
}

TEST_F(NewsEmailsTest, SignUpSendsTheCleanAddressAndStoresItOnSuccess) {
    // Without a running site every later check would fail for the wrong reason, so the test stops
    // here.
    ASSERT_TRUE(site.running());
    EXPECT_FALSE(NewsEmails::isOn());
    EXPECT_EQ(wait([](auto done) { NewsEmails::subscribe("  Some.One@Example.COM\t", done); }), std::nullopt);

    auto requests = site.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/subscribe");
    auto body = lastBody();
    EXPECT_EQ(body["email"], "some.one@example.com");
    EXPECT_EQ(body["source"], "app");
    const std::string key = body["app_key"];
    // Asking for the key again gives the one just sent, so it is made once and then kept.
    EXPECT_EQ(key, NewsEmails::appKey());
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(key.size(), 32u);

    EXPECT_TRUE(NewsEmails::isOn());
    EXPECT_EQ(NewsEmails::email(), "some.one@example.com");
    // An assertion, because the next line dereferences the date.
    ASSERT_TRUE(NewsEmails::signedUpAt());
    EXPECT_NEAR(NewsEmails::signedUpAt()->sinceEpoch, mac::mainLoop().now().sinceEpoch, 60);

    // Signing off sends the address as stored and keeps it and the date.
    EXPECT_EQ(wait([](auto done) { NewsEmails::unsubscribe(done); }), std::nullopt);
    EXPECT_EQ(site.requests().back().path, "/api/unsubscribe");
    EXPECT_EQ(lastBody()["email"], "some.one@example.com");
    // The sign-off carries the same key as the sign-up, which lets the two requests be matched.
    EXPECT_EQ(lastBody()["app_key"], key);
    // The on flag is separate from the address: it is cleared while the address stays.
    EXPECT_FALSE(NewsEmails::isOn());
    EXPECT_EQ(NewsEmails::email(), "some.one@example.com");
    EXPECT_TRUE(NewsEmails::signedUpAt());
}

// Every failure of the site reaches the caller as its text and stores nothing.
TEST_F(NewsEmailsTest, FailuresOfTheSiteStoreNothing) {
    struct Row {
        const char* what;
        // Run right before the row's own request, so that one row's failure is not yet in force
        // during the rows above it.
        std::function<void()> arrange;
        std::string address;
        std::string outcome;
    } rows[] = {
        {"200 with an error", [] {}, "nobody@nowhere", "That email address can't receive mail."},
        {"500 with an error", [&] { site.fail("/api/subscribe", SiteStandIn::Failure::serverError); },
         "a@example.com", "Internal error"},
        {"500 not JSON", [&] { site.fail("/api/subscribe", SiteStandIn::Failure::serverErrorPage); },
         "a@example.com", NewsEmails::tryAgainText},
        {"malformed body", [&] { site.fail("/api/subscribe", SiteStandIn::Failure::malformedBody); },
         "a@example.com", NewsEmails::tryAgainText},
        {"wrong content type", [&] { site.fail("/api/subscribe", SiteStandIn::Failure::wrongContentType); },
         "a@example.com", NewsEmails::tryAgainText},
        {"untrusted certificate", [&] { site.presentUntrustedCertificate(true); }, "a@example.com",
         NewsEmails::insecureText},
        {"no network", [] { mac::sim::SimNetwork::setConnected(false); }, "a@example.com",
         NewsEmails::offlineText},
        {"connection refused",
         [&] {
             // Only this host's route is changed and the network stays connected, yet the user
             // gets the same text as with no network at all.
             mac::sim::SimNetwork::route(site.host(), {1, site.certificate()});
         },
         "a@example.com", NewsEmails::offlineText},
        // Last: the stand-in holds the request until it stops.
        {"time-out",
         [&] {
             site.presentUntrustedCertificate(false);
             site.fail("/api/subscribe", SiteStandIn::Failure::timeOut);
         },
         "a@example.com", NewsEmails::timedOutText},
    };
    // The first row arranges nothing: its address has no dot and would fail isValid(), but
    // subscribe() sends it all the same and passes on the site's refusal.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.arrange();
        // Taken from the loop's clock, the one that also shows how long the time-out row waited.
        const mac::Date before = mac::mainLoop().now();
        EXPECT_EQ(wait([&](auto done) { NewsEmails::subscribe(row.address, done); }), row.outcome);
        // A time-out must not be reported before the full waiting time has passed.
        if (std::string(row.what) == "time-out") {
            EXPECT_GE(mac::mainLoop().now() - before, NewsEmails::timeout);
        }
        EXPECT_FALSE(prefs().contains("newsEmail"));
        EXPECT_FALSE(NewsEmails::isOn());
        // Puts the failure, the certificate and the connection back whichever of them the row
        // changed, so the next row starts from a working site.
        site.fail("/api/subscribe", SiteStandIn::Failure::none);
        site.presentUntrustedCertificate(false);
        mac::sim::SimNetwork::setConnected(true);
    }
}

TEST_F(NewsEmailsTest, AWrongSiteRootOrNoAddressSendsNothing) {
    // Each root breaks a different rule: no scheme, plain http to a host that is not loopback,
    // another scheme, no host, a space, a query, a user name.
    for (const char* root : {"not a url", "http://corvalen.app", "ftp://corvalen.app", "https://",
                             "https://a b", "https://corvalen.app/x?y=", "https://user@corvalen.app"}) {
        prefs().set("CVNewsURL", std::string(root));
        std::optional<NewsEmails::Outcome> got;
        NewsEmails::subscribe("a@example.com", [&](NewsEmails::Outcome o) { got = o; });
        // Reported before the call returns.
        EXPECT_EQ(got, NewsEmails::Outcome(NewsEmails::badAddressText)) << root;
    }
    // Stored by hand, so that there is something to sign off. With the root still wrong the
    // sign-off fails and the flag has to stay on.
    prefs().set("newsEmail", std::string("a@example.com"));
    prefs().set("newsOn", true);
    std::optional<NewsEmails::Outcome> got;
    NewsEmails::unsubscribe([&](NewsEmails::Outcome o) { got = o; });
    EXPECT_EQ(got, NewsEmails::Outcome(NewsEmails::badAddressText));
    EXPECT_TRUE(NewsEmails::isOn());

    // Without an address a sign-off only clears the flag.
    prefs().remove("CVNewsURL");
    prefs().remove("newsEmail");
    got.reset();
    NewsEmails::unsubscribe([&](NewsEmails::Outcome o) { got = o; });
    // The report itself has to be there before its content is looked at: present but without a
    // text means success.
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(got->has_value());
    EXPECT_EQ(prefs().boolean("newsOn"), false);
    // Covers everything above: neither the wrong roots nor the sign-off without an address reached
    // the site.
    EXPECT_TRUE(site.requests().empty());

    // A loopback root over plain http is allowed (a local copy of the site).
    prefs().set("CVNewsURL", "http://127.0.0.1:1");
    // Being offline, and not a bad address, is the proof that this root was accepted and a
    // connection was tried.
    EXPECT_EQ(wait([](auto done) { NewsEmails::subscribe("a@example.com", done); }),
              NewsEmails::Outcome(NewsEmails::offlineText));
}

TEST_F(NewsEmailsTest, AppKeyIsKeptOnlyWhenWellFormed) {
    const std::string good = "0123456789abcdef0123456789abcdef";
    prefs().set("newsAppKey", good);
    EXPECT_EQ(NewsEmails::appKey(), good);
    // Each value misses the form of 32 lower-case hex digits in one way: one digit short, upper
    // case, a letter past "f", one digit too many, and a dash in the last place.
    for (std::string bad : {std::string(31, 'a'), std::string(32, 'A'), std::string(32, 'g'),
                            std::string(33, 'a'), std::string("0123456789abcdef0123456789abcde-")}) {
        prefs().set("newsAppKey", bad);
        const std::string made = NewsEmails::appKey();
        EXPECT_NE(made, bad);
        EXPECT_EQ(made.size(), 32u);
        EXPECT_EQ(made.find_first_not_of("0123456789abcdef"), std::string::npos);
        // The new key replaces the bad one in the preferences and goes into the payload, so later
        // requests keep using it.
        EXPECT_EQ(prefs().text("newsAppKey"), made);
        EXPECT_EQ(NewsEmails::payload("x@y.z")["app_key"], made);
    }
}

TEST_F(NewsEmailsTest, AskForEmailKeepsAskingUntilTheAddressPasses) {
    std::vector<std::string> informative;
    // Queues one alert's answer. A null `typed` leaves the field as it is. The handler runs after
    // this call has returned, so it copies the two pointers, which point to literals, and refers
    // only to the list outside.
    auto answer = [&](const char* typed, const char* button) {
        mac::sim::ModalScript::answerWindow([&informative, typed, button](mac::Window& window) {
            // One entry for each alert shown, added before the walk: the size counts the alerts,
            // and an entry left empty means there was no complaint.
            informative.push_back("");
            forEachView(*window.contentView(), [&](mac::View& v) {
                if (auto* field = dynamic_cast<mac::TextField*>(&v)) {
                    // The editable field takes the typed address. Among the fixed texts the
                    // complaint is picked out by its first word.
                    if (field->isEditable() && typed)
                        field->setStringValue(typed);
                    else if (!field->isEditable() && field->stringValue().starts_with("That"))
                        informative.back() = field->stringValue();
                }
            });
            forEachView(*window.contentView(), [&](mac::View& v) {
                if (auto* b = dynamic_cast<mac::Button*>(&v); b && b->title() == button)
                    b->performClick();
            });
        });
    };
    answer("bad", "Sign Up");
    answer(" Good@Example.com ", "Sign Up");
    // The accepted text comes back exactly as typed, spaces and capitals included; cleaning it is
    // left to subscribe().
    EXPECT_EQ(NewsEmails::askForEmail("Sign up for news", std::nullopt), " Good@Example.com ");
    ASSERT_EQ(informative.size(), 2u);
    EXPECT_EQ(informative[0], "");
    EXPECT_EQ(informative[1], "That email address doesn't look right. Please check it and try again.");

    // Cancelling gives no value, not the old address that was passed in.
    answer(nullptr, "Cancel");
    EXPECT_EQ(NewsEmails::askForEmail("Change address", "old@example.com"), std::nullopt);
}

// A reply never overrides a choice the user made after its request went out.
TEST_F(NewsEmailsTest, ASignOffWhileASignUpIsOnItsWayWins) {
    auto paths = [&] {
        std::vector<std::string> out;
        for (const auto& request : site.requests())
            out.push_back(request.path);
        return out;
    };
    // Both conditions are needed: the count alone would be met as soon as a request arrives,
    // before its reply has been handled and could start another one.
    auto settle = [&](size_t requests) {
        mac::mainLoop().runUntil(
            [&] { return site.requests().size() >= requests && !mac::mainLoop().pendingRealWork(); }, 60);
    };
    int lateReports = 0;
    NewsEmails::subscribe("Me@Example.com", [&](NewsEmails::Outcome) { ++lateReports; });
    // Switched off at once: no address was stored yet, so that is done at once.
    EXPECT_EQ(wait([](auto done) { NewsEmails::unsubscribe(done); }), std::nullopt);
    // The sign-off itself sent nothing, as no address was stored. The second request is the one
    // made when the late success arrives, because the site now holds an address the user no longer
    // wants on its list.
    settle(2);
    EXPECT_EQ(lateReports, 0) << "the late success reports nothing";
    EXPECT_FALSE(NewsEmails::isOn());
    EXPECT_FALSE(prefs().contains("newsEmail"));
    EXPECT_EQ(paths(), (std::vector<std::string>{"/api/subscribe", "/api/unsubscribe"}));
    EXPECT_EQ(lastBody()["email"], "me@example.com") << "the address the site took is signed off at once";

    // A late failure shows nothing either, and there is nothing to sign off.
    site.reply("/api/subscribe", 500, R"({"ok":false,"error":"Broken"})");
    NewsEmails::subscribe("me@example.com", [&](NewsEmails::Outcome) { ++lateReports; });
    EXPECT_EQ(wait([](auto done) { NewsEmails::unsubscribe(done); }), std::nullopt);
    // Two requests came from the first half and one from this sign-up. A fourth would be a
    // sign-off for an address the site never took.
    settle(3);
    EXPECT_EQ(lateReports, 0);
    EXPECT_EQ(paths().size(), 3u);
    EXPECT_FALSE(NewsEmails::isOn());
}

// The newest choice stands whatever order the replies come in: the first request's reply is held
// by the site until the second one's has arrived. A late sign-off does not switch the sign-up
// after it back off, and the site is asked to sign the address up again, since it may have taken
// the sign-off last; a late sign-up is signed off again.
TEST_F(NewsEmailsTest, TheNewestChoiceStandsWhenItsReplyComesFirst) {
    struct Row {
        const char* what;
        bool signedUpBefore;
        const char* slowPath;  // the first choice's request, whose reply comes last
        bool onAfter;
        const char* lastRequest;  // what the late reply makes the application send
    } rows[] = {
        {"off (slow), then on again (fast)", true, "/api/unsubscribe", true, "/api/subscribe"},
        {"on (slow), then off again (fast)", false, "/api/subscribe", false, "/api/unsubscribe"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Puts the normal replies back, since the row before replaced one of them with a handler
        // that waits.
        mac::sim::serveNewsletter(site);
        // Brings the row to its starting state through ordinary calls. The second row starts from
        // the first one's end, which is signed up, and therefore signs off first.
        if (row.signedUpBefore)
            ASSERT_EQ(wait([](auto done) { NewsEmails::subscribe("me@example.com", done); }), std::nullopt);
        else
            ASSERT_EQ(wait([](auto done) { NewsEmails::unsubscribe(done); }), std::nullopt);
        ASSERT_EQ(NewsEmails::isOn(), row.signedUpBefore);
        // The handler keeps its own copy of the future, so it can wait for as long as the test
        // needs, and each call of it sees the same release.
        auto release = std::make_shared<std::promise<void>>();
        std::shared_future<void> released = release->get_future().share();
        site.answer(row.slowPath, [released](const SiteStandIn::Request&) {
            released.wait();
            return std::pair<int, std::string>{200, R"({"ok":true})"};
        });
        const size_t before = site.requests().size();
        bool firstReported = false;
        auto first = [&](NewsEmails::Outcome) { firstReported = true; };
        if (row.signedUpBefore)
            NewsEmails::unsubscribe(first);
        else
            NewsEmails::subscribe("me@example.com", first);
        // The second choice's request goes to the other path, which answers at once.
        mac::mainLoop().runUntil([&] { return site.requests().size() > before; }, 60);
        EXPECT_EQ(wait([&](auto done) {
                      if (row.signedUpBefore)
                          NewsEmails::subscribe("me@example.com", done);
                      else
                          NewsEmails::unsubscribe(done);
                  }),
                  std::nullopt);
        EXPECT_EQ(NewsEmails::isOn(), row.onAfter);
        // Let go only now, when the second choice has been reported and stored, so this reply is
        // certain to be the late one.
        release->set_value();
        // Three requests are expected: the slow one, the fast one and the follow-up. In the first
        // row these are unsubscribe, subscribe, subscribe; in the second subscribe, unsubscribe,
        // unsubscribe. The exact count below also rules out a fourth, as if the two sides kept
        // correcting each other.
        mac::mainLoop().runUntil(
            [&] { return site.requests().size() >= before + 3 && !mac::mainLoop().pendingRealWork(); }, 60);
        EXPECT_EQ(NewsEmails::isOn(), row.onAfter) << "the late reply leaves the newest choice";
        EXPECT_FALSE(firstReported) << "only the newest choice reports";
        auto requests = site.requests();
        ASSERT_EQ(requests.size(), before + 3);
        EXPECT_EQ(requests.back().path, row.lastRequest) << "the site is told the newest choice again";
    }
}

// Changing the address signs the new one up first and the old one off only after that.
TEST_F(NewsEmailsTest, AChangeSignsTheNewAddressUpBeforeTheOldOneOff) {
    ASSERT_EQ(wait([](auto done) { NewsEmails::subscribe("old@example.com", done); }), std::nullopt);
    // Only the sign-up path fails, so a sign-off sent too early would get through and show up in
    // the requests.
    site.reply("/api/subscribe", 500, R"({"ok":false,"error":"Broken"})");
    EXPECT_EQ(wait([](auto done) { NewsEmails::change("new@example.com", done); }), "Broken");
    EXPECT_TRUE(NewsEmails::isOn());
    EXPECT_EQ(NewsEmails::email(), "old@example.com");
    EXPECT_EQ(site.requests().back().path, "/api/subscribe") << "nothing signed off";

    mac::sim::serveNewsletter(site);
    EXPECT_EQ(wait([](auto done) { NewsEmails::change("new@example.com", done); }), std::nullopt);
    auto requests = site.requests();
    // Guards the index below, which would wrap around with fewer than two requests.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[requests.size() - 2].path, "/api/subscribe");
    EXPECT_EQ(nlohmann::json::parse(requests[requests.size() - 2].body)["email"], "new@example.com");
    EXPECT_EQ(requests.back().path, "/api/unsubscribe");
    EXPECT_EQ(lastBody()["email"], "old@example.com");
    // Signing the old address off as part of a change must not clear the flag or the new address,
    // unlike a sign-off the user asks for.
    EXPECT_TRUE(NewsEmails::isOn());
    EXPECT_EQ(NewsEmails::email(), "new@example.com");
}

}  // namespace
}  // namespace cv::test
