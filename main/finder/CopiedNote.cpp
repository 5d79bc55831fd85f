/*
 * Shows a short text in a floating panel and fades it out by itself. The panel is built at the
 * first show and reused afterwards, with each show setting text, size and place anew. Hiding takes
 * two steps, a delayed work item and then the end of a fade, and both hold weak pointers so that
 * they do nothing once the note is gone. The counter shared with them tells an old fade from the
 * current note.
 */
#include "main/finder/CopiedNote.h"

#include <algorithm>

#include "platform/Screens.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Picture.h"
#include "platform/ui/TextField.h"
#include "platform/ui/VisualEffectView.h"
#include "platform/ui/Window.h"

namespace cv {

namespace {

constexpr double sidePadding = 44;
constexpr double iconSize = 22;
constexpr double iconY = 42;
constexpr double labelY = 16;
constexpr double heightFraction = 0.22;

}  // namespace

CopiedNote::~CopiedNote() {
    hideWork_.cancel();
    ++*shown_;
    if (panel_)
        panel_->orderOut();
}

void CopiedNote::build() {
    // Starts with an empty frame; show must set the frames of the panel, label and icon before it
    // appears.
    panel_ = std::make_shared<mac::Window>(mac::Rect{}, mac::StyleMask::nonactivatingPanel, true);
    panel_->setLevel(mac::WindowLevel::statusBar);
    panel_->setOpaque(false);
    panel_->setBackgroundColor(mac::Color::clear());
    panel_->setIgnoresMouseEvents(true);
    panel_->setHasShadow(true);
    panel_->setReleasedWhenClosed(false);
    panel_->setCanBecomeKey(false);
    panel_->setCollectionBehavior(mac::CollectionBehavior::canJoinAllSpaces |
                                  mac::CollectionBehavior::transient);
    // The material is dark in either appearance, so the note's text and icon are drawn light.
    panel_->setAppearance(mac::Appearance::darkAqua);

    auto effect = mac::make<mac::VisualEffectView>();
    effect->setMaterial(mac::Material::hudWindow);
    effect->setState(mac::VisualEffectState::active);
    effect->setWantsLayer(true);
    effect->layer()->cornerRadius = 14;
    effect->layer()->masksToBounds = true;

    icon_ = mac::ImageView::make(mac::Picture::symbol("doc.on.clipboard").value_or(mac::Picture{}));
    // Icon and text in one solid white: a thin glyph in a see-through white looks a shade
    // apart from the text.
    icon_->setContentTintColor(mac::Color::whiteColor());
    effect->addSubview(icon_);

    label_ = mac::TextField::label("");
    label_->setFont(mac::Font::system(13, mac::FontWeight::medium));
    label_->setTextColor(mac::Color::whiteColor());
    effect->addSubview(label_);
    panel_->setContentView(effect);
}

void CopiedNote::show(const std::string& text) {
    if (!panel_)
        build();
    label_->setStringValue(text);
    // Measured after the new text is set, since the width depends on it. A 100-point text gives
    // 144, raised to 170, with the label at x 35; a 200-point text gives 244, with the label at x
    // 22.
    const mac::Size fitted = label_->intrinsicContentSize();
    const double width = std::max(fitted.width + sidePadding, minimumWidth);
    auto screen = mac::Screens::main();
    const mac::Rect visible = screen ? screen->visibleFrame : mac::Rect{};
    panel_->setFrame(
        {visible.midX() - width / 2, visible.minY() + heightFraction * visible.height(), width, height},
        true);
    label_->setFrame({(width - fitted.width) / 2, labelY, fitted.width, fitted.height});
    icon_->setFrame({(width - iconSize) / 2, iconY, iconSize, iconSize});
    // Undoes an earlier fade, which left the reused panel at alpha 0.
    panel_->setAlphaValue(1);
    panel_->orderFrontRegardless();

    hideWork_.cancel();
    // Cancelling stops a hide that still waits, but not a fade already running. If note 1 starts
    // to fade at 1.2 seconds and note 2 comes at 1.3, the fade ends at 1.55, finds 2 instead of 1
    // and leaves the panel up.
    const uint64_t note = ++*shown_;
    std::weak_ptr<mac::Window> weak = panel_;
    std::weak_ptr<uint64_t> shown = shown_;
    hideWork_ = loop_.asyncAfter(shownFor, [weak, shown, note] {
        auto panel = weak.lock();
        if (!panel)
            return;
        panel->animateAlpha(0, fadeFor, [weak, shown, note] {
            auto still = shown.lock();
            // A newer note took over meanwhile: it keeps the panel up for its own time.
            if (auto p = weak.lock(); p && still && *still == note)
                p->orderOut();
        });
    });
}

std::string CopiedNote::text() const {
    // Empty before the first show; after a fade it still gives the last text.
    return label_ ? label_->stringValue() : std::string();
}

}  // namespace cv
