// The snapshot and outreach hooks as a script on the same Mac posts them: the pictures they
// leave, the review and newsletter checks against the site's stand-in, and what they keep.
#include <gtest/gtest.h>

#include <unistd.h>

#include "main/core/look/AppAppearance.h"
#include "platform/FileLocations.h"
#include "platform/LogFiles.h"
#include "platform/sim/SiteNewsletter.h"
#include "platform/sim/SiteStandIn.h"
#include "platform/ui/Appearance.h"
#include "tests/app/HookScene.h"
#include "tests/support/FileText.h"

namespace cv::test {
namespace {

namespace fs = std::filesystem;

class OutreachHooks : public HookScene {
  protected:
    void SetUp() override {
        AppScene::SetUp();
        // Needs the home folder that AppScene::SetUp has just made, so it can't come earlier.
        site.emplace("site.example", home->root() / "site");
        mac::sim::serveNewsletter(*site);
    }
    void TearDown() override {
        AppScene::TearDown();
        // Goes after the app's teardown, so that the site outlives whatever the app may still be
        // sending to it.
        site.reset();
    }

    // Posts through the shell tool, which must succeed.
    void post(const std::string& hook, std::optional<std::string> object = std::nullopt) {
        // A failed ASSERT here leaves only this helper; the test goes on to its next line.
        ASSERT_EQ(HookScene::post(hook, std::move(object)), 0) << hook;
    }
    // Waits, with the run loop turning, until the file is there.
    std::string await(const fs::path& file, double seconds = 60) {
        // The millisecond's sleep keeps the polling from spinning. On a timeout nothing fails
        // here, so callers must check the file or its text themselves.
        mac::mainLoop().runUntil(
            [&] {
                ::usleep(1000);
                return fs::exists(file);
            },
            seconds);
        return fileText(file);
    }
    std::string logOf(const char* topic) { return await(mac::LogFiles::path(topic, ".log")); }

