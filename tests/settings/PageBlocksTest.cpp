// The settings pages' building blocks, the key tables and the page list, as data and views.

#include "main/blocks/ClosureSwitch.h"
#include "main/blocks/InfoButton.h"
#include "main/blocks/KeyListView.h"
#include "main/blocks/PageBlocks.h"
#include "main/core/shortcuts/Shortcuts.h"
#include "main/settings/SettingsController.h"
#include "main/taskmanager/TaskManagerSettings.h"
#include "platform/Preferences.h"
#include "platform/ui/GridView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Separator.h"
#include "tests/settings/SettingsScene.h"

namespace cv {
namespace {

using Section = SettingsSection;

// Checks the pieces the settings pages are made of, from colours, cards, headings and rows to the
// tables of keys and the list of fixes on each page. The view tests build a piece directly, most
// of them through the shared `blocks` member, then walk the resulting tree with the helpers below
// and compare widths, colours or texts. The modes set on `blocks`, nesting and collapsing, act
// while a row is being built, so a test sets them before it calls `row`. Colour tests that switch
// the appearance let the scene settle before they read a layer.
class PageBlocksTest : public test::SettingsScene {
  protected:
    // A closure rather than a fixed value, so the blocks can ask again after a test has switched
    // the appearance.
    PageBlocks blocks{[] { return mac::AppearanceCenter::effective(); }};

