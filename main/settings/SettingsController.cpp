/*
 * Shows the settings window: a sidebar of page rows beside one page at a time. Choosing a row,
 * searching or a changed setting can lead to select, which throws the old page away and builds a
 * new one through makePage. selected_ outlives the views, so they can be rebuilt without losing
 * the user's place. While the window is open a one-second timer runs refresh, which brings the
 * switches up to date and rebuilds the page when needed. Callbacks given to the window, controls
 * and timer hold a weak handle that the destructor empties.
 */
#include "main/settings/SettingsController.h"

#include <algorithm>

#include "main/blocks/AppIcon.h"
#include "main/blocks/FlippedView.h"
#include "main/core/app/Core.h"
#include "main/core/fixes/Pause.h"
#include "main/core/look/BrandFont.h"
#include "main/core/look/ReadableColours.h"
#include "main/core/options/DesktopArranger.h"
#include "main/core/options/OnboardingOptions.h"
#include "main/core/options/PlacementOptions.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Separator.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"

namespace cv {

namespace {

constexpr const char* showAllKey = "showAllDescriptions";

// A flipped view that lays its subviews out with a handler: the window's root and sidebar.
class LayoutView : public mac::View {
  public:
    using Handler = std::function<void(mac::View&)>;
    LayoutView(mac::Rect frame, Handler handler) : mac::View(frame), handler_(std::move(handler)) {}
    bool isFlipped() const override { return true; }
    void layout() override {
        if (handler_)
            handler_(*this);
    }
    std::string className() const override { return "LayoutView"; }

  private:
    // The handler gets the view as an argument and may own the subviews it places, but must not
    // own the view itself: that would make a cycle and the view would never be freed.
    Handler handler_;
};

// The document of a page: the page stack pinned to its edges, as tall as the stack needs at
// the document's width.
class PageDocument : public FlippedView {
  public:
    explicit PageDocument(std::shared_ptr<mac::View> stack) : stack_(std::move(stack)) { addSubview(stack_); }
    double heightForWidth(double width) const override { return stack_->heightForWidth(width); }
    void layout() override { stack_->setFrame(bounds()); }
    std::string className() const override { return "PageDocument"; }

