// The explorer's inspections of one window: size, minimum, screen, alpha, labels, controls past
// the edge, names of views and pictures, and the resize round trip.
#include <functional>
#include <tuple>

#include <gtest/gtest.h>

#include "main/blocks/WindowPalette.h"
#include "main/core/look/BrandFont.h"
#include "main/core/look/ReadableColours.h"
#include "main/settings/FoldRow.h"
#include "main/uitests/ControlExplorer.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/VisualEffectView.h"
#include "tests/uitests/ExplorerFixture.h"

namespace cv::test {
namespace {

using Checks = ExplorerFixture;

TEST_F(Checks, WindowCheckReportsSizeMinimumScreenAndAlphaWithStrictLimits) {
    struct Row {
        const char* what;
        mac::Size size;
        mac::Size minimum;
        double alpha;
        // The complete log after one check, in order; an empty list means the window must pass
        // without a line.
        std::vector<std::string> expected;
    };
    // The 159.6 row shows that the width is compared unrounded and cut to a whole number only in
    // the message, which reads 159. The {1, 900} row is 200 high against a minimum height of 900
    // and still passes, because a minimum width of 1 switches the comparison off.
    const Row rows[] = {
        {"exactly the limit", {160, 120}, {0, 0}, 1, {}},
        {"a fraction under", {159.6, 120}, {0, 0}, 1, {"FAIL  w: the window shrank to 159×120"}},
        {"a 0 × 0 minimum", {170, 130}, {0, 0}, 1, {}},
        {"below its minimum",
         {300, 200},
         {400, 250},
         1,
         {"FAIL  w: smaller than its own minimum (300×200 < 400×250)"}},
        {"a minimum of 1 is off", {300, 200}, {1, 900}, 1, {}},
        {"alpha 0.5 passes", {300, 200}, {0, 0}, 0.5, {}},
        {"see-through", {300, 200}, {0, 0}, 0.3, {"FAIL  w: see-through (alpha 0.3)"}},
    };
    for (const Row& row : rows) {
        // The log is shared by the rows, so findings of the row before would otherwise count
        // against this one.
        log.clear();
        mac::Window& w = plainWindow(row.size);
        // The row "below its minimum" needs the window to stay at 300×200 after it is given a
        // 400×250 minimum; its expected message quotes both sizes.
        w.setMinSize(row.minimum);
        w.setAlphaValue(row.alpha);
        checks->check(w, "w");
        EXPECT_EQ(lines(), row.expected) << row.what;
    }
}

// The finding needs two things at once: a style without the buttons, and buttons that are not
// hidden. Each row changes one of them. The borderless row keeps its buttons unhidden and must
// still pass, so comparing the style bits alone is not enough.
TEST_F(Checks, APanelWithoutWindowButtonsInItsStyleMustHideThem) {
    using namespace mac::StyleMask;
    // A titled panel without the closable, miniaturizable or resizable bit, so its title bar has
    // room for the three buttons although the style offers none of them.
    const uint64_t panelStyle = titled | utilityWindow | nonactivatingPanel | fullSizeContentView;
    struct Row {
        const char* what;
        uint64_t style;
        bool hidden;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"a panel showing buttons it lacks",
         panelStyle,
         false,
         {"FAIL  w: shows window buttons its style does not offer"}},
        {"the same panel with them hidden", panelStyle, true, {}},
        {"a closable window", titled | closable, false, {}},
        {"a borderless window", borderless, false, {}},
    };
    for (const Row& row : rows) {
        log.clear();
        mac::Window& w = window({{usable().minX() + 100, usable().minY() + 100}, {400, 300}}, row.style);
        // Close, miniaturize and zoom are switched together; a panel with just some of them hidden
        // is not covered by these rows.
        for (auto button :
             {mac::WindowButton::close, mac::WindowButton::miniaturize, mac::WindowButton::zoom})
            w.setButtonHidden(button, row.hidden);
        checks->check(w, "w");
        EXPECT_EQ(lines(), row.expected) << row.what;
    }
}

// Each window in the loop shows a strip 100 points wide, more than the 80 needed, so the height
// alone decides: 30 and 40 are off screen, 41 is on. Exactly 40 must fail, which pins the
// comparison as strict.
TEST_F(Checks, AWindowCountsAsOnScreenOnlyWithMoreThanAnEightyByFortyStrip) {
    const mac::Rect area = usable();
    struct Row {
        // Points of the window's height above the bottom edge of the usable area. The window is
        // 300 high and starts at minY - 300 + visibleHeight, so its top lies at minY +
        // visibleHeight: 41 puts the top 41 points above the edge.
        double visibleHeight;
        bool off;
    };
    for (const Row& row : {Row{30, true}, Row{40, true}, Row{41, false}}) {
        log.clear();
        // 100 points of the window's width lie on the screen, `visibleHeight` of its height.
        mac::Window& w = window({{area.maxX() - 100, area.minY() - 300 + row.visibleHeight}, {400, 300}});
        checks->check(w, "w");
        // The expected line is built from the frame read back from the window, through the same
        // rectText format, and not from the rectangle asked for above.
        if (row.off)
            EXPECT_EQ(lines(), std::vector<std::string>{"FAIL  w: off screen at " + mac::rectText(w.frame())})
                << row.visibleHeight;
        else
            EXPECT_TRUE(lines().empty()) << row.visibleHeight;
    }
    // The last case is a window that has been ordered out. It must give the one line about having
    // vanished, with no finding on size or position beside it.
    log.clear();
    mac::Window& gone = plainWindow();
    gone.orderOut();
    checks->check(gone, "w");
    EXPECT_EQ(lines(), std::vector<std::string>{"FAIL  w: the window closed or vanished"});
}

// Six labels lead to two lines. Clipped text is a FAIL and text shortened with an ellipsis a NOTE;
// the repeated text, the label that fits, the wrapping one and the hidden one add nothing.
TEST_F(Checks, ClippedLabelsFailTruncatedOnesAreNotedOncePerCall) {
    mac::Window& w = plainWindow({600, 300});
    // 60 and 61 characters lie on either side of the length at which a finding shortens its quote:
    // the first is quoted whole, the second as its first 60 characters and an ellipsis.
    const std::string sixty(60, 'a');
    const std::string sixtyOne(61, 'b');
    // Adds a one-line label, 20 points high, at the given height in the window. The label is
    // returned so that a case can change it after it is in place; the heights are 30 apart, so the
    // labels do not touch.
    auto add = [&](const std::string& text, mac::LineBreakMode mode, double width, double y) {
        auto label = mac::TextField::label(text);
        label->setLineBreakMode(mode);
        label->setFrame({{10, y}, {width, 20}});
        w.contentView()->addSubview(label);
        return label;
    };
    // The same 40-point width gives a FAIL here and a NOTE on the next label: the line break mode
    // decides which, since clipping drops the end without a sign and truncating shows the
    // ellipsis.
    add(sixty, mac::LineBreakMode::byClipping, 40, 10);
    add(sixtyOne, mac::LineBreakMode::byTruncatingTail, 40, 40);
    add(sixtyOne, mac::LineBreakMode::byTruncatingTail, 40, 70);  // the same text: once
    auto fits = add("Fits", mac::LineBreakMode::byClipping, 100, 100);
    // The width is taken from the label's own measured text and not written as a number, so the
    // case stays on the limit whatever font the label uses.
    fits->setFrameSize({fits->attributedStringValue().size().width + 2, 20});  // needs = has + 2
    auto wraps = add(sixtyOne, mac::LineBreakMode::byClipping, 40, 130);
    // This text is far wider than 40 points and set to clip, but a wrapping label can go on in the
    // next line, so it must not be reported as cut off.
    wraps->setWraps(true);
    // The extra letter makes this text differ from the others. Were it the same, the rule of
    // reporting a text once per call could swallow a wrong finding on the hidden label, and the
    // test would not notice.
    auto hidden = add(sixtyOne + "c", mac::LineBreakMode::byClipping, 40, 160);
    hidden->setHidden(true);

    checks->checkText(w, "Page");
    ASSERT_EQ(lines().size(), 2u) << ::testing::PrintToString(lines());
    // The needed width depends on the font, so the line is checked up to "needs " here and from
    // "has 40" on below, with the number between them left open.
    EXPECT_TRUE(lines()[0].starts_with("FAIL  Page: text cut off: \"" + sixty + "\" (needs ")) << lines()[0];
    EXPECT_TRUE(lines()[0].ends_with(", has 40)")) << lines()[0];
    EXPECT_EQ(lines()[1], "NOTE  Page: text shortened with …: \"" + std::string(60, 'b') + "…\"");
    // A later call reports the same texts again.
    checks->checkText(w, "Page");
    // Two lines from the first call and two from the second: the texts already reported are
    // remembered for one call only, so a page checked again reports them again.
    EXPECT_EQ(lines().size(), 4u);
}

// Two buttons stick out of the window, one at each side, and a third lies past the edge inside a
// scroll view. The whole log is compared, so the test also fails if the third one is reported.
TEST_F(Checks, ControlsPastTheEdgeFailUnlessInsideAScrollView) {
    mac::Window& w = plainWindow({400, 300});
    // The expected numbers are worked out from the content view's real width. If it is 400, the
    // first button runs from 350 to 450 and the finding ends in "(350–450 of 400)".
    const double width = w.contentView()->bounds().size.width;
    auto wide = mac::Button::push("Export…");
    wide->setFrame({{width - 50, 10}, {100, 24}});
    w.contentView()->addSubview(wide);
    auto left = mac::Button::push("Left");
    // Starts 10 points left of the content view and is 100 wide, so it is reported as -10–90: the
    // left edge counts as well as the right.
    left->setFrame({{-10, 40}, {100, 24}});
    w.contentView()->addSubview(left);
    auto scroll = std::make_shared<mac::ScrollView>(mac::Rect{{0, 100}, {200, 100}});
    // The document is 900 wide in a scroll view of 200. Its button starts at 600, beyond the
    // 400-point window, but scrolling can bring it into view, so this is no fault of layout.
    auto document = std::make_shared<mac::View>(mac::Rect{{0, 0}, {900, 100}});
    auto inside = mac::Button::push("Inside");
    inside->setFrame({{600, 10}, {100, 24}});
    document->addSubview(inside);
    scroll->setDocumentView(document);
    w.contentView()->addSubview(scroll);

    checks->checkText(w, "Page");
    const std::string of = " of " + std::to_string(static_cast<int>(width)) + ")";
    // The findings come in the order in which the buttons were added. The casts drop fractions, so
    // the expectation holds for whole-number edges as the message prints them.
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "FAIL  Page: Export… goes past the window's edge (" +
                               std::to_string(static_cast<int>(width - 50)) + "–" +
                               std::to_string(static_cast<int>(width + 50)) + of,
                           "FAIL  Page: Left goes past the window's edge (-10–90" + of,
                       }));
}

