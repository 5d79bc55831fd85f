#include "main/onboarding/WhatsNewController.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "main/blocks/AppIcon.h"
#include "main/blocks/FlippedView.h"
#include "main/blocks/PageBlocks.h"
#include "main/blocks/WindowPalette.h"
#include "main/core/look/BalancedWrap.h"
#include "main/core/look/BrandFont.h"
#include "main/core/look/ClosureButton.h"
#include "main/core/look/ReadableColours.h"
#include "main/onboarding/UpdatedWindow.h"
#include "platform/Bundle.h"
#include "platform/DispatchQueue.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/Workspace.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"

namespace cv {

namespace {

std::string whatsNewUpper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c < 0x80 ? char(std::toupper(c)) : char(c); });
    return text;
}

std::shared_ptr<mac::TextField> label(const std::string& text, mac::Font font, mac::Color colour) {
    auto field = mac::TextField::label(text);
    field->setFont(font);
    field->setTextColor(std::move(colour));
    return field;
}

// The window's size and margin, the width of its list and of a note's text beside its tick.
constexpr double whatsNewSize = 480;
constexpr double whatsNewMargin = 20;
constexpr double listWidth = whatsNewSize - 2 * whatsNewMargin;
constexpr double noteWidth = listWidth - 28 - 15 - 9;

// One note of the "What's New" window: a check-marked wrapping line, the name in semibold.
std::shared_ptr<mac::View> noteRow(const std::string& note) {
    auto [name, text] = WhatsNewController::split(note);
    mac::AttributedString line("");
    const mac::Color colour = mac::Color::label();
    if (name) {
        line.append(*name + ". ",
                    {.font = mac::Font::system(13, mac::FontWeight::semibold), .color = colour});
        line.append(text, {.font = mac::Font::system(13), .color = colour});
    } else {
        line.append(note, {.font = mac::Font::system(13), .color = colour});
    }
    auto field = mac::TextField::wrappingLabel("");
    field->setAttributedStringValue(line);
    const double width = BalancedWrap::labelWidth(*field, noteWidth);
    field->setPreferredMaxLayoutWidth(width);
    field->setFixedWidth(width);
    // A blue box with a white tick: a tick cut out of the box would show the card through it,
    // faint on a dark card.
    auto check = std::make_shared<mac::View>(mac::Rect{0, 0, 15, 15});
    check->setWantsLayer(true);
    check->layer()->backgroundColor = brandBlue().resolved();
    check->layer()->cornerRadius = 3.5;
    check->setFixedWidth(15);
    check->setFixedHeight(15);
    auto tick = mac::ImageView::make(mac::Picture::symbol("checkmark").value_or(mac::Picture{}));
    tick->setContentTintColor(mac::Color::whiteColor());
    tick->setFrame({2, 2, 11, 11});
    check->addSubview(tick);
    check->setHuggingPriority(1000, mac::LayoutAxis::horizontal);
    auto row = mac::StackView::make(mac::LayoutAxis::horizontal, {check, field});
    row->setAlignment(mac::StackAlignment::leading);
    row->setSpacing(9);
    return row;
}

// A release's orange heading over the card of its notes, laid out `listWidth` wide. The card's
// height is kept fixed once measured, so the list lays it out again without measuring its notes.
std::pair<std::shared_ptr<mac::View>, std::shared_ptr<mac::View>> releaseViews(
    const WhatsNewController::Release& release) {
    std::string heading = "Version " + release.version;
    if (!release.date.empty())
        heading += " · " + release.date;
    auto headingLabel =
        label(whatsNewUpper(heading), mac::Font::system(11, mac::FontWeight::semibold), headingOrange());
    auto headingBox = std::make_shared<FlippedView>();
    headingLabel->setFrameOrigin({0, 0});
    headingLabel->setFrameSize(headingLabel->fittingSize());
    headingBox->addSubview(headingLabel);
    headingBox->setFixedWidth(listWidth);
    headingBox->setFixedHeight(headingLabel->fittingSize().height);
    auto notes = mac::StackView::make(mac::LayoutAxis::vertical);
    notes->setAlignment(mac::StackAlignment::leading);
    notes->setSpacing(8);
    notes->setEdgeInsets({12, 14, 12, 14});
    for (const auto& note : release.notes)
        notes->addArrangedSubview(noteRow(note));
    notes->setFixedWidth(listWidth);
    auto card = cardBox(notes);
    card->setFixedWidth(listWidth);
    card->setFixedHeight(card->frame().height());
    return {headingBox, card};
}

}  // namespace

