// The Software Update, Help and Feedback pages on a simulated Mac: the update card in each of
// its states, the automatic-update switches, the help links, the crash-report choice and the
// hosted feedback form.

#include <ctime>

#include "main/onboarding/CrashReports.h"
#include "main/onboarding/WhatsNewController.h"
#include "platform/Bundle.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/ui/ModalScript.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "tests/settings/SettingsScene.h"

namespace cv {
namespace {

using Section = SettingsSection;

// 09:05 local time, `daysAgo` days before today.
mac::Date fiveAfterNine(mac::Date now, int daysAgo) {
    auto t = static_cast<std::time_t>(now.sinceEpoch);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The day may drop to zero or below; mktime carries it into the month before. Three days
    // before 2 March gives day -1, which becomes 27 February in a year without a leap day.
    tm.tm_mday -= daysAgo;
    tm.tm_hour = 9;
    tm.tm_min = 5;
    tm.tm_sec = 0;
    // A negative flag makes mktime work out daylight saving for the new day. Keeping today's flag
    // would put the time an hour off when the clocks changed in between.
    tm.tm_isdst = -1;
    return {static_cast<double>(std::mktime(&tm))};
}

std::string dayText(mac::Date date) {
    auto t = static_cast<std::time_t>(date.sinceEpoch);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buffer[32];
    // The day is written without a leading zero, as in "5 Mar 2031", to match the card's text
    // letter for letter. The result is about a dozen characters, well within the buffer.
    std::strftime(buffer, sizeof buffer, "%-d %b %Y", &tm);
    return buffer;
}

// Adds lookups of controls by title or kind on the page shown. They walk the page anew at each
// call, so after a rebuild they should be called again and not have their old results reused.
class UpdateHelpPagesTest : public test::SettingsScene {
  protected:
    void SetUp() override {
        SettingsScene::SetUp();
        launch();
    }
    void TearDown() override {
        // Scripted answers are static state; one left over from a failed test would answer an
        // alert in a later one.
        mac::sim::ModalScript::reset();
        SettingsScene::TearDown();
    }
    // Gives the first match in page order, or null when the page has none. Where several buttons
    // share a title, as on the Help page, the tests gather them all instead.
    mac::Button* button(const std::string& title) {
        for (auto* b : pageViewsOf<mac::Button>())
            if (b->title() == title)
                return b;
        return nullptr;
    }
    // The order is that of the page: on Software Update, index 0 is automatic checking and index 1
    // automatic installing.
    std::vector<mac::Switch*> switches() { return pageViewsOf<mac::Switch>(); }
    std::string version() { return mac::Bundle::main().shortVersion().value_or("?"); }
    std::string build() { return mac::Bundle::main().version().value_or("?"); }
};

TEST_F(UpdateHelpPagesTest, UpdateCardShowsEachState) {
    auto prefs = mac::Preferences::standard();
    const mac::Date now = mac::mainLoop().now();
    const std::string upToDate = "Version " + version() + " (build " + build() + ")";
    struct Case {
        const char* name;
        // No value means the preference is removed, which is how the app looks before its first
        // check.
        std::optional<mac::Date> checked;
        bool automatic;
        std::optional<std::string> waiting;
        // Tells whether the badge is given an action to run at once. That alone turns "Install
        // Update…" into "Install and Relaunch".
        bool installNow;
        std::string title, subtitle, button;
    };
    const Case cases[] = {
        {"before any check", std::nullopt, true, std::nullopt, false, "Corvalen is up to date",
         upToDate + " · not checked yet", "Check Now"},
        {"checks off", std::nullopt, false, std::nullopt, false, "Corvalen is up to date",
         upToDate + " · not checked yet · automatic checks are off", "Check Now"},
        {"today", fiveAfterNine(now, 0), true, std::nullopt, false, "Corvalen is up to date",
         upToDate + " · checked today at 09:05", "Check Now"},
        {"earlier", fiveAfterNine(now, 3), true, std::nullopt, false, "Corvalen is up to date",
         upToDate + " · checked " + dayText(fiveAfterNine(now, 3)) + " at 09:05", "Check Now"},
        {"waiting", fiveAfterNine(now, 0), true, "9.9", false, "Corvalen 9.9 is available",
         "You have " + version() + " · found today at 09:05", "Install Update…"},
        {"ready", std::nullopt, true, "9.9", true, "Corvalen 9.9 is available", "You have " + version(),
         "Install and Relaunch"},
    };
    // One app serves all the cases, so each pass sets or clears every input. Otherwise the check
    // time of "waiting" would carry over to "ready", whose subtitle must end after the installed
    // version.
    for (const Case& c : cases) {
        if (c.checked)
            prefs.set("updateLastCheckDate", *c.checked);
        else
            prefs.remove("updateLastCheckDate");
        delegate->updater.controller().setAutomaticallyChecksForUpdates(c.automatic);
        delegate->updateBadge.clear();
        // An empty action will do, since the card depends on there being one and the test does not
        // press the button.
        if (c.waiting)
            delegate->updateBadge.show(*c.waiting, c.installNow ? UpdateBadge::Action([] {}) : nullptr);
        scene->settle();
        // The page is shown after the state is complete, so that it is built from the whole case
        // and not from half of it.
        settings().show(Section::update);
        layout();
        EXPECT_NE(label(c.title), nullptr) << c.name;
        EXPECT_NE(label(c.subtitle), nullptr) << c.name << ": " << c.subtitle;
        mac::Button* b = button(c.button);
        ASSERT_NE(b, nullptr) << c.name;
        // Both sides are truth values: Return must press the button when an update is waiting, and
        // must not when the button merely checks.
        EXPECT_EQ(b->keyEquivalent() == "\r", c.waiting.has_value()) << c.name << ": Return presses it";
    }
    EXPECT_NE(label("IN THIS VERSION"), nullptr);
    EXPECT_NE(button("See every version in What's New…"), nullptr);
}

TEST_F(UpdateHelpPagesTest, TheVersionNotesShowEachNamesInSemiboldAsWhatsNewDoes) {
    std::vector<std::string> notes;
    // The notes are taken from the same bundle data the page uses, so the test needs no change
    // when a new version brings new notes.
    for (const auto& release : WhatsNewController::releases())
        if (release.version == version())
            notes = release.notes;
    ASSERT_FALSE(notes.empty()) << "the bundle's notes name this version";
    for (mac::Appearance appearance : {mac::Appearance::aqua, mac::Appearance::darkAqua}) {
        mac::AppearanceCenter::setSystem(appearance);
        settings().show(Section::update);
        layout();
        mac::TextField* card = nullptr;
        for (auto* field : pageViewsOf<mac::TextField>())
            if (field->stringValue().starts_with("•\t"))
                card = field;
        ASSERT_NE(card, nullptr);
        const std::string shown = card->stringValue();
        // In the bundle " :: " parts a note's name from its text; the card must turn it into a
        // full stop and a space, not show it.
        EXPECT_EQ(shown.find(" :: "), std::string::npos) << shown;
        EXPECT_FALSE(card->isTruncated());
        std::vector<std::string> semibold;
        const mac::AttributedString text = card->attributedStringValue();
        // Runs come in text order, so the semibold ones form a list that can be compared with the
        // names. A run without a font is passed over.
        for (const auto& run : text.runs())
            if (run.attributes.font && run.attributes.font->weight() == mac::FontWeight::semibold)
                semibold.push_back(run.text);
        std::vector<std::string> names;
        for (const std::string& note : notes) {
            const auto [name, text] = WhatsNewController::split(note);
            ASSERT_TRUE(name) << note;
            // The full stop and the space belong to the semibold run: a note "Name :: text" is
            // expected as "Name. " in semibold, then "text".
            names.push_back(*name + ". ");
            EXPECT_NE(shown.find("•\t" + *name + ". " + text), std::string::npos) << note;
        }
        // Comparing whole lists also catches semibold text that is not a name, and names in the
        // wrong order.
        EXPECT_EQ(semibold, names);
        const bool dark = appearance == mac::Appearance::darkAqua;
        mac::Bitmap::fromImage(picture()).writePNG(
            (output() / (dark ? "update-notes-dark.png" : "update-notes-light.png")).string());
    }
}

TEST_F(UpdateHelpPagesTest, TurningAutomaticChecksOffAsksFirst) {
    delegate->updater.controller().setAutomaticallyChecksForUpdates(true);
    settings().show(Section::update);
    layout();
    auto& framework = delegate->updater.controller();
    ASSERT_EQ(switches().size(), 2u);
    EXPECT_TRUE(switches()[1]->isEnabled());

    // The answer has to be in place before the click, because the alert comes up and is answered
    // while the click is being handled.
    mac::sim::ModalScript::pressButton("Keep On");
    click(*switches()[0]);
    EXPECT_TRUE(framework.automaticallyChecksForUpdates());
    // The click itself flips the switch, so after "Keep On" the page has to set it back to match
    // the updater.
    EXPECT_TRUE(switches()[0]->isOn());

    mac::sim::ModalScript::pressButton("Turn Off");
    click(*switches()[0]);
    EXPECT_FALSE(framework.automaticallyChecksForUpdates());
    EXPECT_FALSE(switches()[0]->isOn());
    EXPECT_FALSE(switches()[1]->isEnabled()) << "install row disabled while checks are off";

    // No answer is scripted this time, since turning checks on must bring up no alert.
    click(*switches()[0]);
    EXPECT_TRUE(framework.automaticallyChecksForUpdates()) << "turning on asks nothing";
    click(*switches()[1]);
    // The starting value is left open; what counts is that the updater agrees with the switch
    // after the click.
    EXPECT_EQ(framework.automaticallyDownloadsUpdates(), switches()[1]->isOn());
}

TEST_F(UpdateHelpPagesTest, BadgeChangesReloadTheShownPage) {
    settings().show(Section::update);
    layout();
    EXPECT_NE(label("Corvalen is up to date"), nullptr);
    // The page is not shown again after this call, so the new title can appear only if the badge's
    // change reaches the open page.
    delegate->updateBadge.show("9.9");
    scene->settle();
    layout();
    EXPECT_NE(label("Corvalen 9.9 is available"), nullptr);
}

TEST_F(UpdateHelpPagesTest, HelpPageLinksChoosesAndHostsTheFeedbackForm) {
    settings().show(Section::help);
    layout();
    EXPECT_NE(label("Corvalen " + version() + " · Not affiliated with Apple or Microsoft"), nullptr);
    auto openButtons = [&] {
        std::vector<mac::Button*> out;
        for (auto* b : pageViewsOf<mac::Button>())
            if (b->title() == "Open")
                out.push_back(b);
        return out;
    };
    ASSERT_EQ(openButtons().size(), 2u);
    click(*openButtons()[0]);
    const auto& urls = scene->desktop().workspace().openedURLs;
    ASSERT_FALSE(urls.empty());
    // Just the end of the address is compared, which ties the test to the questions section and
    // not to the host.
    EXPECT_TRUE(urls.back().ends_with("/#faq")) << urls.back();

    // The crash-report choice: each one stored; an unknown stored value shows the first.
    auto crash = [&] { return pageViewsOf<mac::PopUpButton>().front(); };
    EXPECT_EQ(crash()->itemTitles(),
              (std::vector<std::string>{"Ask each time", "Always send", "Never send"}));
    // Each index differs from the one before, so every step is a real change. Selecting an item in
    // code does not send the control's action, hence the separate call.
    for (int i : {2, 1, 0}) {
        crash()->selectItem(i);
        crash()->sendAction();
        EXPECT_EQ(CrashReports::choice(), CrashReports::allCases[size_t(i)]);
    }
    // The value is written behind the page's back, so the page must be reloaded to read it. The
    // pop-up is then looked up again by crash(), as the old one may be gone.
    mac::Preferences::standard().set("crashReports", std::string("sometimes"));
    settings().reloadPage();
    EXPECT_EQ(crash()->indexOfSelectedItem(), 0);

    click(*openButtons()[1]);
    EXPECT_EQ(settings().selected(), Section::feedback);
    EXPECT_TRUE(settings().navRows().at(Section::feedback)->isSelected());
    // A page with a title alone has far fewer views, so the count tells the hosted form from an
    // empty page without depending on its layout.
    EXPECT_GT(pageViews().size(), 20u) << "the feedback form, not only the title";
}

}  // namespace
}  // namespace cv