// Four sources of a name, each tried when the ones before it give nothing: the view's own
// accessibility label, its title, a text beside it, and last its class.
TEST_F(Checks, LabelsNameViewsByOwnLabelTitleNearbyTextOrClass) {
    // The caption and the pop-up share this parent, which is how the pop-up finds the caption as
    // its nearby text.
    auto row = std::make_shared<mac::View>();
    // 55 characters, five more than a name may have: the pop-up's name is the first 50 and an
    // ellipsis.
    auto caption = mac::TextField::label(std::string(55, 'x'));
    auto popUp = mac::PopUpButton::make({"One", "Two"});
    row->addSubview(caption);
    row->addSubview(popUp);
    // This pop-up has no parent and so no neighbour to borrow a text from; the name falls back to
    // "PopUpButton".
    auto lone = mac::PopUpButton::make({"One"});
    auto button = mac::Button::push("Export…");
    auto labelled = mac::Button::push("Title");
    // The button keeps its title "Title", so the expectation below proves that a label set by hand
    // goes before the title.
    labelled->setAccessibilityLabel("Own label");

    EXPECT_EQ(WindowChecks::label(*button), "Export…");
    EXPECT_EQ(WindowChecks::label(*labelled), "Own label");
    EXPECT_EQ(WindowChecks::label(*popUp), std::string(50, 'x') + "…");
    EXPECT_EQ(WindowChecks::label(*lone), "PopUpButton");
}

// One fixture window per rule of look: each broken one gives its line, its sound twin none.
// A progress bar drawn in colours of its own: the fill over the first half of the track.
class ChecksPaintedBar : public mac::ProgressIndicator {
  public:
    ChecksPaintedBar(mac::Color fill, mac::Color track) : fill_(std::move(fill)), track_(std::move(track)) {
        // The value has to agree with what draw paints: 50 of 100 is the half that draw fills.
        // draw does not read the value, so change both together.
        setMaxValue(100);
        setDoubleValue(50);
    }
    // Replaces the toolkit's drawing entirely. The track goes first over the full width and the
    // fill over its left half; in the other order the track would cover the fill.
    void draw(mac::GraphicsContext& context, const mac::Rect&) override {
        context.setFillColor(track_);
        context.fillRect(bounds());
        context.setFillColor(fill_);
        context.fillRect({0, 0, bounds().width() / 2, bounds().height()});
    }

