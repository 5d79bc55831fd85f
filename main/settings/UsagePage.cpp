/*
 * Turns the usage counts into the page's views in a single pass: the ranking is read once, summed
 * for the tiles, then listed row by row with bars scaled to the first entry. Heights are worked
 * out by hand, so texts and insets have to be in place before anything is measured. The only state
 * that survives a build is `showAll`; the fold row flips it and asks the controller to reload the
 * page, and the next build reads the new value.
 */
#include "main/settings/UsagePage.h"

#include <algorithm>
#include <cmath>

#include "main/blocks/InsetView.h"
#include "main/blocks/WindowPalette.h"
#include "main/core/app/Core.h"
#include "main/core/fixes/Usage.h"
#include "main/core/look/ReadableColours.h"
#include "main/core/look/TimeText.h"
#include "main/settings/FoldRow.h"
#include "main/settings/PageControls.h"
#include "main/settings/SettingsController.h"
#include "main/settings/UsageBar.h"
#include "platform/DateFormat.h"
#include "platform/RunLoop.h"
#include "platform/ui/StackView.h"

namespace cv {

namespace {

constexpr double pageWidth = PageBlocks::groupWidth;
// Three tiles share the width left by two gaps of 10: at 514 points that is (514 - 20) / 3, about
// 164.7 each.
constexpr double tileWidth = (pageWidth - 20) / 3;
constexpr double columnWidth = 76;
// The name and the two count columns take 316 + 2 × 76 = 468 of the 514 points; the rest goes to
// the row's padding and the stretching gap. Widening any of them uses up that remainder.
constexpr double nameWidth = 316;

// A right-aligned label exactly one column wide: laid out at that width, so the alignment holds.
std::shared_ptr<mac::TextField> columnLabel(const std::string& text, mac::Font font, mac::Color colour) {
    auto label = wrappingPageLabel(text, std::move(font), std::move(colour), columnWidth);
    label->setMaximumNumberOfLines(1);
    label->setAlignment(mac::TextAlignment::right);
    return label;
}

std::shared_ptr<mac::TextField> columnHeading(const std::string& text) {
    return columnLabel(text, mac::Font::system(11, mac::FontWeight::semibold),
                       ReadableColours::secondaryText());
}

// Digits of equal width keep the figures lined up from row to row. The rows dim the total, so that
// the week's count stands out.
std::shared_ptr<mac::TextField> number(int64_t count, bool dimmed) {
    return columnLabel(
        TimeText::grouped(count),
        mac::Font::monospacedDigitSystem(13, dimmed ? mac::FontWeight::regular : mac::FontWeight::semibold),
        dimmed ? ReadableColours::secondaryText() : mac::Color::label());
}

}  // namespace

std::shared_ptr<mac::View> UsagePage::usageGroup() {
    Usage& usage = controller_.core().usage;
    PageBlocks& blocks = controller_.blocks();
    const mac::Date now = mac::mainLoop().now();
    // Done before the counts are read, and with the same `now` as the start date below, so one
    // build works from one moment.
    usage.save(now);

    auto content = std::make_shared<mac::StackView>(mac::LayoutAxis::vertical);
    content->setAlignment(mac::StackAlignment::leading);
    content->setSpacing(0);
    content->setFixedWidth(pageWidth);

    // The code below relies on the order: the first entry is named as the most used fix and sets
    // the scale of the bars.
    const std::vector<Usage::Ranked> ranked = usage.ranked();
    int64_t week = 0;
    int64_t total = 0;
    // Sums every ranked fix and not just the rows shown, so the tiles stay the same when the list
    // is folded.
    for (const auto& entry : ranked) {
        week += entry.week;
        total += entry.total;
    }

    // Sizes below 22 are for names, which may wrap onto a second line; the large figures stay on
    // one line and are truncated instead. The 24 taken off the width is the tile's left and right
    // inset of 12 each.
    auto tile = [&](const std::string& big, const std::string& small, double size) {
        std::shared_ptr<mac::TextField> bigLabel;
        if (size < 22) {
            bigLabel = wrappingPageLabel(big, mac::Font::system(size, mac::FontWeight::bold), headingOrange(),
                                         tileWidth - 24);
            bigLabel->setMaximumNumberOfLines(2);
        } else {
            bigLabel = pageLabel(big, mac::Font::system(size, mac::FontWeight::bold), headingOrange());
            bigLabel->setLineBreakMode(mac::LineBreakMode::byTruncatingTail);
            // Caps the width without stretching it: a short figure keeps its natural width, a long
            // one is cut at about 140.7 points.
            bigLabel->setFrameSize(
                {std::min(bigLabel->frame().width(), tileWidth - 24), bigLabel->frame().height()});
        }
        auto smallLabel =
            wrappingPageLabel(small, mac::Font::system(11), ReadableColours::secondaryText(), tileWidth - 24);
        auto stack = std::make_shared<mac::StackView>(mac::LayoutAxis::vertical);
        stack->setAlignment(mac::StackAlignment::leading);
        stack->setSpacing(2);
        stack->setEdgeInsets({10, 12, 10, 12});
        stack->addArrangedSubview(bigLabel);
        stack->addArrangedSubview(smallLabel);
        return stack;
    };
    const std::shared_ptr<mac::StackView> tileStacks[] = {
        tile(TimeText::grouped(week), "times Corvalen helped\nthis week", 22),
        tile(TimeText::grouped(total),
             "since you started\non " + mac::formatDate(usage.since(now), "d MMM yyyy"), 22),
        tile(ranked.empty() ? std::string("None yet") : std::string(ranked.front().item.name()),
             "your most used fix", 15)};
    // The big texts take one height, so the captions under them stand on one line; the tiles of
    // the row share the tallest one's height, the shorter ones leaving the room at their bottom.
    double biggest = 0;
    for (const auto& stack : tileStacks)
        biggest = std::max(biggest, stack->arrangedSubviews().front()->heightForWidth(tileWidth - 24));
    // Rounded up so that a fractional height cannot clip the text. This has to come before the
    // tiles are measured below, because it changes their heights.
    for (const auto& stack : tileStacks)
        stack->arrangedSubviews().front()->setFixedHeight(std::ceil(biggest));
    double tallest = 0;
    for (const auto& stack : tileStacks)
        tallest = std::max(tallest, stack->heightForWidth(tileWidth));
    auto tiles = std::make_shared<mac::StackView>(mac::LayoutAxis::horizontal);
    tiles->setSpacing(10);
    tiles->setAlignment(mac::StackAlignment::leading);
    for (const auto& stack : tileStacks) {
        // Read before the insets change, as the extra inset would count towards the height. With a
        // tallest tile of 80 and this one at 66, the room is 14 and the bottom inset becomes 24.
        const double room = tallest - stack->heightForWidth(tileWidth);
        stack->setEdgeInsets({10, 12, 10 + room, 12});
        stack->setFrameSize({tileWidth, tallest});
        tiles->addArrangedSubview(blocks.boxed(stack, tileWidth));
    }
    tiles->setFrameSize(tiles->fittingSize());
    content->addArrangedSubview(tiles);
    // The stack's own spacing is 0, so each gap on the page is set separately, after the view it
    // follows.
    content->setCustomSpacing(18, *tiles);

    auto heading = PageBlocks::padded(
        pageLabel("MOST USED", mac::Font::system(11, mac::FontWeight::semibold), headingOrange()), 0, 0);
    content->addArrangedSubview(heading);
    content->setCustomSpacing(7, *heading);

    std::vector<std::shared_ptr<mac::View>> rows;
    // The table needs a first entry for its scale, and calling front() on an empty vector is
    // undefined, so an empty ranking gets a single hint row without column headings.
    if (ranked.empty()) {
        rows.push_back(
            blocks.row({.title = "Nothing counted yet",
                        .detail = "Use a fix, like Alt-Tab or Home and End, and it appears here."}));
    } else {
        auto spacer = flexibleSpace();
        spacer->setHuggingPriority(250, mac::LayoutAxis::horizontal);
        auto header = std::make_shared<mac::StackView>(mac::LayoutAxis::horizontal);
        header->setSpacing(0);
        header->addArrangedSubview(pageLabel("Fix", mac::Font::system(11, mac::FontWeight::semibold),
                                             ReadableColours::secondaryText()));
        header->addArrangedSubview(spacer);
        header->addArrangedSubview(columnHeading("This week"));
        header->addArrangedSubview(columnHeading("Total"));
        rows.push_back(PageBlocks::padded(header, 7, 14));

        // The floor of 1 avoids dividing by zero when the counts are all zero. With totals of 200,
        // 50 and 1 the shares are 1, 0.25 and 0.005; UsageBar raises the last to 0.02, so the bars
        // are 316, 79 and about 6 points wide.
        const double divisor = static_cast<double>(std::max<int64_t>(ranked.front().total, 1));
        // With 14 ranked fixes this is 10 until `showAll` is set, then 14; with 6 it is 6 either
        // way.
        const size_t shown = showAll ? ranked.size() : std::min(ranked.size(), topCount);
        for (size_t i = 0; i < shown; ++i) {
            const auto& entry = ranked[i];
            auto name =
                pageLabel(std::string(entry.item.name()), mac::Font::system(13, mac::FontWeight::semibold));
            auto action =
                pageLabel(Usage::action(entry.item), mac::Font::system(11), ReadableColours::secondaryText());
            auto bar = std::make_shared<UsageBar>(static_cast<double>(entry.total) / divisor);
            bar->setFixedWidth(nameWidth);
            bar->setFixedHeight(4);
            bar->setFrameSize({nameWidth, 4});
            auto column = std::make_shared<mac::StackView>(mac::LayoutAxis::vertical);
            column->setAlignment(mac::StackAlignment::leading);
            column->setSpacing(2);
            column->addArrangedSubview(name);
            column->addArrangedSubview(action);
            // Sets the bar further off than the 2 points between the name and its action, so that
            // the two texts read as a pair.
            column->setCustomSpacing(6, *action);
            column->addArrangedSubview(bar);
            column->setFixedWidth(nameWidth);
            auto gap = flexibleSpace();
            gap->setHuggingPriority(250, mac::LayoutAxis::horizontal);
            auto row = std::make_shared<mac::StackView>(mac::LayoutAxis::horizontal);
            row->setAlignment(mac::StackAlignment::centre);
            row->setSpacing(0);
            for (std::shared_ptr<mac::View> v : {std::shared_ptr<mac::View>(column), gap,
                                                 std::shared_ptr<mac::View>(number(entry.week, false)),
                                                 std::shared_ptr<mac::View>(number(entry.total, true))})
                row->addArrangedSubview(v);
            rows.push_back(PageBlocks::padded(row, 8, 14));
        }
        // With ten fixes or fewer both states would show the same rows, so there is nothing to
        // fold.
        if (ranked.size() > topCount) {
            // The 10 is written out in this text, so a change of `topCount` has to be made here as
            // well.
            const std::string text =
                showAll ? "Show the top 10" : "Show all " + std::to_string(ranked.size());
            // `this` is captured raw and touched only once the controller is known to be alive, so
            // the page object must live as long as its controller. The flag is flipped before the
            // reload, as the new build reads it.
            auto fold = std::make_shared<FoldRow>(showAll, [this, weak = controller_.weakSelf()] {
                if (auto self = weak.lock(); self && *self) {
                    showAll = !showAll;
                    (*self)->reloadPage();
                }
            });
            fold->setContent(
                pageLabel(text, mac::Font::system(12, mac::FontWeight::medium), mac::Color::link()));
            fold->setAccessibilityLabel(text);
            rows.push_back(fold);
        }
    }
    auto group = blocks.group(rows);
    content->addArrangedSubview(group);
    content->setCustomSpacing(10, *group);
    content->addArrangedSubview(PageBlocks::padded(
        wrappingPageLabel(
            "🔒 Only these counts are kept, on this Mac. Never which keys you pressed or what you "
            "typed, and nothing is sent anywhere.",
            mac::Font::system(11), ReadableColours::secondaryText(), 502),
        0, 0));
    // Measured last, when every view and custom gap is in, since later additions would not be
    // counted.
    content->setFrameSize({pageWidth, content->heightForWidth(pageWidth)});
    return content;
}

}  // namespace cv
