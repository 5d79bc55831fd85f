// The welcome guide as a new user meets it: through the event stream, with the simulated System
// Settings granting Accessibility and the product site's stand-in taking the newsletter sign-up.
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "main/core/app/ProductSite.h"
#include "main/core/look/ReadableColours.h"
#include "main/onboarding/WelcomeController.h"
#include "main/onboarding/WhatsNewController.h"
#include "main/settings/SettingsSection.h"
#include "main/switcher/WindowSwitcher.h"
#include "main/uitests/ExplorerLog.h"
#include "main/uitests/LookRules.h"
#include "main/uitests/WindowChecks.h"
#include "platform/Accessibility.h"
#include "platform/Events.h"
#include "platform/KeyCodes.h"
#include "platform/LoginItem.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"
#include "platform/sim/SiteNewsletter.h"
#include "platform/sim/SiteStandIn.h"
#include "platform/sim/apps/SystemSettings.h"
#include "platform/sim/ui/HostWindows.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Rendering.h"
#include "tests/app/AppScene.h"
#include "tests/support/InkContrast.h"
#include "tests/support/PictureReference.h"

namespace cv::test {
namespace {

namespace fs = std::filesystem;
using Page = WelcomeController::Page;

// Common ground for the tests of the guide: it finds views by what they show and clicks them where
// they stand on the simulated screen, so hit testing and event handling take part instead of being
// bypassed by direct calls.
class WelcomeGuideTest : public AppScene {
  protected:
    // Left empty on purpose: permission and stored preferences must be in place before the launch,
    // so each test calls prepare() and launch() itself, in that order.
    void SetUp() override {}
    mac::Preferences prefs() { return mac::Preferences::standard(); }
    // Reaches through the current delegate. After delegate.reset() it may not be used, and
    // references taken from it are dead, until launch() has made a new one.
    WelcomeController& welcome() { return delegate->welcome; }

    // The first view of the guide's page that `match` accepts.
    mac::View* find(const std::function<bool(mac::View&)>& match) {
        // Visits a view before its children, so the outermost and earliest match wins. Once
        // something is found the walk goes on, but no later view can replace it. Hidden views do
        // not count, and without a window the result is null.
        mac::View* found = nullptr;
        std::function<void(mac::View&)> visit = [&](mac::View& v) {
            if (!found && !v.isHiddenOrHasHiddenAncestor() && match(v))
                found = &v;
            for (const auto& child : v.subviews())
                visit(*child);
        };
        if (welcome().window() && welcome().window()->contentView())
            visit(*welcome().window()->contentView());
        return found;
    }
    mac::Button* button(const std::string& title) {
        // The static cast holds because the predicate accepts a view only after a dynamic cast to
        // the same type. Null from find() stays null, which lets tests assert that a button is
        // absent.
        return static_cast<mac::Button*>(find([&](mac::View& v) {
            auto* b = dynamic_cast<mac::Button*>(&v);
            return b && b->title() == title;
        }));
    }
    // Matches the start of the text, so a test can name the part it cares about and leave the rest
    // of a long label open.
    mac::TextField* label(const std::string& prefix) {
        return static_cast<mac::TextField*>(find([&](mac::View& v) {
            auto* t = dynamic_cast<mac::TextField*>(&v);
            return t && t->stringValue().starts_with(prefix);
        }));
    }

    // Clicks the middle of a view of the guide through the event stream.
    void click(mac::View& view) {
        // A page just shown may not have its final frames yet. Layout comes first, so that the
        // middle computed below is where the view really ends up.
        welcome().window()->layoutIfNeeded();
        scene->settle();
        const mac::Rect b = view.bounds();
        // A null target converts to the window's own coordinates, which count upwards from the
        // bottom edge.
        const mac::Point w = view.convertTo({b.midX(), b.midY()}, nullptr);
        const uint32_t number = scene->desktop().hostWindows().serverNumber(*view.window());
        const mac::Rect frame = scene->windows().window(number)->frame;
        // Screen coordinates count downwards, so y is flipped within the window's frame. With a
        // frame starting at 100 and 640 high, a point 40 above the bottom edge is clicked at 100 +
        // 640 - 40 = 700.
        scene->click({frame.minX() + w.x, frame.minY() + frame.height() - w.y});
        scene->settle();
    }