  private:
    mac::Color fill_, track_;
};

// Segments whose chosen one is a white pill on a light grey track, as some toolkits draw them.
class ChecksPaleSegments : public mac::SegmentedControl {
  public:
    // The pill is painted over the track, at the place the control itself gives for the chosen
    // segment. White against 0.89 grey is a step of only 0.11 in each channel, which is what the
    // check has to find too faint. No segment titles are drawn.
    void draw(mac::GraphicsContext& context, const mac::Rect&) override {
        context.setFillColor(mac::Color(0.89, 0.89, 0.89, 1));
        context.fillRect(bounds());
        context.setFillColor(mac::Color::whiteColor());
        context.fillRect(rectForSegment(selectedSegment()));
    }
};

// A button that keeps its accent when disabled.
class ChecksStubbornButton : public mac::Button {
  public:
    // The enabled state is not looked at, so a disabled button gets the same accent fill as an
    // enabled one. The title is not drawn.
    void draw(mac::GraphicsContext& context, const mac::Rect&) override {
        context.setFillColor(mac::Color::controlAccent());
        context.fillRoundedRect(bounds(), 5);
    }
};

// Each row builds a small scene in a window of its own, runs checkLook on it and compares the
// result with the start of one finding or with an empty log. A sound twin differs from its broken
// scene in as little as one number or colour, so the pair shows which property the rule acts on.
TEST_F(Checks, RulesOfLookFailEachBrokenWindowAndPassItsSoundTwin) {
    using Build = std::function<void(mac::Window&)>;
    // Wide enough to be cut at 160, 200 and 400 points, and short enough to be whole at 560; the
    // rows on cut and shortened text depend on both.
    const std::string longText = "Drag a window to the left or right edge to fill half the screen";
    auto label = [](const std::string& text, mac::Rect frame) {
        auto made = mac::TextField::label(text);
        made->setFrame(frame);
        return made;
    };
    // A container of the given width holding a label wide enough for its text.
    auto inBox = [&](double boxWidth) {
        // The returned builder runs later, in the loop over the rows, when the call to inBox is
        // over. Its parameter is therefore copied, while label and longText are held by reference,
        // since they live until the test ends. The other builders that take arguments follow the
        // same pattern.
        return [&, boxWidth](mac::Window& w) {
            auto box = std::make_shared<mac::View>(mac::Rect{20, 40, boxWidth, 30});
            // The label's 600 points are more than either box, yet the 560 box must pass: what
            // counts is where the text ends, not where the label's frame ends. In the 200 box the
            // text runs past the edge.
            auto text = label(longText, {0, 5, 600, 20});
            box->addSubview(text);
            w.contentView()->addSubview(box);
        };
    };
    // A label laid out at its own width (so its alignment holds), centred or right-aligned, in
    // a container of the given width.
    auto alignedInBox = [&](mac::TextAlignment alignment, double boxWidth) {
        return [&, alignment, boxWidth](mac::Window& w) {
            auto box = std::make_shared<mac::View>(mac::Rect{20, 40, boxWidth, 30});
            // The frame is 560 wide, exactly as wide as the sound twin's box. Right-aligned text
            // ends at the far side of that frame, well past a box of 400, so the check has to
            // reckon with the alignment and not assume that text starts at the left.
            auto text = label(longText, {0, 5, 560, 20});
            text->setAlignment(alignment);
            // At 560 points the text is whole, so this mode shortens nothing. If it did, the sound
            // twins would report a shortened text and fail.
            text->setLineBreakMode(mac::LineBreakMode::byTruncatingMiddle);
            box->addSubview(text);
            w.contentView()->addSubview(box);
        };
    };
    auto alignedColoured = [&](mac::TextAlignment alignment, mac::Color colour) {
        return [&, alignment, colour](mac::Window& w) {
            // A short text in a frame of 560, so that its place depends on the alignment: centred,
            // it lies around x = 300 and not at 20. The colour has to be judged where the text is
            // really drawn.
            auto text = label("Paused for 10 minutes", {20, 40, 560, 20});
            text->setAlignment(alignment);
            text->setLineBreakMode(mac::LineBreakMode::byTruncatingTail);
            text->setTextColor(colour);
            w.contentView()->addSubview(text);
        };
    };
    // The label covers x from 20 to 320. A button at 200 lies on top of it, being added later and
    // at the same height; one at 330 starts 10 points past the label's frame.
    auto underButton = [&](double buttonX) {
        return [&, buttonX](mac::Window& w) {
            w.contentView()->addSubview(label("Keep the window above others", {20, 40, 300, 20}));
            auto button = mac::Button::push("Remove");
            button->setFrame({buttonX, 38, 90, 24});
            w.contentView()->addSubview(button);
        };
    };
    auto shortened = [&](bool tip) {
        return [&, tip](mac::Window& w) {
            // 160 points are too few for the text, so it ends in an ellipsis in both rows. The
            // tool tip, which holds the whole text, is the one difference between them.
            auto hint = label(longText, {20, 40, 160, 20});
            hint->setLineBreakMode(mac::LineBreakMode::byTruncatingTail);
            if (tip)
                hint->setToolTip(longText);
            w.contentView()->addSubview(hint);
        };
    };
    auto coloured = [&](mac::Color colour) {
        return [&, colour](mac::Window& w) {
            auto text = label("Paused for 10 minutes", {20, 40, 300, 20});
            text->setTextColor(colour);
            w.contentView()->addSubview(text);
        };
    };
    // A label of two runs: a title, then a date in the given colour.
    auto withDate = [&](mac::Color dateColour) {
        // The title is in the readable label colour in both rows, so the finding can come from the
        // date alone: each run of a label has to be judged in its own colour.
        return [&, dateColour](mac::Window& w) {
            mac::AttributedString text("Version 1.2",
                                       {.font = mac::Font::system(13), .color = mac::Color::label()});
            text.append(
                mac::AttributedString("  12 March", {.font = mac::Font::system(13), .color = dateColour}));
            // Made empty and then given the attributed text, so that the fonts and colours of the
            // runs are the ones shown.
            auto heading = mac::TextField::label("");
            heading->setAttributedStringValue(text);
            heading->setFrame({20, 40, 300, 20});
            w.contentView()->addSubview(heading);
        };
    };
    // The rule on contrast depends on the size of the text: the stock secondary grey fails at the
    // label's own size and passes at 18 points. Other rows use 11 points for small headings. The
    // frame is 30 high to leave room for the larger font.
    auto sized = [&](mac::Color colour, double points) {
        return [&, colour, points](mac::Window& w) {
            auto text = label("Paused for 10 minutes", {20, 40, 400, 30});
            text->setTextColor(colour);
            text->setFont(mac::Font::system(points));
            w.contentView()->addSubview(text);
        };
    };
    auto bar = [&](std::shared_ptr<mac::ProgressIndicator> made) {
        // The control is made when the table is built and shared with the builder, which keeps it
        // alive until its row runs. Each row makes its own, so a control is never moved from one
        // window to another.
        return [&, made](mac::Window& w) {
            made->setFrame({20, 40, 300, 12});
            w.contentView()->addSubview(made);
        };
    };
    // No maximum is set here, so 50 means half full on the toolkit's default scale of 100. When
    // busy, the bar has no filled part to compare with its track, and the value is beside the
    // point.
    auto halfBar = [](bool busy) {
        auto made = std::make_shared<mac::ProgressIndicator>();
        made->setDoubleValue(50);
        made->setIndeterminate(busy);
        return made;
    };
    auto segments = [&](std::shared_ptr<mac::SegmentedControl> made) {
        return [&, made](mac::Window& w) {
            // The count goes first, because the labels and the selection below name segments by
            // their index, 0 to 2.
            made->setSegmentCount(3);
            for (int i = 0; i < 3; ++i)
                made->setLabel(std::vector<std::string>{"Auto", "Light", "Dark"}[size_t(i)], i);
            made->setSelectedSegment(0);
            made->setFrame({20, 40, 200, 22});
            w.contentView()->addSubview(made);
        };
    };
    auto disabledDefault = [&](std::shared_ptr<mac::Button> made) {
        return [&, made](mac::Window& w) {
            made->setTitle("Send Review");
            made->setBezelStyle(mac::BezelStyle::push);
            // Return as the key makes this the window's default button, the kind the toolkit fills
            // with the accent colour. Without it the twin would be a plain button and prove little
            // about a coloured fill that stays when disabled.
            made->setKeyEquivalent("\r");
            made->setEnabled(false);
            made->setFrame({20, 40, 120, 28});
            w.contentView()->addSubview(made);
        };
    };
    auto onHud = [&](mac::Color colour) {
        return [&, colour](mac::Window& w) {
            // With the window clear and not opaque, the material is the one ground behind the
            // text. Both rows run in the light appearance: black must fail there and white must
            // pass, so the text has to be judged against the material and not against a light
            // window.
            w.setOpaque(false);
            w.setBackgroundColor(mac::Color::clear());
            auto material = std::make_shared<mac::VisualEffectView>(w.contentView()->bounds());
            material->setMaterial(mac::Material::hudWindow);
            auto text = label("Copied the path", {20, 40, 300, 20});
            text->setTextColor(colour);
            material->addSubview(text);
            w.contentView()->addSubview(material);
        };
    };
    auto glyph = [&](mac::Color tint) {
        return [&, tint](mac::Window& w) {
            // No title, no border and the image alone, so the symbol is the one thing drawn that a
            // finding can be about.
            auto star = mac::Button::push("");
            star->setImage(*mac::Picture::symbol("star"));
            star->setImagePosition(mac::ImagePosition::imageOnly);
            star->setBordered(false);
            star->setContentTintColor(tint);
            star->setFrame({20, 40, 24, 24});
            w.contentView()->addSubview(star);
        };
    };
    // A symbol beside its own text, in a row as a sidebar or a table draws it.
    auto symbolBesideText = [&](mac::Color tint) {
        return [&, tint](mac::Window& w) {
            // The symbol covers x from 0 to 18 and the text starts at 26, so they do not overlap.
            // The text is readable in each of these rows; a finding comes from the symbol, which
            // must not be excused for having a text beside it.
            auto row = std::make_shared<mac::View>(mac::Rect{20, 40, 300, 24});
            auto gear = mac::ImageView::make(*mac::Picture::symbol("gearshape"));
            gear->setContentTintColor(tint);
            gear->setFrame({0, 3, 18, 18});
            row->addSubview(gear);
            row->addSubview(label("Background task", {26, 2, 200, 20}));
            w.contentView()->addSubview(row);
        };
    };
    // A push button with a symbol before its title.
    auto titledSymbolButton = [&](std::optional<mac::Color> tint) {
        return [&, tint](mac::Window& w) {
            auto button = mac::Button::push("Add a Screenshot…");
            button->setImage(*mac::Picture::symbol("paperclip"));
            button->setImagePosition(mac::ImagePosition::imageLeading);
            // Without a tint the symbol takes the colour of the title, which is the sound case; a
            // faint tint leaves the title as it was and fails for the symbol alone.
            button->setContentTintColor(tint);
            button->setFrame({20, 40, 180, 28});
            w.contentView()->addSubview(button);
        };
    };
    // A faint symbol in a list, `shownHeight` of its 24 points in view above the list's bottom
    // edge, as a row scrolled under the edge shows it.
    auto symbolAtListEdge = [&](double shownHeight) {
        return [&, shownHeight](mac::Window& w) {
            auto list = std::make_shared<mac::ScrollView>(mac::Rect{20, 100, 200, 100});
            auto document = std::make_shared<mac::View>(mac::Rect{0, 0, 200, 300});
            // Flipped, so y grows downwards and the list, 100 high and scrolled to the top, shows
            // 0 to 100 of the document. With 16 points shown the star lies from 84 to 108 and is
            // reported; with 6 it lies from 94 to 118 and is passed over, though its colour is the
            // same.
            document->setFlipped(true);
            auto star = mac::ImageView::make(*mac::Picture::symbol("star"));
            star->setContentTintColor(mac::Color(0.88, 0.88, 0.88, 1));
            star->setFrame({20, 100 - shownHeight, 24, 24});
            document->addSubview(star);
            list->setDocumentView(document);
            list->scrollTo({0, 0});
            w.contentView()->addSubview(list);
        };
    };
    // A note on a dark card with its check box beside it: a tick cut out of a blue box, which
    // shows the card through it, or a white tick on the box.
    auto checkedNote = [&](bool cutOut) {
        return [&, cutOut](mac::Window& w) {
            auto card = std::make_shared<mac::View>(mac::Rect{20, 40, 400, 40});
            // The layer is asked for before it is used on the next line; it carries the card's
            // colour, the ground for both the tick and the note.
            card->setWantsLayer(true);
            card->layer()->backgroundColor = mac::RGBA{0.35, 0.35, 0.35, 1};
            auto box = std::make_shared<mac::View>(mac::Rect{10, 12, 15, 15});
            if (cutOut) {
                // The filled square has the tick as a hole, so the tick appears in the card's dark
                // grey and not in white. The box view is not added in this branch; it only lends
                // its frame, so both forms have the same size and place.
                auto tick = mac::ImageView::make(*mac::Picture::symbol("checkmark.square.fill"));
                tick->setContentTintColor(brandBlue());
                tick->setFrame(box->frame());
                card->addSubview(tick);
            } else {
                box->setWantsLayer(true);
                // A layer holds a fixed colour, not one that follows the appearance, so the brand
                // colour is resolved first.
                box->layer()->backgroundColor = brandBlue().resolved();
                box->layer()->cornerRadius = 3.5;
                auto tick = mac::ImageView::make(*mac::Picture::symbol("checkmark"));
                tick->setContentTintColor(mac::Color::whiteColor());
                // 11 points within the box's 15, with 2 on each side. The tick is a child of the
                // box, so the ground behind it is the blue and not the card.
                tick->setFrame({2, 2, 11, 11});
                box->addSubview(tick);
                card->addSubview(box);
            }
            auto note = label("Close the last window. The app quits with it.", {34, 10, 350, 20});
            note->setTextColor(mac::Color::whiteColor());
            card->addSubview(note);
            w.contentView()->addSubview(card);
        };
    };
    auto tiles = [&](double secondX, double secondHeight) {
        return [&, secondX, secondHeight](mac::Window& w) {
            for (auto [x, height, name] :
                 {std::tuple{20.0, 80.0, "Today"}, std::tuple{secondX, secondHeight, "None yet"}}) {
                // The y is 150 less the height, so the tiles share the edge at 150 and differ at
                // the other one. The first covers x from 20 to 140: a second at 100 overlaps it by
                // 40, one at 150 leaves a gap of 10, and with a height of 60 against 80 the row is
                // uneven.
                auto tile = std::make_shared<mac::View>(mac::Rect{x, 150 - height, 120, height});
                tile->addSubview(label(name, {10, 10, 100, 20}));
                w.contentView()->addSubview(tile);
            }
        };
    };
    // Secondary text on a card, as the settings pages show descriptions.
    auto onCard = [&](mac::Color colour) {
        return [&, colour](mac::Window& w) {
            auto card = std::make_shared<mac::View>(mac::Rect{10, 30, 500, 50});
            card->setWantsLayer(true);
            // The card's colour is resolved for the window's appearance at this moment, so the
            // window must have its appearance before the builder runs. In a dark row built too
            // early the card would stay light.
            card->layer()->backgroundColor = cardColour().resolved(w.effectiveAppearance());
            auto text = label("Paused for 10 minutes", {10, 10, 300, 20});
            text->setTextColor(colour);
            card->addSubview(text);
            w.contentView()->addSubview(card);
        };
    };
    // A finding is given by its start alone, since the rest holds measured numbers or names; a
    // null pointer stands for a sound window. dark has a default, so the rows for the light
    // appearance leave it out.
    struct Row {
        const char* what;
        Build build;
        const char* expected;  // the start of the finding, or nothing
        bool dark = false;
    };
    const Row rows[] = {
        {"text cut by an ancestor", inBox(200), "text cut off: \""},
        {"the ancestor wide enough", inBox(560), nullptr},
        {"centred text cut by an ancestor", alignedInBox(mac::TextAlignment::center, 400),
         "text cut off: \""},
        {"centred text in a wide enough ancestor", alignedInBox(mac::TextAlignment::center, 560), nullptr},
        {"right-aligned text cut by an ancestor", alignedInBox(mac::TextAlignment::right, 400),
         "text cut off: \""},
        {"right-aligned text in a wide enough ancestor", alignedInBox(mac::TextAlignment::right, 560),
         nullptr},
        {"text under a button", underButton(200), "text under Remove: "},
        {"the button beside it", underButton(330), nullptr},
        {"a shortened hint with no tool tip", shortened(false),
         "text shortened with … is whole nowhere else: "},
        {"the hint with its tool tip", shortened(true), nullptr},
        {"0.26-black text on the page", coloured(mac::Color(0, 0, 0, 0.26)), "text hard to read at "},
        {"label-coloured text", coloured(mac::Color::label()), nullptr},
        {"0.26-black centred text", alignedColoured(mac::TextAlignment::center, mac::Color(0, 0, 0, 0.26)),
         "text hard to read at "},
        {"label-coloured centred text", alignedColoured(mac::TextAlignment::center, mac::Color::label()),
         nullptr},
        {"0.26-black right-aligned text",
         alignedColoured(mac::TextAlignment::right, mac::Color(0, 0, 0, 0.26)), "text hard to read at "},
        {"label-coloured right-aligned text", alignedColoured(mac::TextAlignment::right, mac::Color::label()),
         nullptr},
        {"dimmed text is exempt",
         [&](mac::Window& w) {
             // The alpha is set on the row and not on the label, so the exemption has to take the
             // parents of a text into account.
             auto row = std::make_shared<mac::View>(mac::Rect{20, 40, 300, 30});
             row->addSubview(label("Live previews", {0, 5, 200, 20}));
             row->setAlphaValue(0.45);
             w.contentView()->addSubview(row);
         },
         nullptr},
        {"the wordmark is exempt",
         [&](mac::Window& w) {
             auto mark = mac::TextField::label("");
             // The text comes with the fonts and colours BrandFont gives it, as the wordmark is
             // shown elsewhere, and is exempt from the rule on contrast.
             mark->setAttributedStringValue(BrandFont::name(18));
             mark->setFrame({20, 40, 300, 30});
             w.contentView()->addSubview(mark);
         },
         nullptr},
        {"a placeholder is exempt",
         [&](mac::Window& w) {
             auto field = mac::TextField::field();
             // The field is left without a value of its own, so the placeholder is the text in
             // view.
             field->setPlaceholderString("Type to search");
             field->setFrame({20, 40, 200, 22});
             w.contentView()->addSubview(field);
         },
         nullptr},
        {"body text in the stock secondary grey", coloured(mac::Color::secondaryLabel()),
         "text hard to read at "},
        {"body text in the readable secondary grey", coloured(ReadableColours::secondaryText()), nullptr},
        {"the stock secondary grey at 18 points", sized(mac::Color::secondaryLabel(), 18), nullptr},
        {"an 11-point heading in a pale orange", sized(mac::Color(0.761, 0.369, 0, 1), 11),
         "text hard to read at "},
        {"an 11-point heading in the heading orange", sized(headingOrange(), 11), nullptr},
        {"a title with a pale date", withDate(mac::Color(0, 0, 0, 0.4)), "text hard to read at "},
        {"a title with a readable date", withDate(ReadableColours::secondaryText()), nullptr},
        {"a blue fill on a red track",
         bar(std::make_shared<ChecksPaintedBar>(mac::Color(0.04, 0.52, 1, 1),
                                                mac::Color(0.88, 0.24, 0.24, 1))),
         "progress fill hard to see at "},
        {"a white fill on a dark red track",
         bar(std::make_shared<ChecksPaintedBar>(mac::Color::whiteColor(), mac::Color(0.56, 0.07, 0.07, 1))),
         nullptr},
        {"the toolkit's bar half full", bar(halfBar(false)), nullptr},
        {"the toolkit's busy bar", bar(halfBar(true)), nullptr},
        {"a white segment on a pale track", segments(std::make_shared<ChecksPaleSegments>()),
         "selected segment hard to tell at "},
        {"the toolkit's segments", segments(std::make_shared<mac::SegmentedControl>()), nullptr},
        {"a disabled button in the accent", disabledDefault(std::make_shared<ChecksStubbornButton>()),
         "disabled button keeps a coloured fill: "},
        {"the toolkit's disabled default button", disabledDefault(std::make_shared<mac::Button>()), nullptr},
        {"the readable secondary grey, dark", coloured(ReadableColours::secondaryText()), nullptr, true},
        {"the stock secondary grey on a dark card", onCard(mac::Color::secondaryLabel()),
         "text hard to read at ", true},
        {"the readable secondary grey on a dark card", onCard(ReadableColours::secondaryText()), nullptr,
         true},
        {"the readable secondary grey on a card", onCard(ReadableColours::secondaryText()), nullptr},
        {"an 11-point heading in the heading orange, dark", sized(headingOrange(), 11), nullptr, true},
        {"the toolkit's bar half full, dark", bar(halfBar(false)), nullptr, true},
        {"the toolkit's segments, dark", segments(std::make_shared<mac::SegmentedControl>()), nullptr, true},
        {"the toolkit's disabled default button, dark", disabledDefault(std::make_shared<mac::Button>()),
         nullptr, true},
        {"black on the HUD material", onHud(mac::Color::black()), "text hard to read at "},
        {"white on the HUD material", onHud(mac::Color::whiteColor()), nullptr},
        {"a faint glyph", glyph(mac::Color(0.88, 0.88, 0.88, 1)), "symbol hard to see at "},
        {"a glyph in the label colour", glyph(mac::Color::label()), nullptr},
        {"a faint symbol beside its own text", symbolBesideText(mac::Color(0.88, 0.88, 0.88, 1)),
         "symbol hard to see at "},
        // The secondary text grey shows too little of itself in a thin symbol.
        {"the symbol beside its text in the secondary text grey",
         symbolBesideText(mac::Color::secondaryLabel()), "symbol hard to see at "},
        {"the symbol beside its text in the secondary symbol grey",
         symbolBesideText(ReadableColours::secondarySymbol()), nullptr},
        {"a faint symbol before a button's title", titledSymbolButton(mac::Color(0.88, 0.88, 0.88, 1)),
         "symbol hard to see at "},
        {"the button's symbol in its title's colour", titledSymbolButton(std::nullopt), nullptr},
        {"a faint symbol mostly in view at a list's edge", symbolAtListEdge(16), "symbol hard to see at "},
        {"a faint sliver of a symbol under a list's edge", symbolAtListEdge(6), nullptr},
        {"a faint tick beside its note", checkedNote(true), "symbol hard to see at "},
        {"a white tick on its box beside its note", checkedNote(false), nullptr},
        {"overlapping tiles", tiles(100, 80), "None yet covers Today of its neighbour"},
        {"tiles of one height side by side", tiles(150, 80), nullptr},
        {"a shorter tile in the row", tiles(150, 60), "tiles side by side differ in height: "},
    };
    for (const Row& row : rows) {
        log.clear();
        // 600 points wide, so the widest container, 560 from x = 20, ends at 580 and is not cut by
        // the window itself.
        mac::Window& w = plainWindow({600, 300});
        // Set before the scene is built, because builders such as onCard read the appearance while
        // they run.
        w.setAppearance(row.dark ? mac::Appearance::darkAqua : mac::Appearance::aqua);
        row.build(w);
        checks->checkLook(w, "w", false);
        const auto found = lines();
        if (!row.expected) {
            EXPECT_TRUE(found.empty()) << row.what << ": " << ::testing::PrintToString(found);
            continue;
        }
        // Guards the access to the first line below: with an empty log the test ends here instead
        // of reading past the end.
        ASSERT_FALSE(found.empty()) << row.what;
        // Only the first finding is compared. A broken scene may bring further lines with it, but
        // the expected one has to come first.
        EXPECT_TRUE(found[0].starts_with("FAIL  w: " + std::string(row.expected)))
            << row.what << ": " << found[0];
        w.close();
    }
}

