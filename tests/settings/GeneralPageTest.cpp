// The General page and the Shortcuts page's reset row on a simulated Mac, driven through the
// event stream: the running state, start at login, appearance, the newsletter, pausing and the
// apps where Corvalen is off.

#include "main/blocks/ClosureSwitch.h"
#include "main/core/app/ProductSite.h"
#include "main/core/fixes/Pause.h"
#include "main/onboarding/NewsEmails.h"
#include "platform/Workspace.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimLoginItem.h"
#include "platform/sim/SiteNewsletter.h"
#include "platform/sim/SiteStandIn.h"
#include "platform/sim/ui/ModalScript.h"
#include "platform/ui/Button.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/SegmentedControl.h"
#include "tests/onboarding/LightAndDark.h"
#include "tests/onboarding/SiteErrorTexts.h"
#include "tests/settings/SettingsScene.h"

namespace cv {
namespace {

using Section = SettingsSection;

class GeneralPageTest : public test::SettingsScene {
  protected:
    // The scripted answers are static and outlive a test. They are cleared so that an unused one
    // cannot answer a prompt in the next test.
    void TearDown() override {
        mac::sim::ModalScript::reset();
        SettingsScene::TearDown();
    }
    GeneralPage& page() { return settings().generalPage(); }
    // Hidden buttons are passed over, so null means that no visible button has the title. When
    // several share it, the first on the page is returned.
    mac::Button* button(const std::string& title) {
        for (auto* b : pageViewsOf<mac::Button>())
            if (b->title() == title && !b->isHidden())
                return b;
        return nullptr;
    }
    // The first label on the page that holds `part`.
    std::string labelWith(const std::string& part) {
        for (auto* f : pageViewsOf<mac::TextField>())
            if (f->stringValue().find(part) != std::string::npos)
                return f->stringValue();
        return {};
    }
    // A layer without a background gives a default colour, so the comparison fails as an ordinary
    // expectation instead of throwing.
    mac::RGBA dotColour() { return page().statusDot()->layer()->backgroundColor.value_or(mac::RGBA{}); }
    // Resolves for the light appearance only, so a test that compares with dotColour has to set
    // that appearance first.
    mac::RGBA resolved(const mac::Color& c) { return c.resolved(mac::Appearance::aqua); }
};

TEST_F(GeneralPageTest, StatusRowTurnsRunningWhenPermissionArrivesWithoutARebuild) {
    // Has to come before launch, so the app starts without the Accessibility permission and cannot
    // create its event tap.
    prepare(false);
    mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
    launch();
    openSettings();
    ASSERT_EQ(eventTap(), nullptr);
    EXPECT_EQ(page().statusLabel()->stringValue(), "Needs Accessibility permission");
    EXPECT_EQ(dotColour(), resolved(mac::Color::systemOrange()));
    EXPECT_FALSE(page().permissionButton()->isHidden());
    EXPECT_EQ(page().permissionButton()->title(), "Set up…");
    // Kept to show later that the same label was rewritten, not replaced by a new one.
    mac::TextField* label = page().statusLabel();

    scene->desktop().permissions().accessibilityTrusted = true;
    // The tap retry runs every 2 seconds; the page follows within a second of it.
    for (int i = 0; i < 40 && !eventTap(); ++i)
        scene->wait(0.1);
    ASSERT_NE(eventTap(), nullptr);
    scene->wait(1.0);
    EXPECT_EQ(page().statusLabel(), label) << "written in place";
    EXPECT_EQ(label->stringValue(), "Running");
    EXPECT_EQ(dotColour(), resolved(mac::Color::systemGreen()));
    EXPECT_TRUE(page().permissionButton()->isHidden());
}

TEST_F(GeneralPageTest, LoginSwitchShowsTheSystemsStateAtTheNextRefresh) {
    launch();
    mac::sim::SimLoginItem::setStatus(mac::LoginItem::Status::notRegistered);
    openSettings();
    mac::Switch* login = page().loginSwitch();
    EXPECT_FALSE(login->isOn());
    click(*login);
    EXPECT_EQ(mac::LoginItem::status(), mac::LoginItem::Status::enabled);
    click(*page().loginSwitch());
    EXPECT_NE(mac::LoginItem::status(), mac::LoginItem::Status::enabled);

    // From here the system turns registration down, so the click changes the switch but not the
    // real status. The switch keeps the user's choice until the next refresh reads the status
    // again.
    mac::sim::SimLoginItem::setRefusesRegistration(true);
    click(*page().loginSwitch());
    EXPECT_TRUE(page().loginSwitch()->isOn()) << "as the user left it";
    scene->wait(1.1);
    EXPECT_FALSE(page().loginSwitch()->isOn()) << "flipped back";
}

TEST_F(GeneralPageTest, DarkInTheSegmentedControlTurnsTheWindowDark) {
    launch();
    openSettings();
    auto controls = pageViewsOf<mac::SegmentedControl>();
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0]->selectedSegment(), 0);
    EXPECT_EQ(controls[0]->label(2), "Dark");
    controls[0]->clickSegment(2);
    scene->settle();
    layout();
    EXPECT_EQ(mac::Preferences::standard().text("appearance"), "dark");
    EXPECT_EQ(window().effectiveAppearance(), mac::Appearance::darkAqua);
    // The control is fetched again, since the vector above still holds the one from before the
    // page was rebuilt.
    EXPECT_EQ(pageViewsOf<mac::SegmentedControl>().front()->selectedSegment(), 2)
        << "rebuilt with the choice";
}