    // Null while System Settings is not running, which the first-run test uses to tell the
    // system's prompt from the opened pane.
    mac::sim::SystemSettings* systemSettings() {
        for (const auto& a : scene->desktop().apps())
            if (auto* s = dynamic_cast<mac::sim::SystemSettings*>(a.get()))
                return s;
        return nullptr;
    }
};

// Covers the four combinations of granted permission and finished guide. A missing page means that
// no guide opens at launch, which is right only when both are true.
TEST_F(WelcomeGuideTest, LaunchShowsThePageTheUserNeeds) {
    struct Row {
        bool trusted, finished;
        std::optional<Page> page;
    } rows[] = {{false, false, Page::welcome},
                {false, true, Page::permission},
                {true, false, Page::done},
                {true, true, std::nullopt}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.trusted) + " " + std::to_string(row.finished));
        // The delegate of the previous row goes first, so that the new launch starts from the
        // prepared state and not beside a running application.
        delegate.reset();
        prepare(row.trusted);
        prefs().set("welcomeFinished", row.finished);
        launch();
        EXPECT_EQ(welcome().page(), row.page);
        EXPECT_EQ(welcome().window() && welcome().window()->isVisible(), row.page.has_value());
        if (row.page) {
            EXPECT_EQ(welcome().window()->title(), "Welcome to Corvalen");
            // The content size is compared, not the frame, so the height of the title bar does not
            // matter.
            EXPECT_EQ(welcome().window()->contentRectForFrame(welcome().window()->frame()).size,
                      (mac::Size{540, 620}));
            // The page's number counts from zero and the accessibility label from one: page value
            // 1 is announced as "Step 2 of 4".
            const int step = int(*row.page) + 1;
            EXPECT_TRUE(find([&](mac::View& v) {
                return v.accessibilityLabel() == "Step " + std::to_string(step) + " of 4";
            }));
        }
    }
}