// A card that is chosen among its siblings when pressed, as the guide's answer cards are; or
// one that does not answer a press at all.
class ChecksChoiceCard : public mac::View {
  public:
    // The role and the value are what the explorer sees of a card: the radio-button role makes it
    // a candidate for pressing, and the value "selected" marks the chosen one.
    ChecksChoiceCard(const std::string& name, bool answers) : answers_(answers) {
        setAccessibilityElement(true);
        setAccessibilityRole(mac::Role::radioButton);
        setAccessibilityLabel(name);
    }
    // Returns false and changes nothing for a card that does not answer, which the explorer has to
    // report. Otherwise the card has to have a parent, because the choice is made among the
    // parent's children.
    bool accessibilityPerformPress() override {
        if (!answers_)
            return false;
        // The loop clears this card as well, so its own value has to be set after it. Each child
        // of the parent is treated as a card of the same group.
        for (const auto& sibling : superview()->subviews())
            sibling->setAccessibilityValue("");
        setAccessibilityValue("selected");
        return true;
    }

  private:
    bool answers_;
};

// A row of an open menu as the platform draws it: an icon and a title.
class ChecksMenuRow : public mac::View {
  public:
    // iconX is the left edge of the icon within the row; the title keeps its place, so a row of
    // the test can break either the icon's position or the title's colour without touching the
    // other.
    ChecksMenuRow(double iconX, mac::Color titleColour)
        : iconX_(iconX), titleColour_(std::move(titleColour)) {
        setFlipped(true);
        setAccessibilityElement(true);
        setAccessibilityRole("AXMenuItem");
        setAccessibilityLabel("Text Document");
    }
    void draw(mac::GraphicsContext& context, const mac::Rect&) override {
        context.setFillColor(mac::Color(0.2, 0.4, 0.8, 1));
        // 16 points high from y = 3, so centred in the test's 22-point row. At x = 22 the icon
        // ends at 38, before the title at 44; at x = 1 it reaches into the margin left of the
        // highlight.
        context.fillRect({iconX_, 3, 16, 16});
        mac::TextDrawOptions options;
        options.verticallyCentred = true;
        context.drawText(mac::AttributedString("Text Document", {mac::Font::system(13), titleColour_}),
                         {44, 0, 150, bounds().height()}, options);
    }

