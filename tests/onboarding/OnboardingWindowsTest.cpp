/*
 * Tests the release notes, About, updated and update windows by running the whole app on a
 * simulated desktop. The fixture writes a notes file into the app bundle, launch() builds the
 * delegate, and the tests then reach the windows through that delegate. Some steps go in as a user
 * would, by status menu, clicks and keys, while others call a window's show directly. The release
 * notes load in the background, so whatsNewShown() has to succeed before that window is inspected.
 * The last two tests follow an update from the feed to the next launch, and check the files that
 * the self-test hooks write.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "main/app/AppDelegate.h"
#include "main/onboarding/AboutWindow.h"
#include "main/onboarding/LinkRow.h"
#include "main/onboarding/UpdateBadge.h"
#include "main/onboarding/UpdatedWindow.h"
#include "main/onboarding/Updater.h"
#include "main/onboarding/WhatsNewController.h"
#include "main/selftest/SelfTestHooks.h"
#include "main/uitests/ExplorerLog.h"
#include "main/uitests/LookRules.h"
#include "platform/Events.h"
#include "platform/KeyCodes.h"
#include "platform/Pasteboard.h"
#include "platform/Preferences.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "tests/onboarding/UpdateScene.h"
#include "tests/support/PictureReference.h"

namespace cv {
namespace {

namespace fs = std::filesystem;

class OnboardingWindowsTest : public test::UpdateScene {
  protected:
    void SetUp() override {
        UpdateScene::SetUp();
        // The notes must be in the bundle before launch(). Other tests depend on their content:
        // 1.0 has three named notes, while 0.9 has one named and one plain note. The text after
        // the bar in a version line may be empty, as it is for 0.9.
        writeNotes(
            "1.0|December 2026\nGrab and move :: Hold Control and Command and drag a window from anywhere.\n"
            "Close the last window :: The app quits with it.\nAlt-Tab :: Every window with a live picture.\n"
            "0.9|\nFinder :: Cut and paste files.\nA note without a name that runs on for a while.\n",
            appBundle());
    }

    void TearDown() override {
        // The appearance is set through a static call and outlasts the fixture. The picture test
        // ends in dark, so without this reset a later test in the same process would start dark.
        mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
        // The app goes before the simulated scene it runs on. Left to the fixture's destructor, it
        // would outlive the base class's TearDown.
        delegate.reset();
        UpdateScene::TearDown();
    }

    std::unique_ptr<AppDelegate> delegate;

    // The returned reference is valid until the delegate is reset or replaced. A second launch
    // needs delegate.reset() first, because the assignment here would otherwise build the new app
    // while the old one still exists.
    AppDelegate& launch() {
        delegate = std::make_unique<AppDelegate>();
        delegate->applicationDidFinishLaunching();
        scene->settle();
        return *delegate;
    }

    // Finds the status item's window by number in the simulated window list, clicks its centre and
    // picks the item whose title matches exactly. Returns false when the item has no window, no
    // menu opens or no title matches.
    bool chooseFromStatusMenu(const std::string& title) {
        const mac::sim::SimWindow* bar =
            scene->windows().window(delegate->statusItem.item().window().windowNumber());
        if (!bar)
            return false;
        scene->click({bar->frame.midX(), bar->frame.midY()});
        mac::Menu* menu = mac::Menu::openMenu();
        if (!menu)
            return false;
        for (const auto& item : menu->items())
            if (!item->isSeparatorItem() && item->title() == title) {
                bool chosen = menu->choose(*item);
                scene->settle();
                return chosen;
            }
        // Without a match the menu is still open and would get in the way of the next step, so it
        // is dismissed.
        menu->cancelTracking();
        return false;
    }

    // The What's New window reads its notes on a queue and shows once they are in.
    bool whatsNewShown(AppDelegate& app) {
        // The window pointer is tested first because the condition can run before a window exists.
        // A false result means the notes did not arrive within the limit.
        return mac::mainLoop().runUntil(
            [&] {
                return app.whatsNew.window() && app.whatsNew.window()->isVisible() &&
                       app.whatsNew.listComplete();
            },
            30);
    }

    // Hidden windows don't count, so a closed window with the same title leaves the result alone,
    // while a duplicate on screen makes it 2.
    int visibleWindowsTitled(const std::string& title) {
        int count = 0;
        for (const auto& window : mac::AppWindows::all())
            count += window->isVisible() && window->title() == title;
        return count;
    }

    static fs::path output() {
        auto out = fs::path(CORVALEN_BUILD_DIR) / "test-output" / "onboarding";
        fs::create_directories(out);
        return out;
    }

    // Builds a single release whose notes alternate between plain and named, starting with a plain
    // one: releases(3) gives plain, named, plain. Both kinds of card therefore appear from two
    // notes up.
    std::vector<WhatsNewController::Release> releases(int notes) {
        WhatsNewController::Release release{"1.1", "", {}};
        for (int i = 0; i < notes; ++i)
            release.notes.push_back(
                i % 2 ? "Snap Assist :: Pick the second window for the other half of the screen."
                      : "A plain note that wraps onto a second line in its card, as long ones do.");
        return {release};
    }
};

TEST_F(OnboardingWindowsTest, WhatsNewOpensFromTheMenuFromAboutAndFromSeeAllChanges) {
    auto& app = launch();
    ASSERT_TRUE(chooseFromStatusMenu("What's New…"));
    ASSERT_TRUE(whatsNewShown(app));
    EXPECT_EQ(app.whatsNew.window()->title(), "What's New in Corvalen");
    EXPECT_EQ(app.whatsNew.window()->contentView()->frame().size, (mac::Size{480, 480}));
    scene->press(mac::KeyCode::returnKey);
    scene->settle();
    EXPECT_FALSE(app.whatsNew.window()->isVisible()) << "Return presses Close";

    // About, opened twice, keeps one window; its What's New row opens the release notes.
    ASSERT_TRUE(chooseFromStatusMenu("Corvalen 1.0 (1)"));
    ASSERT_TRUE(chooseFromStatusMenu("Corvalen 1.0 (1)"));
    EXPECT_EQ(visibleWindowsTitled("About Corvalen"), 1);
    EXPECT_EQ(app.about.window()->contentView()->frame().size, (mac::Size{388, 420}));
    auto* row = find<LinkRow>(app.about.window()->contentView(), "What's New");
    ASSERT_NE(row, nullptr);
    clickView(*row);
    EXPECT_TRUE(whatsNewShown(app));
    // Closed here so that the last check can pass only if "See all changes" opens the window
    // again.
    app.whatsNew.window()->close();

    // The updated window's "See all changes" closes it and opens the release notes.
    app.updatedWindow.show(releases(2), "1.1");
    auto* seeAll = find<mac::Button>(app.updatedWindow.window()->contentView(), "See all changes");
    ASSERT_NE(seeAll, nullptr);
    clickView(*seeAll);
    scene->settle();
    EXPECT_FALSE(app.updatedWindow.window()->isVisible());
    EXPECT_TRUE(whatsNewShown(app));
}

TEST_F(OnboardingWindowsTest, AboutLinksOpenTheSiteOverHttpsAndTheVersionCanBeCopied) {
    auto& app = launch();
    ASSERT_TRUE(chooseFromStatusMenu("Corvalen 1.0 (1)"));
    mac::View* content = app.about.window()->contentView();
    // This is a reference to the workspace's own list, so the clicks below show up in it. The
    // desktop is shared, hence the clear before the first click.
    auto& opened = mac::sim::Desktop::shared().workspace().openedURLs;
    opened.clear();
    for (const char* title : {"Help", "Website", "Privacy"}) {
        auto* row = find<LinkRow>(content, title);
        ASSERT_NE(row, nullptr) << title;
        clickView(*row);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"https://corvalen.app/help", "https://corvalen.app",
                                                "https://corvalen.app/privacy"}));

    mac::TextField* version = nullptr;
    // Text fields are matched by their whole string, so a change in the wording of the version
    // line fails at the null check below.
    for (mac::View* view : mac::allViews(content))
        if (auto* field = dynamic_cast<mac::TextField*>(view);
            field && field->stringValue() == "Version 1.0 (build 1)")
            version = field;
    ASSERT_NE(version, nullptr);
    // The click has to come first, to give the field the keyboard before Command-A and Command-C.
    clickView(*version);
    scene->press(mac::KeyCode::a, mac::ModifierFlag::command);
    scene->press(mac::KeyCode::c, mac::ModifierFlag::command);
    EXPECT_EQ(mac::Pasteboard::general().string(), "Version 1.0 (build 1)");
}

TEST_F(OnboardingWindowsTest, TheUpdatedWindowScrollsManyNotesAndClosesWithReturnOrEscape) {
    auto& app = launch();
    UpdatedWindow& updated = app.updatedWindow;
    // One case fits without scrolling and the other does not, and each closes with a different
    // key, so two rounds cover both behaviours.
    struct Row {
        int notes;
        bool scrolls;
        int closeKey;
    } rows[] = {{2, false, mac::KeyCode::returnKey}, {12, true, mac::KeyCode::escape}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.notes);
        updated.show(releases(row.notes), "1.1");
        // The second call is deliberate: showing again while the window is open must not add
        // another one.
        updated.show(releases(row.notes), "1.1");
        EXPECT_EQ(visibleWindowsTitled("Corvalen was updated"), 1) << "one window at a time";
        ASSERT_EQ(updated.cardSizes().size(), size_t(row.notes));
        auto* scroll = dynamic_cast<mac::ScrollView*>(updated.scrollArea());
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->hasVerticalScroller(), row.scrolls);
        const double cards = scroll->documentView()->frame().height();
        // The scroll area is as tall as its cards until they no longer fit, then stays at 360 and
        // scrolls. Two notes take the first path, twelve the second.
        EXPECT_EQ(scroll->frame().height(), row.scrolls ? 360 : cards);
        EXPECT_EQ(updated.window()->contentView()->frame().width(), 440);
        for (const auto& card : updated.cardSizes()) {
            EXPECT_GE(card.text->frame().height(), card.wanted);
            // A card needs 23 more than its text wants: for a wanted height of 40, the card must
            // be at least 63 tall, or the text would be cut off.
            EXPECT_GE(card.card->frame().height(), card.wanted + 23);
        }
        scene->press(row.closeKey);
        scene->settle();
        EXPECT_FALSE(updated.window()->isVisible());
    }
}

// Pictures of every window in light and dark, for a person to look at; each checked by the
// rules of look, and What's New compared with its reviewed reference.
TEST_F(OnboardingWindowsTest, PicturesOfEveryWindowInLightAndDark) {
    auto& app = launch();
    for (auto appearance : {mac::Appearance::aqua, mac::Appearance::darkAqua}) {
        mac::AppearanceCenter::setSystem(appearance);
        const std::string suffix = appearance == mac::Appearance::aqua ? "-light.png" : "-dark.png";
        // An ASSERT inside this lambda leaves only the lambda, so a missing window is reported and
        // the remaining pictures are still attempted.
        auto write = [&](mac::Window* window, const std::string& name) {
            ASSERT_NE(window, nullptr) << name;
            window->layoutIfNeeded();
            EXPECT_TRUE(mac::writeWindowPNG(*window, (output() / (name + suffix)).string())) << name;
            // A new log for each window keeps one window's findings out of the next one's check.
            ExplorerLog look;
            LookRules(look).check(*window, name);
            EXPECT_TRUE(look.lines().empty())
                << name << suffix << ": " << ::testing::PrintToString(look.lines());
            if (name == "whatsnew") {
                // Cutting the last four characters drops ".png": "-light.png" becomes "-light",
                // and the reference is "whats-new-light".
                EXPECT_TRUE(test::matchesReference(mac::renderWindow(*window, 2),
                                                   "whats-new" + suffix.substr(0, suffix.size() - 4)));
            }
        };
        app.whatsNew.show();
        ASSERT_TRUE(whatsNewShown(app));
        write(app.whatsNew.window(), "whatsnew");
        app.about.show();
        write(app.about.window(), "about");
        app.updatedWindow.show(releases(3), "1.1");
        write(app.updatedWindow.window(), "updated-few");
        app.updatedWindow.show(releases(12), "1.1");
        write(app.updatedWindow.window(), "updated-many");
        // One window passes through all the update states, so each picture must be written before
        // the next show call replaces its content.
        UpdateWindow& framework = app.updater.controller().window();
        framework.showChecking([] {});
        write(framework.window(), "update-checking");
        framework.showUpToDate("1.0");
        write(framework.window(), "update-uptodate");
        framework.showOffer(
            "1.1", "1.0", releases(3).front().notes, [] {}, [] {});
        write(framework.window(), "update-offer");
        framework.showDownloading([] {});
        framework.setProgress(40, 100);
        write(framework.window(), "update-downloading");
        framework.showReady("1.1", [] {});
        write(framework.window(), "update-ready");
        framework.showError(UpdateInstaller::damagedMessage);
        write(framework.window(), "update-refused");
        framework.close();
    }
}

}  // namespace
}  // namespace cv

namespace cv {
namespace {

// From the launch check to the new version's greeting: the scheduled check finds 2.0 while
// Corvalen is in the background, downloads it, the status menu offers it, choosing it installs and
// relaunches, and 2.5 seconds into the new launch the updated window lists 2.0's notes.
TEST_F(OnboardingWindowsTest, AnUpdateFromTheLaunchCheckToTheGreetingOfTheNewVersion) {
    const auto archive =
        makeArchive("2.0", "com.corvalen.mac", "2.0|\nSigned updates :: Only our archives.\n");
    publish({item("2.0", archive)});
    mac::Preferences::standard().set("updateDownloadsAutomatically", true);
    // Both preferences are set before launch(). This one equals the version the first launch runs.
    mac::Preferences::standard().set("lastRunVersion", "1.0");
    auto& app = launch();
    scene->wait(15.5);
    // The result of the wait is dropped, so the assertion after it is what reports a download that
    // never became ready.
    mac::mainLoop().runUntil([&] { return app.updateBadge.state() == UpdateBadge::State::ready; }, 30);
    ASSERT_EQ(app.updateBadge.state(), UpdateBadge::State::ready);
    EXPECT_EQ(feedRequests(), 1u);
    ASSERT_TRUE(chooseFromStatusMenu("Update Available – Corvalen 2.0"));
    EXPECT_TRUE(app.terminateRequested());
    EXPECT_EQ(mac::Bundle(appBundle()).shortVersion(), "2.0");
    // Polls in real time for up to 1000 × 10 ms, or 10 seconds, without running the main loop. The
    // log therefore has to be written by something that does not depend on that loop.
    for (int i = 0; i < 1000 && !fs::exists(home->home().session() / "open-requests.log"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(home->home().session() / "open-requests.log"));

    // The new launch.
    delegate.reset();
    mac::sim::setMainBundlePath(appBundle());
    // The earlier app reference died with the reset above, so only this new one may be used from
    // here on.
    auto& relaunched = launch();
    // Just past the 2.5 seconds after which the greeting appears.
    scene->wait(2.6);
    ASSERT_NE(relaunched.updatedWindow.window(), nullptr);
    EXPECT_TRUE(relaunched.updatedWindow.window()->isVisible());
    EXPECT_EQ(relaunched.updatedWindow.shownItems(), std::vector<std::string>{"Signed updates"});
}

}  // namespace
}  // namespace cv

namespace cv {
namespace {

TEST_F(OnboardingWindowsTest, TheSelfTestHooksShowTheUpdatedWindowAndTakePictures) {
    auto& app = launch();
    // With 0.9 as the starting version, only the three notes of 1.0 are listed, by name and in
    // file order.
    app.selfTestHooks.handleHook("updatedpreview",
                                 {.name = "com.corvalen.mac.updatedpreview", .object = "0.9"});
    const fs::path log = home->home().logs() / "Corvalen-updated.log";
    std::ifstream first(log);
    std::string line;
    std::getline(first, line);
    EXPECT_EQ(line, "since 0.9: Grab and move | Close the last window | Alt-Tab");
    scene->wait(1.1);
    // The log is opened afresh because its second line is expected only after the wait. The first
    // read below skips the line already checked.
    std::ifstream second(log);
    std::getline(second, line);
    std::getline(second, line);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(line.rfind("wanted ", 0), 0u) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 2);
    EXPECT_TRUE(fs::exists(home->home().logs() / "Corvalen-updated.png"));

    app.selfTestHooks.handleHook("whatsnewsnapshot", {.name = "com.corvalen.mac.whatsnewsnapshot"});
    auto picture = mac::Bitmap::readPNG((home->home().logs() / "Corvalen-whatsnew.png").string());
    ASSERT_TRUE(picture);
    // The window's content is 480 wide, so 960 pixels means the picture was taken at double scale.
    EXPECT_EQ(picture->width(), 960);
}

}  // namespace
}  // namespace cv
