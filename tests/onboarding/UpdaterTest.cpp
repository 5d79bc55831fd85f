#include <chrono>
#include <fstream>
#include <thread>

#include "main/core/look/ClosureButton.h"
#include "main/onboarding/UpdateBadge.h"
#include "main/onboarding/UpdateInstaller.h"
#include "main/onboarding/UpdateNotesList.h"
#include "main/onboarding/Updater.h"
#include "platform/FileLocations.h"
#include "platform/KeyCodes.h"
#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "tests/onboarding/LightAndDark.h"
#include "tests/onboarding/UpdateScene.h"

namespace cv {
namespace {

namespace fs = std::filesystem;
using mac::sim::SiteStandIn;
using Stage = UpdateWindow::Stage;

// Adds a badge and a live updater to the simulated Mac, and the steps of a user who checks, clicks
// and waits. Both are optionals so that SetUp can build them after the scene, and so that a test
// can replace the updater halfway.
class UpdaterTest : public test::UpdateScene {
  protected:
    void SetUp() override {
        // The base comes first: it makes the home, the running bundle and the site that the
        // updater works with.
        UpdateScene::SetUp();
        badge.emplace(mac::mainLoop(), mac::NotificationCenter::defaultCenter());
        // Terminating is only counted, because really quitting would end the test process. The
        // focus answer is read from the fixture at each call, so a test may change it after the
        // updater is built. The short request timeout lets a feed that never answers fail long
        // before the waits give up at 30.
        updater.emplace(*badge, UpdateController::Environment{.terminate = [this] { ++terminated; },
                                                              .immediateFocus = [this] { return focus; },
                                                              .requestTimeout = 0.5});
    }
    void TearDown() override {
        // The reverse of SetUp: the updater holds a reference to the badge, and both go before the
        // scene they run in.
        updater.reset();
        badge.reset();
        UpdateScene::TearDown();
    }

    UpdateWindow& window() { return updater->controller().window(); }

    // Runs until the framework's window shows a result of a check the user started.
    void checkAndWait() {
        updater->checkNow();
        // An offer or a ready update waits for the user's answer with the session still open, so
        // waiting for the session's end alone would run to the limit. The other results are caught
        // by the end of the session.
        mac::mainLoop().runUntil(
            [&] {
                auto stage = window().stage();
                return !updater->controller().sessionInProgress() ||
                       (window().isVisible() && (stage == Stage::offer || stage == Stage::ready));
            },
            30);
    }

    // Clicks the framework window's button of that title, as the user does.
    bool press(const std::string& title) {
        // There may be no window yet, which counts as a button that isn't there.
        if (!window().window())
            return false;
        for (mac::View* view : mac::allViews(window().window()->contentView()))
            if (auto* button = dynamic_cast<mac::Button*>(view); button && button->title() == title) {
                clickView(*button);
                // Returns right after the click, which may change the very views this loop walks.
                return true;
            }
        return false;
    }

    void waitUntilIdle() {
        mac::mainLoop().runUntil([&] { return !updater->controller().sessionInProgress(); }, 30);
        scene->settle();
    }

    // Leftovers of a refused update: private folders beside the bundle and downloads.
    std::vector<fs::path> leftovers() const {
        std::vector<fs::path> out;
        // The Applications folder exists, since the bundle lies in it. rfind with position 0
        // matches at the start of the name only, so "Corvalen.app" itself is not taken for a
        // leftover.
        for (const auto& entry : fs::directory_iterator(home->home().applications()))
            if (entry.path().filename().string().rfind(".Corvalen-update-", 0) == 0)
                out.push_back(entry.path());
        // The downloads folder may never have been made. With an error code the iterator then
        // starts at its end and the loop is skipped, where the plain form would throw.
        std::error_code ec;
        for (const auto& entry :
             fs::directory_iterator(home->home().caches() / "com.corvalen.mac" / "Updates", ec))
            out.push_back(entry.path());
        return out;
    }