  private:
    double iconX_;
    mac::Color titleColour_;
};

// The rows are drawn by the test's own view, so nothing but the pixels and the accessibility role
// tells the check what it sees. The sound row stands between two broken ones, one wrong in the
// icon's place and one in the title's colour.
TEST_F(Checks, MenuRowsKeepInsideTheirHighlightAndCanBeRead) {
    struct Row {
        const char* what;
        double iconX;
        mac::Color titleColour;
        const char* expected;
    };
    const Row rows[] = {
        {"an icon past the menu's left edge", 1, mac::Color::label(), "menu item draws past its highlight: "},
        {"the icon in its column", 22, mac::Color::label(), nullptr},
        {"a faint title", 22, mac::Color(0, 0, 0, 0.26), "menu item hard to read at "},
    };
    for (const Row& row : rows) {
        log.clear();
        mac::Window& w = plainWindow({240, 120});
        auto item = std::make_shared<ChecksMenuRow>(row.iconX, row.titleColour);
        // As wide as the window, so the row's edges are the menu's edges and an icon at x = 1 lies
        // at the rim of the menu.
        item->setFrame({0, 50, 240, 22});
        w.contentView()->addSubview(item);
        checks->checkLook(w, "w", false);
        const auto found = lines();
        if (!row.expected) {
            EXPECT_TRUE(found.empty()) << row.what << ": " << ::testing::PrintToString(found);
        } else {
            ASSERT_FALSE(found.empty()) << row.what;
            EXPECT_TRUE(found[0].starts_with("FAIL  w: " + std::string(row.expected)))
                << row.what << ": " << found[0];
        }
        w.close();
    }
}

