/*
 * Builds the popover's content: a headline that depends on the number of fixes, a short message,
 * two buttons and a link. The first call to `view` builds it and later calls give the same view.
 * The actions are copied into the buttons at that point, and the view gets its final size before
 * it is handed out.
 */
#include "main/onboarding/ReviewNoteController.h"

#include "main/blocks/AppIcon.h"
#include "main/blocks/PageBlocks.h"
#include "main/core/look/BrandFont.h"
#include "main/core/look/ClosureButton.h"
#include "main/core/look/ReadableColours.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"

namespace cv {

namespace {

// The number with a comma between groups of three digits, as English writes it.
std::string grouped(long long n) {
    // Commas go in from the right, so the positions still to come don't shift: 1234567 becomes
    // 1234,567 and then 1,234,567. With three digits or fewer the loop doesn't run.
    std::string digits = std::to_string(n < 0 ? -n : n);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(size_t(at), ",");
    return n < 0 ? "-" + digits : digits;
}

}  // namespace

ReviewNoteController::ReviewNoteController(long long fixes, Actions actions)
    : fixes(fixes), actions_(std::move(actions)) {}

std::string ReviewNoteController::headline(long long fixes) {
    if (fixes < 1)
        return "How are you finding Corvalen?";
    return "Corvalen has fixed " + grouped(fixes) + " Windows habits for you";
}

std::shared_ptr<mac::View> ReviewNoteController::view() {
    // The caller asks for the view more than once, for the content and for its size, and must get
    // the same one.
    if (!view_)
        view_ = loadView();
    return view_;
}

std::shared_ptr<mac::View> ReviewNoteController::loadView() {
    auto icon = mac::ImageView::make(AppIcon::picture(40));
    icon->setFixedWidth(40);
    icon->setFixedHeight(40);
    auto title = mac::TextField::wrappingLabel(headline(fixes));
    title->setFont(mac::Font::system(13, mac::FontWeight::semibold));
    // The row is 320 wide: 40 for the icon, 10 for the gap and 270 for the title.
    title->setPreferredMaxLayoutWidth(270);
    auto top = mac::StackView::make(mac::LayoutAxis::horizontal, {icon, title});
    top->setAlignment(mac::StackAlignment::centre);
    top->setSpacing(10);

    auto message = mac::TextField::wrappingLabel(
        "If it's made your Mac easier, would you write a line or two about it? It takes a minute, and it "
        "helps "
        "other people who've just switched from Windows.");
    message->setFont(mac::Font::system(12));
    message->setTextColor(ReadableColours::secondaryText());
    message->setPreferredMaxLayoutWidth(320);

    // An action left empty makes its button do nothing, where calling an empty `std::function`
    // would throw.
    auto run = [](const std::function<void()>& action) {
        return [action] {
            if (action)
                action();
        };
    };
    auto spacer = std::make_shared<mac::View>();
    // The low hugging priority lets the spacer take the spare width, which pushes both buttons to
    // the right.
    spacer->setHuggingPriority(250, mac::LayoutAxis::horizontal);
    auto notNow = ClosureButton::make("Not Now", run(actions_.notNow));
    auto review = ClosureButton::make("Leave a Review…", run(actions_.leaveReview));
    review->setBezelColor(brandBlue());
    // Return presses this button.
    review->setKeyEquivalent("\r");
    auto buttons = mac::StackView::make(mac::LayoutAxis::horizontal, {spacer, notNow, review});
    buttons->setSpacing(PageBlocks::buttonGap);
    buttons->setFixedWidth(320);

    auto link = ClosureButton::make("Something not working? Tell us instead", run(actions_.tellUs));
    link->setBordered(false);
    link->setFont(mac::Font::system(11));
    link->setContentTintColor(mac::Color::link());

    auto stack = mac::StackView::make(mac::LayoutAxis::vertical, {top, message, buttons, link});
    stack->setAlignment(mac::StackAlignment::leading);
    stack->setSpacing(10);
    stack->setEdgeInsets({16, 16, 12, 16});
    stack->setFixedWidth(width);
    // Measured last, once the children, spacing and insets that decide the height are in place.
    // `ReviewPrompt::show` takes the popover's size from this frame. The width of 352 is the 320
    // of content plus 16 on each side.
    stack->setFrameSize({width, stack->heightForWidth(width)});
    return stack;
}

}  // namespace cv
