/*
 * Lays out release notes as a column of cards and shows them in a small window. show closes the
 * window before it, has content build and measure the views, then makes a new window of that
 * height. content flattens the releases into one capped list of notes, splits each into a name and
 * a text, and picks its badge with symbol. It also refills shownItems_, cardSizes_ and scroll_,
 * which therefore describe the latest layout, whether or not a window shows it.
 */
#include "main/onboarding/UpdatedWindow.h"

#include <algorithm>
#include <cmath>

#include "main/blocks/AppIcon.h"
#include "main/blocks/FlippedView.h"
#include "main/blocks/PageBlocks.h"
#include "main/core/look/BrandFont.h"
#include "main/core/look/ClosureButton.h"
#include "main/core/look/ReadableColours.h"
#include "platform/Workspace.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"

namespace cv {

namespace {

// Changes ASCII letters only. Bytes from 0x80 up are parts of UTF-8 characters and pass through
// untouched; taking the byte as unsigned keeps negative values away from tolower.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c < 0x80 ? char(std::tolower(c)) : char(c); });
    return text;
}

// The first `count` characters of UTF-8 text, never cutting one in half.
std::string firstCharacters(const std::string& text, size_t count) {
    // `i` counts bytes and `seen` counts characters. For "né" and a count of 2, "n" moves i to 1,
    // then "é" moves it to 2 and its continuation byte (10xxxxxx) to 3, so three bytes are
    // returned.
    size_t i = 0;
    for (size_t seen = 0; i < text.size() && seen < count; ++seen) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return text.substr(0, i);
}

// What a card leaves for text: 388 less two insets of 12, the badge of 30 and the gap of 12 is
// 322. Change any of these and this must follow.
constexpr double updatedTextWidth = 322;
// The window's 440 less the side insets of 26 that content gives its stack.
constexpr double cardWidth = 388;
constexpr double maxScrollHeight = 360;

// A blue square badge with the note's symbol in white.
std::shared_ptr<mac::View> badge(const std::string& symbolName) {
    auto square = std::make_shared<mac::View>(mac::Rect{0, 0, 30, 30});
    square->setWantsLayer(true);
    square->layer()->backgroundColor = mac::Color::systemBlue().resolved();
    square->layer()->cornerRadius = 8;
    square->setFixedWidth(30);
    square->setFixedHeight(30);
    // A name the system has no symbol for leaves a plain blue square.
    if (auto picture = mac::Picture::symbol(symbolName)) {
        auto image = mac::ImageView::make(*picture);
        image->setContentTintColor(mac::Color::whiteColor());
        // Centred: 8 + 14 + 8 = 30.
        image->setFrame({8, 8, 14, 14});
        square->addSubview(image);
    }
    return square;
}

}  // namespace

UpdatedWindow::UpdatedWindow(std::function<void()> seeAllChanges)
    : seeAllChanges_(std::move(seeAllChanges)) {}

UpdatedWindow::~UpdatedWindow() {
    *alive_ = false;
    if (window_)
        window_->close();
}

// The first row with a keyword found anywhere in the lowered text wins, so the order of the rows
// matters. "Close a window" gives "xmark", because the "close" row stands before the one with
// "window". Keywords match inside words too: "Removed" contains "move".
std::string UpdatedWindow::symbol(const std::string& note) {
    struct Row {
        std::vector<const char*> keywords;
        const char* symbol;
    };
    // Keywords must be in lower case, as the text they are compared with has been lowered. "fix"
    // stands last so that a fix to a named feature gets the feature's symbol.
    static const Row rows[] = {{{"move", "drag"}, "arrow.up.and.down.and.arrow.left.and.right"},
                               {{"close"}, "xmark"},
                               {{"task manager", "cpu"}, "chart.xyaxis.line"},
                               // Snapping and the keys have symbols of their own, as the welcome
                               // guide shows them.
                               {{"snap"}, "rectangle.split.2x1"},
                               {{"home and end"}, "arrow.left.and.right"},
                               {{"alt-tab", "window"}, "rectangle.on.rectangle"},
                               {{"finder", "file"}, "folder"},
                               {{"paste", "copy", "clipboard"}, "doc.on.clipboard"},
                               {{"fix"}, "wrench.and.screwdriver"}};
    const std::string text = lower(note);
    for (const auto& row : rows)
        for (const char* keyword : row.keywords)
            if (text.find(keyword) != std::string::npos)
                return row.symbol;
    return "sparkles";
}

