/*
 * Builds the Settings page: a title and two headed cards whose rows pair a title and description
 * with a control. The constructor sets each control from the stored settings or the current font
 * scale, and later changes go out through the Actions callbacks; the page code stores none of them
 * itself. Heights follow from widths: layout() asks each card for its height at the page's width,
 * and a SettingRow answers from the way its description wraps beside the control.
 */
#include "main/taskmanager/TaskSettingsPage.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "main/blocks/PageBlocks.h"
#include "main/blocks/WindowPalette.h"
#include "main/core/look/BalancedWrap.h"
#include "main/core/look/ReadableColours.h"
#include "main/taskmanager/FitWrappingLabel.h"
#include "main/taskmanager/TMFont.h"
#include "platform/ui/Separator.h"
#include "platform/ui/StackView.h"

namespace cv {

namespace {

// A hairline between two rows of a card, 14 points in from each side.
class RowSeparator : public mac::View {
  public:
    RowSeparator() : line_(std::make_shared<mac::Separator>()) {
        addSubview(line_);
        setFixedHeight(1);
    }
    // The inset matches SettingRow's insetX, so the line starts level with the text. The maximum
    // keeps the width from going negative in a view narrower than 28 points.
    void layout() override { line_->setFrame({14, 0, std::max(0.0, bounds().width() - 28), 1}); }
    std::string className() const override { return "RowSeparator"; }

  private:
    std::shared_ptr<mac::Separator> line_;
};

std::shared_ptr<mac::TextField> heading(TMFont& fonts, const std::string& text) {
    auto label = mac::TextField::label(text);
    label->setFont(fonts.ui(11, mac::FontWeight::semibold));
    label->setTextColor(headingOrange());
    return label;
}

// A row: the title above its description on the left, the control on the right at its own
// size. The description wraps in what the control leaves (at most its preferred width), and the
// row grows to fit it.
class SettingRow : public mac::View {
  public:
    SettingRow(std::shared_ptr<mac::TextField> title, std::shared_ptr<FitWrappingLabel> description,
               std::shared_ptr<mac::View> control, std::optional<double> preferredWidth)
        : title_(std::move(title)),
          description_(std::move(description)),
          control_(std::move(control)),
          preferredWidth_(preferredWidth) {
        // The list's type is spelled out because the three pointers have different types and must
        // convert to View first.
        for (const auto& view :
             std::initializer_list<std::shared_ptr<mac::View>>{title_, description_, control_})
            addSubview(view);
    }
    // With y growing downwards, the title gets the smaller y and the description follows from its
    // lower edge.
    bool isFlipped() const override { return true; }
    mac::Size fittingSize() const override {
        // Before the first layout the frame has no width, and measuring at 0 would leave the
        // description no room; 600 is assumed instead.
        const double width = frame().width() > 0 ? frame().width() : 600;
        return {width, heightForWidth(width)};
    }
    // Has to measure with the same textWidth() as layout(), or the description would wrap to more
    // lines than the row has room for. A title of 16, a description of 28 and a control of 22 give
    // max(16 + 3 + 28, 22) + 24 = 71.
    double heightForWidth(double width) const override {
        const double text =
            title_->fittingSize().height + spacing + description_->heightForWidth(textWidth(width));
        return std::ceil(std::max(text, control_->fittingSize().height) + 2 * insetY);
    }
    void layout() override {
        const mac::Rect b = bounds();
        const double width = textWidth(b.width());
        const mac::Size titleSize = title_->fittingSize();
        const double descriptionHeight = description_->heightForWidth(width);
        const double textHeight = titleSize.height + spacing + descriptionHeight;
        // Title and description are centred as one block. With a text height of 47 beside a
        // control of 50 the row is 74 high and the text starts at 13.5.
        const double top = (b.height() - textHeight) / 2;
        // A title longer than the text column is cut to it, so it can't run under the control.
        title_->setFrame({insetX, top, std::min(titleSize.width, width), titleSize.height});
        description_->setFrame({insetX, title_->frame().maxY() + spacing, width, descriptionHeight});
        const mac::Size controlSize = control_->fittingSize();
        // The control keeps its own size and ends insetX from the right edge, centred on its own
        // and not aligned with the title.
        control_->setFrame({b.width() - insetX - controlSize.width, (b.height() - controlSize.height) / 2,
                            controlSize.width, controlSize.height});
    }
    std::string className() const override { return "SettingRow"; }

