#include "platform/ui/Alert.h"

#include <algorithm>
#include <cmath>

#include "platform/Bundle.h"
#include "platform/Workspace.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Path.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/StackView.h"

namespace mac {

namespace {

constexpr double alertWidth = 260;
// The least room kept between an alert and the edges of the screen's visible frame.
constexpr double alertScreenMargin = 20;
// The least height of a scrolling informative text.
constexpr double alertMinTextHeight = 60;

// The application's own icon; a critical alert adds a caution sign to it. A rounded square in
// the accent colour stands in for an application without one.
Picture defaultIcon(AlertStyle style) {
    std::optional<Picture> art;
    if (auto image = Workspace::icon(Bundle::main().bundlePath().string(), 128))
        art = Picture(*image, Size{64, 64});
    return Picture::drawn({64, 64}, [style, art](GraphicsContext& g, Rect r) {
        if (art) {
            g.drawImage(*art, r);
        } else {
            g.setFillColor(Color::systemBlue());
            g.fillRoundedRect(insetRect(r, 4, 4), 14);
        }
        if (style == AlertStyle::critical) {
            // A caution triangle at the top right, pointing up whichever way y runs.
            const double side = 30, top = g.isFlipped() ? r.minY() : r.maxY();
            const double down = g.isFlipped() ? 1 : -1;
            Path triangle;
            triangle.moveTo({r.maxX() - side / 2, top});
            triangle.lineTo({r.maxX(), top + down * side * 0.87});
            triangle.lineTo({r.maxX() - side, top + down * side * 0.87});
            triangle.close();
            g.setFillColor(Color::systemYellow());
            g.fillPath(triangle);
            g.setFillColor(Color::black());
            g.fillRect({r.maxX() - side / 2 - 1.5, std::min(top + down * 9, top + down * 19), 3, 10});
            g.fillRect({r.maxX() - side / 2 - 1.5, std::min(top + down * 21, top + down * 24), 3, 3});
        }
    });
}

}  // namespace

Alert::Alert() {
    suppression_ = Button::checkBox("Do not show this message again");
    suppression_->setFont(Font::system(11));
}

Button& Alert::addButton(const std::string& title) {
    auto b = Button::push(title);
    int index = int(buttons_.size());
    if (index == 0)
        b->setKeyEquivalent("\r");
    else if (title == "Cancel")
        b->setKeyEquivalent("\x1b");
    else if (title == "Don't Save")
        b->setKeyEquivalent("d"), b->setKeyEquivalentModifierMask(ModifierFlag::command);
    b->setAction([index](Control&) { AppWindows::stopModal(AlertResponse::firstButton + index); });
    buttons_.push_back(b);
    return *b;
}

void Alert::layout() {
    if (buttons_.empty())
        addButton("OK");
    auto iconView = ImageView::make(icon.value_or(defaultIcon(alertStyle)));
    iconView->setFixedWidth(64);
    iconView->setFixedHeight(64);
    iconView->setImageScaling(ImageScaling::proportionallyUpOrDown);

    auto message = TextField::wrappingLabel(messageText);
    message->setFont(Font::system(13, FontWeight::bold));
    message->setAlignment(TextAlignment::center);
    auto column = StackView::make(LayoutAxis::vertical, {iconView, message});
    column->setAlignment(StackAlignment::centre);
    column->setSpacing(10);
    column->setEdgeInsets({20, 16, 16, 16});
    message->setPreferredMaxLayoutWidth(alertWidth - 32);
    std::shared_ptr<TextField> info;
    if (!informativeText.empty()) {
        info = TextField::wrappingLabel(informativeText);
        info->setFont(Font::system(11));
        info->setAlignment(TextAlignment::center);
        info->setPreferredMaxLayoutWidth(alertWidth - 32);
        column->addArrangedSubview(info);
    }
    if (accessoryView)
        column->addArrangedSubview(accessoryView);
    if (showsSuppressionButton)
        column->addArrangedSubview(suppression_);
    // Buttons stack vertically in a narrow alert, the first (default) at the top.
    for (auto& b : buttons_) {
        b->setFixedWidth(alertWidth - 32);
        column->addArrangedSubview(b);
    }
    for (auto& v : column->arrangedSubviews())
        if (auto* t = dynamic_cast<TextField*>(v.get()))
            t->setFixedWidth(alertWidth - 32);
    double height = column->heightForWidth(alertWidth);
    // An alert never grows past the screen's visible frame: a long informative text scrolls
    // in a box of the height that is left, so that the buttons stay on screen.
    const double most = std::floor(AppWindows::mainScreenVisibleFrame().height() - 2 * alertScreenMargin);
    if (info && height > most) {
        const double textHeight = info->heightForWidth(alertWidth - 32);
        const double boxHeight = std::max(alertMinTextHeight, std::floor(textHeight - (height - most)));
        info->setFrameSize({alertWidth - 32, textHeight});
        auto scroller = std::make_shared<ScrollView>();
        scroller->setHasVerticalScroller(true);
        scroller->setDrawsBackground(false);
        scroller->setFixedWidth(alertWidth - 32);
        scroller->setFixedHeight(boxHeight);
        scroller->setAccessibilityLabel("Details");
        const auto& views = column->arrangedSubviews();
        const size_t index = size_t(std::find(views.begin(), views.end(), info) - views.begin());
        column->removeArrangedSubview(*info);
        info->removeFromSuperview();
        scroller->setDocumentView(info);
        column->insertArrangedSubview(scroller, index);
        height = column->heightForWidth(alertWidth);
    }
    window_ = std::make_shared<Window>(Rect{0, 0, alertWidth, height}, StyleMask::titled, true);
    window_->setTitleHidden(true);
    window_->setTitlebarAppearsTransparent(true);
    window_->setStyleMask(StyleMask::titled | StyleMask::fullSizeContentView);
    for (auto b : {WindowButton::close, WindowButton::miniaturize, WindowButton::zoom})
        window_->setButtonHidden(b, true);
    window_->setLevel(WindowLevel::modalPanel);
    window_->setContentView(column);
    window_->setContentSize({alertWidth, height});
    window_->center();
    window_->layoutIfNeeded();
}

Window& Alert::window() {
    if (!window_)
        layout();
    return *window_;
}

int Alert::runModal() {
    layout();
    if (initialFirstResponder)
        window_->makeFirstResponder(initialFirstResponder.get());
    // The window may be needed again after the run, to read the accessory view.
    return AppWindows::runModal(*window_);
}

}  // namespace mac