TEST_F(GeneralPageTest, PauseThenResume) {
    launch();
    openSettings();
    ASSERT_NE(button("Pause"), nullptr);
    EXPECT_NE(labelWith("Stops every fix for an hour"), "");
    click(*button("Pause"));
    EXPECT_TRUE(Pause::isPaused());
    ASSERT_NE(button("Resume"), nullptr);
    EXPECT_EQ(labelWith("Every fix is paused until "),
              "Every fix is paused until " + Pause::untilText() + ".")
        << "shown on a collapsed page too";
    // Each lookup is made at the moment of the click, because pausing and resuming swap the button
    // on the page.
    click(*button("Resume"));
    EXPECT_FALSE(Pause::isPaused());
    EXPECT_NE(button("Pause"), nullptr);

    // A pause from the status menu rebuilds the page within a second.
    Pause::pause(600);
    scene->wait(1.1);
    EXPECT_NE(button("Resume"), nullptr);
}

TEST_F(GeneralPageTest, AddAppListsTextEditAndRemoveTakesItAway) {
    launch();
    // Set before the settings open, so the page lists the app from the start. No bundle exists for
    // it, hence the identifier in place of a name.
    delegate->core.excludedApps.setBundles({"com.example.gone"});
    openSettings();
    EXPECT_NE(label("com.example.gone"), nullptr) << "an app no longer installed shows its identifier";
    // TextEdit's bundle as the open panel finds it in the Applications folder.
    const auto textEdit = home->home().applications() / "TextEdit.app";
    ASSERT_TRUE(mac::sim::writeBundleInfo(textEdit, {{"CFBundleIdentifier", "com.apple.TextEdit"}}));
    // The open panel is modal, so its answer must be waiting before the button is clicked.
    mac::sim::ModalScript::choosePaths({textEdit.string()});
    click(*button("Add App…"));
    // The list is sorted by identifier, so the app added last comes first.
    EXPECT_EQ(delegate->core.excludedApps.bundles(),
              (std::vector<std::string>{"com.apple.TextEdit", "com.example.gone"}));
    ASSERT_NE(label("TextEdit"), nullptr);
    // The first "Remove" belongs to TextEdit, the first in sorted order.
    click(*button("Remove"));
    EXPECT_EQ(delegate->core.excludedApps.bundles(), (std::vector<std::string>{"com.example.gone"}));
    EXPECT_EQ(label("TextEdit"), nullptr);
}