    std::optional<UpdateBadge> badge;
    std::optional<Updater> updater;
    // What the updater hears when it asks whether it may take the focus at once. False stands for
    // a user who is busy elsewhere, and then a scheduled find raises the badge instead of a
    // window.
    bool focus = false;
    int terminated = 0;
};

// Every way an update can be wrong is refused with a message in the window of the user's check,
// and the installed bundle stays byte for byte as it was.
TEST_F(UpdaterTest, RefusalsLeaveTheBundleUntouchedAndSayWhy) {
    const auto before = bundleContents();
    struct Row {
        const char* what;
        std::function<void()> arrange;
        Stage stage;
        // Looked for inside the window's message, so a telling fragment such as "HTTP 500" is
        // enough.
        const char* message;
    } rows[] = {
        {"one flipped byte",
         [&] {
             auto archive = makeArchive("2.0");
             // Signed and measured before the byte is changed: the length still matches
             // afterwards, and the signature is all that doesn't.
             auto signed_ = item("2.0", archive);
             std::fstream f(archive, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(100);
             char c = 0;
             f.read(&c, 1);
             // The read moved the position to 101, and a file stream has one position for reading
             // and writing, so it goes back to 100. A seek is also required between a read and a
             // write. Flipping the lowest bit with ^= 1 changes the byte whatever its value was.
             f.seekp(100);
             c ^= 1;
             f.write(&c, 1);
             publish({signed_});
         },
         Stage::error, UpdateInstaller::damagedMessage},
        {"no signature",
         [&] {
             auto entry = item("2.0", makeArchive("2.0"));
             entry.erase("signature");
             publish({entry});
         },
         Stage::error, UpdateInstaller::damagedMessage},
        {"another key's signature",
         [&] {
             // The signature is well formed and made over the right file, but by a fresh key pair
             // whose public key is not the one in the bundle.
             auto archive = makeArchive("2.0");
             publish(
                 {item("2.0", archive, sign(archive, mac::sim::UpdateSigning::generateKeyPair().secretKey))});
         },
         Stage::error, UpdateInstaller::damagedMessage},
        {"a length that is not the archive's",
         [&] {
             auto entry = item("2.0", makeArchive("2.0"));
             // The signature still fits the archive, so the length decides alone. One byte too
             // many is reported as damage, not as a download cut short.
             entry["length"] = entry["length"].get<uint64_t>() + 1;
             publish({entry});
         },
         Stage::error, UpdateInstaller::damagedMessage},
        {"an http archive", [&] { publish({item("2.0", makeArchive("2.0"), std::nullopt, "http")}); },
         Stage::error, "download address isn't secure"},
        {"the same version", [&] { publish({item("1.0", makeArchive("1.0"))}); }, Stage::upToDate,
         "1.0 is currently"},
        {"an older version", [&] { publish({item("0.9", makeArchive("0.9"))}); }, Stage::upToDate,
         "1.0 is currently"},
        {"a bundle of another identifier",
         [&] { publish({item("2.0", makeArchive("2.0", "com.example.other"))}); }, Stage::error,
         UpdateInstaller::wrongBundleMessage},
        {"a download cut short",
         [&] {
             publish({item("2.0", makeArchive("2.0"))});
             // The path under which item() serves an archive: "/updates/" and the file name, which
             // makeArchive builds from the version.
             site->fail("/updates/Corvalen-2.0.tar.gz", SiteStandIn::Failure::cutShort);
         },
         Stage::error, "couldn't be downloaded completely"},
        {"a feed answering 500", [&] { site->fail(feedPath, SiteStandIn::Failure::serverError); },
         Stage::error, "HTTP 500"},
        {"a feed that times out", [&] { site->fail(feedPath, SiteStandIn::Failure::timeOut); }, Stage::error,
         "didn't answer in time"},
        {"a malformed feed", [&] { site->fail(feedPath, SiteStandIn::Failure::malformedBody); }, Stage::error,
         "couldn't be read"},
        {"a feed over a megabyte",
         [&] {
             auto entry = item("2.0", makeArchive("2.0"));
             // 1 << 20 is 1,048,576 letters in a single note, so the feed is over a megabyte
             // before its other fields are counted.
             entry["notes"] = {std::string(1 << 20, 'n')};
             publish({entry});
         },
         Stage::error, "couldn't be read"},
        {"a feed nested too deeply",
         [&] {
             auto entry = item("2.0", makeArchive("2.0"));
             // The item already lies three levels down, inside the feed's object and its list of
             // items, and these arrays come on top of that.
             entry["extra"] = nlohmann::json::parse("[[[[[[[[[1]]]]]]]]]");
             publish({entry});
         },
         Stage::error, "couldn't be read"},
        {"a certificate the Mac doesn't trust", [&] { site->presentUntrustedCertificate(true); },
         Stage::error, "secure connection"},
        {"a feed of the wrong content type",
         [&] { site->fail(feedPath, SiteStandIn::Failure::wrongContentType); }, Stage::error,
         "couldn't be read"},
        {"an http feed",
         [&] {
             publish({item("2.0", makeArchive("2.0"))});
             // The feed and its archive are in order here, so the refusal can come from the scheme
             // of the feed's address alone. The loop gives the bundle its usual address again.
             setBundle("1.0", std::nullopt, "http://corvalen.app/updates/feed.json");
         },
         Stage::error, "feed's address isn't secure"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        site.emplace(std::string(ProductSite::host), home->root() / ".site");
        setBundle("1.0");
        row.arrange();
        checkAndWait();
        // Some faults show in the feed and end the check at once; others, such as a wrong
        // signature, can come to light only after the user accepts the offer. Install Update is
        // pressed just where there is an offer.
        if (window().stage() == Stage::offer) {
            ASSERT_TRUE(press("Install Update"));
        }
        waitUntilIdle();
        EXPECT_EQ(window().stage(), row.stage);
        EXPECT_NE(window().message().find(row.message), std::string::npos) << window().message();
        // The row with the http feed wrote other information into the bundle. Writing the usual
        // information again makes the bytes comparable with `before`.
        setBundle("1.0");
        EXPECT_EQ(bundleContents(), before);
        EXPECT_TRUE(leftovers().empty());
        // The window is closed and its session over before the next row, whose check would
        // otherwise meet this one's result.
        window().close();
        waitUntilIdle();
    }
}

}  // namespace
}  // namespace cv

namespace cv {
namespace {

TEST_F(UpdaterTest, AUserCheckWithoutANewerVersionSaysUpToDate) {
    // A feed with an empty list is well formed: it means that there is nothing newer and is not an
    // error.
    publish({});
    checkAndWait();
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(window().stage(), UpdateWindow::Stage::upToDate);
    EXPECT_EQ(badge->state(), UpdateBadge::State::none);
    // A check that finds nothing still counts as a check and leaves its date.
    EXPECT_TRUE(updater->controller().lastUpdateCheckDate().has_value());
}

// The feed names the newest newer item; the feed request carries the version as "v" alone.
TEST_F(UpdaterTest, TheOfferIsTheNewestNewerItemAndTheRequestCarriesOnlyV) {
    publish(
        {item("1.5", makeArchive("1.5")), item("2.0", makeArchive("2.0")), item("1.9", makeArchive("1.9"))});
    checkAndWait();
    EXPECT_EQ(window().stage(), UpdateWindow::Stage::offer);
    EXPECT_NE(find<mac::Button>(window().window()->contentView(), "Install Update"), nullptr);
    EXPECT_NE(find<mac::Button>(window().window()->contentView(), "Later"), nullptr);
    // An assertion, because front() below needs at least one request to look at.
    ASSERT_EQ(feedRequests(), 1u);
    // The whole query is compared, not just looked up for "v", so an added parameter would fail
    // here.
    EXPECT_EQ(site->requests().front().query,
              (std::vector<std::pair<std::string, std::string>>{{"v", "1.0"}}));
    ASSERT_TRUE(press("Later"));
    waitUntilIdle();
    EXPECT_FALSE(window().isVisible());
    // The user has seen this offer and put it off, so no badge repeats it, unlike a find by a
    // scheduled check in the background.
    EXPECT_EQ(badge->state(), UpdateBadge::State::none);
}

// An offer of 5,000 notes lays out only the rows in view, and more as the user scrolls; a note
// with a name shows it apart from its text.
TEST_F(UpdaterTest, AnOfferOfThousandsOfNotesLaysOutOnlyWhatShows) {
    auto entry = item("2.0", makeArchive("2.0"));
    entry["notes"] = nlohmann::json::array();
    for (int i = 0; i < 5000; ++i)
        entry["notes"].push_back("Change " + std::to_string(i) + " :: What changed in number " +
                                 std::to_string(i));
    publish({entry});
    checkAndWait();
    ASSERT_EQ(window().stage(), Stage::offer);
    UpdateNotesList* list = nullptr;
    for (mac::View* view : mac::allViews(window().window()->contentView()))
        if (auto* found = dynamic_cast<UpdateNotesList*>(view))
            list = found;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->noteCount(), 5000u);
    const size_t first = list->laidOutRows();
    EXPECT_GT(first, 0u);
    // A loose bound, as the number of rows in view depends on the window's size. What matters is
    // that it is tiny beside 5,000.
    EXPECT_LT(first, 40u);
    // A note like "Change 7 :: What changed in number 7" has to be split into name and text, so no
    // label may still hold the separator.
    bool rawSeparator = false;
    for (mac::View* view : mac::allViews(list))
        if (auto* label = dynamic_cast<mac::TextField*>(view))
            rawSeparator |= label->stringValue().find(" :: ") != std::string::npos;
    EXPECT_FALSE(rawSeparator);
    test::writeLightAndDark(*window().window(), "update-offer-5000-notes");

