/*
 * Wraps one view in fixed margins and answers size questions by asking that view and adding the
 * insets. Measuring and layout subtract the same insets, so the height promised for a width
 * matches the room the content gets. The content must not be null, as it is used unchecked.
 */
#include "main/onboarding/InsetView.h"

#include <algorithm>
#include <cctype>

#include "main/settings/SettingsController.h"
#include "platform/ui/TextField.h"

namespace cv {

InsetView::InsetView(std::shared_ptr<mac::View> content, mac::EdgeInsets insets)
    : content_(std::move(content)), insets_(insets) {
    addSubview(content_);
}

void InsetView::setInsets(mac::EdgeInsets insets) {
    insets_ = insets;
    invalidateIntrinsicContentSize();
}

mac::Size InsetView::fittingSize() const {
    mac::Size inner = content_->fittingSize();
    mac::Size size{inner.width + insets_.left + insets_.right, inner.height + insets_.top + insets_.bottom};
    // A fixed size wins over the content's. With only the width fixed, the height is measured
    // again at that width, because wrapping text grows taller when narrowed.
    if (fixedWidth())
        size.width = *fixedWidth();
    if (fixedHeight())
        size.height = *fixedHeight();
    else if (fixedWidth())
        size.height = heightForWidth(size.width);
    return size;
}

double InsetView::heightForWidth(double width) const {
    if (fixedHeight())
        return *fixedHeight();
    // At a width of 100 with insets of 5 all round, the content is measured at 90 and 10 is added
    // to its height. The clamp keeps narrow widths from going negative.
    return content_->heightForWidth(std::max(0.0, width - insets_.left - insets_.right)) + insets_.top +
           insets_.bottom;
}

void InsetView::layout() {
    const mac::Rect b = bounds();
    const double width = std::max(0.0, b.width() - insets_.left - insets_.right);
    const double height = std::max(0.0, b.height() - insets_.top - insets_.bottom);
    // The view keeps its top inset whichever way the coordinates run.
    const double y = isFlipped() ? b.minY() + insets_.top : b.minY() + insets_.bottom;
    content_->setFrame({b.minX() + insets_.left, y, width, height});
    mac::View::layout();
}

std::shared_ptr<mac::View> orangeHeading(const std::string& text, double leading) {
    std::string upper = text;
    // Works byte by byte; the cast is needed because toupper is undefined for negative char
    // values.
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    auto label = mac::TextField::label(upper);
    label->setFont(mac::Font::system(11, mac::FontWeight::semibold));
    label->setTextColor(headingOrange());
    return std::make_shared<InsetView>(label, mac::EdgeInsets{0, leading, 0, 0});
}

}  // namespace cv
