// The fix pages' cards on a simulated Mac: main rows, badges, folds, option rows, dimming and
// the actions of their controls, driven through the event stream.

#include <cmath>
#include <filesystem>
#include <fstream>

#include "main/blocks/InfoButton.h"
#include "main/core/app/Coordinates.h"
#include "main/core/keys/EventFlags.h"
#include "main/core/shortcuts/ShortcutField.h"
#include "main/core/shortcuts/Shortcuts.h"
#include "main/placement/PinnedWindow.h"
#include "main/settings/FoldRow.h"
#include "main/settings/KeyBadge.h"
#include "main/uitests/ExplorerLog.h"
#include "main/uitests/LookRules.h"
#include "platform/Accessibility.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"
#include "platform/sim/apps/TextEdit.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Separator.h"
#include "tests/settings/SettingsScene.h"
#include "tests/support/InkContrast.h"
#include "tests/support/PictureReference.h"

namespace cv {
namespace {

using Section = SettingsSection;

// Checks the cards that the settings window draws for each fix by clicking and typing in a
// simulated desktop, then reading back the views and the stored preferences. SetUp launches the
// app; a test then opens a page and finds badges, fold rows and shortcut fields through helpers
// that search the page as it stands at that moment. Many actions replace the page's views, so
// lookups are repeated after an action, and a view kept from before serves to tell whether a
// rebuild took place. Which folds are open lives in the "settingsOpenOptions" preference, which
// also carries it from one launch to the next.
class FixCardsTest : public test::SettingsScene {
  protected:
    void SetUp() override {
        SettingsScene::SetUp();
        launch();
    }

