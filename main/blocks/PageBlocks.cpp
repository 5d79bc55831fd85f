/*
 * Builds the pieces of a settings page. A row measures its control, gives the remaining width to
 * title and detail, and comes back padded; group stacks such rows with lines between them and
 * hands the stack to boxed, which makes the card. The members nesting and collapsing are read
 * while a row is being built, so they must be set before row is called. Which descriptions are
 * open is kept in open_ under the row's title, shared by the rows and the callbacks of their info
 * buttons.
 */
#include "main/blocks/PageBlocks.h"

#include <algorithm>
#include <cctype>

#include "main/blocks/InfoButton.h"
#include "main/blocks/InsetView.h"
#include "main/blocks/KeyListView.h"
#include "main/blocks/WindowPalette.h"
#include "main/core/look/LayerColours.h"
#include "main/core/look/ReadableColours.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Separator.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"

namespace cv {

namespace {

// A card: one view pinned to all four edges.
class CardView : public InsetView {
  public:
    // Empty insets and the default pinTrailing make the content fill the card.
    explicit CardView(std::shared_ptr<mac::View> content) : InsetView(std::move(content), {}) {}
    bool clipsToBounds() const override { return true; }
    std::string className() const override { return "CardView"; }
};

// Switches, pop-ups and buttons anywhere in `control` in their small size.
void makeSmall(mac::View& control) {
    // The control may itself be the switch or button, so it joins its descendants in the list.
    std::vector<mac::View*> views = {&control};
    for (mac::View* v : descendants(control))
        views.push_back(v);
    for (mac::View* v : views) {
        if (auto* s = dynamic_cast<mac::Switch*>(v)) {
            s->setControlSize(mac::ControlSize::small);
        } else if (auto* p = dynamic_cast<mac::PopUpButton*>(v)) {
            p->setControlSize(mac::ControlSize::small);
            p->setFont(mac::Font::system(11));
        } else if (auto* b = dynamic_cast<mac::Button*>(v)) {
            b->setControlSize(mac::ControlSize::small);
            b->setFont(mac::Font::system(11));
        }
    }
}

}  // namespace

// Lists the direct subviews first, then what lies below each in turn: A holding a and B holding b
// give A, B, a, b. The view itself is left out. The pointers don't own anything and hold only as
// long as the views live.
std::vector<mac::View*> descendants(const mac::View& view) {
    std::vector<mac::View*> out;
    for (const auto& s : view.subviews())
        out.push_back(s.get());
    for (const auto& s : view.subviews()) {
        auto below = descendants(*s);
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

// Unlike boxed, this hands LayerColours the dynamic colours, sets no fixed width and doesn't mask
// the content to the rounded corners.
std::shared_ptr<mac::View> cardBox(std::shared_ptr<mac::View> view) {
    auto card = std::make_shared<InsetView>(std::move(view), mac::EdgeInsets{});
    card->setWantsLayer(true);
    card->layer()->cornerRadius = 10;
    card->layer()->borderWidth = 1;
    LayerColours::paint(card, cardColour(), cardBorder());
    card->setFrameSize(card->fittingSize());
    return card;
}

std::shared_ptr<mac::View> flexibleSpace() {
    auto space = std::make_shared<mac::View>();
    // Lower than the 750 that row gives its control, so spare width goes to this space and the
    // control keeps its size.
    space->setHuggingPriority(250, mac::LayoutAxis::horizontal);
    return space;
}

std::string upperCased(std::string text) {
    // Works byte by byte, so it suits ASCII letters. The cast to unsigned char is needed because
    // toupper is undefined for negative values, which the bytes of a UTF-8 character can be where
    // char is signed.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

PageBlocks::PageBlocks(std::function<mac::Appearance()> appearance) : appearance_(std::move(appearance)) {}

// Turns a dynamic colour into the fixed value a layer stores. The appearance comes from the
// callback given to the constructor, or from the effective one when there is no callback, and is
// current for drawing until `scope` ends.
mac::RGBA PageBlocks::layerColour(const mac::Color& colour) const {
    const mac::Appearance a = appearance_ ? appearance_() : mac::AppearanceCenter::effective();
    mac::DrawingAppearance scope(a);
    return colour.resolved(a);
}

std::shared_ptr<mac::View> PageBlocks::boxed(std::shared_ptr<mac::View> view,
                                             std::optional<double> width) const {
    auto card = std::make_shared<CardView>(std::move(view));
    card->setWantsLayer(true);
    card->layer()->cornerRadius = 10;
    // Rows may have backgrounds of their own, which would otherwise stick out past the rounded
    // corners.
    card->layer()->masksToBounds = true;
    // The layer gets plain values here, so these two colours stay as they were when the card was
    // built.
    card->layer()->backgroundColor = layerColour(cardColour());
    card->layer()->borderColor = layerColour(cardBorder());
    card->layer()->borderWidth = 1;
    card->setFixedWidth(width.value_or(groupWidth));
    // Comes after the fixed width, because the card's height is measured at that width.
    card->setFrameSize(card->fittingSize());
    return card;
}

// Sets each view's fixed width to the card's, so the views passed in are changed. An empty list
// gives a card around an empty stack.
std::shared_ptr<mac::View> PageBlocks::group(const std::vector<std::shared_ptr<mac::View>>& views,
                                             std::optional<double> width) const {
    const double w = width.value_or(groupWidth);
    auto stack = std::make_shared<mac::StackView>(mac::LayoutAxis::vertical);
    stack->setAlignment(mac::StackAlignment::centre);
    stack->setSpacing(0);
    // The background shared by two neighbouring rows (the option rows of a fix), if any.
    auto sharedBackground = [](const mac::View& above, const mac::View& below) -> std::optional<mac::RGBA> {
        // A row without a layer or a background shares nothing. If only the upper row has a
        // colour, the comparison fails and the plain line is used.
        if (!above.layer() || !below.layer() || !above.layer()->backgroundColor ||
            above.layer()->backgroundColor != below.layer()->backgroundColor)
            return std::nullopt;
        return above.layer()->backgroundColor;
    };
    for (size_t i = 0; i < views.size(); ++i) {
        if (i > 0) {
            // 14 is left free at either end: a card 500 wide gets a line of 472, and the strip's
            // insets bring it back to 500.
            auto line = std::make_shared<mac::Separator>(mac::Rect{0, 0, w - 28, 1});
            line->setFixedWidth(w - 28);
            line->setFixedHeight(1);
            if (auto background = sharedBackground(*views[i - 1], *views[i])) {
                // Between rows with a background of their own, the strip beside the inset line
                // has that background too, so the rows leave no gap of the card's colour.
                auto strip = std::make_shared<InsetView>(line, mac::EdgeInsets{0, 14, 0, 14});
                strip->setFixedWidth(w);
                strip->setFixedHeight(1);
                strip->setFrameSize({w, 1});
                strip->setWantsLayer(true);
                strip->layer()->backgroundColor = background;
                // The strip fades with its rows: between one at 0.5 and one at 1 it takes 0.5, so
                // it doesn't stand out beside the fainter row.
                strip->setAlphaValue(std::min(views[i - 1]->alphaValue(), views[i]->alphaValue()));
                stack->addArrangedSubview(strip);
            } else {
                stack->addArrangedSubview(line);
            }
        }
        views[i]->setFixedWidth(w);
        stack->addArrangedSubview(views[i]);
    }
    stack->setFixedWidth(w);
    return boxed(stack, w);
}

std::shared_ptr<mac::View> PageBlocks::padded(std::shared_ptr<mac::View> view, double vertical,
                                              double leading) {
    return std::make_shared<InsetView>(std::move(view), mac::EdgeInsets{vertical, leading, vertical, 14});
}

// Gives the heading 20 above and 7 below, so it sits nearer to what it introduces.
void PageBlocks::addHeading(const std::string& text, mac::StackView& stack) const {
    auto label = mac::TextField::label(upperCased(text));
    label->setFont(mac::Font::system(11, mac::FontWeight::semibold));
    label->setTextColor(headingOrange());
    label->setFrameSize(label->intrinsicContentSize());
    // Not pinned at the trailing edge: the label keeps its fitting width however wide the stack
    // makes the container.
    auto container = std::make_shared<InsetView>(label, mac::EdgeInsets{0, 0, 0, 0}, false);
    // The spacing belongs to the view before the heading, so it must be set while that view is
    // still the last one. With fewer than two views in the stack the usual spacing stays.
    if (stack.arrangedSubviews().size() >= 2)
        stack.setCustomSpacing(20, *stack.arrangedSubviews().back());
    stack.addArrangedSubview(container);
    stack.setCustomSpacing(7, *container);
}

double PageBlocks::detailWidth(double controlWidth) const {
    const double indent = nesting ? nestIndent : 0;
    // 28 is the row's padding of 14 on both sides, and 20 the two gaps of 10 around the flexible
    // space. With a groupWidth of 500 and a textWidth of 400, a control 40 wide leaves 412, which
    // is cut to 400; one 100 wide leaves 352. The indent comes off both limits, so nested text
    // ends where other text does when textWidth decides.
    return std::min(groupWidth - 28 - indent - controlWidth - 20, textWidth - indent);
}

// The order matters: the control is measured first because the text's width depends on it, then
// title and detail are built for that width, and the finished column is set beside the control.
std::shared_ptr<mac::View> PageBlocks::row(Row spec) {
    const double indent = nesting ? nestIndent : 0;
    double controlWidth = 0;
    if (spec.control) {
        // Must come before the measuring below, since the small size changes the control's width.
        if (nesting)
            makeSmall(*spec.control);
        spec.control->setFrameSize(spec.control->fittingSize());
        spec.control->setHuggingPriority(750, mac::LayoutAxis::horizontal);
        controlWidth = spec.control->fittingSize().width;
    }
    const double width = detailWidth(controlWidth);

    // Labels are made empty and given their text once styled: the text is measured only in its
    // own font.
    auto title = mac::TextField::label("");
    title->setFont(nesting ? mac::Font::system(13) : mac::Font::system(13, mac::FontWeight::semibold));
    if (spec.dimmed)
        title->setTextColor(mac::Color::tertiaryLabel());
    title->setStringValue(spec.title);
    title->setFrameSize(title->intrinsicContentSize());
    // Only titles that name something are cut, in the middle so that both ends stay readable, and
    // the tooltip gives the full name.
    if (spec.namesSomething && title->frame().width() > width) {
        title->setLineBreakMode(mac::LineBreakMode::byTruncatingMiddle);
        title->setFixedWidth(width);
        title->setFrameSize({width, title->frame().height()});
        title->setToolTip(spec.title);
    }

    auto column = std::make_shared<mac::StackView>(mac::LayoutAxis::vertical);
    column->setAlignment(mac::StackAlignment::leading);
    column->setSpacing(3);
    column->addArrangedSubview(title);

    bool folded = false;
    // A key table takes the place of the detail text, but only in a row that has a detail; a key
    // list alone draws nothing.
    if (spec.detail) {
        std::shared_ptr<mac::View> detail;
        if (spec.keyList) {
            detail = KeyListView::make(*spec.keyList, width, spec.dimmed);
        } else {
            auto label = mac::TextField::wrappingLabel("");
            label->setSelectable(false);
            label->setFont(mac::Font::system(11));
            label->setTextColor(spec.dimmed ? mac::Color::tertiaryLabel() : ReadableColours::secondaryText());
            label->setStringValue(*spec.detail);
            label->setPreferredMaxLayoutWidth(width);
            label->setFrameSize(label->intrinsicContentSize());
            detail = label;
        }
        column->addArrangedSubview(detail);
        if (collapsing && !spec.alwaysShowDetail) {
            // Looked up by title, so a row built again comes back as the user left it, and rows
            // with the same title share one entry.
            const bool open = open_->contains(spec.title);
            folded = !open;
            // Weak, so that the button's callback keeps neither the set nor the description alive.
            // If the set is gone, a click changes nothing but the button itself.
            std::weak_ptr<std::set<std::string>> weakOpen = open_;
            std::weak_ptr<mac::View> weakDetail = detail;
            auto info = std::make_shared<InfoButton>(
                spec.title, [weakOpen, weakDetail, name = spec.title](bool nowOpen) {
                    auto openSet = weakOpen.lock();
                    if (!openSet)
                        return;
                    if (nowOpen)
                        openSet->insert(name);
                    else
                        openSet->erase(name);
                    if (auto d = weakDetail.lock()) {
                        d->setHidden(!nowOpen);
                        // Showing or hiding the detail changes the row's height, so the views
                        // around it up to the root are marked to be laid out again.
                        for (mac::View* v = d->superview(); v; v = v->superview())
                            v->setNeedsLayout();
                    }
                });
            // Sets the look only: setOpen doesn't run the callback, so the set isn't touched.
            info->setOpen(open);
            info->setFrameSize(info->fittingSize());
            detail->setHidden(!open);
            // The title moves from the column into a line of its own with the button. It leaves
            // both the arranged list and its superview before it is added there.
            column->removeArrangedSubview(*title);
            title->removeFromSuperview();
            auto heading = std::make_shared<mac::StackView>(mac::LayoutAxis::horizontal);
            heading->setAlignment(mac::StackAlignment::centre);
            heading->setSpacing(5);
            heading->addArrangedSubview(title);
            heading->addArrangedSubview(info);
            heading->setFrameSize(heading->fittingSize());
            column->insertArrangedSubview(heading, 0);
        }
    }
    // Comes after the title has been moved and the detail hidden, so the fitting size is taken
    // from the column's final contents.
    column->setFixedWidth(width);
    column->setFrameSize(column->fittingSize());

    auto rowStack = std::make_shared<mac::StackView>(mac::LayoutAxis::horizontal);
    rowStack->setSpacing(10);
    // A key table in view makes the row tall, so it is aligned at the leading edge; a folded one
    // is centred like other rows.
    rowStack->setAlignment(spec.keyList && spec.detail && !folded ? mac::StackAlignment::leading
                                                                  : mac::StackAlignment::centre);
    rowStack->addArrangedSubview(column);
    rowStack->addArrangedSubview(flexibleSpace());
    if (spec.control)
        rowStack->addArrangedSubview(spec.control);
    rowStack->setFrameSize(rowStack->fittingSize());
    // Nested rows are tighter, with 8 above and below in place of 11, and start further in by the
    // indent.
    return padded(rowStack, nesting ? 8 : 11, indent + 14);
}

// Makes a heading that stands by itself, with no stack to space it. The label is pinned to the
// trailing edge here, so it spans the container's width after `leading`.
std::shared_ptr<mac::View> orangeHeading(const std::string& text, double leading) {
    auto label = mac::TextField::label(upperCased(text));
    label->setFont(mac::Font::system(11, mac::FontWeight::semibold));
    label->setTextColor(headingOrange());
    return std::make_shared<InsetView>(label, mac::EdgeInsets{0, leading, 0, 0});
}

}  // namespace cv