// Cards and buttons with a radio-button role are each pressed and the chosen one put back; a
// card the explorer never pressed fails.
TEST_F(Checks, RoleCardsArePressedAndPutBackAndAnUntriedCardFails) {
    // secondAnswers decides whether the second card reacts to a press. The stars and the first
    // card are the same in both rows, so the difference in the log comes from that card alone.
    struct Row {
        const char* what;
        bool secondAnswers;
        std::vector<std::string> fails;
    };
    const Row rows[] = {
        {"every card answers a press", true, {}},
        {"an untried radio-role card", false, {"FAIL  w: card never pressed: \"Second\""}},
    };
    for (const Row& row : rows) {
        log.clear();
        mac::Window& w = plainWindow({400, 300});
        auto cards = std::make_shared<mac::View>(mac::Rect{20, 150, 360, 60});
        auto first = std::make_shared<ChecksChoiceCard>("First", true);
        first->setFrame({0, 0, 170, 60});
        // One card is chosen from the start, so that the explorer has a choice to restore after
        // pressing the other one.
        first->setAccessibilityValue("selected");
        auto second = std::make_shared<ChecksChoiceCard>("Second", row.secondAnswers);
        second->setFrame({190, 0, 170, 60});
        cards->addSubview(first);
        cards->addSubview(second);
        w.contentView()->addSubview(cards);
        // Rating stars: push buttons taking the radio-button role, the second one chosen.
        auto stars = std::make_shared<mac::View>(mac::Rect{20, 60, 200, 30});
        // The press handlers refer to this list and mark one star in it as chosen, so it has to
        // outlive the presses. It is filled completely before the explorer starts.
        std::vector<std::shared_ptr<mac::Button>> starButtons;
        // Counts the presses of the stars together, those that put the choice back included. The
        // test expects five for three stars, in both rows.
        int pressedStars = 0;
        for (int n = 1; n <= 3; ++n) {
            // The star's number is copied into the handler, since the loop variable changes and
            // ends before the first press. Pressing star n selects the entry at index n - 1 and
            // clears the others.
            auto star = mac::Button::push("", [&, n](mac::Control&) {
                ++pressedStars;
                for (size_t i = 0; i < starButtons.size(); ++i)
                    starButtons[i]->setAccessibilityValue(int(i) + 1 == n ? "selected" : "");
            });
            star->setBordered(false);
            star->setAccessibilityRole(mac::Role::radioButton);
            star->setAccessibilityLabel(std::to_string(n) + " stars");
            star->setFrame({30.0 * (n - 1), 0, 24, 24});
            stars->addSubview(star);
            starButtons.push_back(star);
        }
        // The middle star is chosen, so the last one pressed in either direction is not the one to
        // restore, and a run that just ended on its last press would show.
        starButtons[1]->setAccessibilityValue("selected");
        w.contentView()->addSubview(stars);

        std::string step;
        std::vector<std::string> alertNotes;
        // The list of windows handed over is empty, so no press is seen as having opened another
        // window.
        ControlExplorer explorer(
            ControlExplorer::Run{log, *checks, step, alertNotes, [] { return std::vector<mac::Window*>{}; }});
        // The window is handed in through a function that returns the same one at each call, since
        // these presses do not rebuild or replace it.
        MainTask task = explorer.pressRoleControls(w, "w", [&w] { return &w; });
        task.start();
        // The task waits on the main loop between its steps, so the loop has to be run until it is
        // done; waiting without it would never end.
        while (!task.done())
            mac::mainLoop().runFor(10);

        // The log also has INFO lines, so the failures are picked out before the comparison.
        std::vector<std::string> fails;
        for (const auto& line : lines())
            if (line.starts_with("FAIL"))
                fails.push_back(line);
        EXPECT_EQ(fails, row.fails) << row.what;
        // Two cards and three stars make five; a card that does not answer is not counted as
        // tried, which leaves four. The buttons taking the radio-button role are not named among
        // the action buttons left alone.
        EXPECT_EQ(lines().back(), std::string("INFO  w: ") + (row.secondAnswers ? "5" : "4") +
                                      " card(s) tried; action buttons left alone: []")
            << row.what;
        // Each star pressed once, and the chosen one once more to put it back.
        EXPECT_EQ(pressedStars, 3 + 2) << row.what;
        EXPECT_EQ(starButtons[1]->accessibilityValue(), "selected") << row.what;
        // The first card was chosen before and must be again, and the second cleared, also in the
        // row where the second never took the choice.
        EXPECT_EQ(first->accessibilityValue(), "selected") << row.what;
        EXPECT_EQ(second->accessibilityValue(), "") << row.what;
        w.close();
    }
}

