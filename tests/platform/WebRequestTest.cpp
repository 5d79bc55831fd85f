#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/RunLoop.h"
#include "platform/SignatureCheck.h"
#include "platform/WebRequest.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimNetwork.h"
#include "platform/sim/SiteStandIn.h"
#include "platform/sim/UpdateSigning.h"

namespace fs = std::filesystem;
using mac::sim::SiteStandIn;

namespace {

class WebRequestTest : public ::testing::Test {
  protected:
    mac::RunLoop& loop_ = mac::RunLoop::resetMain(std::make_unique<mac::VirtualClock>());
    mac::sim::TemporaryHome home_;
    // Built from home_, so it must stay declared after it. Members are destroyed in reverse order,
    // which ends the site before the folder it lives in goes away.
    SiteStandIn site_{"site.example", home_.root() / "site"};

    // Makes the asynchronous request look synchronous: the completion fills a local and the loop
    // runs until that happens or the limit of 30 is reached. Without a completion the caller gets
    // a response whose error says so, and the test fails on its expectations instead of on an
    // empty optional.
    mac::WebResponse fetch(mac::WebRequest request) {
        std::optional<mac::WebResponse> out;
        request.start([&](mac::WebResponse r) { out = std::move(r); });
        loop_.runUntil([&] { return out.has_value(); }, 30);
        return out.value_or(mac::WebResponse{.error = "no completion"});
    }
};

// Plain http passes for a loopback host, with or without a port. An https address without a host
// and a name without a scheme are both refused.
TEST(WebAddress, OnlyHttpsOrLoopbackHttpIsAllowed) {
    struct Row {
        const char* url;
        bool allowed;
    } rows[] = {{"https://site.example/feed.json", true},
                {"http://site.example/feed.json", false},
                {"http://127.0.0.1:8080/x", true},
                {"http://localhost/x", true},
                {"ftp://site.example/x", false},
                {"https://", false},
                {"feed.json", false},
                {"", false},
                {"file:///etc/passwd", false}};
    for (const auto& row : rows)
        EXPECT_EQ(mac::isAllowedWebAddress(row.url), row.allowed) << row.url;
}

// The stand-in is reached under the site's own name over https, trusted by the simulated Mac
// only; its failures reach the client as the site's would.
TEST_F(WebRequestTest, TheStandInAnswersAndFailsAsTold) {
    ASSERT_TRUE(site_.running());
    site_.serve("/ok", "{\"ok\":true}", "application/json");
    // The query is no part of the served path: "/ok?v=1.0" finds the page registered as "/ok", and
    // the site records the pair v and 1.0 separately.
    auto ok = fetch({.url = site_.root() + "/ok?v=1.0"});
    EXPECT_TRUE(ok.received) << ok.error;
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "{\"ok\":true}");
    EXPECT_EQ(ok.headers["content-type"], "application/json");
    // Must stop the test here, because back() on an empty list is undefined.
    ASSERT_FALSE(site_.requests().empty());
    EXPECT_EQ(site_.requests().back().query,
              (std::vector<std::pair<std::string, std::string>>{{"v", "1.0"}}));

    // Plain http to the site is refused before anything is sent.
    const size_t before = site_.requests().size();
    auto plain = fetch({.url = "http://site.example/ok"});
    EXPECT_FALSE(plain.received);
    EXPECT_EQ(site_.requests().size(), before);

    site_.serve("/big", std::string(200'000, 'x'), "application/octet-stream");
    struct Row {
        SiteStandIn::Failure failure;
        // Means that a whole reply arrived, not that it was a success: status 500 counts as
        // received and has no failure kind.
        bool received;
        int status;
        mac::WebFailure kind;
    } rows[] = {{SiteStandIn::Failure::serverError, true, 500, mac::WebFailure::none},
                {SiteStandIn::Failure::wrongContentType, true, 200, mac::WebFailure::none},
                {SiteStandIn::Failure::cutShort, false, 0, mac::WebFailure::noConnection},
                {SiteStandIn::Failure::timeOut, false, 0, mac::WebFailure::timedOut}};
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.failure));
        site_.fail("/big", row.failure);
        // The same path serves all four rows and nothing here deletes it between them. The second
        // row leaves a file behind, so the third also shows that a failed download does not leave
        // an earlier file in place.
        const fs::path file = home_.root() / "download";
        // The timeout of 0.5 is well under the limit of 30 in fetch, so the stalled row ends by
        // the request's own timeout and not by fetch giving up.
        auto r = fetch({.url = site_.root() + "/big", .timeout = 0.5, .destination = file});
        EXPECT_EQ(r.received, row.received) << r.error;
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(fs::exists(file), row.received) << "a failed download leaves no file";
        EXPECT_EQ(r.failure, row.kind);
    }
}

