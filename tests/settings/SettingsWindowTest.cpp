// The settings window on a simulated Mac: opened from the status menu, its sidebar, search and
// page frame, reopening, closing and the light and dark appearance, as the user drives them.

#include "main/core/fixes/Pause.h"
#include "main/core/look/BrandFont.h"
#include "platform/Screens.h"
#include "tests/settings/SettingsScene.h"

namespace cv {
namespace {

using Section = SettingsSection;

// Every test starts with the app launched and no settings window, so each one opens the window by
// the route it is about.
class SettingsWindowTest : public test::SettingsScene {
  protected:
    void SetUp() override {
        // The base set-up comes first because it pins the system appearance to light before the
        // launch; the colour checks below resolve against that appearance.
        SettingsScene::SetUp();
        launch();
    }
};

TEST_F(SettingsWindowTest, SettingsOpensACentredFixedWindowWithTheSidebarInOrder) {
    EXPECT_EQ(settings().window(), nullptr) << "nothing is built before it is asked for";
    openSettings();
    mac::Window& w = window();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isKeyWindow());
    EXPECT_EQ(w.title(), "Corvalen Settings");
    EXPECT_TRUE(w.titlebarAppearsTransparent());
    EXPECT_TRUE(w.titleHidden());
    EXPECT_FALSE(w.hasStyle(mac::StyleMask::resizable));
    EXPECT_TRUE(w.hasStyle(mac::StyleMask::fullSizeContentView));
    // The content rectangle is measured instead of the frame, so the 780 by 720 holds whatever the
    // window style adds around it.
    const mac::Rect content = w.contentRectForFrame(w.frame());
    EXPECT_EQ(content.size.width, 780);
    EXPECT_EQ(content.size.height, 720);
    const mac::Rect screen = mac::Screens::all().front().visibleFrame;
    // One point of slack leaves room for rounding of the origin. Height is not compared with the
    // middle of the screen here, just the horizontal centre.
    EXPECT_NEAR(w.frame().midX(), screen.midX(), 1) << "centred across";