// The window's list of releases in its scroll view, built a release at a time: the window shows
// at once the releases that fill its view and takes the others one per turn of the main loop, so
// that the most notes the bounds let through never hold the main thread for long. Releases are
// only ever added below the others, so what is in view does not move.
class WhatsNewController::ReleaseList {
  public:
    ReleaseList(std::vector<Release> releases, std::shared_ptr<mac::ScrollView> scroll)
        : releases_(std::move(releases)),
          scroll_(std::move(scroll)),
          list_(mac::StackView::make(mac::LayoutAxis::vertical)),
          document_(std::make_shared<FlippedView>()) {
        list_->setAlignment(mac::StackAlignment::leading);
        list_->setSpacing(0);
        document_->addSubview(list_);
        scroll_->setDocumentView(document_);
        resize();
    }

    bool complete() const { return next_ == releases_.size(); }

    // Adds the next release's heading and card below the others.
    void addNext() {
        if (complete())
            return;
        auto [heading, card] = releaseViews(releases_[next_++]);
        if (!list_->arrangedSubviews().empty())
            list_->setCustomSpacing(18, *list_->arrangedSubviews().back());
        list_->addArrangedSubview(heading);
        list_->setCustomSpacing(7, *heading);
        list_->addArrangedSubview(card);
        resize();
    }

    // Adds releases until they fill the scroll view's height (or none is left).
    void fillView() {
        while (!complete() && list_->frame().height() < scroll_->frame().height())
            addNext();
    }

    void addAll() {
        while (!complete())
            addNext();
    }

  private:
    // The list and its document as tall as the releases so far, pinned to the top; a scroller
    // once they are taller than the view.
    void resize() {
        const double height = list_->heightForWidth(listWidth);
        list_->setFrame({0, 0, listWidth, height});
        document_->setFrame({0, 0, listWidth, height});
        list_->layoutSubtreeIfNeeded();
        scroll_->setHasVerticalScroller(height > scroll_->frame().height());
        scroll_->setNeedsLayout();
    }

    std::vector<Release> releases_;
    size_t next_ = 0;
    std::shared_ptr<mac::ScrollView> scroll_;
    std::shared_ptr<mac::StackView> list_;
    std::shared_ptr<FlippedView> document_;
};

WhatsNewController::WhatsNewController(UpdatedWindow& updatedWindow) : updatedWindow_(updatedWindow) {}

WhatsNewController::~WhatsNewController() {
    *alive_ = false;
    if (window_)
        window_->close();
}

std::vector<WhatsNewController::Release> WhatsNewController::releases() {
    auto path = mac::Bundle::main().pathForResource("WhatsNew", "txt");
    return path ? read(*path) : std::vector<Release>{};
}

std::vector<WhatsNewController::Release> WhatsNewController::read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::string text(maxBytes + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    if (text.size() > maxBytes)
        return {};
    return parse(text);
}

std::string WhatsNewController::currentVersion() {
    return mac::Bundle::main().shortVersion().value_or("0");
}

void WhatsNewController::checkAfterUpdate(bool existingUser) {
    mac::Preferences defaults = mac::Preferences::standard();
    std::optional<std::string> previous = defaults.text("lastRunVersion");
    const std::string current = currentVersion();
    defaults.set("lastRunVersion", current);
    if (!existingUser)
        return;
    if (previous && compare(current, *previous) <= 0)
        return;
    // The notes file may hold a megabyte of text to bound: read off the main thread, and shown
    // 2.5 seconds after it was read.
    std::weak_ptr<bool> alive = alive_;
    mac::DispatchQueue::global().async([this, alive, previous, current] {
        auto announce = releasesSince(previous, current, releases());
        if (announce.empty())
            return;
        mac::mainLoop().async([this, alive, announce = std::move(announce), current]() mutable {
            if (!alive.lock())
                return;
            mac::mainLoop().asyncAfter(2.5, [this, alive, announce = std::move(announce), current] {
                if (alive.lock())
                    updatedWindow_.show(announce, current);
            });
        });
    });
}

void WhatsNewController::show() {
    const uint64_t request = ++requests_;
    if (isOpen()) {
        // Already open: to the front now; its list is built again if the notes have changed.
        mac::RunningApplication::current().activate();
        window_->makeKeyAndOrderFront();
    }
    // The notes file may hold a megabyte of text to bound: read and parsed off the main thread.
    std::weak_ptr<bool> alive = alive_;
    const uint64_t closes = closes_;
    mac::DispatchQueue::global().async([this, alive, request, closes] {
        auto notes = releases();
        mac::mainLoop().async([this, alive, request, closes, notes = std::move(notes)]() mutable {
            if (alive.lock())
                present(request, closes, std::move(notes));
        });
    });
}

