// The explorer's rules of layout and type: each fails a window made to break it and passes its
// sound twin.
#include <functional>

#include <gtest/gtest.h>

#include "main/uitests/LayoutRules.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "tests/uitests/ExplorerFixture.h"

namespace cv::test {
namespace {

// Builds small windows out of labels, buttons and nested views, runs the layout rules on them and
// compares what lands in the log. The first test pairs windows that break a rule with close
// variants that keep it, through a table of builder functions. The other two use rules that
// remember: one LayoutRules object has to see the settings page before the texts that refer to it,
// or see a run of pages before it is asked to compare them. The log belongs to the fixture and is
// shared, so it is cleared before the checks whose lines are read.
class Layout : public ExplorerFixture {
  protected:
    // The size matters to the rules as much as the frame does: type size, family and count are
    // checked too, so a builder that tests position keeps to sizes that pass.
    std::shared_ptr<mac::TextField> label(const std::string& text, mac::Rect frame, double size = 13) {
        auto made = mac::TextField::label(text);
        made->setFont(mac::Font::system(size));
        made->setFrame(frame);
        return made;
    }
    std::shared_ptr<mac::Button> button(const std::string& title, mac::Rect frame) {
        auto made = mac::Button::push(title);
        made->setFrame(frame);
        return made;
    }
    // A plain view holding `views`, at `frame`.
    std::shared_ptr<mac::View> group(mac::Rect frame, std::vector<std::shared_ptr<mac::View>> views) {
        // The children's frames are relative to this view. In the row of tiles, a caption at x 10
        // in the tile at x 150 stands at x 160 in the view around it.
        auto made = std::make_shared<mac::View>(frame);
        for (auto& view : views)
            made->addSubview(view);
        return made;
    }
    // The findings of one rule run on a window that `build` fills.
    std::vector<std::string> findings(const std::function<void(mac::Window&)>& build,
                                      uint64_t style = mac::StyleMask::titled | mac::StyleMask::closable |
                                                       mac::StyleMask::resizable) {
        // The log outlives a single call, so without this the findings of the previous window
        // would be returned again and a sound twin would seem to fail.
        log.clear();
        mac::Window& w = window({{usable().minX() + 100, usable().minY() + 100}, {600, 400}}, style);
        build(w);
        // A new LayoutRules for each window, so nothing remembered from one row of the table can
        // affect the next.
        LayoutRules(log).check(w, "w");
        // Closing keeps the reference valid, because the fixture's list still holds the window
        // until TearDown.
        w.close();
        return lines();
    }
};

TEST_F(Layout, EachRuleFailsItsBrokenWindowAndPassesItsSoundTwin) {
    using Build = std::function<void(mac::Window&)>;
    // A heading, a field and a button one under another; the button starts `slip` points in.
    auto column = [&](double slip) {
        // The slip is captured by value because the returned builder runs after this call has
        // ended, when a reference to the parameter would dangle. The other builders copy their
        // parameters for the same reason.
        return [&, slip](mac::Window& w) {
            auto field = mac::TextField::field("");
            field->setFrame({20, 250, 400, 24});
            w.contentView()->addSubview(
                group({0, 0, 600, 400}, {label("YOUR MESSAGE", {20, 300, 200, 16}, 11), field,
                                         button("Add a Screenshot…", {20 + slip, 200, 160, 28})}));
        };
    };
    // A field and the button under it, the button's right edge `slip` points short of the field's.
    auto rightColumn = [&](double slip) {
        // The field's right edge is 20 + 400 = 420. The button ends at 340 - slip + 80, so a slip
        // of 4 puts its edge at 416 and a slip of 0 lines it up.
        return [&, slip](mac::Window& w) {
            auto field = mac::TextField::field("");
            field->setFrame({20, 250, 400, 24});
            w.contentView()->addSubview(
                group({0, 0, 600, 400}, {field, button("Send", {340 - slip, 200, 80, 28})}));
        };
    };
    // Three tiles side by side, the last one's caption `drop` points lower.
    auto tiles = [&](double drop) {
        // The tiles start at x 20, 150 and 280. Heights count upwards, so a drop of 10 puts the
        // third caption at y 30 beside two at 40, while the titles above stay level.
        return [&, drop](mac::Window& w) {
            std::vector<std::shared_ptr<mac::View>> row;
            for (int i = 0; i < 3; ++i)
                row.push_back(group({20.0 + 130 * i, 100, 120, 100},
                                    {label("Fixes " + std::to_string(i), {10, 70, 100, 16}),
                                     label("caption", {10, (i == 2 ? 40 - drop : 40), 100, 16}, 11)}));
            w.contentView()->addSubview(group({0, 0, 600, 400}, row));
        };
    };
    // The first button ends at x 200 + 100 = 300, so the gap is exactly the space between the two:
    // 8 fails and 12 passes.
    auto buttons = [&](double gap) {
        return [&, gap](mac::Window& w) {
            w.contentView()->addSubview(button("Skip", {200, 40, 100, 30}));
            w.contentView()->addSubview(button("Try It", {300 + gap, 40, 100, 30}));
        };
    };
    // The label's lower edge is the bottom margin itself. The same 10 points fail in a dialog and
    // pass in a resizable window, so the style given in the row decides the outcome.
    auto footnote = [&](double bottom) {
        return [&, bottom](mac::Window& w) {
            w.contentView()->addSubview(
                label("Only what you've typed here is sent.", {20, bottom, 300, 14}, 11));
        };
    };
    // Only the second label's font varies. System type at 11 beside 13 passes, which shows that
    // the rule compares families and not sizes.
    auto faces = [&](mac::Font second) {
        return [&, second](mac::Window& w) {
            w.contentView()->addSubview(label("Processes", {20, 300, 200, 20}));
            auto other = label("Search by name", {20, 260, 200, 20});
            other->setFont(second);
            w.contentView()->addSubview(other);
        };
    };
    // One label per size, 40 points apart and 30 high, so they never overlap and only the type can
    // be at fault. Five sizes pass and six fail, which fixes the limit between them.
    auto sizes = [&](std::vector<double> points) {
        return [&, points](mac::Window& w) {
            for (size_t i = 0; i < points.size(); ++i)
                w.contentView()->addSubview(label("Text", {20, 40.0 + 40 * i, 200, 30}, points[i]));
        };
    };
    // A wrapping label as wide as the text less `keep` (its last words), plus a little.
    const std::string sentence = "Corvalen is running. Your Windows habits now work on this Mac.";
    auto wrapped = [&](const std::string& keep) {
        return [&, keep](mac::Window& w) {
            const mac::Font font = mac::Font::system(13);
            const double whole = mac::AttributedString(sentence, {font}).size().width;
            // The leading space counts as part of the tail, so the remaining width is that of the
            // text up to the word before it.
            const double tail = mac::AttributedString(" " + keep, {font}).size().width;
            auto text = mac::TextField::wrappingLabel(sentence);
            text->setFont(font);
            // The 6 spare points let the first line fit despite rounding, yet are too few for the
            // next word. With "Mac." kept back, that word wraps alone; with "this Mac." two words
            // wrap together. The height of 60 leaves room for the second line.
            text->setFrame({20, 100, std::ceil(whole - tail) + 6, 60});
            w.contentView()->addSubview(text);
        };
    };
    // The text and the button share one window, since the rule compares the words after "press" or
    // "choose" with the titles of the controls found there.
    auto named = [&](const std::string& text, const std::string& title) {
        return [&, text, title](mac::Window& w) {
            w.contentView()->addSubview(label(text, {20, 100, 560, 20}, 11));
            w.contentView()->addSubview(button(title, {400, 40, 140, 30}));
        };
    };
    const std::string lastWord = "Mac.";
    const std::string lastTwo = "this Mac.";
    struct Row {
        const char* what;
        Build build;
        const char* expected;  // the start of the finding, or nothing
        // Rows that leave the style out get a resizable window, the same default as in findings.
        uint64_t style = mac::StyleMask::titled | mac::StyleMask::closable | mac::StyleMask::resizable;
    };
    const uint64_t dialog = mac::StyleMask::titled | mac::StyleMask::closable;
    // Next to each broken window stands a near miss that must pass, such as an indent of 18 points
    // against a slip of 8. A rule made too strict fails here just as one made too loose does.
    const Row rows[] = {
        {"a button 8 points in from its column", column(8), "left edges in a column differ: 20 / 28 ("},
        {"the button on the column's edge", column(0), nullptr},
        {"a button indented 18 points", column(18), nullptr},
        {"a button ending 4 points short of the field", rightColumn(4), "right edges in a column differ: "},
        {"the button ending with the field", rightColumn(0), nullptr},
        {"a caption 10 points lower than its neighbours'", tiles(10),
         "texts in a row of tiles stand at different heights: "},
        {"captions at one height", tiles(0), nullptr},
        {"buttons 8 points apart", buttons(8),
         "buttons \u201cSkip\u201d and \u201cTry It\u201d stand 8 points apart"},
        {"buttons 12 points apart", buttons(12), nullptr},
        {"a footnote 10 points from a dialog's bottom", footnote(10), "the bottom margin is 10 points at ",
         dialog},
        {"the footnote at the dialog's margin", footnote(20), nullptr, dialog},
        {"a footnote near the bottom of a resizable window", footnote(10), nullptr},
        {"two type families", faces(mac::Font::monospaced(13)), "two type families: "},
        {"one type family", faces(mac::Font::system(11)), nullptr},
        {"a size between the text styles", sizes({13, 11.5}), "text sizes off the text styles: 11.5 ("},
        {"six text sizes", sizes({10, 11, 12, 13, 15, 17}), "6 text sizes (10, 11, 12, 13, 15, 17)"},
        {"five text sizes of the text styles", sizes({11, 12, 13, 17, 26}), nullptr},
        {"a word alone on the last line", wrapped(lastWord),
         "a word alone on the last line: \u201cMac.\u201d in "},
        {"two words on the last line", wrapped(lastTwo), nullptr},
        {"a text naming a button by half its title", named("Only when you press Send.", "Send Review"),
         "the text says \u201cpress Send\u201d where the control reads \u201cSend Review\u201d"},
        {"a text naming the button as it reads", named("Only when you press Send Review.", "Send Review"),
         nullptr},
        {"a text naming a key", named("Press Esc 3 times to stop.", "Escape Plan"), nullptr},
        {"a text naming another application's button", named("Then choose Quit & Reopen.", "Allow…"),
         nullptr},
    };
    for (const Row& row : rows) {
        const auto found = findings(row.build, row.style);
        // A sound window must give no finding from any rule, not merely none from the rule its row
        // is about.
        if (!row.expected) {
            EXPECT_TRUE(found.empty()) << row.what << ": " << ::testing::PrintToString(found);
            continue;
        }
        // Stops the test before found[0] is read from an empty list.
        ASSERT_FALSE(found.empty()) << row.what;
        // Only the first finding is compared, and only its start, so details such as the names in
        // brackets may change and further findings may follow.
        EXPECT_TRUE(found[0].starts_with("FAIL  w: " + std::string(row.expected)))
            << row.what << ": " << found[0];
    }
}

TEST_F(Layout, ASettingNamedByItsPlaceIsCalledThereWhatTheTextCallsIt) {
    // One object serves the whole test, because it has to remember the General page's texts while
    // later windows are checked.
    LayoutRules rules(log);
    mac::Window& general = plainWindow({600, 400});
    general.contentView()->addSubview(label("Start at login", {20, 300, 200, 20}));
    // This must come before the loop: the page's name and its label are what the later texts are
    // compared with. The "(dark)" at the end does not stop the page from being found as General.
    rules.check(general, "Settings \u203a General (dark)");
    struct Row {
        const char* text;
        const char* expected;
    } rows[] = {
        {"Corvalen itself: Settings \u203a General \u203a Start at login.", nullptr},
        {"Corvalen itself: Settings \u203a General \u203a Start Corvalen when you log in.",
         "the text names \u201cStart Corvalen when you log in\u201d, which the General page calls otherwise"},
        {"Change it in Settings \u203a General.", nullptr},
        {"Open System Settings \u203a Desktop & Dock.", nullptr},
        {"Change it in Settings \u203a Gneral.",
         "the text sends the reader to \u201cSettings \u203a Gneral\u201d"},
    };
    for (const Row& row : rows) {
        // Clears the lines only. What the rules learned from the General page lives in the rules
        // object and stays.
        log.clear();
        mac::Window& w = plainWindow({600, 400});
        w.contentView()->addSubview(label(row.text, {20, 100, 560, 20}, 11));
        rules.check(w, "w");
        if (!row.expected) {
            EXPECT_TRUE(lines().empty()) << row.text << ": " << ::testing::PrintToString(lines());
        } else {
            ASSERT_FALSE(lines().empty()) << row.text;
            EXPECT_TRUE(lines()[0].starts_with("FAIL  w: " + std::string(row.expected))) << lines()[0];
        }
        // If the assertion above ends the test early, this is skipped and the fixture's TearDown
        // closes the window instead.
        w.close();
    }
}

// Pages are compared only with others of the same run, so each scenario starts with new rules and
// an empty log.
TEST_F(Layout, ThePagesOfAWindowKeepThePrimaryButtonAndTheTitleInOnePlace) {
    // Each page: its title's left edge, its primary button's bottom, whether the button is the
    // primary one.
    struct Page {
        double titleX;
        double buttonY;
        bool primary;
    };
    auto run = [&](std::vector<Page> pages) {
        log.clear();
        LayoutRules rules(log);
        mac::Window& w = plainWindow({540, 620});
        for (size_t i = 0; i < pages.size(); ++i) {
            // The pages take turns in one window, so the last page's title and button must go
            // first or the next page would be recorded with two of each.
            w.contentView()->removeAllSubviews();
            w.contentView()->addSubview(label("Page", {pages[i].titleX, 500, 200, 30}, 26));
            auto done = button("Done", {220, pages[i].buttonY, 100, 30});
            // The Return key is what makes a button the primary one; without it the same button in
            // the same place counts as missing.
            if (pages[i].primary)
                done->setKeyEquivalent("\r");
            w.contentView()->addSubview(done);
            rules.recordPage(w, "Welcome \u203a " + std::to_string(i + 1));
        }
        // The comparison needs all the pages, so it comes after the last recordPage and before the
        // log is read.
        rules.finishPages();
        w.close();
        return lines();
    };
    EXPECT_EQ(run({{40, 40, true}, {40, 40, true}, {40, 40, true}}), std::vector<std::string>{});
    // The button moves from 40 to 80 and back again, two changes that must still give a single
    // finding for the whole window.
    const auto moved = run({{40, 40, true}, {40, 80, true}, {40, 40, true}});
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_TRUE(
        moved[0].starts_with("FAIL  Welcome: the primary button moves from page to page: its top at "))
        << moved[0];
    // The whole line is compared here: it has to name the page that lacks the button, by the name
    // given to recordPage.
    EXPECT_EQ(run({{40, 40, true}, {40, 40, false}}),
              std::vector<std::string>{"FAIL  Welcome: \u201cWelcome \u203a 2\u201d has no primary button "
                                       "where the other pages have one"});
    // The buttons agree and only the title moves, from x 40 to 46, so exactly one finding shows
    // that the two checks are independent.
    const auto titles = run({{40, 40, true}, {46, 40, true}});
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_TRUE(titles[0].starts_with("FAIL  Welcome: the page title moves from page to page: "))
        << titles[0];
}

}  // namespace
}  // namespace cv::test
