/*
 * A view that takes one screenshot by paste, file choice or drag. Each way yields a
 * `PasteboardImage::Source` for `take`, which decodes it on a background queue and returns to the
 * main thread with a picture or a refusal. `update` then switches between the look with a picture
 * and the empty one, and reports the change through `onChange`. The counter `choice_` goes up with
 * every new source and every update, so a decode that finishes late is dropped.
 */
#include "main/onboarding/ScreenshotDrop.h"

#include <algorithm>

#include "main/blocks/InsetView.h"
#include "main/blocks/PageBlocks.h"
#include "main/core/look/ReadableColours.h"
#include "main/onboarding/PasteboardImage.h"
#include "platform/DispatchQueue.h"
#include "platform/RunLoop.h"
#include "platform/Workspace.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/Window.h"

namespace cv {

namespace {

// With a picture the row keeps clear of the dashed outline; when empty there is no outline, so the
// button starts right at the edge.
constexpr mac::EdgeInsets filledInsets{12, 14, 12, 12};
constexpr mac::EdgeInsets emptyInsets{0, 0, 0, 0};

// The picture's pixel size as "2880 × 1800".
std::string pixelSize(const mac::Picture& picture) {
    return std::to_string(picture.pixelWidth()) + " \u00d7 " + std::to_string(picture.pixelHeight());
}

}  // namespace

// Building is a step of its own because `build` calls `shared_from_this`, which works only once a
// shared pointer owns the object. A well made in another way has none of its views.
std::shared_ptr<ScreenshotDrop> ScreenshotDrop::make() {
    auto well = std::make_shared<ScreenshotDrop>();
    well->build();
    return well;
}

const std::vector<std::string>& ScreenshotDrop::draggedTypes() {
    static const std::vector<std::string> types = {mac::PasteboardType::fileURL, mac::PasteboardType::png,
                                                   mac::PasteboardType::tiff};
    return types;
}

// Creates the controls of both looks but hides none and leaves the title and subtitle blank; the
// first `update` puts the well in one look or the other.
void ScreenshotDrop::build() {
    icon_ = std::make_shared<mac::ImageView>();
    icon_->setImageScaling(mac::ImageScaling::proportionallyUpOrDown);
    icon_->setFixedWidth(30);
    icon_->setFixedHeight(30);
    title_ = mac::TextField::label("");
    title_->setFont(mac::Font::system(13, mac::FontWeight::medium));
    subtitle_ = mac::TextField::label("");
    subtitle_->setFont(mac::Font::system(11));
    subtitle_->setTextColor(ReadableColours::secondaryText());

    // The well owns these buttons, so a strong pointer in their handlers would form a cycle and
    // the well would never be freed.
    std::weak_ptr<ScreenshotDrop> weak = std::static_pointer_cast<ScreenshotDrop>(shared_from_this());
    paste_ = ClosureButton::make("Paste", [weak] {
        auto well = weak.lock();
        if (!well)
            return;
        // A clipboard without a usable image only beeps; `onRefused` is kept for an image that was
        // taken but could not be loaded, or a chosen file that gave no source.
        if (auto source = PasteboardImage::source(mac::Pasteboard::general()))
            well->take(std::move(*source));
        else
            mac::AppWindows::beep();
    });
    choose_ = ClosureButton::make("Choose Image…", [weak] {
        if (auto well = weak.lock())
            well->choose();
    });
    // Removing goes through `update`, which also discards a decode still under way, so a picture
    // cannot turn up after the user pressed Remove.
    remove_ = ClosureButton::make("Remove", [weak] {
        if (auto well = weak.lock())
            well->update(std::nullopt);
    });
    // Passes the click on to `choose_`, so both buttons run one handler.
    addButton_ = ClosureButton::make("Add a Screenshot…", [weak] {
        if (auto well = weak.lock())
            well->choose_->performClick();
    });
    if (auto clip = mac::Picture::symbol("paperclip")) {
        addButton_->setImage(*clip);
        addButton_->setImagePosition(mac::ImagePosition::imageLeading);
    }
    addNote_ = mac::TextField::label("Optional. You can also paste or drag one in.");
    addNote_->setFont(mac::Font::system(11));
    addNote_->setTextColor(ReadableColours::secondaryText());
    // The highest priority keeps the button and its note at their natural width, so spare room
    // does not stretch them.
    addButton_->setHuggingPriority(1000, mac::LayoutAxis::horizontal);
    addNote_->setHuggingPriority(1000, mac::LayoutAxis::horizontal);

    // The outline has no path yet, since it follows the view's size; `layout` sets it.
    dashes_ = std::make_shared<mac::ShapeLayer>();
    dashes_->lineDashPattern = {5, 4};
    dashes_->lineWidth = 1.2;
    setWantsLayer(true);
    layer()->cornerRadius = 8;
    layer()->sublayers.push_back(dashes_);

    textColumn_ = mac::StackView::make(mac::LayoutAxis::vertical, {title_, subtitle_});
    textColumn_->setAlignment(mac::StackAlignment::leading);
    textColumn_->setSpacing(2);
    // The text gives way first when the row is narrow; the spacer only pushes the buttons right.
    textColumn_->setHuggingPriority(1, mac::LayoutAxis::horizontal);
    title_->setLineBreakMode(mac::LineBreakMode::byTruncatingTail);
    subtitle_->setLineBreakMode(mac::LineBreakMode::byTruncatingTail);
    spacer_ = std::make_shared<mac::View>();
    spacer_->setHuggingPriority(2, mac::LayoutAxis::horizontal);
    auto row = mac::StackView::make(mac::LayoutAxis::horizontal, {icon_, textColumn_, spacer_, remove_,
                                                                  paste_, choose_, addButton_, addNote_});
    row->setAlignment(mac::StackAlignment::centre);
    row->setSpacing(10);
    row_ = std::make_shared<InsetView>(row, filledInsets);
    addSubview(row_);
    paintBackground();
}

// The picture already attached stays until the new one has loaded, and stays for good if the new
// one is refused.
void ScreenshotDrop::take(PasteboardImage::Source source) {
    // Suppose one source gets number 5 and a second, taken before the first is ready, gets 6.
    // Whichever decode ends first, the result carrying 5 no longer matches and is dropped.
    const uint64_t choice = ++choice_;
    decoding_ = true;
    std::weak_ptr<ScreenshotDrop> weak = std::static_pointer_cast<ScreenshotDrop>(shared_from_this());
    // The global queue: a well closed meanwhile does not wait for the decode.
    mac::DispatchQueue::global().async([weak, choice, source = std::move(source)] {
        // Only the source is used here, none of the well's members; those wait for the main
        // thread.
        auto loaded = PasteboardImage::load(source);
        // Still under way until the main thread has taken the result.
        auto working = std::make_shared<mac::RealWork>(mac::RunLoop::main());
        mac::RunLoop::main().async([weak, choice, working, loaded = std::move(loaded)] {
            auto well = weak.lock();
            if (!well || well->choice_ != choice)
                return;
            // Reached only by the newest choice. A stale result leaves the flag alone, because it
            // then speaks for a later decode.
            well->decoding_ = false;
            if (loaded.picture) {
                well->update(loaded.picture);
                return;
            }
            mac::AppWindows::beep();
            if (well->onRefused)
                well->onRefused(loaded.refusal);
        });
    });
}

// Sets the picture, or clears it with no value. Counting up here makes any decode still running
// out of date, so it cannot replace what was just set.
void ScreenshotDrop::update(const std::optional<mac::Picture>& image) {
    ++choice_;
    decoding_ = false;
    hasPicture_ = image.has_value();
    if (image) {
        icon_->setImage(*image);
        // A tint left over from the empty look's symbol must not colour the screenshot.
        icon_->setContentTintColor(std::nullopt);
        title_->setStringValue("Screenshot attached");
        // A picture that reports no pixel width gets the text without a size, instead of "0 × 0".
        subtitle_->setStringValue(image->pixelWidth() > 0
                                      ? pixelSize(*image) + " pixels; shrunk before sending"
                                      : "It's shrunk before sending");
    } else {
        icon_->setImage(mac::Picture::symbol("photo.badge.plus").value_or(mac::Picture()));
        icon_->setContentTintColor(ReadableColours::secondarySymbol());
        title_->setStringValue("No screenshot attached");
        subtitle_->setStringValue("Drag one here, or choose a file");
    }
    // These controls belong to the look with a picture; the add button and its note, set below,
    // are hidden exactly when these are shown.
    for (mac::View* view : {static_cast<mac::View*>(icon_.get()), static_cast<mac::View*>(textColumn_.get()),
                            static_cast<mac::View*>(remove_.get()), static_cast<mac::View*>(paste_.get()),
                            static_cast<mac::View*>(choose_.get()), spacer_.get()})
        view->setHidden(!hasPicture_);
    dashes_->hidden = !hasPicture_;
    addButton_->setHidden(hasPicture_);
    addNote_->setHidden(hasPicture_);
    row_->setInsets(hasPicture_ ? filledInsets : emptyInsets);
    paintBackground();
    // The two looks differ in size, so the surrounding layout has to ask again.
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
    // Called last, when the view already shows the new state, and for a removal as well as for a
    // new picture.
    if (onChange)
        onChange(image);
}

// A layer takes fixed colours, so they are worked out for the present appearance and have to be
// set again whenever it changes.
void ScreenshotDrop::paintBackground() {
    layer()->backgroundColor =
        hasPicture_ ? mac::Color::textBackground().withAlpha(0.5).resolved(effectiveAppearance())
                    : mac::RGBA{0, 0, 0, 0};
    dashes_->strokeColor = mac::Color::separator().resolved(effectiveAppearance());
}

void ScreenshotDrop::viewDidChangeEffectiveAppearance() {
    paintBackground();
}

// Looks only at whether the drag offers a usable source; nothing is decoded while the pointer is
// over the view.
bool ScreenshotDrop::draggingEntered(const mac::Pasteboard& dragging) const {
    return PasteboardImage::source(dragging).has_value();
}

bool ScreenshotDrop::performDragOperation(const mac::Pasteboard& dragging) {
    auto source = PasteboardImage::source(dragging);
    if (!source)
        return false;
    take(std::move(*source));
    // True means that the drop was taken, not that it could be read; a refusal comes later through
    // `onRefused`.
    return true;
}

void ScreenshotDrop::choose() {
    mac::OpenPanel panel;
    panel.allowedExtensions = {"png", "jpg", "jpeg", "tiff", "tif"};
    panel.allowsMultipleSelection = false;
    mac::RunningApplication::current().activate();
    // Cancelling leaves the well as it was, with no sound or message.
    if (panel.runModal() != mac::PanelResponse::ok || panel.paths().empty())
        return;
    if (auto source = PasteboardImage::fileSource(panel.paths().front()))
        take(std::move(*source));
    else if (onRefused)
        onRefused(PasteboardImage::Refusal::unreadable);
}

mac::Size ScreenshotDrop::fittingSize() const {
    mac::Size size = row_->fittingSize();
    // A fixed width can change how the row lays out, so the height is asked for again at that
    // width.
    if (fixedWidth()) {
        size.width = *fixedWidth();
        size.height = row_->heightForWidth(size.width);
    }
    return size;
}

double ScreenshotDrop::heightForWidth(double width) const {
    return row_->heightForWidth(width);
}

void ScreenshotDrop::layout() {
    mac::Rect b = bounds();
    if (hasPicture_) {
        row_->setFrame(b);
    } else {
        // Empty, the row keeps its own width at the leading edge.
        const mac::Size own = row_->fittingSize();
        row_->setFrame({b.minX(), b.minY(), std::min(own.width, b.width()), b.height()});
    }
    // Half the line width of 1.2: a stroke runs along the middle of its path, so this keeps its
    // outer edge within the bounds. In a view 1 point wide, 1 - 1.2 is below zero and the path
    // gets width 0.
    const double inset = 0.6;
    dashes_->path =
        mac::Path::roundedRect({b.minX() + inset, b.minY() + inset, std::max(0.0, b.width() - 2 * inset),
                                std::max(0.0, b.height() - 2 * inset)},
                               8, 8);
    dashes_->strokeColor = mac::Color::separator().resolved(effectiveAppearance());
    // Runs after the row has its new frame, so that the base layout works with the present sizes.
    mac::View::layout();
}

}  // namespace cv