    const mac::Rect inWindow = list->convertTo(list->bounds(), nullptr);
    const mac::Rect frame = window().window()->frame();
    // Window coordinates run up and the screen's run down, so y is turned over within the 900 of
    // the scene's screen. With the frame's bottom at 300 and the list's middle 200 above it, the
    // point lies 900 - 500 = 400 from the top.
    const mac::Point over{frame.minX() + inWindow.midX(), 900 - (frame.minY() + inWindow.midY())};
    for (int i = 0; i < 10; ++i)
        scene->scrollLines(over, -5);
    scene->settle();
    EXPECT_GT(list->laidOutRows(), first) << "scrolling brings more rows";
    // Fifty lines of scrolling bring in some rows but never the whole list.
    EXPECT_LT(list->laidOutRows(), 200u);
}

// An install that fails leaves no dead badge behind: the badge offers the update again.
TEST_F(UpdaterTest, AFailedInstallMakesTheReadyBadgeOfferTheUpdateAgain) {
    publish({item("2.0", makeArchive("2.0"))});
    updater->controller().setAutomaticallyDownloadsUpdates(true);
    updater->controller().checkForUpdatesInBackground();
    mac::mainLoop().runUntil([&] { return badge->state() == UpdateBadge::State::ready; }, 30);
    // The wait above also ends when its time is up, so this tells a ready badge from a timeout
    // before the test builds on it.
    ASSERT_EQ(badge->state(), UpdateBadge::State::ready);

    // Corvalen.app is moved away before the user chooses the update.
    fs::rename(appBundle(), home->root() / "Moved.app");
    badge->open();
    // Checked without turning the loop: opening a ready badge tries the install within the call
    // itself, and the error is on show when it returns.
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(window().stage(), Stage::error);
    // A failed install must not quit Corvalen, or the user would be left with neither the old
    // version nor the new one running.
    EXPECT_EQ(terminated, 0);
    // The badge's change comes by way of the main loop, so here the test has to wait.
    mac::mainLoop().runUntil([&] { return badge->state() != UpdateBadge::State::ready; }, 30);
    EXPECT_EQ(badge->state(), UpdateBadge::State::available);
    EXPECT_EQ(badge->version(), "2.0");
    // The end of a session clears an ordinary available badge, as UpdateBadgeTest shows. One
    // raised by a failed install has to survive it, because it is the user's way back to the
    // update.
    ASSERT_TRUE(press("OK"));
    waitUntilIdle();
    EXPECT_EQ(badge->state(), UpdateBadge::State::available) << "kept past the end of the session";

    // Chosen again, the badge starts a check that shows the offer.
    fs::rename(home->root() / "Moved.app", appBundle());
    badge->open();
    mac::mainLoop().runUntil([&] { return window().isVisible() && window().stage() == Stage::offer; }, 30);
    EXPECT_EQ(window().stage(), Stage::offer);
    EXPECT_TRUE(window().isVisible());
}

// A scheduled find while Corvalen is in the background raises the badge instead of a window;
// with automatic downloads it becomes ready, and opening the badge installs and relaunches.
TEST_F(UpdaterTest, GentleRemindersThenInstallAtOnceAndRelaunch) {
    publish({item("2.0", makeArchive("2.0"))});
    std::vector<UpdateBadge::State> posted;
    auto observer = mac::NotificationCenter::defaultCenter().addObserver(
        std::string(UpdateBadge::changed), [&](const auto&) { posted.push_back(badge->state()); });

    updater->controller().checkForUpdatesInBackground();
    mac::mainLoop().runUntil([&] { return badge->state() != UpdateBadge::State::none; }, 30);
    EXPECT_EQ(badge->state(), UpdateBadge::State::available);
    EXPECT_EQ(badge->version(), "2.0");
    EXPECT_FALSE(window().isVisible()) << "no window while the user is busy elsewhere";

    window().close();
    // A second updater begins without the first one's session, while the badge is kept and still
    // says that 2.0 is available.
    updater.reset();
    updater.emplace(*badge, UpdateController::Environment{.terminate = [this] { ++terminated; },
                                                          .immediateFocus = [this] { return focus; },
                                                          .requestTimeout = 0.5});
    updater->controller().setAutomaticallyDownloadsUpdates(true);
    updater->controller().checkForUpdatesInBackground();
    // Waits for ready by name: the badge is already available, so waiting for anything but none
    // would end at once, before the download.
    mac::mainLoop().runUntil([&] { return badge->state() == UpdateBadge::State::ready; }, 30);
    ASSERT_EQ(badge->state(), UpdateBadge::State::ready);
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(mac::Bundle(appBundle()).shortVersion(), "1.0")
        << "nothing is installed before the user says so";

    badge->open();
    // The new version is in place as soon as open() returns, and the request to terminate has been
    // made by then too.
    EXPECT_EQ(mac::Bundle(appBundle()).shortVersion(), "2.0");
    EXPECT_EQ(terminated, 1);
    // "open" and the relaunched executable run on their own, in real time: each file is read
    // once its first line is whole (a loaded machine can show a file before its line is in it).
    auto firstLine = [](const fs::path& path) {
        std::string line;
        // At most 3,000 tries with 10 milliseconds between them, about 30 seconds. If no whole
        // line appears, the empty string is returned and the comparison below fails instead of
        // hanging.
        for (int i = 0; i < 3000; ++i) {
            std::ifstream in(path);
            const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            if (const size_t end = text.find('\n'); end != std::string::npos)
                return text.substr(0, end);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return line;
    };
    EXPECT_EQ(firstLine(home->home().session() / "open-requests.log"), "open\t" + appBundle().string());
    // The relaunched bundle is the new one: its executable ran.
    const std::string line = firstLine(started());
    // The executable from makeArchive appends its version to this log when it starts, so "2.0"
    // proves that the new bundle was run and not just copied.
    EXPECT_EQ(line, "2.0");
    EXPECT_FALSE(posted.empty());
}

// An offer from a scheduled check takes the keys only when none of Corvalen's windows has them: a
// Return meant for the window in front (the welcome guide, here a window with a default button
// like it) reaches that window, never the offer's Install Update.
TEST_F(UpdaterTest, AnOfferThatArrivesWhileAnotherWindowHasTheKeysLeavesThemThere) {
    publish({item("2.0", makeArchive("2.0"))});
    // With focus allowed, a scheduled find shows its window at once instead of raising the badge,
    // which is what puts the two windows in competition.
    focus = true;
    struct Row {
        const char* what;
        bool guideInFront;
        bool offerIsKey;
    } rows[] = {{"the guide has the keys", true, false}, {"no window of ours has them", false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        int guideReturns = 0;
        auto guide = std::make_shared<mac::Window>(mac::Rect{100, 100, 400, 300},
                                                   mac::StyleMask::titled | mac::StyleMask::closable);
        auto next = ClosureButton::make("Continue", [&] { ++guideReturns; });
        // Return presses this button while the guide is the key window, and `guideReturns` then
        // counts it.
        next->setKeyEquivalent("\r");
        next->setFrame({280, 20, 100, 30});
        guide->contentView()->addSubview(next);
        if (row.guideInFront) {
            // Corvalen has to be the active application before its window can hold the keys. In
            // the other row the guide is never brought to the front, so it can't take them.
            mac::RunningApplication::current().activate();
            guide->makeKeyAndOrderFront();
            scene->settle();
            // Without the keys on the guide, the row would show nothing about who keeps them.
            ASSERT_TRUE(guide->isKeyWindow());
        }
        updater->controller().checkForUpdatesInBackground();
        mac::mainLoop().runUntil([&] { return window().isVisible() && window().stage() == Stage::offer; },
                                 30);
        ASSERT_EQ(window().stage(), Stage::offer);
        EXPECT_EQ(window().window()->isKeyWindow(), row.offerIsKey);
        EXPECT_EQ(guide->isKeyWindow(), row.guideInFront);
        // One key, two outcomes: with the guide in front its button fires and the offer stays as
        // it is; without it, Return reaches Install Update and the window leaves the offer stage.
        scene->press(mac::KeyCode::returnKey);
        scene->settle();
        EXPECT_EQ(guideReturns, row.guideInFront ? 1 : 0);
        EXPECT_EQ(window().stage() == Stage::offer, row.guideInFront)
            << "Install Update only by its own Return";
        window().close();
        guide->close();
        // The second row needs an updater without a session, since the first leaves its offer
        // unanswered.
        updater.reset();
        updater.emplace(*badge, UpdateController::Environment{.terminate = [this] { ++terminated; },
                                                              .immediateFocus = [this] { return focus; },
                                                              .requestTimeout = 0.5});
    }
}

TEST_F(UpdaterTest, AReadyUpdateIsInstalledOnQuit) {
    publish({item("2.0", makeArchive("2.0"))});
    updater->controller().setAutomaticallyDownloadsUpdates(true);
    updater->controller().checkForUpdatesInBackground();
    mac::mainLoop().runUntil([&] { return badge->state() == UpdateBadge::State::ready; }, 30);
    ASSERT_EQ(badge->state(), UpdateBadge::State::ready);
    // The install runs inside this call, because an application that is quitting turns its main
    // loop no further. Nobody asks for termination, as it is already under way, so `terminated`
    // stays 0.
    updater->controller().applicationWillTerminate();
    EXPECT_EQ(mac::Bundle(appBundle()).shortVersion(), "2.0");
    EXPECT_EQ(terminated, 0);
    EXPECT_FALSE(fs::exists(home->home().session() / "open-requests.log")) << "quitting does not relaunch";
}

TEST_F(UpdaterTest, TheLaunchCheckRunsOnlyWhenCheckingAutomaticallyAndIdle) {
    publish({item("2.0", makeArchive("2.0"))});
    struct Row {
        const char* what;
        bool automatic;
        bool userCheckFirst;
        // The feed requests expected in total once the launch check's time has passed, the user's
        // own included.
        size_t requests;
    } rows[] = {{"checking automatically", true, false, 1},
                {"automatic checks off", false, false, 0},
                {"a user check still open", true, true, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        site.emplace(std::string(ProductSite::host), home->root() / ".site");
        publish({item("2.0", makeArchive("2.0"))});
        updater.reset();
        updater.emplace(*badge, UpdateController::Environment{.requestTimeout = 0.5});
        // Set before checkOnLaunch(), so that the launch check is arranged under this row's
        // choice.
        updater->controller().setAutomaticallyChecksForUpdates(row.automatic);
        updater->checkOnLaunch();
        // The user's check ends at an offer that nobody answers, so its session is still open when
        // the launch check comes due, and that check gives way.
        if (row.userCheckFirst)
            checkAndWait();
        scene->wait(14);
        // The launch check waits more than 14 and at most 16 seconds. Here only the user's own
        // request may have arrived: the first row has 0 now and 1 after the next wait, the last
        // has 1 both times.
        EXPECT_EQ(feedRequests(), row.userCheckFirst ? 1u : 0u);
        scene->wait(2);
        // The request may still be on its way. Where none is expected the count is met from the
        // start, so waiting for the pending work as well gives a wrong request time to show. The
        // test is >= so that one too many ends the wait and fails the comparison below.
        mac::mainLoop().runUntil(
            [&] { return feedRequests() >= row.requests && !mac::mainLoop().pendingRealWork(); }, 10);
        EXPECT_EQ(feedRequests(), row.requests);
        window().close();
    }
}

}  // namespace
}  // namespace cv
