/*
 * Checks how labels and attributed strings measure: wrapped height, intrinsic size, truncation,
 * and the effect of weights, tabs and indents on width. No window or run loop is involved; the
 * tests build labels or strings, give them a width or frame, and compare the numbers. Most
 * expectations are relations or ranges, such as wider or at least as tall, so they do not rest on
 * the exact metrics of a font.
 */
#include <gtest/gtest.h>

#include "platform/ui/TextField.h"

namespace mac {
namespace {

const std::string shortText = "Snap windows to the screen edges.";
const std::string longText =
    "Snap windows to the screen edges by dragging them there, or with the keyboard shortcuts that "
    "Windows users know, and fill the screen with the green button.";

TEST(LabelTest, WrappingHeightGrowsWithTextAndAsWidthShrinks) {
    auto label = TextField::wrappingLabel(shortText);
    // At a width of 1000 the short text fits on one line, so this height serves as the unit for
    // counting lines.
    double line = label->heightForWidth(1000);
    auto longLabel = TextField::wrappingLabel(longText);

    struct Row {
        // The rows only borrow the labels; the two pointers above own them until the test ends.
        const TextField* label;
        double width;
        int minLines;
        int maxLines;
    };
    const Row rows[] = {
        {label.get(), 1000, 1, 1},    {label.get(), 120, 2, 3},      {longLabel.get(), 2000, 1, 1},
        {longLabel.get(), 300, 3, 5}, {longLabel.get(), 150, 6, 10},
    };
    for (const Row& r : rows) {
        double h = r.label->heightForWidth(r.width);
        // Adding a half before the cut rounds to the nearest line count: a height of 47 with a
        // line of 16 gives 2.94, then 3.44, and so 3 lines.
        int lines = int(h / line + 0.5);
        EXPECT_GE(lines, r.minLines) << r.width;
        EXPECT_LE(lines, r.maxLines) << r.width;
    }
    // Monotonic: more text never needs less height, and a narrower width never needs less.
    EXPECT_GE(longLabel->heightForWidth(300), label->heightForWidth(300));
    // The widths run from wide to narrow, and each height becomes the lower bound for the next.
    double previous = 0;
    for (double width : {800.0, 400.0, 250.0, 150.0, 90.0}) {
        double h = longLabel->heightForWidth(width);
        EXPECT_GE(h, previous) << width;
        previous = h;
    }
    // The loop would also pass if the height never changed, so this asks for real growth between
    // the two ends.
    EXPECT_GT(longLabel->heightForWidth(90), longLabel->heightForWidth(800));
}

TEST(LabelTest, PreferredWidthSetsTheIntrinsicSize) {
    auto label = TextField::wrappingLabel(longText);
    label->setPreferredMaxLayoutWidth(200);
    Size s = label->intrinsicContentSize();
    EXPECT_EQ(s.width, 200);
    EXPECT_EQ(s.height, label->heightForWidth(200));
}

TEST(LabelTest, TruncationIsReported) {
    struct Case {
        LineBreakMode mode;
        double width;
        bool truncated;
    };
    auto probe = TextField::label(longText);
    // The width of the text on one line, so the first case tests the exact fit: a label just as
    // wide as its text is not truncated.
    double fullWidth = probe->intrinsicContentSize().width;
    const Case cases[] = {
        {LineBreakMode::byTruncatingTail, fullWidth, false}, {LineBreakMode::byTruncatingTail, 120, true},
        {LineBreakMode::byTruncatingMiddle, 120, true},      {LineBreakMode::byClipping, 120, true},
        {LineBreakMode::byClipping, fullWidth + 10, false},
    };
    for (const Case& c : cases) {
        auto label = TextField::label(longText);
        label->setLineBreakMode(c.mode);
        label->setFrameSize({c.width, label->intrinsicContentSize().height});
        EXPECT_EQ(label->isTruncated(), c.truncated) << int(c.mode) << " at " << c.width;
    }
    // A wrapping label given too little height for its lines is truncated too.
    auto wrapping = TextField::wrappingLabel(longText);
    wrapping->setFrameSize({200, wrapping->heightForWidth(200)});
    EXPECT_FALSE(wrapping->isTruncated());
    wrapping->setFrameSize({200, 20});
    EXPECT_TRUE(wrapping->isTruncated());
}

TEST(LabelTest, AttributedRunsWithWeightsMeasureWider) {
    AttributedString regular("Corvalen", {Font::system(15)});
    AttributedString heavy("Corvalen", {Font::system(15, FontWeight::heavy)});
    EXPECT_GT(heavy.size().width, regular.size().width);
    // Tab stops move the text after a tab to the stop.
    ParagraphStyle tabs;
    tabs.tabStops = {200};
    AttributedString tabbed("A\tB", {Font::system(13), std::nullopt, tabs});
    // The 'B' starts at the stop, so its own width takes the total past 200.
    EXPECT_GT(tabbed.size().width, 200);
    // An indent adds to the width.
    ParagraphStyle indented;
    indented.firstLineHeadIndent = 30;
    indented.headIndent = 30;
    AttributedString plain("Indented", {Font::system(13)});
    AttributedString moved("Indented", {Font::system(13), std::nullopt, indented});
    // The gain is 30 and not 60, as the first-line indent and the indent of the later lines do not
    // add up on one line.
    EXPECT_NEAR(moved.size().width - plain.size().width, 30, 0.5);
}

TEST(LabelTest, FontFilesRegisterAndWeightAxesWiden) {
    const std::string brand = std::string(CORVALEN_RESOURCES_DIR) + "/Gabarito.ttf";
    // A failed registration ends the test here, since the family check below would say little
    // without the file.
    ASSERT_TRUE(Font::registerFile(brand));
    EXPECT_EQ(Font::familiesInFile(brand), std::vector<std::string>{"Gabarito"});
    EXPECT_FALSE(Font::registerFile("/no/such/font.ttf"));
    EXPECT_FALSE(Font::named("No Such Family", 20).has_value());
    // The system font's stand-in has a weight axis.
    auto light = Font::named("Inter", 20, 300);
    auto heavy = Font::named("Inter", 20, 800);
    // Both fonts are optional values and are dereferenced below, so both must be present before
    // going on.
    ASSERT_TRUE(light && heavy);
    // The weight axis changes the drawn width of the same text.
    EXPECT_GT(AttributedString("Corvalen", {*heavy}).size().width,
              AttributedString("Corvalen", {*light}).size().width);
}

}  // namespace
}  // namespace mac
