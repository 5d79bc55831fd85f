/*
 * Lays out the review form and the thanks page in code, and takes a review from typed fields to
 * its outcome. The controls are members that outlive any one form: `show` clears them, and
 * `formView` moves them into a new view tree. `submit` copies their values and hands the copy to
 * the sender, whose answer comes back through `finished`, which records it and then updates the
 * page. `inFlight_` holds back a second review meanwhile, and `formGeneration_` tells an answer
 * for the present form from one for an earlier form. Callbacks hold a weak pointer to `alive_`, so
 * they do nothing once the object is gone.
 */
#include "main/onboarding/ReviewWindow.h"

#include <algorithm>

#include "main/blocks/InsetView.h"
#include "main/blocks/PageBlocks.h"
#include "main/blocks/WindowPalette.h"
#include "main/core/app/ProductSite.h"
#include "main/core/look/BrandFont.h"
#include "main/core/look/LayerColours.h"
#include "main/core/look/ReadableColours.h"
#include "main/onboarding/ReviewNoteController.h"
#include "main/onboarding/ReviewPrompt.h"
#include "main/onboarding/SiteRequest.h"
#include "main/onboarding/TextScrollView.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/StackView.h"

namespace fs = std::filesystem;

namespace cv {

namespace {

// The stars' colours, strong enough to be seen on the card in either appearance: the brand blue,
// lighter in dark; the empty outline in the label colour.
const mac::Color& filledStarColour() {
    // Made once and shared, but the closure picks the colour for the appearance it is given, so
    // one object serves both light and dark.
    static const mac::Color colour = mac::Color::dynamic([](mac::Appearance a) {
        return a == mac::Appearance::darkAqua ? mac::RGBA{0.45, 0.72, 1, 1} : brandBlue().resolved(a);
    });
    return colour;
}

// A label that wraps at `wrapWidth`. Without that width a wrapping label has no line length from
// which to work out its height.
std::shared_ptr<mac::TextField> wrapping(const std::string& text, double size, mac::FontWeight weight,
                                         const mac::Color& colour, double wrapWidth) {
    auto label = mac::TextField::wrappingLabel(text);
    label->setFont(mac::Font::system(size, weight));
    label->setTextColor(colour);
    label->setPreferredMaxLayoutWidth(wrapWidth);
    return label;
}

// A view drawn at its fitting size into a PNG file.
void writePicture(const std::shared_ptr<mac::View>& view, const fs::path& file) {
    mac::Size size = view->fittingSize();
    // Text in a view of fixed width may wrap and need more height than the fitting size gives, so
    // the taller of the two is used and the picture does not cut off the last rows.
    if (view->fixedWidth())
        size.height = std::max(size.height, view->heightForWidth(*view->fixedWidth()));
    mac::writeViewPNG(*view, size, file.string());
}

}  // namespace

// No window is made here; that waits for the first `show` or `snapshot`. The sender is held by
// reference, so it must outlive this object. The check box is made here, not in the header,
// because its title is put together from the site's host.
ReviewWindow::ReviewWindow(ReviewSender& sender) : sender_(sender) {
    publish_ = mac::Button::checkBox("Happy for this to appear on " + std::string(ProductSite::host) +
                                     " with my first name");
}

// The callbacks test only whether their weak pointer still locks, and that ends when `alive_`
// itself is destroyed. It is the last member declared, so it goes first, before the views that
// hold those callbacks.
ReviewWindow::~ReviewWindow() {
    *alive_ = false;
    if (window_)
        window_->close();
}

std::string ReviewWindow::ratingWord(int rating) {
    static constexpr const char* words[] = {"", "Not for me", "OK", "Good", "Really good", "Excellent"};
    // The index is the rating itself, with an empty word for "none chosen yet". Clamping keeps
    // other numbers inside the array: 7 reads as "Excellent" and -2 as the empty word.
    return words[std::clamp(rating, 0, 5)];
}

// Runs once, when there is no window yet. The change handlers are set here because the text
// controls are kept from form to form, while the stars and Cancel get theirs in `formView`.
void ReviewWindow::build() {
    window_ = std::make_shared<mac::Window>(mac::Rect{0, 0, windowWidth, windowHeight},
                                            mac::StyleMask::titled | mac::StyleMask::closable);
    window_->setTitle("Leave a Review");
    // `window_` keeps the window after it is closed, and `show` opens the same one again, so
    // closing must not release it.
    window_->setReleasedWhenClosed(false);
    std::weak_ptr<bool> alive = alive_;
    // Only the text and the first name are watched. The "Switched from" field has no part in
    // `isReady`, so typing there cannot change whether the review may go.
    text_->setOnTextChange([this, alive](mac::TextView&) {
        if (alive.lock())
            updateSend();
    });
    firstName_->setOnTextChange([this, alive](mac::TextField&) {
        if (alive.lock())
            updateSend();
    });
}

// Sets the button from the present state and is not called by itself: whatever changes `rating_`
// or `inFlight_`, or fills the fields from code, has to call it afterwards.
void ReviewWindow::updateSend() {
    send_->setEnabled(!inFlight_ &&
                      ReviewSender::isReady(rating_, text_->string(), firstName_->stringValue()));
}

void ReviewWindow::updateStars() {
    for (size_t i = 0; i < starButtons_.size(); ++i) {
        // Indexes start at 0 and ratings at 1. With a rating of 3, stars 0, 1 and 2 are filled and
        // only star 2 reads as selected; with 0 all are outlines and none is selected.
        const bool filled = int(i) < rating_;
        auto picture = mac::Picture::symbol(filled ? "star.fill" : "star").value_or(mac::Picture());
        // A symbol the system cannot supply gives an empty picture, which is not resized.
        if (!picture.empty())
            picture.setSize({22, 22});
        starButtons_[i]->setImage(picture);
        starButtons_[i]->setContentTintColor(filled ? filledStarColour() : mac::Color::label());
        // The stars are one choice: the chosen one reads as selected, as a radio button would.
        starButtons_[i]->setAccessibilityValue(int(i) + 1 == rating_ ? "selected" : "");
        starButtons_[i]->setNeedsDisplay();
    }
    ratingWord_->setStringValue(ratingWord(rating_));
}

// Choosing the same star again keeps the rating, so once chosen it returns to 0 only with a fresh
// form. The number is stored as given; the star buttons pass 1 to 5.
void ReviewWindow::choose(int rating) {
    rating_ = rating;
    updateStars();
    updateSend();
}

// Calling this while the form is open also starts over and clears what was typed. `inFlight_` is
// left alone on purpose: a review sent from the earlier form may still be on its way, and Send
// Review stays disabled until its answer arrives.
void ReviewWindow::show() {
    if (!window_)
        build();
    // Raised before anything else changes, so that an answer to a review from the earlier form no
    // longer matches and cannot replace this one with the thanks page.
    ++formGeneration_;
    rating_ = 0;
    text_->setString("");
    switchedFrom_->setStringValue("");
    // The first name is filled in from the last review submitted, or left empty when none was
    // stored.
    firstName_->setStringValue(mac::Preferences::standard().text(firstNameKey).value_or(""));
    publish_->setState(mac::ControlState::on);
    status_->setStringValue("");
    // The window takes the form's height, so nothing under its margin is cut.
    auto form = formView();
    const mac::Size size = form->frame().size;
    window_->setContentView(form);
    window_->setContentSize(size);
    // Has to follow `formView`, which makes new star buttons without pictures.
    updateStars();
    updateSend();
    // No field has the keyboard when the form opens.
    window_->makeFirstResponder(nullptr);
    window_->center();
    mac::RunningApplication::current().activate();
    window_->makeKeyAndOrderFront();
}

// Puts a view on a card as wide as the form's content. The 12 points at each side leave 470 - 24 =
// 446 for the view inside, the width that the row of names is given.
std::shared_ptr<mac::View> ReviewWindow::padded(std::shared_ptr<mac::View> view, double vertical) {
    auto card = cardBox(std::make_shared<InsetView>(view, mac::EdgeInsets{vertical, 12, vertical, 12}));
    card->setFixedWidth(width);
    return card;
}

// Builds a new tree around the kept controls and leaves it at its final size, which `show` reads
// from the frame. An earlier tree loses those controls, so only the latest form is complete.
std::shared_ptr<mac::View> ReviewWindow::formView() {
    std::weak_ptr<bool> alive = alive_;
    // A view has one parent at a time, so each kept control leaves its former form before it is
    // added to the new one.
    for (auto& view :
         {std::static_pointer_cast<mac::View>(text_), std::static_pointer_cast<mac::View>(firstName_),
          std::static_pointer_cast<mac::View>(switchedFrom_), std::static_pointer_cast<mac::View>(publish_),
          std::static_pointer_cast<mac::View>(status_), std::static_pointer_cast<mac::View>(send_),
          std::static_pointer_cast<mac::View>(ratingWord_)})
        view->removeFromSuperview();

    auto title = mac::TextField::label("Review Corvalen");
    title->setFont(mac::Font::system(22, mac::FontWeight::bold));
    auto subtitle = wrapping("Tell other people who've switched from Windows what it's like.", 13,
                             mac::FontWeight::regular, ReadableColours::secondaryText(), width);

    // The old buttons belong to the former form; without this the list would grow by five with
    // every form and its indexes would no longer match the ratings.
    starButtons_.clear();
    auto stars = mac::StackView::make(mac::LayoutAxis::horizontal);
    stars->setSpacing(4);
    for (int n = 1; n <= 5; ++n) {
        // `n` is captured by value, so each star passes its own number and not the loop's last
        // one.
        auto star = ClosureButton::make("", [this, alive, n] {
            if (alive.lock())
                choose(n);
        });
        star->setBordered(false);
        star->setImagePosition(mac::ImagePosition::imageOnly);
        // The buttons show only a picture, so this text, "1 star" or "4 stars", is what a screen
        // reader and the tooltip have to tell them apart.
        const std::string label = std::to_string(n) + " star" + (n == 1 ? "" : "s");
        star->setAccessibilityLabel(label);
        star->setAccessibilityRole(mac::Role::radioButton);
        star->setToolTip(label);
        starButtons_.push_back(star);
        stars->addArrangedSubview(star);
    }
    stars->setCustomSpacing(12, *starButtons_.back());
    ratingWord_->setFont(mac::Font::system(12));
    ratingWord_->setTextColor(ReadableColours::secondaryText());
    stars->addArrangedSubview(ratingWord_);

    text_->placeholder = "What did it fix for you? What's still missing?";
    text_->setFont(mac::Font::system(13));
    text_->setTextContainerInset({6, 8});
    // The text view stays clear so that the card colour painted on the box around it shows
    // through.
    text_->setDrawsBackground(false);
    auto scroll = std::make_shared<TextScrollView>(text_);
    auto textBox = std::make_shared<InsetView>(scroll, mac::EdgeInsets{2, 2, 2, 2});
    textBox->setWantsLayer(true);
    textBox->layer()->cornerRadius = 10;
    textBox->layer()->borderWidth = 1;
    LayerColours::paint(textBox, cardColour(), cardBorder());
    textBox->setFixedWidth(width);
    // The box does not grow with the text; a longer review scrolls inside it.
    textBox->setFixedHeight(110);

    auto column = [&](const std::string& caption, const std::shared_ptr<mac::TextField>& field,
                      const std::string& placeholder) {
        field->setPlaceholderString(placeholder);
        field->setFont(mac::Font::system(13));
        auto label = wrapping(caption, 12, mac::FontWeight::semibold, mac::Color::label(), width);
        auto stack = mac::StackView::make(mac::LayoutAxis::vertical, {label, field});
        stack->setAlignment(mac::StackAlignment::fill);
        stack->setSpacing(6);
        return stack;
    };
    auto names = mac::StackView::make(mac::LayoutAxis::horizontal,
                                      {column("First name", firstName_, "e.g. Sam"),
                                       column("Switched from (optional)", switchedFrom_, "e.g. Windows 11")});
    names->setDistribution(mac::StackDistribution::fillEqually);
    names->setSpacing(12);
    // Of the 446 points, 12 go between the columns, which leaves 217 for each.
    names->setFixedWidth(width - 24);

    publish_->setFont(mac::Font::system(12));
    status_->setFont(mac::Font::system(12));
    status_->setPreferredMaxLayoutWidth(width);
    status_->setFixedWidth(width);

    auto lock = mac::ImageView::make(mac::Picture::symbol("lock.fill").value_or(mac::Picture()));
    lock->setContentTintColor(ReadableColours::secondarySymbol());
    lock->setFixedWidth(10);
    lock->setFixedHeight(10);
    // The note has a line of its own above the buttons, and names the button as it reads.
    auto note = wrapping(
        "Only what you've typed here is sent, and only when you press Send Review. Nothing else about you or "
        "your "
        "Mac.",
        11, mac::FontWeight::regular, ReadableColours::secondaryText(), width - 15);
    // The lock's 10 points and the gap of 5 come off the width, so the row is 10 + 5 + 455 = 470,
    // level with the rows around it.
    note->setFixedWidth(width - 15);
    auto noteRow = mac::StackView::make(mac::LayoutAxis::horizontal, {lock, note});
    noteRow->setAlignment(mac::StackAlignment::leading);
    noteRow->setSpacing(5);
    // Cancel only closes the window. A review already on its way goes on, and its outcome is still
    // recorded.
    auto cancel = ClosureButton::make("Cancel", [this, alive] {
        if (alive.lock() && window_)
            window_->close();
    });
    // Escape cancels, and Return, set below, presses Send Review.
    cancel->setKeyEquivalent("\x1b");
    send_->setBezelColor(brandBlue());
    send_->setKeyEquivalent("\r");
    // The button was made with an empty handler as a member; it gets its real one here, and the
    // same again with each new form.
    send_->handler = [this, alive] {
        if (alive.lock())
            submit();
    };
    auto bottom = mac::StackView::make(mac::LayoutAxis::horizontal, {flexibleSpace(), cancel, send_});
    bottom->setAlignment(mac::StackAlignment::centre);
    bottom->setSpacing(PageBlocks::buttonGap);
    bottom->setFixedWidth(width);

    struct Row {
        std::shared_ptr<mac::View> view;
        std::optional<double> after;
    };
    // Each row with the gap that follows it. A row without one takes the stack's own spacing of 6,
    // which matters to none here, as the last row has nothing below it.
    const Row rows[] = {{title, 2},
                        {subtitle, 16},
                        {orangeHeading("Your rating", 0), 7},
                        {padded(stars, 8), 16},
                        {orangeHeading("Your review", 0), 7},
                        {textBox, 16},
                        {orangeHeading("About you", 0), 7},
                        {padded(names, 12), 10},
                        {padded(publish_, 10), 12},
                        {status_, 6},
                        {noteRow, 14},
                        {bottom, std::nullopt}};
    auto stack = mac::StackView::make(mac::LayoutAxis::vertical);
    stack->setAlignment(mac::StackAlignment::leading);
    stack->setSpacing(6);
    stack->setEdgeInsets({22, 26, 20, 26});
    for (const auto& row : rows) {
        stack->addArrangedSubview(row.view);
        if (row.after)
            stack->setCustomSpacing(*row.after, *row.view);
    }
    stack->setFixedWidth(windowWidth);
    // The side insets of 26 and the content's 470 make up the window's 522. The height is at least
    // 520, and more when wrapped text needs it.
    stack->setFrameSize({windowWidth, std::max(windowHeight, stack->heightForWidth(windowWidth))});
    return stack;
}

// No delay means that the review went out; a delay picks the reason the user is told. `finished`
// puts this view in the window without resizing it, so it has the same width and minimum height as
// the form.
std::shared_ptr<mac::View> ReviewWindow::thanksView(std::optional<ReviewSender::Outcome::Delay> delay) {
    auto tick =
        mac::ImageView::make(mac::Picture::symbol("checkmark.circle.fill", "Sent").value_or(mac::Picture()));
    tick->setContentTintColor(ReadableColours::done());
    tick->setImageScaling(mac::ImageScaling::proportionallyUpOrDown);
    tick->setFixedWidth(48);
    tick->setFixedHeight(48);
    auto title = mac::TextField::label("Thank you!");
    title->setFont(mac::Font::system(22, mac::FontWeight::bold));
    const std::string domain(ProductSite::host);
    std::string text = "Your review will appear on " + domain + " within a day or two, as you wrote it.";
    // The reason replaces the first text entirely, and the sentence on when the review will appear
    // is then added for every reason, counted from the later sending.
    if (delay) {
        using Delay = ReviewSender::Outcome::Delay;
        switch (*delay) {
            case Delay::noConnection:
                text =
                    "You're offline at the moment, so Corvalen will send your review as soon as you're back "
                    "online.";
                break;
            case Delay::timedOut:
                text = "The site didn't answer in time, so Corvalen will send your review later.";
                break;
            case Delay::insecure:
                text =
                    "Corvalen couldn't make a secure connection to the site, so it will send your review "
                    "later.";
                break;
            case Delay::busy:
                text = "The site is busy at the moment, so Corvalen will send your review later.";
                break;
        }
        text += " It will appear on " + domain + " a day or two after that, as you wrote it.";
    }
    auto message = wrapping(text, 13, mac::FontWeight::regular, ReadableColours::secondaryText(), 360);
    message->setAlignment(mac::TextAlignment::center);
    std::weak_ptr<bool> alive = alive_;
    auto done = ClosureButton::make("Done", [this, alive] {
        if (alive.lock() && window_)
            window_->close();
    });
    done->setBezelColor(brandBlue());
    done->setKeyEquivalent("\r");
    auto stack = mac::StackView::make(mac::LayoutAxis::vertical, {tick, title, message, done});
    stack->setAlignment(mac::StackAlignment::centre);
    stack->setSpacing(10);
    stack->setCustomSpacing(18, *message);
    stack->setEdgeInsets({40, 40, 34, 40});
    stack->setFixedWidth(windowWidth);
    stack->setFrameSize({windowWidth, std::max(windowHeight, stack->heightForWidth(windowWidth))});
    return stack;
}

// The values are copied before sending, so typing during the request changes neither what is sent
// nor what is kept if there is no connection.
void ReviewWindow::submit() {
    const ReviewSender::Review review{rating_, text_->string(), firstName_->stringValue(),
                                      switchedFrom_->stringValue(),
                                      publish_->state() == mac::ControlState::on};
    // The button's state already says this, but the method is public and can be called without the
    // button, so the rule is checked again.
    if (!ReviewSender::isReady(review.rating, review.text, review.firstName) || inFlight_)
        return;
    // The name is remembered before the outcome is known, so it is there next time even after a
    // rejection. Only this stored copy is trimmed; the review goes to the sender as typed.
    mac::Preferences::standard().set(firstNameKey,
                                     SiteRequest::trimmed(review.firstName, SiteRequest::whitespace));
    // Set before the sending starts, since the completion is what clears it.
    inFlight_ = true;
    updateSend();
    status_->setStringValue("Sending…");
    status_->setTextColor(ReadableColours::secondaryText());
    std::weak_ptr<bool> alive = alive_;
    const int generation = formGeneration_;
    // The completion runs once and on the main thread, so the members need no lock. It carries its
    // own copy of the review, because the fields may hold something else by then.
    sender_.send(review, [this, alive, review, generation](ReviewSender::Outcome outcome) {
        if (!alive.lock())
            return;
        // Cleared before `finished`, whose `updateSend` reads it; the other way round the button
        // would stay disabled.
        inFlight_ = false;
        // If the review left from form 3 and `show` has since opened form 4, the two numbers
        // differ and the page is left as it is.
        finished(outcome, review, generation == formGeneration_);
    });
}

// What must be recorded comes first, whichever form is open; what is shown comes after and only
// for the form that sent the review.
void ReviewWindow::finished(const ReviewSender::Outcome& outcome, const ReviewSender::Review& review,
                            bool sameForm) {
    using Kind = ReviewSender::Outcome::Kind;
    if (outcome.kind == Kind::offline)
        ReviewSender::setPending(review);
    // A review waiting for a connection counts as sent here too, as the sender will resend it
    // without the user.
    if (outcome.kind != Kind::rejected)
        ReviewPrompt::setSent(true);
    if (!sameForm) {
        // A fresh form was opened meanwhile: it stays as the user left it, now free to send.
        updateSend();
        return;
    }
    // The form keeps everything typed and the button comes back, so the user can change the review
    // or try again.
    if (outcome.kind == Kind::rejected) {
        status_->setStringValue("Couldn't send: " + outcome.message);
        status_->setTextColor(mac::Color::systemRed());
        updateSend();
        return;
    }
    // The window is missing when `submit` was called before any `show`. The button needs no update
    // here, since the next `show` does it.
    if (window_)
        window_->setContentView(
            thanksView(outcome.kind == Kind::offline ? std::optional(outcome.delay) : std::nullopt));
}

// Draws the pages without showing the window. It uses the live controls: the rating and the
// cleared fields stay until the next `show`, and an open form loses its controls to the one drawn
// here.
void ReviewWindow::snapshot(const fs::path& folder) {
    std::error_code ec;
    // With the error code passed in, a folder that cannot be made does not throw.
    fs::create_directories(folder, ec);
    if (!window_)
        build();
    rating_ = 4;
    // Empty fields let the pictures show the placeholders.
    text_->setString("");
    firstName_->setStringValue("");
    publish_->setState(mac::ControlState::on);
    auto form = formView();
    updateStars();
    updateSend();
    writePicture(form, folder / "review-form.png");
    writePicture(thanksView(std::nullopt), folder / "review-thanks.png");
    writePicture(thanksView(ReviewSender::Outcome::Delay::noConnection),
                 folder / "review-thanks-offline.png");
    ReviewNoteController note(212, {});
    writePicture(note.view(), folder / "review-note.png");
}

}  // namespace cv
