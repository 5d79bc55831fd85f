/*
 * Builds and shows a small fixed-width window of product information. `show` creates the window
 * once but replaces its content view at every call, so the text and pictures are made anew each
 * time. `content` stacks the parts from top to bottom, and its link rows carry closures that
 * either show What's New through the controller or hand a site address to `open`. The controller
 * is held by reference and must outlive this object.
 */
#include "main/onboarding/AboutWindow.h"

#include "main/blocks/AppIcon.h"
#include "main/blocks/PageBlocks.h"
#include "main/core/app/ProductSite.h"
#include "main/core/look/BrandFont.h"
#include "main/core/look/ReadableColours.h"
#include "main/onboarding/LinkRow.h"
#include "main/onboarding/WhatsNewController.h"
#include "platform/Bundle.h"
#include "platform/WebRequest.h"
#include "platform/Workspace.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Separator.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"

namespace cv {

AboutWindow::AboutWindow(WhatsNewController& whatsNew) : whatsNew_(whatsNew) {}

// Closing the window here takes it off the screen even if something else still holds a reference
// to it.
AboutWindow::~AboutWindow() {
    *alive_ = false;
    if (window_)
        window_->close();
}

std::string AboutWindow::versionLine() {
    // With a short version of 1.2 and no build number this gives "Version 1.2 (build ?)".
    const auto& bundle = mac::Bundle::main();
    return "Version " + bundle.shortVersion().value_or("?") + " (build " + bundle.version().value_or("?") +
           ")";
}

void AboutWindow::open(const std::string& address) {
    if (address.rfind("https://", 0) == 0 && mac::isAllowedWebAddress(address))
        mac::Workspace::openURL(address);
}

void AboutWindow::show() {
    if (!window_) {
        window_ = std::make_shared<mac::Window>(mac::Rect{0, 0, 388, 420},
                                                mac::StyleMask::titled | mac::StyleMask::closable);
        window_->setTitle("About Corvalen");
        // The window is owned by `window_`. A window that released itself on closing would leave
        // that pointer dangling for the next `show`.
        window_->setReleasedWhenClosed(false);
    }
    window_->setContentView(content());
    window_->center();
    mac::RunningApplication::current().activate();
    window_->makeKeyAndOrderFront();
}

std::shared_ptr<mac::View> AboutWindow::content() {
    auto icon = mac::ImageView::make(AppIcon::picture(84));
    icon->setFixedWidth(84);
    icon->setFixedHeight(84);
    auto wordmark = mac::TextField::label("");
    wordmark->setAttributedStringValue(BrandFont::name(24));
    auto version = mac::TextField::label(versionLine());
    version->setFont(mac::Font::system(12));
    version->setTextColor(ReadableColours::secondaryText());
    version->setSelectable(true);

    const std::string site = ProductSite::root();
    const std::string bare(ProductSite::host);
    // The row's closure can outlive this object if the view is kept elsewhere. The weak pointer
    // expires together with `alive_`, and the closure then does nothing. The other three capture
    // only a copy of the site's address and call a static method, so they need no such guard.
    std::weak_ptr<bool> alive = alive_;
    struct Link {
        const char* title;
        std::string detail;
        std::function<void()> action;
    } links[] = {{"What's New", "›",
                  [this, alive] {
                      if (alive.lock())
                          whatsNew_.show();
                  }},
                 {"Help", bare + "/help", [site] { open(site + "/help"); }},
                 {"Website", bare, [site] { open(site); }},
                 {"Privacy", bare + "/privacy", [site] { open(site + "/privacy"); }}};
    auto rows = mac::StackView::make(mac::LayoutAxis::vertical);
    rows->setSpacing(0);
    for (auto& link : links) {
        // A separator goes before each row except the first, so four links give three lines and
        // none at the card's edges.
        if (!rows->arrangedSubviews().empty()) {
            auto line = std::make_shared<mac::Separator>();
            line->setFixedWidth(width);
            rows->addArrangedSubview(line);
        }
        // The action is moved out of the local array, which is not used again after this loop.
        rows->addArrangedSubview(std::make_shared<LinkRow>(link.title, link.detail, std::move(link.action)));
    }
    rows->setFixedWidth(width);
    auto card = cardBox(rows);
    card->setFixedWidth(width);

    auto footer = mac::TextField::wrappingLabel(
        "Your Windows habits, working on your Mac.\nMade in the UK · Not affiliated with Apple or Microsoft");
    footer->setFont(mac::Font::system(11));
    footer->setTextColor(ReadableColours::secondaryText());
    footer->setAlignment(mac::TextAlignment::center);
    footer->setPreferredMaxLayoutWidth(width);
    footer->setFixedWidth(width);

    auto stack = mac::StackView::make(mac::LayoutAxis::vertical, {icon, wordmark, version, card, footer});
    stack->setAlignment(mac::StackAlignment::centre);
    stack->setSpacing(6);
    stack->setCustomSpacing(8, *icon);
    stack->setCustomSpacing(2, *wordmark);
    stack->setCustomSpacing(16, *version);
    stack->setCustomSpacing(16, *card);
    stack->setEdgeInsets({24, 24, 22, 24});
    // The width is the 340 points of the card plus 24 on each side. The height follows the content
    // but never falls below the window's 420: a stack needing 400 gets 420, one needing 450 gets
    // 450.
    stack->setFrame({0, 0, 388, std::max(420.0, stack->heightForWidth(388))});
    return stack;
}

}  // namespace cv
