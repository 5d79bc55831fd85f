/*
 * Builds the small controls that settings pages are put together from, each given its frame size
 * before it is returned, so a caller can place it at once. Order matters within the label
 * builders: font, text and width limits are set first, because the final size is worked out from
 * them.
 */
#include "main/settings/PageControls.h"

#include "main/core/look/ClosureButton.h"

namespace cv {

std::shared_ptr<mac::Button> pageButton(const std::string& title, std::function<void()> action) {
    auto button = ClosureButton::make(title, std::move(action));
    button->setBezelStyle(mac::BezelStyle::push);
    button->setFrameSize(button->fittingSize());
    return button;
}

std::shared_ptr<mac::StackView> sideBySide(const std::vector<std::shared_ptr<mac::View>>& views,
                                           double spacing) {
    auto stack = std::make_shared<mac::StackView>(mac::LayoutAxis::horizontal);
    stack->setSpacing(spacing);
    stack->setAlignment(mac::StackAlignment::centre);
    for (const auto& v : views) {
        // At 750 a view resists being stretched, so spare width in the row does not go into it.
        v->setHuggingPriority(750, mac::LayoutAxis::horizontal);
        stack->addArrangedSubview(v);
    }
    stack->setFrameSize(stack->fittingSize());
    return stack;
}

// Labels are made empty and given their text once styled, so that the text is measured only in
// its own font.
std::shared_ptr<mac::TextField> pageLabel(const std::string& text, mac::Font font, mac::Color colour) {
    auto label = mac::TextField::label("");
    label->setFont(std::move(font));
    label->setTextColor(std::move(colour));
    label->setStringValue(text);
    label->setFrameSize(label->intrinsicContentSize());
    return label;
}

std::shared_ptr<mac::TextField> wrappingPageLabel(const std::string& text, mac::Font font, mac::Color colour,
                                                  double width) {
    auto label = mac::TextField::wrappingLabel("");
    label->setFont(std::move(font));
    label->setTextColor(std::move(colour));
    label->setStringValue(text);
    // The width is settled before the height is asked for, as the number of wrapped lines depends
    // on it.
    label->setPreferredMaxLayoutWidth(width);
    label->setFixedWidth(width);
    label->setFrameSize({width, label->heightForWidth(width)});
    return label;
}

}  // namespace cv