    std::optional<mac::sim::SiteStandIn> site;
};

TEST_F(OutreachHooks, SnapshotHooksWriteTheirPictures) {
    launch();
    const fs::path logs = mac::FileLocations::logs();
    struct Row {
        const char* hook;
        fs::path file;
    } rows[] = {
        {"whatsnewsnapshot", logs / "Corvalen-whatsnew.png"},
        {"welcomesnapshot", logs / "Corvalen-welcome" / "4-try-it.png"},
        {"settingssnapshot", logs / "Corvalen-settings" / "settings-general.png"},
        {"reviewsnapshot", logs / "Corvalen-review" / "review-note.png"},
        {"appearancecheck", logs / "Corvalen-appearance" / "2-light-after-switch.png"},
    };
    for (const Row& row : rows) {
        post(row.hook);
        await(row.file);
        // This is what reports a picture that never came, as the wait just gives up after its 60
        // seconds.
        EXPECT_TRUE(fs::exists(row.file)) << row.hook;
    }
    auto whatsNew = mac::Bitmap::readPNG((logs / "Corvalen-whatsnew.png").string());
    ASSERT_TRUE(whatsNew);
    EXPECT_EQ(whatsNew->width(), 960);
    EXPECT_EQ(whatsNew->height(), 960);
}

TEST_F(OutreachHooks, AppearanceCheckLeavesAStoredDarkAppearanceDark) {
    // Stored before launch, so the app starts out dark and the check has something to put back.
    AppAppearance::setCurrent(AppAppearance::dark);
    launch();
    post("appearancecheck");
    await(mac::FileLocations::logs() / "Corvalen-appearance" / "2-light-after-switch.png");
    // The picture can be there before the hook has finished, so the appearance is read only after
    // a pause.
    scene->wait(2);
    EXPECT_EQ(mac::AppearanceCenter::application(), mac::Appearance::darkAqua);
}

TEST_F(OutreachHooks, UpdatedPreviewTakesOnlyAVersionOfDigitsAndDots) {
    launch();
    const fs::path log = mac::LogFiles::path("updated", ".log");
    struct Row {
        std::optional<std::string> object;
        std::string since;
    } rows[] = {{std::nullopt, "since none: "}, {"99.0", "since 99.0: \n"}, {"1.5;x", "since none: "}};
    for (const Row& row : rows) {
        fs::remove(log);
        post("updatedpreview", row.object);
        const std::string text = logOf("updated");
        EXPECT_TRUE(text.starts_with(row.since)) << row.object.value_or("(none)") << ": " << text;
    }
    // A second later the card sizes follow, and the picture.
    scene->wait(1.5);
    EXPECT_TRUE(fs::exists(mac::LogFiles::path("updated", ".png")));
}

TEST_F(OutreachHooks, ReviewSendCheckReportsEachOutcome) {
    launch();
    post("reviewsendcheck");
    EXPECT_EQ(logOf("reviewsend"), "SKIP  not sent: CVReviewURL isn't set to a test server\n");
    EXPECT_TRUE(site->requests().empty());

    // Set while the app is running, so the hook has to read the address at each post.
    mac::Preferences::standard().set("CVReviewURL", site->root() + "/api/review");
    struct Row {
        int status;
        std::string body;
        std::string line;
    } rows[] = {
        {200, R"({"ok":true})", "PASS  review sent from the app: sent\n"},
        {400, R"({"ok":false,"error":"Too short"})",
         "FAIL  review sent from the app: rejected(\"Too short\")\n"},
    };
    for (const Row& row : rows) {
        fs::remove(mac::LogFiles::path("reviewsend", ".log"));
        site->reply("/api/review", row.status, row.body);
        post("reviewsendcheck");
        EXPECT_EQ(logOf("reviewsend"), row.line);
    }
    fs::remove(mac::LogFiles::path("reviewsend", ".log"));
    site->fail("/api/review", mac::sim::SiteStandIn::Failure::timeOut);
    post("reviewsendcheck");
    // Only the start is compared, since the rest is the wording of the timeout error.
    EXPECT_TRUE(logOf("reviewsend").starts_with("FAIL  review sent from the app: "));
}

TEST_F(OutreachHooks, NewsSendCheckSignsTheTestAddressUpAndOffAndKeepsTheUsersSubscription) {
    auto prefs = mac::Preferences::standard();
    const mac::Date signedUpAt{1'700'000'000};
    prefs.set("newsEmail", std::string("me@example.org"));
    prefs.set("newsOn", true);
    prefs.set("newsSignedUpAt", signedUpAt);
    launch();
    post("newssendcheck");
    EXPECT_EQ(logOf("newssend"), "SKIP  not sent: CVNewsURL isn't set to a test server\n");

    // The bare root, unlike the review address: the app adds paths such as /api/unsubscribe
    // itself.
    prefs.set("CVNewsURL", site->root());
    fs::remove(mac::LogFiles::path("newssend", ".log"));
    post("newssendcheck");
    const std::string line = logOf("newssend");
    EXPECT_TRUE(line.starts_with("PASS  signed up true, unsubscribed true")) << line;
    // The check signs up an address of its own, which must not replace the one stored here.
    EXPECT_EQ(prefs.text("newsEmail"), "me@example.org");
    EXPECT_EQ(prefs.boolean("newsOn"), true);
    EXPECT_EQ(prefs.date("newsSignedUpAt"), signedUpAt);

    // Signed up, but the sign-off is refused: the refusal is the last thing on the line.
    site->answer("/api/unsubscribe", [](const mac::sim::SiteStandIn::Request&) {
        return std::pair<int, std::string>{400, R"({"ok":false,"error":"No such address"})"};
    });
    fs::remove(mac::LogFiles::path("newssend", ".log"));
    post("newssendcheck");
    const std::string refused = logOf("newssend");
    EXPECT_TRUE(refused.starts_with("FAIL  signed up true, unsubscribed false ")) << refused;
    EXPECT_TRUE(refused.ends_with("No such address\n")) << refused;
    EXPECT_EQ(prefs.text("newsEmail"), "me@example.org");
}

}  // namespace
}  // namespace cv::test