// Each way a request can fail carries its kind and the system's own description of it, so that
// callers never compare texts.
TEST_F(WebRequestTest, EachFailureCarriesItsKind) {
    // The body is a little over 100,000 bytes, above the 65,536 that the first request below
    // accepts. Later requests set no such limit and receive it whole.
    site_.reply("/api/review", 400, "{\"ok\":false,\"error\":\"" + std::string(100'000, 'e') + "\"}");
    auto large = fetch({.url = site_.root() + "/api/review", .maximumBytes = 64 * 1024});
    EXPECT_FALSE(large.received);
    EXPECT_EQ(large.failure, mac::WebFailure::tooLarge);
    EXPECT_EQ(large.status, 400) << "a reply cut off for its size still says its status";
    EXPECT_TRUE(large.body.empty());

    site_.presentUntrustedCertificate(true);
    const size_t before = site_.requests().size();
    auto untrusted = fetch({.url = site_.root() + "/api/review"});
    EXPECT_EQ(untrusted.failure, mac::WebFailure::secureConnection);
    EXPECT_NE(untrusted.error.find("certificate for this server is invalid"), std::string::npos)
        << untrusted.error;
    EXPECT_EQ(site_.requests().size(), before);
    // The same address works again once the certificate is accepted, which ties the failure above
    // to the certificate alone. The reply still has status 400, yet counts as received.
    site_.presentUntrustedCertificate(false);
    EXPECT_TRUE(fetch({.url = site_.root() + "/api/review"}).received);

    mac::sim::SimNetwork::setConnected(false);
    auto offline = fetch({.url = site_.root() + "/api/review"});
    // Restored straight after the fetch, since the requests below need the connection.
    mac::sim::SimNetwork::setConnected(true);
    EXPECT_EQ(offline.failure, mac::WebFailure::noConnection);
    EXPECT_EQ(offline.error, "The Internet connection appears to be offline.");

    // A path that never answers in time keeps the request pending, so the cancellation is what
    // ends it.
    site_.fail("/slow", SiteStandIn::Failure::timeOut);
    std::optional<mac::WebResponse> cancelled;
    // Cancelling still delivers a completion, with its own failure kind. The test waits for it
    // through the loop, so it may come during cancel() or later.
    mac::WebRequest{.url = site_.root() + "/slow"}.start([&](mac::WebResponse r) { cancelled = r; }).cancel();
    loop_.runUntil([&] { return cancelled.has_value(); }, 30);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->failure, mac::WebFailure::cancelled);

    auto refused = fetch({.url = "http://site.example/x"});
    EXPECT_EQ(refused.failure, mac::WebFailure::other);
}

TEST_F(WebRequestTest, DownloadsToAPrivateFileWithProgress) {
    site_.serve("/archive", std::string(300'000, 'a'), "application/octet-stream");
    const fs::path file = home_.root() / "archive.tar";
    uint64_t last = 0, expected = 0;
    // Progress keeps just the latest pair, so the checks below see the final report: 300,000
    // received of 300,000 expected.
    auto r = fetch({.url = site_.root() + "/archive",
                    .destination = file,
                    .progress = [&](uint64_t got, uint64_t total) { last = got, expected = total; }});
    ASSERT_TRUE(r.received) << r.error;
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(fs::file_size(file), 300'000u);
    // The mask leaves out special bits such as set-user-ID, so the comparison covers the access
    // bits alone: read and write for the owner, nothing for others.
    EXPECT_EQ((fs::status(file).permissions() & fs::perms::all),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(last, 300'000u);
    EXPECT_EQ(expected, 300'000u);
}

TEST_F(WebRequestTest, SignaturesOfTheRightKeyOverTheWholeFileOnlyVerify) {
    const fs::path file = home_.root() / "archive.tar";
    // The stream is a temporary, closed at the end of this statement, so all 4096 bytes are on
    // disk before signFile reads them.
    std::ofstream(file, std::ios::binary) << std::string(4096, 'z');
    auto maker = mac::sim::UpdateSigning::generateKeyPair();
    auto other = mac::sim::UpdateSigning::generateKeyPair();
    auto signature = mac::sim::UpdateSigning::signFile(file, maker.secretKey);
    auto otherSignature = mac::sim::UpdateSigning::signFile(file, other.secretKey);
    ASSERT_TRUE(signature && otherSignature);
    // Still 4096 bytes long, with only the last one changed, so a check that looked at the length
    // or at the beginning of the data would wrongly pass it.
    std::string flipped = std::string(4095, 'z') + "y";
    struct Row {
        const char* what;
        std::string data;
        std::string signature;
        std::string key;
        bool valid;
    } rows[] = {{"signed", std::string(4096, 'z'), *signature, maker.publicKey, true},
                {"one byte flipped", flipped, *signature, maker.publicKey, false},
                {"cut short", std::string(2048, 'z'), *signature, maker.publicKey, false},
                {"another key's signature", std::string(4096, 'z'), *otherSignature, maker.publicKey, false},
                {"no signature", std::string(4096, 'z'), "", maker.publicKey, false},
                {"signature not Base64", std::string(4096, 'z'), "!!!", maker.publicKey, false},
                {"no key", std::string(4096, 'z'), *signature, "", false},
                {"key of the wrong length", std::string(4096, 'z'), *signature, "AAAA", false}};
    for (const auto& row : rows)
        EXPECT_EQ(mac::SignatureCheck::verify(row.data, row.signature, row.key), row.valid) << row.what;
    EXPECT_TRUE(mac::SignatureCheck::verifyFile(file, *signature, maker.publicKey));
    // A file that cannot be found gives false, like a bad signature.
    EXPECT_FALSE(mac::SignatureCheck::verifyFile(home_.root() / "missing", *signature, maker.publicKey));
}

}  // namespace

namespace {

// The product's site is not on the real network: without its stand-in nothing answers, at once.
TEST_F(WebRequestTest, TheProductSiteAnswersOnlyThroughItsStandIn) {
    auto r = fetch({.url = "https://corvalen.app/updates/feed.json"});
    EXPECT_FALSE(r.received);
    EXPECT_NE(r.error.find("could not be found"), std::string::npos) << r.error;
}

// The runner's site starts with the first request that reaches it, once, the requests made
// meanwhile waiting for it.
TEST_F(WebRequestTest, AStandInRoutedOnDemandStartsWithItsFirstRequestOnce) {
    std::optional<SiteStandIn> later;
    std::atomic<int> starts{0};
    mac::sim::SimNetwork::routeOnDemand("later.example", [&] {
        ++starts;
        later.emplace("later.example", home_.root() / "later");
        // The page is registered before the callback returns, so the requests waiting for the
        // start find it.
        later->serve("/hello", "{\"hello\":1}", "application/json");
    });
    EXPECT_FALSE(later.has_value()) << "nothing starts before a request";
    // Sized once and never grown, because each completion keeps a reference to its own element.
    std::vector<std::optional<mac::WebResponse>> replies(3);
    // All three requests start before the loop is run to wait for them, so they overlap while the
    // site is not yet up. One start must then serve three replies.
    for (auto& reply : replies)
        mac::WebRequest{.url = "https://later.example/hello"}.start(
            [&reply](mac::WebResponse r) { reply = std::move(r); });
    loop_.runUntil(
        [&] { return std::all_of(replies.begin(), replies.end(), [](auto& r) { return r.has_value(); }); },
        30);
    EXPECT_EQ(starts, 1);
    for (const auto& reply : replies) {
        ASSERT_TRUE(reply.has_value());
        EXPECT_TRUE(reply->received) << reply->error;
        EXPECT_EQ(reply->body, "{\"hello\":1}");
    }
}

}  // namespace