mac::View* UpdatedWindow::contentViewForChecks() const {
    if (!window_ || !window_->contentView())
        return nullptr;
    mac::View* content = window_->contentView();
    // The content view's superview is the window's frame view, which takes in the title bar; the
    // content alone is the fallback.
    return content->superview() ? content->superview() : content;
}

void UpdatedWindow::close() {
    if (window_)
        window_->close();
}

void UpdatedWindow::show(const std::vector<WhatsNewController::Release>& releases,
                         const std::string& version) {
    // Each call makes a new window, so the old one has to be closed before window_ lets go of it.
    if (window_)
        window_->close();
    // Built ahead of the window because its height decides the window's.
    std::shared_ptr<mac::View> root = content(releases, version);
    const double height = root->frame().height();

    // The content reaches up under the transparent title bar, which is why content leaves 30
    // points at the top. The height of 300 is replaced below.
    window_ = std::make_shared<mac::Window>(
        mac::Rect{0, 0, 440, 300},
        mac::StyleMask::titled | mac::StyleMask::closable | mac::StyleMask::fullSizeContentView);
    window_->setTitlebarAppearsTransparent(true);
    window_->setTitleHidden(true);
    window_->setTitle("Corvalen was updated");
    window_->setReleasedWhenClosed(false);
    window_->setButtonHidden(mac::WindowButton::miniaturize, true);
    window_->setButtonHidden(mac::WindowButton::zoom, true);
    window_->setContentView(root);
    window_->setContentSize({440, height});
    window_->center();
    mac::RunningApplication::current().activate();
    window_->makeKeyAndOrderFront();
}