TEST_F(GeneralPageTest, ALongExcludedIdentifierIsShortenedInTheMiddleAndWholeInItsToolTip) {
    launch();
    const std::string longIdentifier =
        "com.example.some.really.long.bundle.identifier.for.a.game.that.goes.on";
    delegate->core.excludedApps.setBundles({longIdentifier, "com.example.short"});
    for (mac::Appearance appearance : {mac::Appearance::aqua, mac::Appearance::darkAqua}) {
        mac::AppearanceCenter::setSystem(appearance);
        openSettings();
        for (const std::string& identifier : {longIdentifier, std::string("com.example.short")}) {
            mac::TextField* title = label(identifier);
            ASSERT_NE(title, nullptr) << identifier;
            const bool longOne = identifier == longIdentifier;
            // Only the identifier that does not fit is shortened, and only then is there a tool
            // tip. The label's own text stays whole in both cases, which is why the lookup by full
            // identifier finds it.
            EXPECT_EQ(title->isTruncated(), longOne) << identifier;
            EXPECT_EQ(title->toolTip(), longOne ? identifier : "") << identifier;
            if (longOne) {
                EXPECT_EQ(title->lineBreakMode(), mac::LineBreakMode::byTruncatingMiddle);
            }
            // The whole label is visible: no ancestor cuts it, and it stops before its button.
            EXPECT_EQ(title->visibleRect().width(), title->bounds().width()) << identifier;
        }
        std::vector<mac::Button*> removes;
        for (auto* b : pageViewsOf<mac::Button>())
            if (b->title() == "Remove")
                removes.push_back(b);
        ASSERT_EQ(removes.size(), 2u);
        mac::TextField* title = label(longIdentifier);
        // Both rectangles are converted to window coordinates so they can be compared although the
        // views have different parents. Only the horizontal positions matter.
        const mac::Rect t = title->convertTo(title->bounds(), nullptr);
        const mac::Rect r = removes[0]->convertTo(removes[0]->bounds(), nullptr);
        EXPECT_LT(t.maxX(), r.minX());
        const bool light = appearance == mac::Appearance::aqua;
        EXPECT_TRUE(mac::writeWindowPNG(
            window(),
            (output() / (light ? "general-excluded-light.png" : "general-excluded-dark.png")).string()));
        // Closed so that the next round opens the window under the other appearance.
        window().close();
        scene->settle();
    }
}

TEST_F(GeneralPageTest, NewsletterDetailFollowsTheSignUpDate) {
    launch();
    auto prefs = mac::Preferences::standard();
    // The time comes from the main loop's clock, so the sign-up dates are measured against the
    // same clock the simulation runs on.
    const mac::Date now = mac::mainLoop().now();
    struct Case {
        const char* name;
        std::optional<double> daysAgo;
        std::string sentence;
    };
    for (const Case& c :
         {Case{"6 days", 6, " We sent a confirmation link to me@example.com: click it to start."},
          Case{"8 days", 8, " Sent to me@example.com."},
          Case{"no date", std::nullopt, " Sent to me@example.com."}}) {
        prefs.set("newsOn", true);
        prefs.set("newsEmail", std::string("me@example.com"));
        // A day is 86400 seconds, so the first case lies 518400 seconds back and still asks for
        // the confirmation link. At 8 days, or with no date at all, the plain sentence appears.
        if (c.daysAgo)
            prefs.set("newsSignedUpAt", now - *c.daysAgo * 86400);
        else
            prefs.remove("newsSignedUpAt");
        settings().show(Section::general);
        layout();
        EXPECT_EQ(labelWith("A short email"),
                  "A short email when there's something new worth telling you." + c.sentence)
            << c.name;
        EXPECT_NE(button("Change…"), nullptr) << c.name;
    }

    // Switched on, then the address prompt cancelled: the switch is back off.
    prefs.set("newsOn", false);
    settings().select(Section::general);
    layout();
    ClosureSwitch* news = nullptr;
    for (auto* s : pageViewsOf<ClosureSwitch>())
        if (s->accessibilityLabel() == "Email me what's new")
            news = s;
    ASSERT_NE(news, nullptr);
    EXPECT_FALSE(news->isOn());
    // The address prompt is modal, so the answer is queued before the click.
    mac::sim::ModalScript::pressButton("Cancel");
    click(*news);
    // The switch is looked up again instead of using the earlier pointer, as the page may have new
    // views after the prompt.
    for (auto* s : pageViewsOf<ClosureSwitch>())
        if (s->accessibilityLabel() == "Email me what's new") {
            EXPECT_FALSE(s->isOn());
        }
    EXPECT_EQ(button("Change…"), nullptr);
}

