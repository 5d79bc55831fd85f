/*
 * Builds and lays out a strip with an icon on the left, a button on the right and wrapping text
 * between them. The strip's height depends on its width: heightForWidth() and layout() both take
 * the text's width from textWidth(), so the height asked for matches the text that is then placed.
 */
#include "main/taskmanager/MeterTip.h"

#include <algorithm>
#include <cmath>

#include "main/core/look/LayerColours.h"
#include "main/core/look/ReadableColours.h"
#include "main/taskmanager/TMFont.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Picture.h"

namespace cv {

MeterTip::MeterTip(TMFont& fonts, std::function<void()> close) {
    // Without the symbol an empty picture stands in, so the icon view still exists for the
    // measuring and layout below.
    auto icon = mac::ImageView::make(mac::Picture::symbol("lightbulb.circle.fill").value_or(mac::Picture()));
    icon->setContentTintColor(ReadableColours::accentSymbol());
    icon->setFixedWidth(fonts.s(17));
    icon->setFixedHeight(fonts.s(17));

    mac::AttributedString tip("Tip: ", {fonts.ui(13, mac::FontWeight::bold), mac::Color::label(), {}, false});
    tip.append(
        "minimise Task Manager (\u2318M or the yellow button) and its picture in the Dock becomes a live CPU "
        "meter.",
        {fonts.ui(13), mac::Color::label(), {}, false});
    // Made empty only to get the wrapping set up; the two-font text replaces the plain string.
    text = FitWrappingLabel::make("");
    text->setAttributedStringValue(tip);

    closeButton = ClosureButton::make("", std::move(close));
    // If the symbol is missing the button simply has no picture; its accessibility label is set
    // either way.
    if (auto xmark = mac::Picture::symbol("xmark", "Hide this tip"))
        closeButton->setImage(*xmark);
    closeButton->setBordered(false);
    // The label colour: the secondary grey is too faint for a lone symbol on the tip's tint.
    closeButton->setContentTintColor(mac::Color::label());
    closeButton->setAccessibilityLabel("Hide this tip");

    icon_ = icon;
    for (const auto& view : std::initializer_list<std::shared_ptr<mac::View>>{icon, text, closeButton})
        addSubview(view);
}

namespace {
constexpr double insetX = 12, insetY = 9, spacing = 10;
}  // namespace

double MeterTip::textWidth(double width) const {
    // With a 17-point icon and a 15-point button, a strip 400 wide leaves 400 - 24 - 17 - 15 - 20
    // = 324 for the text. A strip too narrow for the rest gives 0, not a negative width.
    return std::max(0.0, width - 2 * insetX - icon_->fittingSize().width - closeButton->fittingSize().width -
                             2 * spacing);
}

double MeterTip::heightForWidth(double width) const {
    // The tallest of the three decides, so one line of text still leaves room for the icon and
    // button.
    const double content = std::max({icon_->fittingSize().height, closeButton->fittingSize().height,
                                     text->heightForWidth(textWidth(width))});
    return std::ceil(content + 2 * insetY);
}

void MeterTip::layout() {
    const mac::Rect b = bounds();
    // All three views are centred on this line, whatever their heights.
    const double middle = b.height() / 2;
    const mac::Size iconSize = icon_->fittingSize();
    icon_->setFrame({insetX, middle - iconSize.height / 2, iconSize.width, iconSize.height});
    const mac::Size buttonSize = closeButton->fittingSize();
    closeButton->setFrame({b.width() - insetX - buttonSize.width, middle - buttonSize.height / 2,
                           buttonSize.width, buttonSize.height});
    const double width = textWidth(b.width());
    const double height = text->heightForWidth(width);
    text->setFrame({icon_->frame().maxX() + spacing, middle - height / 2, width, height});
}

std::shared_ptr<MeterTip> MeterTip::make(TMFont& fonts, std::function<void()> close) {
    // The painting takes the shared pointer, which is not available inside the constructor, so a
    // tip constructed directly lacks the ground, border and rounded corners set here.
    auto tip = std::make_shared<MeterTip>(fonts, std::move(close));
    LayerColours::paint(tip, mac::Color::systemBlue().withAlpha(0.16),
                        mac::Color::systemBlue().withAlpha(0.45));
    tip->layer()->cornerRadius = 9;
    tip->layer()->borderWidth = 1;
    return tip;
}

}  // namespace cv