    // Gives the view a frame but sets no fixed width on it, so a fixed width found later was put
    // there by the block under test.
    static std::shared_ptr<mac::View> box(double w, double h) {
        return std::make_shared<mac::View>(mac::Rect{0, 0, w, h});
    }
    // Matches by dynamic_cast, so subclasses of T count too and hidden views are not filtered out
    // here. The pointers are borrowed from the tree: keep the root alive while using them.
    template <class T>
    static std::vector<T*> all(mac::View& root) {
        std::vector<T*> out;
        for (mac::View* v : mac::allViews(&root))
            if (auto* t = dynamic_cast<T*>(v))
                out.push_back(t);
        return out;
    }
    // The width of the text column of a row made by `row`.
    static double columnWidth(mac::View& row) {
        // The text column is recognised as the first vertical stack that has a fixed width. A row
        // laid out with another such stack ahead of it would be measured wrongly.
        for (auto* s : all<mac::StackView>(row))
            if (s->orientation() == mac::LayoutAxis::vertical && s->fixedWidth())
                return *s->fixedWidth();
        // No expected width is negative, so a row without a text column fails the comparison
        // instead of passing by chance.
        return -1;
    }
};

TEST_F(PageBlocksTest, PaletteColoursFollowTheAppearanceTheyAreResolvedIn) {
    struct Row {
        const char* name;
        const mac::Color& colour;
        // The exact colour under aqua. The loop also requires the dark colour to differ from it,
        // so a palette entry that ignores the appearance fails.
        mac::RGBA light;
    } rows[] = {
        {"sidebar", sidebarColour(), {0.925, 0.925, 0.935, 1}},
        {"page", pageColour(), {0.949, 0.949, 0.957, 1}},
        {"card", cardColour(), {1, 1, 1, 1}},
        {"border", cardBorder(), {0.878, 0.878, 0.894, 1}},
        {"heading", headingOrange(), {0.68, 0.31, 0.0, 1}},
        {"options", optionBackground(), {0.969, 0.969, 0.976, 1}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.colour.resolved(mac::Appearance::aqua), row.light) << row.name;
        EXPECT_NE(row.colour.resolved(mac::Appearance::darkAqua), row.light) << row.name;
    }
    EXPECT_EQ(headingOrange().resolved(mac::Appearance::darkAqua), (mac::RGBA{1.0, 0.624, 0.039, 1}));
    // Just the alpha is pinned here: in dark the card is a 7% tint that lets the page show
    // through, where in light it is opaque white.
    EXPECT_EQ(cardColour().resolved(mac::Appearance::darkAqua).a, 0.07);
    EXPECT_EQ(optionBackground().resolved(mac::Appearance::darkAqua), (mac::RGBA{0, 0, 0, 0.22}));
    EXPECT_TRUE(isDark(mac::Appearance::darkAqua));
    EXPECT_FALSE(isDark(mac::Appearance::aqua));
}

TEST_F(PageBlocksTest, BoxedCardsKeepTheirColoursAndCardBoxesRepaint) {
    auto boxed = blocks.boxed(box(100, 20));
    auto card = cardBox(box(100, 20));
    EXPECT_EQ(boxed->fixedWidth(), PageBlocks::groupWidth);
    EXPECT_FALSE(card->fixedWidth()) << "a card box sets no width";
    EXPECT_EQ(card->frame().size, (mac::Size{100, 20}));
    // Both cards were built before this switch, so what follows tests repainting of existing
    // views, not the colours chosen at creation.
    mac::AppearanceCenter::setApplication(mac::Appearance::darkAqua);
    scene->settle();
    // The boxed card stays opaque white in dark, while the card box below must take the dark card
    // colour.
    EXPECT_EQ(boxed->layer()->backgroundColor, (mac::RGBA{1, 1, 1, 1}));
    EXPECT_EQ(card->layer()->backgroundColor, cardColour().resolved(mac::Appearance::darkAqua));
    EXPECT_EQ(card->layer()->cornerRadius, 10);
    EXPECT_EQ(card->layer()->borderWidth, 1);
}

TEST_F(PageBlocksTest, GroupsPutNarrowerHairlinesBetweenTheirViews) {
    // One view is the edge case: it needs no line at all. Three views need two, one in each gap.
    for (size_t n : {1u, 3u}) {
        std::vector<std::shared_ptr<mac::View>> views;
        for (size_t i = 0; i < n; ++i)
            views.push_back(box(50, 30));
        auto card = blocks.group(views, 400);
        auto lines = all<mac::Separator>(*card);
        EXPECT_EQ(lines.size(), n - 1);
        // The hairline is 28 points narrower than the card: 400 - 28 = 372. The views themselves
        // are stretched to the full 400.
        for (auto* line : lines)
            EXPECT_EQ(line->fixedWidth(), 372);
        EXPECT_EQ(card->fixedWidth(), 400);
        for (auto& v : views)
            EXPECT_EQ(v->fixedWidth(), 400);
    }
}

TEST_F(PageBlocksTest, HeadingsLeaveTwentyPointsOnlyAfterMoreThanTheTitle) {
    mac::StackView stack(mac::LayoutAxis::vertical);
    stack.setSpacing(12);
    auto title = box(10, 10);
    stack.addArrangedSubview(title);
    blocks.addHeading("Keyboard", stack);
    // With nothing but the title above it, the heading leaves the stack's ordinary spacing of 12
    // after the title.
    EXPECT_EQ(stack.customSpacing(*title), 12);
    // The heading is the last arranged view at this point, and it sits closer, at 7, to whatever
    // is added next.
    EXPECT_EQ(stack.customSpacing(*stack.arrangedSubviews().back()), 7);
    // The heading is given as "Keyboard" and shown in capitals. Searching for the word allows
    // other characters around it.
    EXPECT_NE(all<mac::TextField>(*stack.arrangedSubviews().back()).front()->stringValue().find("KEYBOARD"),
              std::string::npos);
    auto card = box(10, 10);
    stack.addArrangedSubview(card);
    blocks.addHeading("Mouse", stack);
    // The stack now holds title, heading and card, so the second heading widens the gap after the
    // card from 12 to 20.
    EXPECT_EQ(stack.customSpacing(*card), 20);
}

TEST_F(PageBlocksTest, RowsGiveTheirTextTheRoomTheControlLeaves) {
    struct Row {
        const char* name;
        bool nesting;
        // A negative width stands for a row with no control.
        double controlWidth;
        // A control 50 wide leaves the column at its full 390, while one 100 wide cuts it to 366.
        // Nesting takes a further 18 off either result: 390 becomes 372 and 366 becomes 348.
        double expected;
    } rows[] = {
        {"no control", false, -1, 390},          {"nested, no control", true, -1, 372},
        {"narrow control", false, 50, 390},      {"wide control", false, 100, 366},
        {"nested wide control", true, 100, 348},
    };
    for (const auto& row : rows) {
        blocks.nesting = row.nesting;
        auto control = row.controlWidth < 0 ? nullptr : box(row.controlWidth, 20);
        if (control)
            control->setFixedWidth(row.controlWidth);
        auto view = blocks.row({.title = "Title", .detail = "Detail", .control = control});
        EXPECT_EQ(columnWidth(*view), row.expected) << row.name;
    }
    blocks.nesting = false;
}

TEST_F(PageBlocksTest, FoldedRowsShowTitleInfoAndControlAndUnfoldOnClick) {
    // Must be set before the row is built, since it decides whether the row gets an info button
    // and a hidden description.
    blocks.collapsing = true;
    auto folded =
        blocks.row({.title = "Fold me", .detail = "Hidden text", .control = std::make_shared<mac::Switch>()});
    auto infos = all<InfoButton>(*folded);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0]->accessibilityLabel(), "More about Fold me");
    EXPECT_EQ(infos[0]->accessibilityValue(), "Description hidden");
    mac::TextField* detail = nullptr;
    // The folded description is present in the tree and merely hidden, so it can be found by its
    // text before the click.
    for (auto* t : all<mac::TextField>(*folded))
        if (t->stringValue() == "Hidden text")
            detail = t;
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->isHidden());
    infos[0]->performClick();
    EXPECT_FALSE(detail->isHidden());
    EXPECT_TRUE(infos[0]->isOpen());
    EXPECT_EQ(infos[0]->contentTintColor()->resolved(mac::Appearance::aqua),
              mac::Color::systemBlue().resolved(mac::Appearance::aqua));
    // The open state is kept in `blocks` under the row's title, not in the button. That is how the
    // second row with the same title, built below, starts open.
    EXPECT_TRUE(blocks.openDescriptions().contains("Fold me"));
    auto again = blocks.row({.title = "Fold me", .detail = "Hidden text"});
    EXPECT_TRUE(all<InfoButton>(*again).front()->isOpen()) << "stays open when rebuilt";
    // `alwaysShowDetail` wins over collapsing: the row has no info button, so its text cannot be
    // folded away.
    auto always = blocks.row({.title = "Always", .detail = "Shown", .alwaysShowDetail = true});
    EXPECT_TRUE(all<InfoButton>(*always).empty());
    blocks.collapsing = false;
}