  private:
    static constexpr double insetX = 14, insetY = 12, gap = 12, spacing = 3;
    // The description's width: the room beside the control, a little less where that keeps
    // its last word company.
    double textWidth(double width) const {
        // A row 600 wide with a control of 40 leaves 600 - 28 - 12 - 40 = 520 points, which a
        // preferred width of 420 cuts to 420. A control wider than the row leaves 0, not a
        // negative width.
        double room = std::max(0.0, width - 2 * insetX - gap - control_->fittingSize().width);
        if (preferredWidth_)
            room = std::min(room, *preferredWidth_);
        return BalancedWrap::labelWidth(*description_, room);
    }
    std::shared_ptr<mac::TextField> title_;
    std::shared_ptr<FitWrappingLabel> description_;
    std::shared_ptr<mac::View> control_;
    std::optional<double> preferredWidth_;
};

std::shared_ptr<mac::View> row(TMFont& fonts, const std::string& title, const std::string& description,
                               std::shared_ptr<mac::View> control, std::optional<double> preferredWidth) {
    // Both labels get their fonts before the row is built, since the row's height comes from
    // measuring them.
    auto titleLabel = mac::TextField::label(title);
    titleLabel->setFont(fonts.ui(13, mac::FontWeight::semibold));
    auto text = FitWrappingLabel::make(description);
    text->setFont(fonts.ui(11));
    text->setTextColor(ReadableColours::secondaryText());
    return std::make_shared<SettingRow>(titleLabel, text, std::move(control), preferredWidth);
}

std::shared_ptr<mac::View> card(std::vector<std::shared_ptr<mac::View>> rows) {
    auto stack = mac::StackView::make(mac::LayoutAxis::vertical);
    stack->setAlignment(mac::StackAlignment::fill);
    // No spacing is needed: the rows bring their own vertical insets, and the separators should
    // touch them.
    stack->setSpacing(0);
    for (size_t i = 0; i < rows.size(); ++i) {
        // Separators go only between rows, so three rows get two and a single row none.
        if (i > 0)
            stack->addArrangedSubview(std::make_shared<RowSeparator>());
        stack->addArrangedSubview(rows[i]);
    }
    return cardBox(stack);
}

}  // namespace

int TaskSettingsPage::textSizeSegment(double scale) {
    const auto& sizes = TMFont::sizes();
    // The scales are compared exactly, which works as long as the scale in use is a value taken
    // from this table. A scale that isn't listed selects segment 1, the same index sizeIndex()
    // falls back to.
    for (size_t i = 0; i < sizes.size(); ++i)
        if (sizes[i].scale == scale)
            return static_cast<int>(i);
    return 1;
}

// The settings are read once, here. A later change made elsewhere doesn't move these controls; a
// newly built page shows it.
TaskSettingsPage::TaskSettingsPage(TMFont& fonts, TaskManagerSettings settings, Actions actions) {
    title = mac::TextField::label("Settings");
    title->setFont(fonts.ui(22, mac::FontWeight::bold));
    windowHeading = heading(fonts, "WINDOW");
    openingHeading = heading(fonts, "OPENING AND UPDATING");

    alwaysOnTop = std::make_shared<ClosureSwitch>(actions.alwaysOnTopSwitched);
    alwaysOnTop->setOn(settings.alwaysOnTop());
    alwaysOnTop->setAccessibilityLabel("Always on top");

    // The segments follow the order of TMFont::sizes(), which is what lets textSizeSegment()
    // return a table index as the segment to select.
    std::vector<std::string> sizeNames;
    for (const auto& size : TMFont::sizes())
        sizeNames.emplace_back(size.name);
    // The handler is copied into the closure because `actions` ends with the constructor. An empty
    // handler is skipped, and the cast relies on the control passing itself.
    textSize = mac::SegmentedControl::make(sizeNames, [handler = actions.textSizeChanged](mac::Control& c) {
        if (handler)
            handler(static_cast<mac::SegmentedControl&>(c));
    });
    textSize->setTrackingMode(mac::SegmentTracking::selectOne);
    textSize->setFont(fonts.ui(13));
    // The size is taken after the font is set, since the font decides how wide the segments are.
    textSize->setFrameSize(textSize->intrinsicContentSize());
    textSize->setSelectedSegment(textSizeSegment(fonts.scale()));
    textSize->setAccessibilityLabel("Text size");

    std::vector<std::string> pageTitles;
    // The cv:: is needed because the page's own `title` member hides the free function.
    for (StartPage p : allStartPages)
        pageTitles.emplace_back(cv::title(p));
    startPage = mac::PopUpButton::make(pageTitles, [handler = actions.startPageChanged](mac::Control& c) {
        if (handler)
            handler(static_cast<mac::PopUpButton&>(c));
    });
    // The menu lists the pages in allStartPages order, so the position found is the item to
    // select. "Last used", for example, is item 3; the fallback 0 is Processes, the default
    // startPage() has too.
    const auto pageAt = std::find(allStartPages.begin(), allStartPages.end(), settings.startPage());
    startPage->selectItem(pageAt == allStartPages.end() ? 0
                                                        : static_cast<int>(pageAt - allStartPages.begin()));
    startPage->setAccessibilityLabel("Default start page");
    startPage->setFont(fonts.ui(13));

    std::vector<std::string> speedTitles;
    for (UpdateSpeed s : allUpdateSpeeds)
        speedTitles.emplace_back(cv::title(s));
    // Built like the text size control: copied handler, then font, then size, then selection.
    speed = mac::SegmentedControl::make(speedTitles, [handler = actions.speedChanged](mac::Control& c) {
        if (handler)
            handler(static_cast<mac::SegmentedControl&>(c));
    });
    speed->setTrackingMode(mac::SegmentTracking::selectOne);
    speed->setFont(fonts.ui(13));
    speed->setFrameSize(speed->intrinsicContentSize());
    const auto speedAt = std::find(allUpdateSpeeds.begin(), allUpdateSpeeds.end(), settings.updateSpeed());
    // Segments follow allUpdateSpeeds, so Low is segment 2. The fallback 1 is Normal, in line with
    // the default of updateSpeed().
    speed->setSelectedSegment(
        speedAt == allUpdateSpeeds.end() ? 1 : static_cast<int>(speedAt - allUpdateSpeeds.begin()));
    speed->setAccessibilityLabel("Update speed");

    cpuMeter = std::make_shared<ClosureSwitch>(actions.cpuMeterSwitched);
    cpuMeter->setOn(settings.cpuMeter());
    cpuMeter->setAccessibilityLabel("CPU meter when minimised");

    // These two descriptions have a preferred width: a fixed 420 for the first, and 260 passed
    // through fonts.s for the second. The rows of the other card take all the room their control
    // leaves.
    windowCard = card(
        {row(fonts, "Always on top",
             "Keeps Task Manager in front of other windows, so it stays visible while you close a stuck app.",
             alwaysOnTop, 420),
         row(fonts, "Text size", "Makes the lists, numbers and graphs bigger or smaller.", textSize,
             fonts.s(260))});
    openingCard =
        card({row(fonts, "Default start page", "The page Task Manager opens on.", startPage, std::nullopt),
              row(fonts, "Update speed",
                  "How often the lists and graphs refresh. Low uses less battery; Paused stops them so you "
                  "can read (F5 refreshes once).",
                  speed, std::nullopt),
              row(fonts, "CPU meter when minimised",
                  "When you minimise Task Manager, its picture in the Dock shows how busy the processor "
                  "is, like Windows' Task Manager in the taskbar.",
                  cpuMeter, std::nullopt)});

    for (const auto& view : std::initializer_list<std::shared_ptr<mac::View>>{
             title, windowHeading, windowCard, openingHeading, openingCard})
        addSubview(view);
}

// Works from top to bottom, and each frame starts from the lower edge of the one before, so the
// order of these steps matters. A card that grows because its text wraps pushes everything after
// it down.
void TaskSettingsPage::layout() {
    const mac::Rect b = bounds();
    const mac::Size titleSize = title->fittingSize();
    // The title, headings and cards on the page margin of the other pages.
    constexpr double margin = 20;
    title->setFrame({margin, 40, titleSize.width, titleSize.height});
    const mac::Size windowSize = windowHeading->fittingSize();
    windowHeading->setFrame({margin, title->frame().maxY() + 18, windowSize.width, windowSize.height});
    // A page 640 wide gives cards of 600; one narrower than both margins gives 0.
    const double width = std::max(0.0, b.width() - 2 * margin);
    // The height is asked for at the very width the card is given, so the wrapped descriptions
    // fit.
    windowCard->setFrame(
        {margin, windowHeading->frame().maxY() + 7, width, windowCard->heightForWidth(width)});
    const mac::Size openingSize = openingHeading->fittingSize();
    openingHeading->setFrame(
        {margin, windowCard->frame().maxY() + 20, openingSize.width, openingSize.height});
    openingCard->setFrame(
        {margin, openingHeading->frame().maxY() + 7, width, openingCard->heightForWidth(width)});
}

}  // namespace cv