    // Selects the page with a real click on its sidebar row. Preferences, switches and permissions
    // that a test sets beforehand are therefore in place when the page appears.
    void openPage(Section section) {
        openSettings();
        click(*settings().navRows().at(section));
    }
    // Matches on the start of the accessibility label: the fix's name followed by " shortcut ".
    // Null means the page has no such badge, which several tests assert as the expected state.
    KeyBadge* badge(Fix fix) {
        const std::string prefix = std::string(fix.name()) + " shortcut ";
        // With a start position of 0, rfind can only match at the very beginning, so this is a
        // "starts with" test and not a search through the whole label.
        for (auto* b : pageViewsOf<KeyBadge>())
            if (b->accessibilityLabel().rfind(prefix, 0) == 0)
                return b;
        return nullptr;
    }
    // Matches on the end of the label, " for " and the fix's name, so the same lookup works
    // whether the fold is open or closed. Null means that the page has no fold row for the fix.
    FoldRow* fold(Fix fix) {
        const std::string suffix = " for " + std::string(fix.name());
        for (auto* f : pageViewsOf<FoldRow>()) {
            const std::string label = f->accessibilityLabel();
            // The length check must come first: for a label shorter than the suffix the unsigned
            // subtraction would wrap to a huge position, and compare would throw.
            if (label.size() >= suffix.size() &&
                label.compare(label.size() - suffix.size(), suffix.size(), suffix) == 0)
                return f;
        }
        return nullptr;
    }
    // The texts of the labels inside a view, joined with " | ".
    static std::string texts(mac::View& view) {
        // Two labels "Options" and "· Auto arrange: off, Sort Now" give "Options | · Auto arrange:
        // off, Sort Now". A view without labels gives an empty string.
        std::string out;
        for (mac::View* v : mac::allViews(&view))
            if (auto* t = dynamic_cast<mac::TextField*>(v))
                out += (out.empty() ? "" : " | ") + t->stringValue();
        return out;
    }
    ShortcutField* field(ShortcutAction action) {
        for (auto* f : pageViewsOf<ShortcutField>())
            if (f->action() == action)
                return f;
        return nullptr;
    }
    // The row (padded container of a row stack) holding a label titled `title`.
    mac::View* rowTitled(const std::string& title) {
        mac::View* v = label(title);
        // The first climb stops at the nearest InsetView. If the label is missing, or has no such
        // ancestor, v is null here, the second climb is skipped and the result is null.
        while (v && v->className() != "InsetView")
            v = v->superview();
        // A folded title sits in a heading stack inside the column; go out to the row.
        while (v && v->superview() && v->superview()->className() != "StackView")
            v = v->superview();
        return v;
    }
    // The row of a card that holds `view`.
    static mac::View* cardRowOf(mac::View* view) {
        // Stops at the view whose grandparent is the CardView. With CardView > container > row >
        // field, a call on the field returns the row. A null view gives null, while a view outside
        // a card ends just below the root of its tree.
        while (view && view->superview() && view->superview()->superview() &&
               view->superview()->superview()->className() != "CardView")
            view = view->superview();
        return view;
    }
    // Reads the preference itself instead of asking FixCards, so tests see exactly what was
    // written, in stored order. A missing value or one that is not a list gives an empty result,
    // and items that are not text are skipped.
    static std::vector<std::string> storedOpen() {
        std::vector<std::string> out;
        auto value = mac::Preferences::standard().value("settingsOpenOptions");
        if (value && value->asList())
            for (const auto& item : *value->asList())
                if (item.asText())
                    out.push_back(*item.asText());
        return out;
    }
};

TEST_F(FixCardsTest, TheWindowsPageAtItsDefaults) {
    openPage(Section::windows);
    ASSERT_NE(badge(Fix::altTab), nullptr);
    EXPECT_EQ(badge(Fix::altTab)->text(), "⌥Tab");
    // This badge only displays the keys; the card's options are reached through its fold row. The
    // badge of minimiseAll below is the opposite case.
    EXPECT_FALSE(badge(Fix::altTab)->hasAction());
    ASSERT_NE(fold(Fix::altTab), nullptr);
    EXPECT_FALSE(fold(Fix::altTab)->isOpen());
    // A closed fold names its first options and counts the rest.
    EXPECT_EQ(texts(*fold(Fix::altTab)), "Options | · window previews, type to search and 4 more");
    EXPECT_EQ(label("Type to search"), nullptr) << "closed";

    // A badge-only fold: no fold row until its badge is clicked.
    EXPECT_EQ(fold(Fix::minimiseAll), nullptr);
    ASSERT_NE(badge(Fix::minimiseAll), nullptr);
    EXPECT_TRUE(badge(Fix::minimiseAll)->hasAction());
    EXPECT_EQ(badge(Fix::minimiseAll)->text(), Shortcuts::text(ShortcutAction::minimiseAll));
    EXPECT_EQ(badge(Fix::minimiseAll)->toolTip(), "Change this shortcut");
    click(*badge(Fix::minimiseAll));
    ASSERT_NE(fold(Fix::minimiseAll), nullptr);
    EXPECT_TRUE(fold(Fix::minimiseAll)->isOpen());
    EXPECT_EQ(texts(*fold(Fix::minimiseAll)), "Hide shortcuts");
    EXPECT_NE(field(ShortcutAction::minimiseAll), nullptr);
    // Opening a fold through its badge is stored just as opening it through a fold row is, under
    // the fix's raw value.
    EXPECT_EQ(storedOpen(), (std::vector<std::string>{"minimiseAll"}));

    // The switch of every card is entered under its fix, identified by its raw value.
    for (Fix fix : Section(Section::windows).fixes()) {
        // Whether keepOnTop has an entry depends on the Screen Recording permission; both cases
        // are checked in KeepOnTopWithAndWithoutThePicturePermission.
        if (fix == Fix::keepOnTop)
            continue;
        // An assertion, not an expectation, because the lookup with at() on the next line needs
        // the entry to exist.
        ASSERT_TRUE(settings().fixSwitches().contains(fix)) << fix.rawValue();
        EXPECT_EQ(settings().fixSwitches().at(fix)->accessibilityIdentifier(), fix.rawValue());
    }
}

// With folds open: every divider in a card stops short of its edges, with the row's own colour
// beside it (never a gap of the card's colour), and every ⓘ can be seen on its card.
TEST_F(FixCardsTest, DividersAreInsetWithNoGapAndInfoButtonsCanBeSeen) {
    // Set before the page is opened, so its first layout already has the three folds open.
    FixCards::setOptionsOpen({"altTab", "snapping", "keepOnTop"});
    for (mac::Appearance appearance : {mac::Appearance::aqua, mac::Appearance::darkAqua}) {
        mac::AppearanceCenter::setSystem(appearance);
        const std::string where = appearance == mac::Appearance::aqua ? "light" : "dark";
        openPage(Section::windows);
        mac::ScrollView& scroll = *settings().pageScroll();
        // These count sightings, not distinct views: a divider that is fully in view at two scroll
        // positions is counted twice.
        int dividers = 0, infoButtons = 0;
        // The page a screenful at a time, each divider and ⓘ judged where it is fully in view.
        for (double top = 0; top < scroll.documentView()->frame().height(); top += 300) {
            // Layout has to follow the scroll and precede the rendering, so that the picture and
            // the rectangles measured below describe the same position.
            scroll.scrollTo({0, top});
            layout();
            // Drawn at scale 2, two pixels to a point. Pixel offsets below are therefore twice the
            // distance in points, and y is halved again for the failure message.
            const mac::Bitmap picture = mac::renderWindow(window(), 2);
            const mac::Rect seen = scroll.convertTo(scroll.bounds(), nullptr);
            auto inView = [&](mac::View& v) {
                const mac::Rect r = v.convertTo(v.bounds(), nullptr);
                // Both rectangles are in window coordinates. The 10 point margin leaves out views
                // that touch the upper or lower edge of the scroll area, where neighbouring pixels
                // could lie outside it.
                return r.minY() >= seen.minY() + 10 && r.maxY() <= seen.maxY() - 10;
            };
            for (auto* line : pageViewsOf<mac::Separator>()) {
                // Separators taller than one point are not dividers between rows, so the check
                // beside the line does not apply to them.
                if (!inView(*line) || line->frame().height() > 1)
                    continue;
                const mac::Rect r = test::pixelRect(*line, window());
                // The sample lies 14 pixels, or 7 points, left of where the line begins. The line
                // must start inside the card for this point to show a row's colour.
                const int y = int(r.midY()), x = int(r.minX()) - 14;
                // Beside the line: the colour of the row above or of the row below it.
                const mac::RGBA beside = picture.pixel(x, y);
                auto same = [&](const mac::RGBA& other) {
                    // Each colour channel may differ by just under 0.02, so tiny rendering
                    // differences do not count as a gap.
                    return std::abs(beside.r - other.r) < 0.02 && std::abs(beside.g - other.g) < 0.02 &&
                           std::abs(beside.b - other.b) < 0.02;
                };
                // The comparison points are 6 pixels, 3 points, above and below. One match is
                // enough, since the rows on either side of a divider may have different colours.
                EXPECT_TRUE(same(picture.pixel(x, y - 6)) || same(picture.pixel(x, y + 6)))
                    << where << " divider at " << top + y / 2.0;
                ++dividers;
            }
            for (auto* info : pageViewsOf<InfoButton>()) {
                // Dimmed rows (the options of a fix that is off) are exempt.
                bool dimmed = false;
                // The walk covers the button and all its ancestors, because a faded ancestor fades
                // everything drawn inside it even when the button's own alpha is 1.
                for (mac::View* v = info; v; v = v->superview())
                    dimmed = dimmed || v->alphaValue() < 1;
                if (!inView(*info) || dimmed)
                    continue;
                EXPECT_GE(test::inkContrast(picture, test::pixelRect(*info, window())), 3)
                    << where << ": " << info->accessibilityLabel();
                ++infoButtons;
            }
            // Only the second screenful is saved and compared with the reference picture. The
            // steps are whole multiples of 300, so the exact comparison of doubles holds.
            if (top == 300) {
                EXPECT_TRUE(picture.writePNG((output() / ("windows-folds-" + where + ".png")).string()));
                EXPECT_TRUE(test::matchesReference(picture, "settings-page-windows-folds-" + where));
            }
            // Each screenful by the rules of look.
            ExplorerLog look;
            // The log is new for each screenful, so its lines belong to this scroll position and
            // appearance alone.
            LookRules(look).check(window(), "Windows");
            EXPECT_TRUE(look.lines().empty())
                << where << " at " << top << ": " << ::testing::PrintToString(look.lines());
        }
        // Without these minimums the test would pass if no divider or button had ever counted as
        // in view, as the checks inside the loops would not have run.
        EXPECT_GT(dividers, 10) << where;
        EXPECT_GT(infoButtons, 5) << where;
        // The window is closed and the scene settled before the next round sets the other
        // appearance and opens the page again.
        window().close();
        scene->settle();
    }
}

TEST_F(FixCardsTest, FoldsAreRememberedSortedAndAcrossLaunches) {
    openPage(Section::windows);
    mac::ScrollView& scroll = *settings().pageScroll();
    scroll.scrollTo({0, 200});
    // The position is read back instead of being assumed to be 200, so the check holds even if the
    // scroll view settles somewhere else.
    const mac::Point before = scroll.scrollPosition();
    click(*fold(Fix::snapping));
    // Asks for the scroll view afresh, because opening a fold may have put a new page in place.
    EXPECT_EQ(settings().pageScroll()->scrollPosition(), before) << "kept at the same scroll position";
    ASSERT_TRUE(fold(Fix::snapping)->isOpen());
    EXPECT_EQ(texts(*fold(Fix::snapping)), "Hide shortcuts");
    EXPECT_NE(label("Click a shortcut, then press the new keys."), nullptr) << "six shortcuts get the hint";
    // Back to the top, so that the altTab fold can be reached by the click.
    settings().pageScroll()->scrollTo({0, 0});
    layout();
    click(*fold(Fix::altTab));
    // Snapping was opened first but is stored second: the order is by name, not by time.
    EXPECT_EQ(storedOpen(), (std::vector<std::string>{"altTab", "snapping"}));
    EXPECT_NE(label("Type to search"), nullptr);

    // Dropping the delegate ends the running app. The new launch can know of the open folds only
    // through what was stored.
    delegate.reset();
    launch();
    openPage(Section::windows);
    EXPECT_TRUE(fold(Fix::altTab)->isOpen());
    EXPECT_TRUE(fold(Fix::snapping)->isOpen());
    // A press through accessibility toggles the fold like a click; here it closes it, and only its
    // own name leaves the stored list.
    ASSERT_TRUE(fold(Fix::altTab)->accessibilityPerformPress());
    EXPECT_EQ(storedOpen(), (std::vector<std::string>{"snapping"}));
}

TEST_F(FixCardsTest, ASwitchedOffFixDimsItsOptionsButKeepsItsInfoButtons) {
    FixCards::setOptionsOpen({"altTab"});
    setOn(Fix::altTab, false);
    openPage(Section::windows);
    mac::View* typeToSearch = rowTitled("Type to search");
    ASSERT_NE(typeToSearch, nullptr);
    EXPECT_DOUBLE_EQ(typeToSearch->alphaValue(), 0.45);
    int controls = 0, infos = 0;
    for (mac::View* v : mac::allViews(typeToSearch)) {
        // Info buttons are picked out first so they are never judged as option controls: they must
        // stay enabled while the row's real control is disabled.
        if (auto* info = dynamic_cast<InfoButton*>(v)) {
            EXPECT_TRUE(info->isEnabled());
            ++infos;
        } else if (auto* control = dynamic_cast<mac::Control*>(v);
                   control && !dynamic_cast<mac::TextField*>(v)) {
            EXPECT_FALSE(control->isEnabled());
            ++controls;
        }
    }
    // Exact counts prove that the loop met both kinds of view; with none found, its expectations
    // would pass unrun.
    EXPECT_EQ(controls, 1);
    EXPECT_EQ(infos, 1);
    ASSERT_NE(fold(Fix::altTab), nullptr);
    // The fold row dims its content and not itself: the first subview is at 0.55 while the row
    // stays at 1.
    EXPECT_DOUBLE_EQ(fold(Fix::altTab)->subviews().front()->alphaValue(), 0.55);
    EXPECT_DOUBLE_EQ(fold(Fix::altTab)->alphaValue(), 1.0);

    // Switching it back on through its switch stores the switch and rebuilds the page.
    const auto old = settings().pageHost()->subviews().front();
    click(*settings().fixSwitches().at(Fix::altTab));
    EXPECT_TRUE(delegate->core.switches.isSwitchedOn(Fix::altTab));
    EXPECT_NE(settings().pageHost()->subviews().front(), old);
    // The row is looked up again because typeToSearch belongs to the page that was just replaced.
    EXPECT_DOUBLE_EQ(rowTitled("Type to search")->alphaValue(), 1.0);
}

TEST_F(FixCardsTest, KeepOnTopWithAndWithoutThePicturePermission) {
    openPage(Section::windows);
    ASSERT_NE(badge(Fix::keepOnTop), nullptr);
    EXPECT_EQ(badge(Fix::keepOnTop)->text(), Shortcuts::text(ShortcutAction::keepOnTop));
    EXPECT_TRUE(settings().fixSwitches().contains(Fix::keepOnTop));

    // Withdrawing the permission changes only the simulated system, so the page is reloaded by
    // hand to show it at once.
    scene->desktop().permissions().screenRecording = false;
    settings().reloadPage();
    layout();
    EXPECT_EQ(badge(Fix::keepOnTop), nullptr);
    EXPECT_FALSE(settings().fixSwitches().contains(Fix::keepOnTop));
    mac::View* card = rowTitled("Keep on top");
    ASSERT_NE(card, nullptr);
    std::vector<mac::Button*> buttons;
    // Without the permission the card still draws a switch, but one that is off, disabled and
    // absent from fixSwitches, so it has to be found by walking the card.
    mac::Switch* off = nullptr;
    for (mac::View* v : mac::allViews(card)) {
        if (auto* b = dynamic_cast<mac::Button*>(v); b && b->title() == "Allow…")
            buttons.push_back(b);
        if (auto* s = dynamic_cast<mac::Switch*>(v))
            off = s;
    }
    ASSERT_EQ(buttons.size(), 1u);
    ASSERT_NE(off, nullptr);
    EXPECT_FALSE(off->isOn());
    EXPECT_FALSE(off->isEnabled());
    EXPECT_NE(texts(*card).find("Needs macOS's Screen Recording permission"), std::string::npos);
    // The options stay reachable without the permission: the fold opens and shows the shortcut
    // field and every border and sound option.
    click(*fold(Fix::keepOnTop));
    EXPECT_NE(field(ShortcutAction::keepOnTop), nullptr);
    for (const char* title : {"Show a border around a window kept on top", "Border colour",
                              "Border thickness", "Play a sound when keeping a window on top"})
        EXPECT_NE(label(title), nullptr) << title;
}

TEST_F(FixCardsTest, PreviewsWithdrawnShowTheirRowUnderAClosedFold) {
    // The preference stays on while the permission is gone. That combination brings the previews
    // row out from under the closed fold, with the other options still hidden.
    mac::Preferences::standard().set("altTabPreviews", true);
    scene->desktop().permissions().screenRecording = false;
    openPage(Section::windows);
    EXPECT_FALSE(fold(Fix::altTab)->isOpen());
    EXPECT_NE(label("Show window previews"), nullptr);
    EXPECT_EQ(label("Type to search"), nullptr);
    click(*fold(Fix::altTab));
    // Live previews build on window previews, so with those unavailable the row explains what to
    // turn on first and its switch is off and disabled.
    mac::View* live = rowTitled("Live previews");
    ASSERT_NE(live, nullptr);
    EXPECT_NE(texts(*live).find("Turn on Show window previews first."), std::string::npos);
    for (mac::View* v : mac::allViews(live))
        if (auto* s = dynamic_cast<mac::Switch*>(v)) {
            EXPECT_FALSE(s->isOn());
            EXPECT_FALSE(s->isEnabled());
        }
}

TEST_F(FixCardsTest, TheDesktopCardFollowsItsSwitch) {
    // This card drops its fold altogether when the fix is off, whereas altTab keeps its options
    // and dims them.
    setOn(Fix::desktopTopLeft, false);
    openPage(Section::finder);
    EXPECT_EQ(fold(Fix::desktopTopLeft), nullptr) << "off: the main row alone";
    setOn(Fix::desktopTopLeft, true);
    FixCards::setOptionsOpen({"desktopTopLeft"});
    // The switch and the open folds were changed outside the page, so it is reloaded before the
    // views are looked up.
    settings().reloadPage();
    layout();
    ASSERT_NE(fold(Fix::desktopTopLeft), nullptr);
    EXPECT_NE(label("Auto arrange"), nullptr);
    EXPECT_NE(label("Sort now"), nullptr);
    FixCards::setOptionsOpen({});
    settings().reloadPage();
    EXPECT_EQ(texts(*fold(Fix::desktopTopLeft)), "Options | · Auto arrange: off, Sort Now");
}

TEST_F(FixCardsTest, ASearchOpensAFoldWithoutStoringIt) {
    openPage(Section::windows);
    // The word matches options inside the keepOnTop fold. The fold opens to show them, but the
    // stored list stays empty.
    search("border");
    EXPECT_EQ(settings().selected(), Section::windows);
    ASSERT_NE(fold(Fix::keepOnTop), nullptr);
    EXPECT_TRUE(fold(Fix::keepOnTop)->isOpen());
    EXPECT_TRUE(storedOpen().empty());
    // Clicking a fold that only the search holds open keeps it open and stores it, so it stays
    // open once the search is cleared.
    click(*fold(Fix::keepOnTop));
    EXPECT_EQ(storedOpen(), (std::vector<std::string>{"keepOnTop"}));
    search("");
    EXPECT_TRUE(fold(Fix::keepOnTop)->isOpen());
}

TEST_F(FixCardsTest, RecordingAShortcutChangesTheBadgeAndOffersTheReset) {
    openPage(Section::windows);
    ASSERT_NE(badge(Fix::minimiseAll), nullptr);
    click(*badge(Fix::minimiseAll));
    ASSERT_NE(field(ShortcutAction::minimiseAll), nullptr);
    // Taken from the action's default, so the sentence, the tool tip and the label are checked
    // without spelling out the keys here.
    const std::string original = ShortcutAction(ShortcutAction::minimiseAll).defaultShortcut().display();
    // The click puts the field into recording, so the key press that follows is taken as the new
    // shortcut.
    click(*field(ShortcutAction::minimiseAll));
    scene->press(mac::KeyCode::k, Flag::control | Flag::option);
    scene->settle();
    layout();
    ASSERT_NE(badge(Fix::minimiseAll), nullptr);
    EXPECT_EQ(badge(Fix::minimiseAll)->text(), "⌃⌥K");
    mac::View* row = cardRowOf(field(ShortcutAction::minimiseAll));
    ASSERT_NE(row, nullptr);
    EXPECT_NE(texts(*row).find(" Originally " + original + "."), std::string::npos);
    mac::Button* reset = nullptr;
    // The reset button is recognised by its tool tip, which names the keys it goes back to; the
    // row may hold other buttons.
    for (mac::View* v : mac::allViews(row))
        if (auto* b = dynamic_cast<mac::Button*>(v); b && b->toolTip() == "Back to " + original)
            reset = b;
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->accessibilityLabel(), "Use " + original + " again");
    click(*reset);
    EXPECT_EQ(badge(Fix::minimiseAll)->text(), original);
    EXPECT_TRUE(Shortcuts::isDefault(ShortcutAction::minimiseAll));