  private:
    std::shared_ptr<mac::View> stack_;
};

// The page's scroll view: the document as wide as the visible area and as tall as its content.
class PageScrollView : public mac::ScrollView {
  public:
    void layout() override {
        if (auto* document = documentView()) {
            // The document gets its frame before the base class lays out, so that pass already
            // works with the new height. The height is asked for at the present width, since
            // narrower text wraps into more lines.
            const double width = bounds().width();
            document->setFrame({0, 0, width, std::max(document->heightForWidth(width), 0.0)});
        }
        mac::ScrollView::layout();
    }
    std::string className() const override { return "PageScrollView"; }
};

// The page host: its one page fills it.
class FillView : public mac::View {
  public:
    void layout() override {
        for (const auto& s : subviews())
            s->setFrame(bounds());
    }
    std::string className() const override { return "PageHost"; }
};

}  // namespace

// blocks_ asks for the appearance through a callback because window_ does not exist until
// buildWindow; until then the application's own appearance is used.
SettingsController::SettingsController(Core& core)
    : core_(core),
      blocks_(
          [this] { return window_ ? window_->effectiveAppearance() : mac::AppearanceCenter::effective(); }),
      cards_(*this, core.switches, core.shortcuts) {}

SettingsController::~SettingsController() {
    *self_ = nullptr;
    stopRefreshTimer();
    appearanceWatch_.reset();
    if (window_)
        window_->close();
}

double SettingsController::windowHeight() {
    const mac::Rect visible = mac::AppWindows::mainScreenVisibleFrame();
    // No usable screen gives the full height. Otherwise 40 is kept free: a visible height of 700
    // offers 660, which is then held between the two limits, with minimumHeight winning on a very
    // low screen.
    if (visible.height() <= 0)
        return maximumHeight;
    return std::max(minimumHeight, std::min(maximumHeight, visible.height() - 40));
}

bool SettingsController::showAllDescriptions() {
    return mac::Preferences::standard().boolean(showAllKey).value_or(false);
}

void SettingsController::setShowAllDescriptions(bool on) {
    mac::Preferences::standard().set(showAllKey, on);
}

FixDetailFacts SettingsController::detailFacts() const {
    const PlacementOptions* placement = services_.placement;
    return {.macOSTiling = placement && placement->macOSTilingOn(),
            .desktopAutoArrange = DesktopArranger::autoArrange(),
            .keepOnTopLimit = placement ? placement->maxPinned() : 0};
}

bool SettingsController::isShowing(Section section) const {
    return window_ && window_->isVisible() && selected_ == section;
}

mac::ScrollView* SettingsController::pageScroll() const {
    // select keeps at most one page in the host, so the first subview is the page; before the
    // window is built there is none and callers get null.
    if (!pageHost_ || pageHost_->subviews().empty())
        return nullptr;
    return dynamic_cast<mac::ScrollView*>(pageHost_->subviews().front().get());
}

void SettingsController::buildWindow() {
    const double h = windowHeight();
    window_ = std::make_shared<mac::Window>(mac::Rect{0, 0, windowWidth, h},
                                            mac::StyleMask::titled | mac::StyleMask::closable |
                                                mac::StyleMask::miniaturizable |
                                                mac::StyleMask::fullSizeContentView);
    window_->setTitle("Corvalen Settings");
    window_->setTitlebarAppearsTransparent(true);
    window_->setTitleHidden(true);
    // window_ is kept after closing and show brings the same window back, so closing must not
    // release it.
    window_->setReleasedWhenClosed(false);
    window_->delegate().willClose = [weak = weakSelf()] {
        if (auto self = weak.lock(); self && *self)
            (*self)->stopRefreshTimer();
    };
    window_->setContentView(makeContent());
    // Layer colours are worked out for one appearance and do not follow a change, so the content
    // is built anew; selected_ keeps the same page. The rebuild waits for a later turn of the main
    // loop, outside the notification, and checks by then that controller and window still exist.
    appearanceWatch_ = mac::AppearanceCenter::observe([weak = weakSelf()](mac::Appearance) {
        mac::mainLoop().async([weak] {
            auto self = weak.lock();
            if (!self || !*self || !(*self)->window_)
                return;
            SettingsController& controller = **self;
            controller.window_->setContentView(controller.makeContent());
            controller.refresh();
        });
    });
}

std::shared_ptr<mac::View> SettingsController::makeContent() {
    const double h = windowHeight();
    // Both collections refer to the content being replaced. Rows would be overwritten section by
    // section, but old dividers would pile up and go on being hidden and shown by each search.
    navRows_.clear();
    navDividers_.clear();

    // Sidebar: icon and wordmark, the search field, the page rows.
    auto icon = mac::ImageView::make(AppIcon::picture(30));
    icon->setImageScaling(mac::ImageScaling::proportionallyUpOrDown);
    icon->setFixedWidth(30);
    icon->setFixedHeight(30);
    icon->setFrameSize({30, 30});
    auto wordmark = mac::TextField::label("");
    wordmark->setAttributedStringValue(BrandFont::name(18));
    wordmark->setFrameSize(wordmark->intrinsicContentSize());
    auto header = mac::StackView::make(mac::LayoutAxis::horizontal, {icon, wordmark});
    header->setSpacing(9);
    header->setFrameSize(header->fittingSize());

    searchField_ = mac::SearchField::make([weak = weakSelf()](mac::Control& control) {
        if (auto self = weak.lock(); self && *self)
            (*self)->searchChanged(static_cast<mac::TextField&>(control).stringValue());
    });
    searchField_->setPlaceholderString("Search settings");
    searchField_->setAccessibilityLabel("Search settings");

    auto nav = std::make_shared<mac::StackView>(mac::LayoutAxis::vertical);
    nav->setAlignment(mac::StackAlignment::leading);
    nav->setSpacing(2);
    for (Section::Value section : Section::allCases) {
        // A divider goes before each of these two sections. Custom spacing applies after the view
        // it is set on, so one is set on the view before the line and one on the line, giving 8 on
        // both sides instead of 2.
        if (section == Section::finder || section == Section::myUsage) {
            auto line = std::make_shared<mac::Separator>(mac::Rect{0, 0, 174, 1});
            line->setFixedWidth(174);
            line->setFixedHeight(1);
            if (!nav->arrangedSubviews().empty())
                nav->setCustomSpacing(8, *nav->arrangedSubviews().back());
            nav->addArrangedSubview(line);
            nav->setCustomSpacing(8, *line);
            navDividers_.push_back(line);
        }
        auto row = std::make_shared<NavRow>(section, [weak = weakSelf(), section] {
            if (auto self = weak.lock(); self && *self)
                (*self)->select(section);
        });
        nav->addArrangedSubview(row);
        navRows_[section] = row;
    }

    auto sidebar = std::make_shared<LayoutView>(
        mac::Rect{0, 0, sidebarWidth, h}, [header, search = searchField_, nav](mac::View& view) {
            // Each part is placed below the one before: a header 30 high puts the search field at
            // 46 + 30 + 14 = 90, and a field 22 high puts the rows at 90 + 22 + 12 = 124. The 46
            // leaves room for the window's buttons, as the content reaches under the title bar.
            const mac::Size headerSize = header->fittingSize();
            header->setFrame({16, 46, headerSize.width, headerSize.height});
            const double searchHeight = search->fittingSize().height;
            const double searchTop = 46 + headerSize.height + 14;
            search->setFrame({10, searchTop, view.bounds().width() - 20, searchHeight});
            const double navTop = searchTop + searchHeight + 12;
            nav->setFrame({10, navTop, NavRow::width, nav->fittingSize().height});
        });
    sidebar->setWantsLayer(true);
    sidebar->layer()->backgroundColor = blocks_.layerColour(sidebarColour());
    sidebar->addSubview(header);
    sidebar->addSubview(searchField_);
    sidebar->addSubview(nav);

    auto divider = std::make_shared<mac::Separator>(mac::Rect{0, 0, 1, h});
    pageHost_ = std::make_shared<FillView>();

    auto root = std::make_shared<LayoutView>(mac::Rect{0, 0, windowWidth, h},
                                             [sidebar, divider, host = pageHost_](mac::View& view) {
                                                 const double height = view.bounds().height();
                                                 sidebar->setFrame({0, 0, sidebarWidth, height});
                                                 divider->setFrame({sidebarWidth, 0, 1, height});
                                                 host->setFrame({sidebarWidth + 1, 0, pageWidth, height});
                                             });
    root->setWantsLayer(true);
    root->layer()->backgroundColor = blocks_.layerColour(pageColour());
    root->addSubview(sidebar);
    root->addSubview(divider);
    root->addSubview(pageHost_);
    // Laid out by hand so that pageHost_ has its frame before select sizes the new page to the
    // host's bounds.
    root->layout();
    select(selected_);
    return root;
}

// Builds a page from its title, its groups of fixes and then its own content. fixSwitches_ is
// emptied first because refresh walks it and must not meet controls of the page being replaced.
std::shared_ptr<mac::ScrollView> SettingsController::makePage(Section section) {
    fixSwitches_.clear();
    auto stack = std::make_shared<mac::StackView>(mac::LayoutAxis::vertical);
    stack->setAlignment(mac::StackAlignment::leading);
    stack->setSpacing(12);
    stack->setEdgeInsets({44, 28, 24, 28});

    auto title = mac::TextField::label(std::string(section.rawValue()));
    title->setFont(mac::Font::system(26, mac::FontWeight::bold));
    title->setFrameSize(title->intrinsicContentSize());
    // Set before the headings, groups and own content are built and taken back at the end, so the
    // builders below run under this page's setting and it does not leak into later use of blocks_.
    blocks_.collapsing = section.isCollapsible() && !showAllDescriptions();
    showAllSwitch_.reset();
    if (section.isCollapsible()) {
        auto label = mac::TextField::label("Show all descriptions");
        label->setFont(mac::Font::system(12));
        label->setTextColor(ReadableColours::secondaryText());
        label->setFrameSize(label->intrinsicContentSize());
        showAllSwitch_ = std::make_shared<mac::Switch>();
        showAllSwitch_->setControlSize(mac::ControlSize::small);
        showAllSwitch_->setOn(showAllDescriptions());
        showAllSwitch_->setAccessibilityLabel("Show all descriptions");
        showAllSwitch_->setAction([weak = weakSelf()](mac::Control& control) {
            if (auto self = weak.lock(); self && *self)
                (*self)->showAllChanged(static_cast<mac::Switch&>(control).isOn());
        });
        showAllSwitch_->setFrameSize(showAllSwitch_->fittingSize());
        // These keep their own width, so the flexible space takes what is left of groupWidth and
        // pushes the label and switch to the far edge.
        for (auto* v : std::initializer_list<mac::View*>{title.get(), label.get(), showAllSwitch_.get()})
            v->setHuggingPriority(750, mac::LayoutAxis::horizontal);
        auto header = std::make_shared<mac::StackView>(mac::LayoutAxis::horizontal);
        header->setAlignment(mac::StackAlignment::centre);
        header->setSpacing(8);
        header->addArrangedSubview(title);
        header->addArrangedSubview(flexibleSpace());
        header->addArrangedSubview(label);
        header->addArrangedSubview(showAllSwitch_);
        header->setFixedWidth(PageBlocks::groupWidth);
        header->setFrameSize(header->fittingSize());
        stack->addArrangedSubview(header);
        stack->setCustomSpacing(18, *header);
    } else {
        stack->addArrangedSubview(title);
        stack->setCustomSpacing(18, *title);
    }

    for (const auto& group : section.groups()) {
        blocks_.addHeading(std::string(group.heading), *stack);
        std::vector<std::shared_ptr<mac::View>> views;
        for (Fix fix : group.fixes) {
            auto rows = cards_.rows(fix);
            views.insert(views.end(), rows.begin(), rows.end());
        }
        stack->addArrangedSubview(blocks_.group(views));
    }
    addOwnContent(section, *stack);
    blocks_.collapsing = false;

    auto document = std::make_shared<PageDocument>(stack);
    auto scroll = std::make_shared<PageScrollView>();
    scroll->setDrawsBackground(false);
    scroll->setHasVerticalScroller(true);
    scroll->setDocumentView(document);
    return scroll;
}

void SettingsController::addOwnContent(Section section, mac::StackView& stack) {
    switch (section) {
        case Section::general:
            general_.build(stack);
            break;
        case Section::shortcuts:
            general_.buildShortcutsReset(stack);
            break;
        case Section::myUsage:
            stack.addArrangedSubview(usage_.usageGroup());
            break;
        case Section::update:
            update_.build(stack);
            break;
        case Section::help:
            help_.build(stack);
            break;
        case Section::feedback:
            if (services_.onboarding)
                stack.addArrangedSubview(services_.onboarding->feedbackForm(PageBlocks::groupWidth));
            break;
        default:
            break;
    }
}

void SettingsController::select(Section section) {
    // The page is rebuilt even when the section is already selected; reloadPage, showAllChanged
    // and refresh count on that. Without a host, before the first window, the choice is recorded
    // and no page is built.
    selected_ = section;
    for (auto& [s, row] : navRows_)
        row->setSelected(s == section);
    if (pageHost_) {
        pageHost_->removeAllSubviews();
        auto page = makePage(section);
        page->setFrame(pageHost_->bounds());
        pageHost_->addSubview(page);
        pageHost_->setNeedsLayout();
    }
    refresh();
}

void SettingsController::reloadPage() {
    mac::Point position{0, 0};
    if (auto* scroll = pageScroll())
        position = scroll->contentView().bounds().origin;
    select(selected_);
    if (auto* scroll = pageScroll()) {
        // The new page has no height until it is laid out, so a scroll to the old position would
        // have nowhere to go.
        pageHost_->layoutSubtreeIfNeeded();
        scroll->layoutSubtreeIfNeeded();
        scroll->scrollTo(position);
    }
}

void SettingsController::searchChanged(const std::string& text) {
    std::vector<std::string> words;
    const std::string lower = lowerCased(text);
    size_t start = 0;
    while (start <= lower.size()) {
        // When no further space is found, min turns npos into the end of the text. "dock  size"
        // with two spaces gives "dock", then an empty piece that the test below drops, then
        // "size".
        const size_t end = std::min(lower.find(' ', start), lower.size());
        if (end > start)
            words.push_back(lower.substr(start, end - start));
        start = end + 1;
    }
    searchWords_ = words;
    const FixDetailFacts facts = detailFacts();
    std::optional<Section> first;
    for (Section::Value section : Section::allCases) {
        bool match = true;
        if (!words.empty()) {
            const std::string haystack = Section(section).searchText(facts);
            // Each word has to occur somewhere in the section's text, in whatever order and also
            // inside a longer word.
            match = std::all_of(words.begin(), words.end(),
                                [&](const std::string& w) { return haystack.find(w) != std::string::npos; });
        }
        if (auto it = navRows_.find(section); it != navRows_.end())
            it->second->setHidden(!match);
        if (match && !first)
            first = section;
    }
    for (auto& line : navDividers_)
        line->setHidden(!words.empty());
    if (!navRows_.empty())
        if (auto* nav = navRows_.begin()->second->superview()) {
            // The sidebar's handler sizes the rows' stack to its fitting height, so hiding rows
            // calls for a new layout of the stack and of the sidebar around it.
            nav->setNeedsLayout();
            if (nav->superview())
                nav->superview()->setNeedsLayout();
        }
    if (!first)
        return;
    // While there are words, each edit goes to the first match in sidebar order, even if the
    // present page matches as well. Clearing the field leaves the page as it is.
    if (!words.empty()) {
        select(*first);
    } else if (auto it = navRows_.find(selected_); it != navRows_.end() && it->second->isHidden()) {
        select(*first);
    }
}

void SettingsController::showAllChanged(bool on) {
    // Stored before select, because makePage reads the preference back to decide on collapsing.
    setShowAllDescriptions(on);
    blocks_.clearOpenDescriptions();
    select(selected_);
}

void SettingsController::show(std::optional<Section> section) {
    if (!window_) {
        // The first window is built on the page asked for: no other page is built first.
        if (section)
            selected_ = *section;
        buildWindow();
    } else if (section) {
        select(*section);
    }
    refresh();
    window_->center();
    mac::RunningApplication::current().activate();
    window_->makeKeyAndOrderFront();
    startRefreshTimer();
}

void SettingsController::showForReopen() {
    // An open window comes forward on the page it has; a closed or missing one opens on General.
    if (window_ && window_->isVisible()) {
        mac::RunningApplication::current().activate();
        if (window_->isMiniaturized())
            window_->deminiaturize();
        window_->makeKeyAndOrderFront();
        return;
    }
    show(Section::general);
}

void SettingsController::startRefreshTimer() {
    // Replaces a running timer, so calling show repeatedly does not leave several of them
    // refreshing.
    stopRefreshTimer();
    refreshTimer_ = mac::mainLoop().scheduleTimer(1.0, true, [weak = weakSelf()](mac::Timer&) {
        if (auto self = weak.lock(); self && *self)
            (*self)->refresh();
    });
}

void SettingsController::stopRefreshTimer() {
    if (refreshTimer_)
        refreshTimer_->invalidate();
    refreshTimer_.reset();
}

void SettingsController::refreshIfShowing(Section section) {
    if (isShowing(section))
        reloadPage();
}

std::string SettingsController::generalSignature() const {
    // A text to compare, not to show: the pause flag and the excluded apps in their order, such as
    // "false|a.b,c.d".
    std::string signature = Pause::isPaused() ? "true|" : "false|";
    const auto bundles = core_.excludedApps.bundles();
    for (size_t i = 0; i < bundles.size(); ++i)
        signature += (i ? "," : "") + bundles[i];
    return signature;
}

std::string SettingsController::usageSignature() const {
    std::string signature;
    // Entries read key=total and are joined by commas in ranked order, so a changed total or a
    // changed rank gives a different text.
    for (const auto& entry : core_.usage.ranked()) {
        if (!signature.empty())
            signature += ",";
        signature += std::string(entry.item.key()) + "=" + std::to_string(entry.total);
    }
    return signature;
}

void SettingsController::refresh() {
    general_.refresh();
    bool reload = false;
    for (auto& [fix, control] : fixSwitches_) {
        const bool on = core_.switches.isSwitchedOn(fix);
        // Compared before setOn, which would wipe out the difference. A fix with options has its
        // rows built again when its state changes; for the others moving the switch is enough.
        if (control->isOn() != on && FixCards::hasOptions(fix))
            reload = true;
        control->setOn(on);
    }
    // Done after the loop, because reloadPage leads to makePage, which clears the map the loop
    // walks.
    if (reload)
        reloadPage();

    const std::string general = generalSignature();
    const bool generalChanged = shownGeneral_ && *shownGeneral_ != general;
    // Stored before select, which calls refresh again: with the old text still in place, each
    // nested call would see a change and rebuild without end. The first call has nothing to
    // compare with, so it rebuilds nothing on this account.
    shownGeneral_ = general;
    if (generalChanged && selected_ == Section::general)
        select(Section::general);

    const std::string usage = usageSignature();
    const bool usageChanged = shownUsage_ && *shownUsage_ != usage;
    shownUsage_ = usage;
    if (usageChanged && selected_ == Section::myUsage)
        select(Section::myUsage);
}

}  // namespace cv