std::shared_ptr<mac::View> UpdatedWindow::content(const std::vector<WhatsNewController::Release>& releases,
                                                  const std::string& version) {
    // The limit holds across all releases together, in the order given: with 20 allowed, releases
    // of 12, 10 and 3 notes contribute 12, 8 and none.
    std::vector<std::string> notes;
    for (const auto& release : releases)
        for (const auto& note : release.notes)
            if (notes.size() < maxShownNotes)
                notes.push_back(note);
    cardSizes_.clear();
    shownItems_.clear();
    for (const auto& note : notes) {
        auto parts = WhatsNewController::split(note);
        // A note without a name is listed by its first 30 characters.
        shownItems_.push_back(parts.name ? *parts.name : firstCharacters(note, 30));
    }

    // Heading.
    auto icon = mac::ImageView::make(AppIcon::picture(64));
    icon->setFixedWidth(64);
    icon->setFixedHeight(64);
    auto title = mac::TextField::label("Corvalen was updated to " + version);
    title->setFont(mac::Font::system(17, mac::FontWeight::bold));
    title->setAlignment(mac::TextAlignment::center);
    auto subtitle = mac::TextField::label("Here's what's new");
    subtitle->setFont(mac::Font::system(13));
    subtitle->setTextColor(ReadableColours::secondaryText());

    // One card per note.
    auto cards = mac::StackView::make(mac::LayoutAxis::vertical);
    cards->setAlignment(mac::StackAlignment::leading);
    cards->setSpacing(8);
    for (const auto& note : notes) {
        auto parts = WhatsNewController::split(note);
        mac::AttributedString text("");
        if (parts.name) {
            mac::ParagraphStyle spaced;
            spaced.paragraphSpacing = 2;
            // Name and text share one field, so they wrap and are measured together; the newline
            // ends the name's paragraph and the 2 points of paragraph spacing follow it.
            text.append(*parts.name + "\n", {.font = mac::Font::system(13, mac::FontWeight::semibold),
                                             .color = mac::Color::label(),
                                             .paragraph = spaced});
        }
        text.append(parts.text, {.font = mac::Font::system(12), .color = ReadableColours::secondaryText()});
        auto field = mac::TextField::wrappingLabel("");
        field->setAttributedStringValue(text);
        field->setPreferredMaxLayoutWidth(updatedTextWidth);
        field->setFixedWidth(updatedTextWidth);
        // Rounded up with 2 points to spare, so the fixed height doesn't clip the last line: 47.3
        // becomes 48, then 50.
        const double wanted = std::ceil(field->heightForWidth(updatedTextWidth)) + 2;
        field->setFixedHeight(wanted);

        // A named note gets its badge from the name alone, so keywords in the rest of its text
        // have no say.
        auto row = mac::StackView::make(mac::LayoutAxis::horizontal,
                                        {badge(symbol(parts.name ? *parts.name : note)), field});
        row->setAlignment(mac::StackAlignment::leading);
        row->setSpacing(12);
        row->setEdgeInsets({10, 12, 13, 12});
        row->setFixedWidth(cardWidth);
        auto card = cardBox(row);
        card->setFixedWidth(cardWidth);
        cards->addArrangedSubview(card);
        // These entries share ownership of the views, which stay alive until the next call clears
        // the list.
        cardSizes_.push_back({wanted, field, card});
    }
    auto scroll = FlippedView::scrolling(cards, cardWidth, maxScrollHeight);
    scroll_ = scroll;

    // Buttons.
    std::weak_ptr<bool> alive = alive_;
    // Shared by OK and the Escape button. The weak pointer expires with this object, so a late
    // click doesn't touch it.
    auto closer = [this, alive] {
        if (alive.lock())
            close();
    };
    auto seeAll = ClosureButton::make("See all changes", [this, alive] {
        if (!alive.lock())
            return;
        // This window goes before the callback opens the next one. With no callback set, the
        // button only closes.
        close();
        if (seeAllChanges_)
            seeAllChanges_();
    });
    seeAll->setBordered(false);
    seeAll->setContentTintColor(mac::Color::link());
    seeAll->setFont(mac::Font::system(13));
    // Hugging of 750 against the spacer's 250 keeps the link at its own width and lets the spacer
    // stretch.
    seeAll->setHuggingPriority(750, mac::LayoutAxis::horizontal);
    auto spacer = std::make_shared<mac::View>();
    spacer->setHuggingPriority(250, mac::LayoutAxis::horizontal);
    auto ok = ClosureButton::make("OK", closer);
    ok->setBezelStyle(mac::BezelStyle::push);
    ok->setBezelColor(brandBlue());
    ok->setKeyEquivalent("\r");
    ok->setFixedWidth(std::max(70.0, ok->fittingSize().width));
    // Invisible rather than hidden: a hidden button takes no key equivalent. It stands outside
    // the row, so the row's spacing leaves no gap for it after OK.
    auto escape = ClosureButton::make("", closer);
    escape->setKeyEquivalent("\x1b");
    escape->setBordered(false);
    escape->setAlphaValue(0);
    escape->setFrame({0, 0, 0, 0});
    auto buttons = mac::StackView::make(mac::LayoutAxis::horizontal, {seeAll, spacer, ok});
    buttons->setDistribution(mac::StackDistribution::fill);
    buttons->setFixedWidth(cardWidth);

    auto stack = mac::StackView::make(mac::LayoutAxis::vertical, {icon, title, subtitle, scroll, buttons});
    stack->setAlignment(mac::StackAlignment::centre);
    stack->setSpacing(4);
    // These replace the general spacing of 4, which is left only between title and subtitle.
    stack->setCustomSpacing(12, *icon);
    stack->setCustomSpacing(16, *subtitle);
    stack->setCustomSpacing(14, *scroll);
    stack->setEdgeInsets({30, 26, 20, 26});
    const double height = stack->heightForWidth(440);
    stack->setFrame({0, 0, 440, height});
    auto root = std::make_shared<mac::View>(mac::Rect{0, 0, 440, height});
    stack->setAutoresizingMask(mac::Autoresizing::widthSizable | mac::Autoresizing::heightSizable);
    root->addSubview(stack);
    // A key equivalent works only from within the window's view tree, so the button is added here
    // even though it can't be seen.
    root->addSubview(escape);
    return root;
}

}  // namespace cv