// The site refuses a sign-up with an "error" of its own: the alert shows it bounded, stays
// within the screen, and its OK closes it when clicked.
TEST_F(GeneralPageTest, TheNewsletterAlertShowsTheSitesErrorBoundedAndOnScreen) {
    mac::sim::SiteStandIn site(std::string(ProductSite::host), home->root() / ".site");
    mac::sim::serveNewsletter(site);
    launch();
    openSettings();
    settings().select(Section::general);
    layout();
    int picture = 0;
    for (const auto& row : test::siteErrorTexts()) {
        SCOPED_TRACE(row.what);
        // Each row makes the sign-up fail with status 400 and an error text of its own, replacing
        // the reply of the row before.
        site.reply("/api/subscribe", 400, test::siteErrorReply(row.error));
        ClosureSwitch* news = nullptr;
        for (auto* s : pageViewsOf<ClosureSwitch>())
            if (s->accessibilityLabel() == "Email me what's new")
                news = s;
        ASSERT_NE(news, nullptr);
        // The first of two answers: it types the address and presses Sign Up in the prompt. The
        // alert that the refusal raises is handled by the callback below.
        mac::sim::ModalScript::pressButton("Sign Up", false, "me@example.com");
        std::vector<std::string> texts;
        bool onScreen = false;
        // The callback runs while the alert is open and fills texts and onScreen by reference.
        // Both are read only after the loop has run until this answer is used up.
        mac::sim::ModalScript::answerWindow([&](mac::Window& alert) {
            for (mac::View* v : mac::allViews(alert.contentView()))
                if (auto* t = dynamic_cast<mac::TextField*>(v))
                    texts.push_back(t->stringValue());
            const mac::Rect visible = mac::AppWindows::mainScreenVisibleFrame();
            const mac::Rect frame = alert.frame();
            onScreen = frame.minY() >= visible.minY() && frame.maxY() <= visible.maxY() &&
                       frame.minX() >= visible.minX() && frame.maxX() <= visible.maxX();
            // Pictures are taken only of texts longer than 250 bytes, the ones that put the
            // alert's size to the test.
            if (row.shown.size() > 250)
                test::writeLightAndDark(alert, "news-alert-" + std::to_string(++picture));
            mac::Button* ok = nullptr;
            for (mac::View* v : mac::allViews(alert.contentView()))
                if (auto* b = dynamic_cast<mac::Button*>(v); b && b->title() == "OK")
                    ok = b;
            // A failed assertion leaves only this callback, not the whole test.
            ASSERT_NE(ok, nullptr);
            const uint32_t number = scene->desktop().hostWindows().serverNumber(alert);
            const mac::Rect server = scene->windows().window(number)->frame;
            const mac::Point inWindow = ok->convertTo({ok->bounds().midX(), ok->bounds().midY()}, nullptr);
            // The server's frame is measured from the top of the screen and the point in the
            // window from its bottom, so y is flipped. With a frame at (100, 50), 200 high, and
            // the button's centre at (250, 30), the click goes to (350, 220).
            scene->click({server.minX() + inWindow.x, server.minY() + server.height() - inWindow.y});
        });
        click(*news);
        // Runs the loop until the alert's callback has been taken, with a limit of 60 so that an
        // alert that never comes cannot hang the test.
        mac::mainLoop().runUntil([] { return mac::sim::ModalScript::pendingWindowAnswers() == 0; }, 60);
        scene->settle();
        EXPECT_NE(std::find(texts.begin(), texts.end(), row.shown), texts.end());
        EXPECT_TRUE(onScreen);
        // A refused sign-up must leave the emails off, so the next row starts again from a switch
        // that is off.
        EXPECT_FALSE(NewsEmails::isOn());
        mac::Window* key = mac::AppWindows::keyWindow();
        EXPECT_TRUE(key == nullptr || key == &window()) << "the alert closed";
    }
}

TEST_F(GeneralPageTest, ResetAllIsOnlyEnabledWhileAShortcutDiffers) {
    launch();
    openSettings();
    click(*settings().navRows().at(Section::shortcuts));
    ASSERT_NE(button("Reset All"), nullptr);
    EXPECT_FALSE(button("Reset All")->isEnabled());

    // Removing a shortcut counts as a difference from the defaults, just as changing its keys
    // would. It is done behind the page's back, hence the reload.
    delegate->core.shortcuts.set(ShortcutAction::taskManager, std::nullopt);
    settings().reloadPage();
    layout();
    ASSERT_TRUE(button("Reset All")->isEnabled());
    click(*button("Reset All"));
    EXPECT_FALSE(Shortcuts::anyChanged());
    // The button is disabled again without a reload by the test: the reset refreshes the page
    // itself.
    EXPECT_FALSE(button("Reset All")->isEnabled());
}

}  // namespace
}  // namespace cv