// Each row gives the stored state before the answer is applied and the two settings expected after
// it. A trigger stored earlier wins over the answer: with "both" and Command stored, Command
// stays.
TEST_F(WelcomeGuideTest, TheUsageAnswerChangesTheFixesOncePerInstallation) {
    struct Row {
        const char* what;
        std::optional<std::string> usage;
        std::optional<bool> altTabBefore;
        bool ctrlAsCommand;
        bool altTabAfter;
    } rows[] = {{"nothing stored", std::nullopt, std::nullopt, false, true},
                {"switched", "switched", std::nullopt, false, true},
                {"both", "both", std::nullopt, true, false},
                {"both, Alt-Tab on Command already", "both", true, true, true},
                {"switched, Alt-Tab on Option already", "switched", false, false, false},
                {"an unknown answer", "sometimes", std::nullopt, false, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        delegate.reset();
        prepare(true);
        // Nothing is written for a missing value. An absent preference is a case of its own here,
        // different from a stored false.
        if (row.usage)
            prefs().set("usage", *row.usage);
        if (row.altTabBefore)
            prefs().set("altTabUseCommand", *row.altTabBefore);
        launch();
        welcome().applyUsageChoice();
        EXPECT_EQ(delegate->core.switches.isSwitchedOn(Fix::ctrlAsCommand), row.ctrlAsCommand);
        EXPECT_EQ(prefs().boolean("altTabUseCommand"), row.altTabAfter);
        // This mark is what makes the answer count once. It is stored in the preferences, so it
        // holds for the installation and not just for one run.
        EXPECT_EQ(prefs().boolean("usageApplied"), true);
        // A later answer is only stored.
        WelcomeController::setUsesBoth(!WelcomeController::usesBoth());
        // The answer has just been turned round, so applying it again would change both settings
        // if the mark were ignored. The same two expectations must still hold.
        welcome().applyUsageChoice();
        EXPECT_EQ(delegate->core.switches.isSwitchedOn(Fix::ctrlAsCommand), row.ctrlAsCommand);
        EXPECT_EQ(prefs().boolean("altTabUseCommand"), row.altTabAfter);
    }
}

// The first run from the welcome page to the practice, as the user does it.
TEST_F(WelcomeGuideTest, FirstRunFromWelcomeToPractice) {
    prepare(false);
    // Without this preference the launch counts as a first run and opens the guide on its welcome
    // page.
    prefs().remove("welcomeFinished");
    mac::sim::SiteStandIn site{std::string(ProductSite::host), home->root() / ".site"};
    mac::sim::serveNewsletter(site);
    launch();
    ASSERT_EQ(welcome().page(), Page::welcome);
    EXPECT_TRUE(welcome().window()->isKeyWindow());
    // The default answer is stored as soon as the page shows, so a user who clicks straight on
    // still has one.
    EXPECT_EQ(prefs().text("usage"), "switched");
    ASSERT_EQ(welcome().usageCards().size(), 2u);
    EXPECT_TRUE(welcome().usageCards()[0]->isSelected());
    EXPECT_EQ(welcome().usageCards()[0]->accessibilityRole(), mac::Role::radioButton);

    click(*welcome().usageCards()[1]);
    EXPECT_EQ(prefs().text("usage"), "both");
    EXPECT_FALSE(welcome().usageCards()[0]->isSelected());
    EXPECT_TRUE(welcome().usageCards()[1]->isSelected());
    EXPECT_EQ(welcome().usageCards()[1]->accessibilityValue(), "selected");

    click(*button("Get Started"));
    ASSERT_EQ(welcome().page(), Page::permission);
    // Without the permission the page offers neither way on. Both buttons are checked, since which
    // one appears later depends on whether the guide was finished before.
    EXPECT_FALSE(button("Continue"));
    EXPECT_FALSE(button("Done"));
    EXPECT_TRUE(label("Not allowed"));

    // The first Allow… shows the system's prompt, the second opens System Settings there.
    click(*button("Allow\u2026"));
    EXPECT_TRUE(scene->desktop().permissions().accessibilityPrompted);
    EXPECT_FALSE(systemSettings());
    click(*button("Allow\u2026"));
    auto* settings = systemSettings();
    ASSERT_TRUE(settings);
    ASSERT_FALSE(settings->panes.empty());
    // The newest pane must be the one for Accessibility; opening System Settings at some other
    // place would leave the user searching.
    EXPECT_NE(settings->panes.back().find("Privacy_Accessibility"), std::string::npos);
    ASSERT_EQ(settings->rows().size(), 1u);
    const mac::Rect w = scene->windows().window(settings->window())->frame;
    const mac::Rect s = settings->rows()[0].switchFrame;
    // The switch's frame is relative to the window and counts downwards like the screen, so it is
    // simply added to the window's origin, without the flip that click() needs.
    scene->click({w.minX() + s.midX(), w.minY() + s.midY()});
    ASSERT_TRUE(mac::Accessibility::isProcessTrusted());

    // Within a second the taps run, System Settings quits and Continue is the default.
    scene->wait(1.1);
    // The tap exists only once the permission was noticed. The wait of 1.1 seconds leaves just
    // over one second for that, and the page must not move on by itself.
    EXPECT_NE(eventTap(), nullptr);
    EXPECT_TRUE(mac::RunningApplication::withBundleIdentifier(WelcomeController::settingsBundle).empty());
    ASSERT_EQ(welcome().page(), Page::permission);
    ASSERT_TRUE(button("Continue"));
    // Return as the key equivalent makes Continue the default button, and the key press below goes
    // through it in place of a click.
    EXPECT_EQ(button("Continue")->keyEquivalent(), "\r");
    EXPECT_TRUE(label("\u2713 Allowed"));
    scene->press(mac::KeyCode::returnKey);
    scene->settle();
    ASSERT_EQ(welcome().page(), Page::done);

    // A bad address keeps the warning; a good one goes to the site, trimmed and lower-cased.
    click(*button("Email me what's new"));
    EXPECT_FALSE(welcome().newsField().isHidden());
    // Ticking the box must also put the caret into the field, because the typing below is sent to
    // whatever has the focus.
    EXPECT_EQ(welcome().window()->firstResponder(), &welcome().newsField());
    scene->type("bad");
    click(*button("Try It"));
    EXPECT_EQ(welcome().page(), Page::done);
    EXPECT_EQ(welcome().newsNote().stringValue(),
              "That email address doesn't look right. Please check it, or untick the box.");
    // Command-A selects the rejected text, so the next typing replaces "bad" instead of being
    // added to it. The address has spaces and capitals to show that it is cleaned up before it is
    // sent.
    scene->press(mac::KeyCode::a, mac::EventFlag::command);
    scene->type(" Good@Example.COM ");
    click(*button("Try It"));
    ASSERT_EQ(welcome().page(), Page::tryIt);
    // The request and the stored address arrive on their own time after the page has changed, so
    // the loop runs until both are there, for at most 30 seconds.
    mac::mainLoop().runUntil([&] { return !site.requests().empty() && prefs().contains("newsEmail"); }, 30);
    ASSERT_EQ(site.requests().size(), 1u);
    auto body = nlohmann::json::parse(site.requests()[0].body);
    EXPECT_EQ(body["email"], "good@example.com");
    EXPECT_EQ(body["source"], "app");
    EXPECT_EQ(std::string(body["app_key"]).size(), 32u);

    // The practice: the Home and End fix moves the caret; the tasks tick off.
    scene->settle();
    ASSERT_TRUE(welcome().practice());
    // The practice text has the focus from the start, so the keys below reach it without a click.
    EXPECT_EQ(welcome().window()->firstResponder(), welcome().practice()->textView.get());
    EXPECT_TRUE(label("0 of 3 done"));
    // The order matters: Home takes the caret back to the start of the line, so that Shift-End
    // afterwards has text to select.
    scene->press(mac::KeyCode::end);
    scene->press(mac::KeyCode::home);
    scene->press(mac::KeyCode::end, mac::EventFlag::shift);
    scene->settle();
    EXPECT_TRUE(welcome().practice()->end.done());
    EXPECT_TRUE(welcome().practice()->home.done());
    EXPECT_TRUE(welcome().practice()->select.done());
    EXPECT_TRUE(label("All done!"));

    click(*button("Done"));
    EXPECT_FALSE(welcome().window()->isVisible());
    EXPECT_TRUE(WelcomeController::hasFinished());
    // A second launch with the permission granted and the guide finished must show no page, which
    // proves that the end of the guide was stored.
    delegate.reset();
    launch();
    EXPECT_EQ(welcome().page(), std::nullopt);
}

// The done page's check boxes: the login item's real state after a refused change, and a
// newsletter box unticked again that lets Skip go on without a request.
TEST_F(WelcomeGuideTest, DonePageChoices) {
    prepare(true);
    prefs().remove("welcomeFinished");
    launch();
    ASSERT_EQ(welcome().page(), Page::done);
    mac::sim::SimLoginItem::setStatus(mac::LoginItem::Status::notRegistered);
    // The login item was changed behind the page's back, so the page is shown again to build its
    // box from the new status.
    welcome().show(Page::done);
    auto* login = button("Start Corvalen when you log in");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->state(), mac::ControlState::off);
    click(*login);
    EXPECT_EQ(mac::LoginItem::status(), mac::LoginItem::Status::enabled);
    EXPECT_EQ(login->state(), mac::ControlState::on);
    mac::sim::SimLoginItem::setStatus(mac::LoginItem::Status::notRegistered);
    mac::sim::SimLoginItem::setRefusesRegistration(true);
    // The status was reset from outside while the box still showed on. Setting it to off first
    // makes the click a request to register, which is then refused.
    login->setState(mac::ControlState::off);
    click(*login);
    EXPECT_EQ(login->state(), mac::ControlState::off) << "the box shows the real state";

    auto* news = button("Email me what's new");
    ASSERT_TRUE(news);
    // The settings window's General page calls both settings as the guide does.
    {
        // The titles are copied because the page is shown again below, and the buttons found so
        // far may not outlive that.
        const std::string loginName = login->title(), newsName = news->title();
        delegate->settings.show(SettingsSection::general);
        std::set<std::string> texts;
        for (mac::View* view : WindowChecks::allViews(delegate->settings.window()->contentView()))
            if (auto* field = dynamic_cast<mac::TextField*>(view))
                texts.insert(field->stringValue());
        EXPECT_TRUE(texts.count(loginName)) << loginName;
        EXPECT_TRUE(texts.count(newsName)) << newsName;
        delegate->settings.window()->close();
        welcome().show(Page::done);
        // Looked up again by title, since showing the page builds its controls anew.
        news = button(newsName);
    }
    click(*news);
    scene->type("nobody");
    click(*button("Skip"));
    // Even Skip does not pass over a ticked box with a bad address: the page stays and the guide
    // is not marked as finished.
    EXPECT_EQ(welcome().page(), Page::done);
    EXPECT_FALSE(WelcomeController::hasFinished());
    // Unticking takes back the wish for news. The field and note go away, the note loses its
    // warning colour, and Skip no longer has an address to check.
    click(*news);
    EXPECT_TRUE(welcome().newsField().isHidden());
    EXPECT_TRUE(welcome().newsNote().isHidden());
    EXPECT_EQ(welcome().newsNote().textColor().resolved(), ReadableColours::secondaryText().resolved());
    click(*button("Skip"));
    EXPECT_FALSE(welcome().window()->isVisible());
    EXPECT_TRUE(WelcomeController::hasFinished());
    EXPECT_FALSE(prefs().contains("newsEmail"));

    // Built again, the page starts with an unticked box and the standard note; the text stays.
    welcome().show(Page::done);
    // The tick is not carried over but the typed text is, so a user who changes their mind need
    // not type the address again.
    EXPECT_EQ(welcome().newsCheck()->state(), mac::ControlState::off);
    EXPECT_TRUE(welcome().newsNote().stringValue().starts_with("Only when there's something new"));
    EXPECT_EQ(welcome().newsField().stringValue(), "nobody");
    // Finished, the permission page offers Done, which closes.
    welcome().show(Page::permission);
    // The counterpart of the first run: with the guide finished, this page was opened for the
    // permission alone, so its button closes the window instead of leading on.
    ASSERT_TRUE(button("Done"));
    EXPECT_FALSE(button("Continue"));
    click(*button("Done"));
    EXPECT_FALSE(welcome().window()->isVisible());
}