void WhatsNewController::present(uint64_t request, uint64_t closes, std::vector<Release> releases) {
    // A later `show` has read the notes again and opens the window with its own.
    if (request != requests_)
        return;
    answered_ = request;
    // The person closed the window after asking for it.
    if (closes != closes_)
        return;
    const bool open = isOpen();
    if (open && releases == shown_)
        return;
    if (!window_) {
        window_ = std::make_shared<mac::Window>(mac::Rect{0, 0, whatsNewSize, whatsNewSize},
                                                mac::StyleMask::titled | mac::StyleMask::closable);
        window_->setTitle("What's New in Corvalen");
        window_->setReleasedWhenClosed(false);
        std::weak_ptr<bool> alive = alive_;
        window_->delegate().willClose = [this, alive] {
            if (alive.lock())
                ++closes_;
        };
    }
    auto [root, list] = build(releases);
    list->fillView();
    window_->setContentView(root);
    shown_ = std::move(releases);
    filling_ = list;
    if (!open) {
        window_->center();
        mac::RunningApplication::current().activate();
        window_->makeKeyAndOrderFront();
    }
    fillLater(list);
}

bool WhatsNewController::isOpen() const {
    return window_ && (window_->isVisible() || window_->isMiniaturized());
}

void WhatsNewController::fillLater(const std::shared_ptr<ReleaseList>& list) {
    if (list->complete())
        return;
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<ReleaseList> weakList = list;
    mac::mainLoop().async([this, alive, weakList] {
        auto list = weakList.lock();
        // A later `show` builds a list of its own; a closed window is built afresh when shown.
        if (!alive.lock() || !list || list != filling_ || !isOpen())
            return;
        list->addNext();
        fillLater(list);
    });
}

bool WhatsNewController::listComplete() const {
    return answered_ == requests_ && (!filling_ || filling_->complete());
}

std::shared_ptr<mac::View> WhatsNewController::content() {
    return content(releases());
}

std::shared_ptr<mac::View> WhatsNewController::content(const std::vector<Release>& releases) {
    auto [root, list] = build(releases);
    list->addAll();
    return root;
}

std::pair<std::shared_ptr<mac::View>, std::shared_ptr<WhatsNewController::ReleaseList>>
WhatsNewController::build(std::vector<Release> releases) {
    auto root = std::make_shared<FlippedView>(mac::Rect{0, 0, whatsNewSize, whatsNewSize});

    // Header: the icon beside the title and the running version.
    auto icon = mac::ImageView::make(AppIcon::picture(48));
    icon->setFixedWidth(48);
    icon->setFixedHeight(48);
    auto title = label("What's New", mac::Font::system(22, mac::FontWeight::bold), mac::Color::label());
    auto version = label("You're on version " + mac::Bundle::main().shortVersion().value_or("?"),
                         mac::Font::system(12), ReadableColours::secondaryText());
    auto titles = mac::StackView::make(mac::LayoutAxis::vertical, {title, version});
    titles->setAlignment(mac::StackAlignment::leading);
    titles->setSpacing(2);
    auto header = mac::StackView::make(mac::LayoutAxis::horizontal, {icon, titles});
    header->setSpacing(12);
    header->setFrame({{whatsNewMargin, 18}, header->fittingSize()});
    root->addSubview(header);

    // The close button at the bottom right.
    std::weak_ptr<bool> alive = alive_;
    auto close = ClosureButton::make("Close", [this, alive] {
        if (alive.lock() && window_)
            window_->close();
    });
    close->setBezelStyle(mac::BezelStyle::push);
    close->setBezelColor(brandBlue());
    close->setKeyEquivalent("\r");
    mac::Size closeSize = close->fittingSize();
    close->setFrame(
        {{whatsNewSize - whatsNewMargin - closeSize.width, whatsNewSize - whatsNewMargin - closeSize.height},
         closeSize});
    root->addSubview(close);

    // The scrolling list between them.
    const double top = header->frame().maxY() + 16;
    const double bottom = close->frame().minY() - 14;
    auto scroll = std::make_shared<mac::ScrollView>(mac::Rect{whatsNewMargin, top, listWidth, bottom - top});
    scroll->setDrawsBackground(false);
    auto list = std::make_shared<ReleaseList>(std::move(releases), scroll);
    root->addSubview(scroll);
    return {root, list};
}

}  // namespace cv