// A slug is lower case, with one hyphen for a whole run of other characters and none at the ends:
// " & " becomes a single hyphen, the apostrophe in "What's New" becomes one too, and a text
// without letters or digits becomes empty.
TEST(ExplorerNames, SlugsMakeFileNameStems) {
    const std::pair<const char*, const char*> rows[] = {
        {"Settings", "settings"},
        {"Keyboard & Mouse", "keyboard-mouse"},
        {"What's New", "what-s-new"},
        {"Welcome › try it", "welcome-try-it"},
        {"Welcome › permission", "welcome-permission"},
        {"Review form", "review-form"},
        {"  --  ", ""},
    };
    for (const auto& [text, slug] : rows)
        EXPECT_EQ(WindowChecks::slug(text), slug) << text;
    // The limit counts characters and not bytes. Each of these letters takes two bytes in UTF-8,
    // so cutting by bytes would give "ä…" for a limit of 2. A text exactly as long as the limit
    // keeps its full form without an ellipsis.
    EXPECT_EQ(WindowChecks::shortened("äöü", 2), "äö…");
    EXPECT_EQ(WindowChecks::shortened("äöü", 3), "äöü");
}

// There are 45 closed rows against a limit of 40 presses, so the run has to stop by its own count
// and leave five closed. The limit keeps a page that always offers another closed row from holding
// the explorer forever.
TEST_F(Checks, FoldsOpenOnePressAtATimeUpToForty) {
    mac::Window& w = plainWindow();
    int presses = 0;
    // Each press replaces the row by an open one, as the settings page rebuilds itself.
    std::function<void(size_t)> addRow = [&](size_t index) {
        // Starts closed; the index is copied because it is a parameter that is gone when the press
        // comes, while the window and the counter are shared.
        auto row = std::make_shared<FoldRow>(false, [&, index] {
            ++presses;
            auto open = std::make_shared<FoldRow>(true, [] {});
            w.contentView()->subviews()[index]->removeFromSuperview();
            // The open row goes in at the index of the one removed, so the rows after it keep
            // their places and their handlers still find the right one.
            w.contentView()->insertSubview(open, index);
        });
        w.contentView()->addSubview(row);
    };
    for (size_t i = 0; i < 45; ++i)
        addRow(i);
    MainTask task = checks->expandFolds(w);
    task.start();
    while (!task.done())
        mac::mainLoop().runFor(1);
    EXPECT_EQ(presses, 40);
    int stillClosed = 0;
    // The cast is unchecked, so the content view may hold nothing but fold rows here. Each row
    // that is not open adds one.
    for (const auto& view : w.contentView()->subviews())
        stillClosed += !static_cast<FoldRow&>(*view).isOpen();
    EXPECT_EQ(stillClosed, 5);
}