TEST_F(PageBlocksTest, NestedControlsComeOutSmallHoweverDeep) {
    blocks.nesting = true;
    auto popUp = mac::PopUpButton::make({"One", "Two"});
    auto button = mac::Button::push("Go");
    // Puts the button two stacks deep, so shrinking just the control's direct children would miss
    // it.
    auto inner = mac::StackView::make(mac::LayoutAxis::horizontal, {button});
    auto outer = mac::StackView::make(mac::LayoutAxis::horizontal, {popUp, inner});
    // The returned row is not needed: the row resizes the very controls it was handed, and those
    // are still held here.
    blocks.row({.title = "Nested", .detail = "x", .control = outer});
    EXPECT_EQ(popUp->controlSize(), mac::ControlSize::small);
    EXPECT_EQ(popUp->font().pointSize(), 11);
    EXPECT_EQ(button->controlSize(), mac::ControlSize::small);
    EXPECT_EQ(button->font().pointSize(), 11);
    blocks.nesting = false;
}

TEST_F(PageBlocksTest, ClosureSwitchesRunTheirHandlerOnlyWhenMadeWithOne) {
    std::vector<bool> seen;
    auto made = std::make_shared<ClosureSwitch>([&](bool on) { seen.push_back(on); });
    EXPECT_EQ(made->frame().size, (mac::Size{0, 0}));
    made->performClick();
    made->performClick();
    // The handler receives the state after the click: the switch starts off, so the first click
    // reports true and the second false.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    // Made from a frame, the switch has an empty handler, and a click on it must still return
    // normally.
    ClosureSwitch plain(mac::Rect{0, 0, 40, 20});
    plain.performClick();
    EXPECT_FALSE(plain.handler);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(PageBlocksTest, DescendantsListSubviewsBeforeTheirChildren) {
    mac::View empty;
    // The root itself is not part of its descendants, so a view without subviews gives an empty
    // list.
    EXPECT_TRUE(descendants(empty).empty());
    auto child = box(1, 1);
    auto grandchild = box(1, 1);
    child->addSubview(grandchild);
    auto other = box(1, 1);
    mac::View root;
    root.addSubview(child);
    root.addSubview(other);
    // Level by level: both children come before the grandchild. A depth-first walk would give
    // child, grandchild, other.
    EXPECT_EQ(descendants(root), (std::vector<mac::View*>{child.get(), other.get(), grandchild.get()}));
}

TEST_F(PageBlocksTest, FoldTextsByFix) {
    launch();
    struct Row {
        Fix fix;
        // The count is handed to `foldText`, not looked up. It appears in summaries such as "5
        // shortcuts" and decides between singular and plural, while snapping shows fixed words
        // despite its 6.
        int shortcuts;
        // Long lists name the first few entries and count the rest: finderKeys names five keys and
        // "6 more", which makes the 11 rows its key table has in KeyTablesWordForWord. An empty
        // summary is allowed, as for homeEnd.
        std::string title, summary;
    } rows[] = {
        {Fix::finderKeys, 0, "Keys", "Enter, F2, Delete, Ctrl+L, Ctrl+Shift+C and 6 more"},
        {Fix::snapping, 6, "Shortcuts", "halves, quarters, other screen"},
        {Fix::windowsShortcuts, 5, "Shortcuts", "5 shortcuts"},
        {Fix::altTab, 0, "Options", "window previews, type to search and 4 more"},
        {Fix::dockPreviews, 0, "Options", "preview size: Small"},
        {Fix::keepOnTop, 1, "Options", "shortcut, border, sound"},
        {Fix::desktopTopLeft, 0, "Options", "Auto arrange: off, Sort Now"},
        {Fix::taskManager, 1, "Options", "Task Manager or Activity Monitor"},
        {Fix::minimiseAll, 1, "Shortcuts", "1 shortcut"},
        {Fix::clipboardHistory, 2, "Shortcuts", "2 shortcuts"},
        {Fix::homeEnd, 0, "Options", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(settings().cards().foldText(row.fix, row.shortcuts), std::make_pair(row.title, row.summary))
            << row.fix.rawValue();
}

TEST_F(PageBlocksTest, PagesListEveryFixOnceInTheCoresPageOrder) {
    std::vector<Fix> seen;
    const std::pair<Section::Value, FixPage> pages[] = {{Section::finder, FixPage::finder},
                                                        {Section::typing, FixPage::typing},
                                                        {Section::windows, FixPage::windows},
                                                        {Section::shortcuts, FixPage::shortcuts}};
    for (auto [section, page] : pages) {
        // Compared before sorting, so the order within each page counts as well as its contents.
        EXPECT_EQ(Section(section).fixes(), fixesOn(page)) << Section(section).rawValue();
        for (Fix f : Section(section).fixes())
            seen.push_back(f);
    }
    // Pages are not in the order of `allCases`, so the collected fixes are sorted by index first.
    // Equality then proves both halves: a fix on no page leaves the list short, and one on two
    // pages makes it too long.
    std::sort(seen.begin(), seen.end(), [](Fix a, Fix b) { return a.index() < b.index(); });
    EXPECT_EQ(seen, std::vector<Fix>(Fix::allCases.begin(), Fix::allCases.end()));
    for (Section::Value s : Section::allCases) {
        EXPECT_EQ(Section::fromRawValue(Section(s).rawValue()), Section(s));
        EXPECT_TRUE(mac::Picture::hasSymbol(std::string(Section(s).symbol()))) << Section(s).symbol();
    }
    // A raw value that matches no section gives nullopt rather than some default page.
    EXPECT_EQ(Section::fromRawValue("general"), std::nullopt);
    const std::string text = Section(Section::windows).searchText();
    // Lowering the text again changes nothing, which shows it is already in lower case.
    EXPECT_EQ(text, lowerCased(text));
    // `rfind` with position 0 can match at the very start alone, so this is a prefix test. The two
    // spaces surround the empty keywords.
    EXPECT_EQ(text.rfind("windows  alt-tab", 0), 0u) << "title, empty keywords, then the fixes";
}

TEST_F(PageBlocksTest, KeyTablesWordForWord) {
    // A fix without a key table gives nullopt, so callers must check before reading it. The
    // `value()` calls below throw if a table is missing.
    EXPECT_EQ(KeyList::of(Fix::altTab, false), std::nullopt);
    const auto homeEnd = KeyList::of(Fix::homeEnd, false).value();
    EXPECT_EQ(homeEnd.intro, "Left alone in Word, Excel, VS Code and Terminal, which have their own.");
    ASSERT_EQ(homeEnd.groups.size(), 1u);
    EXPECT_EQ(homeEnd.groups[0].items,
              (std::vector<KeyList::Item>{{"Home  End", "Start or end of the line"},
                                          {"⌃Home  ⌃End", "Top or bottom of the document"},
                                          {"add ⇧", "Select as you go"}}));
    EXPECT_EQ(KeyList::of(Fix::finderKeys, false)->groups[0].items.size(), 11u);
    EXPECT_EQ(KeyList::of(Fix::ctrlAsCommand, false)->groups[0].items.back(),
              (KeyList::Item{"⌃Backspace", "Delete a word"}));

    // The expected text is built from the current shortcuts rather than written out, so the table
    // has to follow the shortcuts in force.
    const auto snapping = KeyList::of(Fix::snapping, false).value();
    EXPECT_EQ(snapping.groups[0].items[0].keys,
              Shortcuts::text(ShortcutAction::snapLeft) + "  " + Shortcuts::text(ShortcutAction::snapRight));

    const auto windows = KeyList::of(Fix::windowsShortcuts, false).value();
    ASSERT_EQ(windows.groups.size(), 2u);
    EXPECT_EQ(windows.groups[0].heading, "Always on");
    EXPECT_EQ(windows.groups[1].heading, "You can change these below");
    ASSERT_EQ(windows.groups[1].items.size(), 6u);
    EXPECT_EQ(windows.groups[1].items[1].what, "Task Manager");
    // The second argument changes the name of this entry: false gives "Task Manager", true gives
    // "Activity Monitor".
    EXPECT_EQ(KeyList::of(Fix::windowsShortcuts, true)->groups[1].items[1].what, "Activity Monitor");
    Shortcuts shortcuts;
    // `KeyList::of` is not given this object, so the change must reach it through state shared
    // outside the object. A cleared shortcut keeps its row and shows a placeholder for the keys.
    shortcuts.set(ShortcutAction::emoji, std::nullopt);
    EXPECT_EQ(KeyList::of(Fix::windowsShortcuts, false)->groups[1].items[5],
              (KeyList::Item{"(no shortcut)", "Emoji"}));
}

TEST_F(PageBlocksTest, KeyTableViewsDimTheirTextAndRepaintTheirCaps) {
    const auto list = KeyList::of(Fix::windowsShortcuts, false).value();
    auto view = KeyListView::make(list, 390, true);
    bool sawHeading = false;
    for (auto* t : all<mac::TextField>(*view)) {
        // Headings are text fields too, so they must be dimmed like the rest.
        EXPECT_EQ(t->textColor().resolved(mac::Appearance::aqua),
                  mac::Color::tertiaryLabel().resolved(mac::Appearance::aqua))
            << t->stringValue();
        sawHeading = sawHeading || t->stringValue() == "ALWAYS ON";
    }
    EXPECT_TRUE(sawHeading) << "headings in capitals";
    auto grids = all<mac::GridView>(*view);
    // One grid for each group of the list, and in the second grid one row for each of its six
    // entries.
    ASSERT_EQ(grids.size(), 2u);
    EXPECT_EQ(grids[1]->numberOfRows(), 6u);
    // Each shortcut of an entry on a cap of its own.
    mac::View* keys = grids[0]->cell(0, 0);
    // Stops the test here if the cell is empty, because `front()` on an empty list is undefined.
    ASSERT_TRUE(keys && !keys->subviews().empty());
    mac::View* cap = keys->subviews().front().get();
    ASSERT_TRUE(cap->layer());
    EXPECT_EQ(cap->layer()->backgroundColor, (mac::RGBA{0, 0, 0, 0.06}));
    mac::AppearanceCenter::setApplication(mac::Appearance::darkAqua);
    scene->settle();
    // Read from the same cap as before the switch, so the view has to repaint in place. The fill
    // goes from a faint black to a faint white.
    EXPECT_EQ(cap->layer()->backgroundColor, (mac::RGBA{1, 1, 1, 0.10}));
    EXPECT_EQ(cap->layer()->borderColor, (mac::RGBA{1, 1, 1, 0.14}));
}

}  // namespace
}  // namespace cv