    // Removing the New menu's shortcut takes its badge away.
    click(*settings().navRows().at(Section::finder));
    ASSERT_NE(badge(Fix::newItem), nullptr);
    click(*badge(Fix::newItem));
    ASSERT_NE(field(ShortcutAction::newItem), nullptr);
    click(*field(ShortcutAction::newItem));
    // While the field is recording, Backspace clears the shortcut instead of becoming the new one.
    scene->press(mac::KeyCode::backspace);
    scene->settle();
    layout();
    EXPECT_EQ(badge(Fix::newItem), nullptr);
}

TEST_F(FixCardsTest, SwitchingHomeAndEndOffFromItsCardStopsTheFix) {
    openPage(Section::typing);
    mac::Switch& homeEnd = *settings().fixSwitches().at(Fix::homeEnd);
    ASSERT_TRUE(homeEnd.isOn());
    click(homeEnd);
    EXPECT_EQ(mac::Preferences::standard().boolean("homeEnd"), false);

    const auto file = home->home().root() / "Documents" / "note.txt";
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // text is on disk before the file is opened.
    std::ofstream(file) << "first line";
    ASSERT_TRUE(mac::Workspace::openFiles({file.string()}));
    scene->settle();
    auto running = mac::RunningApplication::withBundleIdentifier(mac::sim::TextEdit::bundleID);
    ASSERT_FALSE(running.empty());
    auto text = mac::AXElement::application(running.at(0).processIdentifier())
                    .get<mac::AXElement>("AXFocusedUIElement")
                    .value();
    // Places the caret after the third character with nothing selected. From offset 0, a jump to
    // the start of the line would go unnoticed.
    ASSERT_EQ(text.setAttribute("AXSelectedTextRange", mac::TextRange{3, 0}), mac::AXError::success);
    scene->press(mac::KeyCode::home);
    EXPECT_EQ(text.get<mac::TextRange>("AXSelectedTextRange"), (mac::TextRange{3, 0})) << "Home only scrolls";
}

TEST_F(FixCardsTest, ChangesFromTheStatusMenuShowWithinASecond) {
    openPage(Section::typing);
    mac::Switch& scroll = *settings().fixSwitches().at(Fix::mouseScroll);
    // The test flips whatever state it finds, so it does not depend on the default of this fix.
    const bool was = scroll.isOn();
    const auto page = settings().pageHost()->subviews().front();
    setOn(Fix::mouseScroll, !was);
    // A little over a second, so at least one of the window's periodic refreshes has passed.
    scene->wait(1.2);
    EXPECT_EQ(scroll.isOn(), !was);
    // The same first subview shows that the switch was updated in place, which is also why the
    // reference taken at the start can still be read.
    EXPECT_EQ(settings().pageHost()->subviews().front(), page) << "no options: no rebuild";

    click(*settings().navRows().at(Section::windows));
    settings().pageScroll()->scrollTo({0, 150});
    const mac::Point position = settings().pageScroll()->scrollPosition();
    const auto windowsPage = settings().pageHost()->subviews().front();
    setOn(Fix::altTab, false);
    scene->wait(1.2);
    // A fix with options needs new views for its dimmed rows, so the page is rebuilt, and the
    // scroll position has to be carried over to it.
    EXPECT_NE(settings().pageHost()->subviews().front(), windowsPage) << "options: rebuilt";
    EXPECT_EQ(settings().pageScroll()->scrollPosition(), position);
    EXPECT_FALSE(settings().fixSwitches().at(Fix::altTab)->isOn());
}

TEST_F(FixCardsTest, WrongTypedSettingsReadAsTheirDefaults) {
    auto prefs = mac::Preferences::standard();
    struct Row {
        const char* name;
        mac::PrefValue value;
    } rows[] = {
        {"a text", mac::PrefValue(std::string("altTab"))},
        {"numbers", mac::PrefValue(mac::PrefValue::List{int64_t{1}, int64_t{2}})},
        {"unknown names", mac::PrefValue(mac::PrefValue::List{std::string("nope"), std::string("altTab")})},
    };
    for (const auto& row : rows) {
        prefs.set("settingsOpenOptions", row.value);
        const auto open = FixCards::optionsOpen();
        // Only the third row is expected to hold altTab: a text or a list of numbers reads as
        // nothing open, while an unknown name does not spoil the known one beside it.
        EXPECT_EQ(open.contains("altTab"), std::string(row.name) == "unknown names") << row.name;
    }
    // A number where a yes or no belongs, a number for a size and a text that names no thickness:
    // each must fall back to its default below.
    prefs.set("showAllDescriptions", int64_t{1});
    prefs.set("dockPreviewSize", int64_t{7});
    prefs.set("keepOnTopThickness", std::string("x"));
    prefs.set("settingsOpenOptions", mac::PrefValue::List{std::string("nope"), std::string("dockPreviews"),
                                                          std::string("keepOnTop")});
    openPage(Section::windows);
    EXPECT_FALSE(SettingsController::showAllDescriptions());
    ASSERT_NE(fold(Fix::dockPreviews), nullptr);
    EXPECT_TRUE(fold(Fix::dockPreviews)->isOpen());
    std::vector<std::string> chosen;
    for (auto* p : pageViewsOf<mac::PopUpButton>())
        chosen.push_back(p->titleOfSelectedItem());
    // In page order: the Dock preview size, the border colour, which was left unset, and the
    // border thickness. The stored 7 and "x" have no effect.
    EXPECT_EQ(chosen, (std::vector<std::string>{"Small", "Accent colour", "Medium"}));
    // Pressing a fold row writes the set back sorted, the unknown name with it.
    click(*fold(Fix::keepOnTop));
    EXPECT_EQ(storedOpen(), (std::vector<std::string>{"dockPreviews", "nope"}));
}

TEST_F(FixCardsTest, StyleOptionsRestyleAPinnedWindowAtOnceAndThePreviewSizeReachesTheDock) {
    setOn(Fix::keepOnTop, true);
    auto& notes = scene->launch("com.example.Notes", "Notes");
    const uint32_t window = scene->openWindow(notes, "Notes", {200, 150, 500, 300});
    scene->desktop().activate(notes.pid());
    scene->settle();
    // This shortcut pins the active window, so Notes has to be activated and settled first.
    scene->press(mac::KeyCode::t, Flag::control | Flag::option);
    scene->wait(0.05);
    ASSERT_EQ(delegate->keepOnTop.pinnedIDs(), std::vector<uint32_t>{window});
    const auto& pin = delegate->keepOnTop.pins().front();
    // Reads the panel's frame anew at each call and flips it into the top-left coordinates in
    // which the window was opened.
    auto panel = [&] { return Coordinates::flip(pin->panel().frame()); };
    // The panel extends 4 points beyond the window on every side: 200 - 4 = 196, 150 - 4 = 146,
    // 500 + 8 = 508 and 300 + 8 = 308.
    EXPECT_EQ(panel(), (mac::Rect{196, 146, 508, 308}));

    mac::Preferences::standard().set(
        "settingsOpenOptions", mac::PrefValue::List{std::string("dockPreviews"), std::string("keepOnTop")});
    // The pinned window floats over the settings window, so the page is chosen and its controls
    // are worked without clicks that the pin would take.
    openSettings();
    settings().select(Section::windows);
    layout();
    // Chooses `title` in the page's pop-up that offers it, as choosing it from the pop-up's
    // menu does.
    auto choose = [&](const std::string& title) {
        for (auto* p : pageViewsOf<mac::PopUpButton>())
            if (p->selectItem(title)) {
                p->sendAction();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(choose("Thick"));
    // Thick reaches 6 points out: 200 - 6 = 194 and 500 + 12 = 512. The pin follows without being
    // pinned again.
    EXPECT_EQ(panel(), (mac::Rect{194, 144, 512, 312}));
    EXPECT_EQ(KeepOnTop::thickness(), KeepOnTop::Thickness::thick);
    ASSERT_TRUE(choose("Pink"));
    EXPECT_EQ(KeepOnTop::borderColour(), KeepOnTop::BorderColour::pink);

    // Switching the border off reshapes the pin to the window itself.
    mac::Switch* border = nullptr;
    for (mac::View* v : mac::allViews(rowTitled("Show a border around a window kept on top")))
        if (auto* s = dynamic_cast<mac::Switch*>(v))
            border = s;
    ASSERT_NE(border, nullptr);
    // Pressed through accessibility, since a click at the switch could land on the floating pin.
    ASSERT_TRUE(border->accessibilityPerformPress());
    scene->settle();
    EXPECT_FALSE(KeepOnTop::showBorder());
    EXPECT_EQ(panel(), (mac::Rect{200, 150, 500, 300}));

    ASSERT_TRUE(choose("Large"));
    EXPECT_EQ(DockPreviews::size(), DockPreviews::Size::large);
}

TEST_F(FixCardsTest, ShowAllDescriptionsUnfoldsEveryRow) {
    openPage(Section::typing);
    EXPECT_FALSE(pageViewsOf<InfoButton>().empty());
    // The reference serves only until the reload below; after that the first button is looked up
    // again.
    InfoButton& info = *pageViewsOf<InfoButton>().front();
    click(info);
    EXPECT_TRUE(info.isOpen());
    EXPECT_EQ(info.accessibilityValue(), "Description shown");
    settings().reloadPage();
    // Which descriptions are open is remembered outside the views, so the new button starts open.
    EXPECT_TRUE(pageViewsOf<InfoButton>().front()->isOpen()) << "still open after a rebuild";
    click(*settings().showAllSwitch());
    EXPECT_TRUE(SettingsController::showAllDescriptions());
    // With every description shown there is nothing left to unfold, so the info buttons are gone
    // from the page.
    EXPECT_TRUE(pageViewsOf<InfoButton>().empty());
    click(*settings().showAllSwitch());
    // Turning the switch off brings the buttons back all closed, including the one that was opened
    // before.
    for (auto* b : pageViewsOf<InfoButton>())
        EXPECT_FALSE(b->isOpen()) << "emptied";
}

}  // namespace
}  // namespace cv