// Whatever the answer and whatever trigger was stored before, the done page, the try-it page and
// What's New name the key that opens the switcher, or none; that key opens it and the other one
// does not. The pages are reached by clicks and keys, and pass the rules of look in light and dark.
TEST_F(WelcomeGuideTest, EveryPageNamesTheSwitcherKeyInForce) {
    // A stored trigger decides when there is one; otherwise the answer does, Command for switched
    // and Option for both. The last field is true when Command is expected.
    struct Row {
        const char* what;
        bool both;
        std::optional<bool> stored;
        bool command;
    };
    const Row rows[] = {
        {"switched, nothing stored", false, std::nullopt, true},
        {"both, nothing stored", true, std::nullopt, false},
        {"switched, Option stored", false, false, false},
        {"switched, Command stored", false, true, true},
        {"both, Option stored", true, false, false},
        {"both, Command stored", true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        prepare(true);
        prefs().remove("welcomeFinished");
        // Must come before the launch and before the answer is applied, or the answer would find
        // nothing stored and choose the trigger itself.
        if (row.stored)
            prefs().set(WindowSwitcher::useCommandKey, *row.stored);
        launch();
        welcome().show(Page::welcome);
        click(*welcome().usageCards()[row.both ? 1 : 0]);
        click(*button("Get Started"));
        ASSERT_EQ(welcome().page(), Page::permission);
        click(*button("Continue"));
        ASSERT_EQ(welcome().page(), Page::done);
        EXPECT_EQ(WindowSwitcher::useCommand(), row.command);
        // The signs are those of the Command and Option keys, as the pages print them.
        const std::string key = row.command ? "\u2318Tab" : "\u2325Tab";
        const std::string otherKey = row.command ? "\u2325Tab" : "\u2318Tab";
        // Each page as a person sees it, in both appearances.
        auto looksRight = [&](const std::string& page) {
            // The rules write what they find into a log, so an empty log is a pass and its lines
            // are the failure message. Settling first lets the window take on the new appearance.
            for (auto appearance : {mac::Appearance::aqua, mac::Appearance::darkAqua}) {
                mac::AppearanceCenter::setSystem(appearance);
                scene->settle();
                ExplorerLog look;
                LookRules(look).check(*welcome().window(), page);
                EXPECT_TRUE(look.lines().empty()) << page << ": " << ::testing::PrintToString(look.lines());
            }
            // Back to light, so the steps that follow start from the same appearance in every row.
            mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
            scene->settle();
        };
        ASSERT_TRUE(label("Alt-Tab is on " + key));
        EXPECT_FALSE(label("Alt-Tab is on " + otherKey));
        looksRight("done");
        click(*button("Try It"));
        ASSERT_EQ(welcome().page(), Page::tryIt);
        ASSERT_TRUE(label("There's lots more: " + key + " for every window"));
        EXPECT_FALSE(label("There's lots more: " + otherKey));
        looksRight("try it");

        // What's New names no key that depends on the settings.
        for (const auto& release : WhatsNewController::releases())
            for (const std::string& note : release.notes)
                for (const char* named :
                     {"Alt+", "Alt and", "Hold Alt", "Option", "\u2325", "\u2318Tab", "Control+", "Ctrl+"})
                    EXPECT_EQ(note.find(named), std::string::npos) << note;

        // The key named opens the switcher; the other one leaves it shut.
        auto& app = scene->launch("com.example.editor", "Editor");
        // The switcher gets two windows of another application to choose between, so a panel that
        // stays shut is due to the key and not to an empty list.
        scene->openWindow(app, "One", {100, 100, 400, 300});
        scene->openWindow(app, "Two", {150, 150, 400, 300});
        scene->settle();
        const uint64_t modifier = row.command ? mac::EventFlag::command : mac::EventFlag::option;
        const uint64_t otherModifier = row.command ? mac::EventFlag::option : mac::EventFlag::command;
        // The wrong key is tried first, while no panel has been opened yet. After the right key a
        // panel still on screen could be mistaken for its work.
        scene->holdModifiers(otherModifier);
        scene->press(mac::KeyCode::tab);
        scene->settle();
        EXPECT_FALSE(delegate->switcher.panelShowing());
        scene->releaseModifiers(otherModifier);
        scene->settle();
        scene->holdModifiers(modifier);
        scene->press(mac::KeyCode::tab);
        // The panel may take a moment to appear, so the loop waits for it, for at most 2 seconds.
        mac::mainLoop().runUntil([&] { return delegate->switcher.panelShowing(); }, 2);
        EXPECT_TRUE(delegate->switcher.panelShowing());
        // The modifier is let go before the delegate is destroyed, so the next row does not begin
        // with a key held down.
        scene->releaseModifiers(modifier);
        scene->settle();
        delegate.reset();
    }
}

// The guide's smaller print and its to-do circles, measured in its pictures against what lies
// behind them, in light and in dark; the title is never cut.
TEST_F(WelcomeGuideTest, TheTitleIsWholeAndTheFaintPartsCanBeRead) {
    prepare(false);
    prefs().remove("welcomeFinished");
    launch();
    for (mac::Appearance appearance : {mac::Appearance::aqua, mac::Appearance::darkAqua}) {
        mac::AppearanceCenter::setSystem(appearance);
        const std::string where = appearance == mac::Appearance::aqua ? "light" : "dark";
        welcome().show(Page::welcome);
        welcome().window()->layoutIfNeeded();
        mac::TextField* title = label("Welcome to ");
        ASSERT_TRUE(title);
        EXPECT_EQ(title->stringValue(), "Welcome to Corvalen");
        EXPECT_FALSE(title->isTruncated()) << where;
        // Not being shortened is not enough: a parent could still clip the label, in which case
        // its visible part would be narrower than its bounds.
        EXPECT_EQ(title->visibleRect().width(), title->bounds().width()) << where;
        // Centred in the column: as much room left of its ink as right of it.
        {
            const mac::Bitmap page = mac::renderWindow(*welcome().window(), 2);
            const mac::Rect area = pixelRect(*title, *welcome().window());
            // One pixel inside the corner of the title's area, where no letter of a centred title
            // is expected, serves as the background for the comparison.
            const mac::RGBA background = page.pixel(int(area.minX()) + 1, int(area.minY()) + 1);
            int first = -1, last = -1;
            // Looks for the first and last column with ink. One pixel that stands out from the
            // background is enough for a column, so the inner loop stops there.
            for (int x = int(area.minX()); x < int(area.maxX()); ++x)
                for (int y = int(area.minY()); y < int(area.maxY()); ++y)
                    if (contrastRatio(page.pixel(x, y), background) > 1.5) {
                        first = first < 0 ? x : first;
                        last = x;
                        break;
                    }
            // Still -1 if no column had ink, and then the distances below would mean nothing.
            ASSERT_GE(first, 0) << where;
            // Compares the room on both sides. With an area from 100 to 500, ink from column 120
            // to 478 leaves 20 and 500 - 1 - 478 = 21. The tolerance of 6 pixels is 3 points at
            // this scale.
            EXPECT_NEAR(first - area.minX(), area.maxX() - 1 - last, 6) << where;
        }

        welcome().show(Page::permission);
        welcome().window()->layoutIfNeeded();
        mac::TextField* trouble = label("Having trouble?");
        ASSERT_TRUE(trouble);
        mac::Bitmap picture = mac::renderWindow(*welcome().window(), 2);
        // The contrast is taken from the drawn pixels, so it covers what the colour really becomes
        // on this background in each appearance.
        EXPECT_GE(inkContrast(picture, pixelRect(*trouble, *welcome().window())), 3) << where;

        welcome().show(Page::tryIt);
        welcome().window()->layoutIfNeeded();
        ASSERT_TRUE(welcome().practice());
        picture = mac::renderWindow(*welcome().window(), 2);
        // The circle of an open task is measured, as no key has been pressed and the task is not
        // done.
        EXPECT_GE(inkContrast(picture, pixelRect(*welcome().practice()->end.icon, *welcome().window())), 3)
            << where;
    }
    // The appearance belongs to the simulated system and not to this window, so it is set back for
    // whatever runs next.
    mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
}

// Every page at its size, in light and dark, as its reviewed reference shows it.
TEST_F(WelcomeGuideTest, PicturesOfEveryPage) {
    prepare(false);
    prefs().remove("welcomeFinished");
    launch();
    const fs::path folder = home->home().logs() / "Corvalen-welcome";
    for (auto [appearance, suffix] :
         {std::pair{mac::Appearance::aqua, "-light"}, std::pair{mac::Appearance::darkAqua, "-dark"}}) {
        mac::AppearanceCenter::setSystem(appearance);
        // The file names carry no appearance, so the dark pass writes over the light pictures.
        // Each set has to be read and compared before the loop goes on.
        welcome().snapshotPages(folder);
        for (const char* name : {"1-welcome", "2-permission", "3-done", "4-try-it"}) {
            const auto picture = mac::Bitmap::readPNG((folder / (std::string(name) + ".png")).string());
            ASSERT_TRUE(picture) << name;
            // The content is 540 by 620 points, drawn at two pixels a point: 1080 by 1240.
            EXPECT_EQ(picture->width(), 1080) << name;
            EXPECT_EQ(picture->height(), 1240) << name;
            // The appearance appears in the reference's name only, as in
            // "welcome-1-welcome-light".
            EXPECT_TRUE(matchesReference(*picture, std::string("welcome-") + name + suffix));
        }
    }
    mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
}

}  // namespace
}  // namespace cv::test