TEST_F(Checks, ResizeChecksTakeTheSmallestPictureAndReportTextLeftSqueezed) {
    // A window that cannot be resized: its task has to be done as soon as it is started, without a
    // turn of the main loop, and leave no picture.
    mac::Window& fixed = plainWindow();
    MainTask none = checks->resizeChecks(fixed, "fixed", "Fixed");
    none.start();
    EXPECT_TRUE(none.done());

    mac::Window& w = window({{usable().minX() + 50, usable().minY() + 50}, {600, 400}},
                            mac::StyleMask::titled | mac::StyleMask::resizable);
    auto label = mac::TextField::wrappingLabel("A wrapping label that is long enough to count");
    // 500 points wide before the resizing; this is the width the finding quotes as "before".
    label->setFrame({{10, 10}, {500, 40}});
    w.contentView()->addSubview(label);
    std::vector<mac::Size> sizes;
    // Notes each size the window takes on the way and plays a faulty page: below 300 points the
    // label is set to 150 wide, and nothing widens it again when the window grows.
    w.delegate().didResize = [&] {
        sizes.push_back(w.frame().size);
        // A label that forgets to grow again once the window is back.
        if (w.frame().size.width < 300)
            label->setFrameSize({150, 40});
    };
    // Taken before the task starts, origin included, since the window has to come back to its
    // place as well as to its size.
    const mac::Rect before = w.frame();
    MainTask task = checks->resizeChecks(w, "resizable", "Page");
    task.start();
    while (!task.done())
        mac::mainLoop().runFor(1);

    // Three changes at least: small, large and back. The check also guards the two accesses by
    // index below.
    ASSERT_GE(sizes.size(), 3u);
    // The small step comes first and is narrower than 300, which is what sets off the label's
    // squeeze; the large one leaves 40 points of the usable area free in each direction.
    EXPECT_EQ(sizes[0], (mac::Size{200, 150}));
    EXPECT_EQ(sizes[1], (mac::Size{usable().size.width - 40, usable().size.height - 40}));
    EXPECT_EQ(w.frame(), before);
    // The second argument of resizeChecks names the picture and the third the page in the log,
    // hence "resizable" here and "Page" in the finding below.
    EXPECT_TRUE(std::filesystem::exists(folder() / "resizable-smallest.png"));
    EXPECT_FALSE(std::filesystem::exists(folder() / "fixed-smallest.png"));
    // Reported last, once the window is back at its full size: 500 points before and 150 after,
    // with the window's frame the same at both times.
    EXPECT_EQ(lines().back(),
              "FAIL  Page: text stayed squeezed after making the window small then back: \"A wrapping label "
              "that is "
              "long enough to count\" (500 wide before, 150 after)");
}

// The picture has two pixels to the point, so a window of 300×200 has to give 600×400. It is read
// back from the file, which also shows that a readable PNG was written under the given name.
TEST_F(Checks, PicturesShowTheWholeWindowAtTwiceItsSize) {
    mac::Window& w = plainWindow({300, 200});
    checks->picture(w, "page");
    auto bitmap = mac::Bitmap::readPNG((folder() / "page.png").string());
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width(), 600);
    EXPECT_EQ(bitmap->height(), 400);
}

}  // namespace
}  // namespace cv::test