    // Rows in sidebar order, the two separators, General selected at first.
    std::vector<std::string> rows;
    // Titles are read through the section key, so this checks the order of the enum and the text
    // of each row, not where the rows stand on screen.
    for (Section::Value s : Section::allCases)
        rows.emplace_back(settings().navRows().at(s)->label().stringValue());
    EXPECT_EQ(rows, (std::vector<std::string>{"General", "Finder", "Keyboard & Mouse", "Windows", "Shortcuts",
                                              "My Usage", "Software Update", "Help", "Feedback"}));
    EXPECT_EQ(settings().navDividers().size(), 2u);
    EXPECT_EQ(settings().selected(), Section::general);
    const NavRow& general = *settings().navRows().at(Section::general);
    const NavRow& finder = *settings().navRows().at(Section::finder);
    EXPECT_TRUE(general.isSelected());
    // A brand colour has to be resolved for an appearance before it can be compared with a layer's
    // colour. Selection swaps the colours: the selected row is blue with a white tile, an
    // unselected one is clear with a blue tile.
    EXPECT_EQ(general.layer()->backgroundColor, brandBlue().resolved(mac::Appearance::aqua));
    EXPECT_EQ(general.tile().layer()->backgroundColor, (mac::RGBA{1, 1, 1, 1}));
    EXPECT_EQ(finder.layer()->backgroundColor, (mac::RGBA{0, 0, 0, 0}));
    EXPECT_EQ(finder.tile().layer()->backgroundColor, brandBlue().resolved(mac::Appearance::aqua));
    EXPECT_EQ(settings().searchField()->placeholderString(), "Search settings");
    // The page takes 569 of the 780 points of content, which leaves 211 for the sidebar and
    // anything between the two.
    EXPECT_EQ(settings().pageHost()->frame().width(), 569);
    EXPECT_TRUE(settings().isRefreshing());
}

// Asking for the settings again means different things by route and state. The menu keeps the page
// but recentres, reopening with the window visible changes nothing, and reopening after a close
// starts over at General in the centre.
TEST_F(SettingsWindowTest, RowsSwitchPagesAndSettingsAgainKeepsThePageAndRecentres) {
    openSettings();
    click(*settings().navRows().at(Section::windows));
    EXPECT_EQ(settings().selected(), Section::windows);
    EXPECT_TRUE(settings().navRows().at(Section::windows)->isSelected());
    EXPECT_FALSE(settings().navRows().at(Section::general)->isSelected());
    // label() searches below the page host, so this finds the page's own title and not the sidebar
    // row with the same text.
    EXPECT_NE(label("Windows"), nullptr);
    EXPECT_NE(label("Alt-Tab between windows"), nullptr);

    // Taken before the window is moved, this is the reference for both recentring checks. Whole
    // frames are compared, so a change of size would fail them too.
    const mac::Rect centred = window().frame();
    window().setFrameOrigin({20, 30});
    openSettings();
    EXPECT_EQ(settings().selected(), Section::windows) << "the last page";
    EXPECT_EQ(window().frame(), centred);

    // Reopening while visible keeps it where it is.
    window().setFrameOrigin({20, 30});
    // This goes straight to the application's reopen handler, the call made when the user clicks
    // the Dock icon, and not through the status menu.
    delegate->applicationShouldHandleReopen();
    EXPECT_EQ(window().frame().origin, (mac::Point{20, 30}));
    EXPECT_EQ(settings().selected(), Section::windows);

    // Closed, reopening opens General, centred.
    window().performClose();
    EXPECT_FALSE(settings().isRefreshing()) << "closing stops the refresh";
    scene->wait(3);
    delegate->applicationShouldHandleReopen();
    scene->settle();
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(settings().selected(), Section::general);
    EXPECT_EQ(window().frame(), centred);
}

TEST_F(SettingsWindowTest, HelpAndFeedbackOpenTheirPagesWithTitleOnly) {
    ASSERT_TRUE(chooseFromStatusMenu("Help & Feedback…"));
    scene->settle();
    EXPECT_EQ(settings().selected(), Section::help);
    EXPECT_NE(label("Help"), nullptr);
    // The window is already open on Help at this point, so the second menu item has to switch the
    // page of a living window, not just choose the page of a new one.
    ASSERT_TRUE(chooseFromStatusMenu("Send Feedback…"));
    scene->settle();
    EXPECT_EQ(settings().selected(), Section::feedback);
    EXPECT_NE(label("Feedback"), nullptr);
    // A page with a title only has no switch for descriptions; the accessor then gives null, and
    // the label beside it must be gone as well.
    EXPECT_EQ(settings().showAllSwitch(), nullptr);
    EXPECT_EQ(label("Show all descriptions"), nullptr);
}

TEST_F(SettingsWindowTest, SearchShowsMatchingRowsAndSelectsTheFirst) {
    openSettings();
    click(*settings().navRows().at(Section::windows));
    // The full list is kept from before the first search, so the check after clearing compares
    // with what was really shown and needs no second list of titles.
    const std::vector<std::string> all = shownRows();

    for (const char* word : {"Backup", "BACKUP", "backup"}) {
        // search() selects the old text and deletes it before typing, so the three spellings
        // replace one another instead of running together.
        search(word);
        EXPECT_EQ(shownRows(), (std::vector<std::string>{"General"})) << word;
        EXPECT_EQ(settings().selected(), Section::general) << word;
        for (const auto& line : settings().navDividers())
            EXPECT_TRUE(line->isHidden());
    }

    // Two words in either order: both pages must contain both words; the first is selected
    // even when the shown page matches too.
    click(*settings().navRows().at(Section::shortcuts));
    for (const char* words : {"task manager", "manager task"}) {
        search(words);
        EXPECT_EQ(shownRows(), (std::vector<std::string>{"Shortcuts"})) << words;
        EXPECT_EQ(settings().selected(), Section::shortcuts);
    }
    // At least two rows are required, since with a single match "the first" would prove nothing.
    // The check also keeps front() on the next line from reading an empty list.
    search("shortcut");
    ASSERT_GE(shownRows().size(), 2u);
    EXPECT_EQ(settings().selected(), Section::fromRawValue(shownRows().front()).value());

    // A word no page has hides every row and leaves the page.
    const Section before = settings().selected();
    // With no row left there is nothing to select, so the selection has to stay on the page that
    // was open before.
    search("zzqx");
    EXPECT_TRUE(shownRows().empty());
    EXPECT_EQ(settings().selected(), before);

    // Deleting the text shows everything again and keeps the page.
    search("");
    EXPECT_EQ(shownRows(), all);
    for (const auto& line : settings().navDividers())
        EXPECT_FALSE(line->isHidden());
    EXPECT_EQ(settings().selected(), before);
    EXPECT_TRUE(settings().searchWords().empty());
}

TEST_F(SettingsWindowTest, OddSearchTextsNeverBreakTheSidebar) {
    openSettings();
    struct Row {
        const char* name;
        std::string text;
        // True when at least one row should remain. Blank text holds no words and so filters
        // nothing, and spaces around a word are ignored. "🙂 help" hides every row because all its
        // words must match and no page has the emoji.
        bool anyRow;
    } rows[] = {
        {"long", std::string(2000, 'q'), false}, {"blank", "     ", true},
        {"accented capitals", "ÉCRAN", false},   {"emoji", "🙂 help", false},
        {"spaces around", "  backup  ", true},
    };
    for (const auto& row : rows) {
        mac::SearchField& field = *settings().searchField();
        // The text is put in whole and the field's action sent by hand, so 2000 letters or an
        // emoji need not be produced key by key.
        field.setStringValue(row.text);
        field.sendAction();
        layout();
        EXPECT_EQ(!shownRows().empty(), row.anyRow) << row.name;
    }
    // Accented words are lower-cased like any other letter.
    EXPECT_EQ(lowerCased("ÀÉÎÕÜ ŁŚŻ ΑΒΓ ДЖ Ё"), "àéîõü łśż αβγ дж ё");
}

TEST_F(SettingsWindowTest, ShortScreensGiveAShorterWindowThatStaysUsable) {
    struct Row {
        double visibleHeight;
        double expected;
    } rows[] = {{700, 660}, {860, 720}, {300, 400}};
    // The expected heights agree with the visible height less 40, held between 400 and 720: 700
    // gives 660, 860 would give 820 and stops at 720, 300 would give 260 and stops at 400.
    for (const auto& row : rows) {
        mac::AppWindows::setMainScreenVisibleFrame({0, 0, 1440, row.visibleHeight});
        EXPECT_EQ(SettingsController::windowHeight(), row.expected) << row.visibleHeight;
    }
    // The visible frame is set through a static call and would outlast this test, so the real
    // screen's frame is put back.
    mac::AppWindows::setMainScreenVisibleFrame(mac::Screens::all().front().visibleFrame);
}

TEST_F(SettingsWindowTest, AppearanceChangesRebuildTheContentAndKeepThePage) {
    openSettings();
    click(*settings().navRows().at(Section::typing));
    search("home");
    const mac::View* before = window().contentView();
    // The light picture has to be taken before the switch, because the rebuild replaces the views
    // it shows.
    const mac::Image light = picture();

    mac::AppearanceCenter::setSystem(mac::Appearance::darkAqua);
    scene->settle();
    layout();
    EXPECT_NE(window().contentView(), before) << "rebuilt";
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(settings().selected(), Section::typing);
    // The rebuilt sidebar starts with an empty field and all nine rows, while the controller still
    // holds the words of the last search.
    EXPECT_EQ(settings().searchField()->stringValue(), "");
    EXPECT_EQ(shownRows().size(), 9u);
    EXPECT_EQ(settings().searchWords(), (std::vector<std::string>{"home"}));
    const mac::Image dark = picture();
    ASSERT_FALSE(light.isEmpty());
    ASSERT_FALSE(dark.isEmpty());
    // Sidebar, page background and a card, sampled at 2x.
    auto sidebar = [](const mac::Image& i) { return i.pixel(100 * 2, 600 * 2); };
    // Points are doubled to get pixels. At x = 770 the sample lies ten points inside the right
    // edge of the 780 point content, in the page's margin.
    auto page = [](const mac::Image& i) { return i.pixel(770 * 2, 600 * 2); };
    // One channel is enough to tell the two apart, and the wide gap between the limits lets the
    // exact shades change without failing the test.
    EXPECT_GT(sidebar(light).r, 200);
    EXPECT_LT(sidebar(dark).r, 60);
    EXPECT_GT(page(light).r, 200);
    EXPECT_LT(page(dark).r, 80);
    // The pictures are written for looking at; no stored image is compared with them.
    mac::Bitmap::fromImage(light).writePNG((output() / "appearance-light.png").string());
    mac::Bitmap::fromImage(dark).writePNG((output() / "appearance-dark.png").string());
}

TEST_F(SettingsWindowTest, PausingRebuildsTheGeneralPageOnlyWhileItIsShown) {
    openSettings();
    click(*settings().navRows().at(Section::finder));
    // Held, so that a new page cannot take the old one's address.
    auto held = [&] { return settings().pageHost()->subviews().front(); };
    const auto finderPage = held();
    Pause::pause(600);
    scene->wait(1.5);
    EXPECT_EQ(held(), finderPage) << "another page is left alone";
    // General is built here with the pause already in force, so the refreshes during the next wait
    // find nothing new and must leave the page as it is.
    click(*settings().navRows().at(Section::general));
    const auto generalPage = held();
    scene->wait(1.5);
    EXPECT_EQ(held(), generalPage) << "no second rebuild";
    // Resuming changes the state the page was built from, so this time a refresh has to replace
    // it.
    Pause::resume();
    scene->wait(1.5);
    EXPECT_NE(held(), generalPage) << "the General page follows the pause";
}

}  // namespace
}  // namespace cv
