/*
 * Runs a four-step guide in one reused window: welcome, permissions, done and a practice page.
 * show builds the wanted page from scratch, swaps it in and, on the permission page only, starts a
 * one-second poll. Each tick goes to startWaiting, which refreshes the permission cards and reacts
 * once when Accessibility is granted. Page buttons store their answers in the preferences and call
 * show for the next step. Callbacks that outlast a page or the controller check a weak pointer
 * first.
 */
#include "main/onboarding/WelcomeController.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "main/blocks/AppIcon.h"
#include "main/blocks/PageBlocks.h"
#include "main/blocks/WindowPalette.h"
#include "main/core/keys/AltTabKey.h"
#include "main/core/look/BalancedWrap.h"
#include "main/core/look/BrandFont.h"
#include "main/core/look/ClosureButton.h"
#include "main/core/look/LayerColours.h"
#include "main/core/look/ReadableColours.h"
#include "main/onboarding/NewsEmails.h"
#include "main/windows/WindowPreviews.h"
#include "platform/Accessibility.h"
#include "platform/LoginItem.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/Separator.h"
#include "platform/ui/StackView.h"

namespace fs = std::filesystem;

namespace cv {

namespace {

// This and the warning below take turns in the same label, newsNote_.
constexpr const char* newsNoteText =
    "Only when there's something new worth telling you. We'll send one email to confirm it's you. "
    "Unsubscribe "
    "with one click.";
constexpr const char* newsWarningText =
    "That email address doesn't look right. Please check it, or untick the box.";

mac::Preferences prefs() {
    return mac::Preferences::standard();
}

std::shared_ptr<mac::StackView> column() {
    auto stack = mac::StackView::make(mac::LayoutAxis::vertical);
    stack->setAlignment(mac::StackAlignment::centre);
    stack->setSpacing(8);
    return stack;
}

std::shared_ptr<mac::TextField> pageTitle(const std::string& text) {
    auto label = mac::TextField::label(text);
    label->setFont(mac::Font::system(22, mac::FontWeight::bold));
    return label;
}

// The label goes to labelWidth together with the widest width allowed, so its text and font are
// set before that call.
std::shared_ptr<mac::TextField> intro(const std::string& text, double width) {
    auto label = mac::TextField::wrappingLabel(text);
    label->setFont(mac::Font::system(13));
    label->setTextColor(ReadableColours::secondaryText());
    label->setAlignment(mac::TextAlignment::center);
    label->setPreferredMaxLayoutWidth(BalancedWrap::labelWidth(*label, width));
    return label;
}

std::shared_ptr<mac::TextField> note(const std::string& text, double size, mac::Color colour, double width) {
    auto label = mac::TextField::wrappingLabel(text);
    label->setFont(mac::Font::system(size));
    label->setTextColor(std::move(colour));
    label->setAlignment(mac::TextAlignment::center);
    label->setPreferredMaxLayoutWidth(BalancedWrap::labelWidth(*label, width));
    return label;
}

// The main button answers Return and has the accent colour, so a page should pass `main` for one
// button at most; two would compete for the key.
std::shared_ptr<ClosureButton> pageButton(const std::string& title, bool main,
                                          ClosureButton::Handler action) {
    auto button = ClosureButton::make(title, std::move(action));
    button->setBezelStyle(mac::BezelStyle::push);
    button->setControlSize(mac::ControlSize::large);
    if (main) {
        button->setKeyEquivalent("\r");
        button->setBezelColor(mac::Color::controlAccent());
    }
    // Measured after the bezel and control size are set, as both affect the fitting size. Short
    // titles such as "Done" still get at least 100 points.
    button->setFixedWidth(std::max(100.0, button->fittingSize().width));
    return button;
}

// Adds `view` to the stack with `after` points of space behind it (the stack's own otherwise).
void add(mac::StackView& stack, std::shared_ptr<mac::View> view, std::optional<double> after = std::nullopt) {
    // The view has to be in the stack before spacing can be set after it.
    stack.addArrangedSubview(view);
    if (after)
        stack.setCustomSpacing(*after, *view);
}

// Raises ASCII letters only; the bytes of other UTF-8 characters stay as they are.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c < 0x80 ? char(std::toupper(c)) : char(c); });
    return text;
}

}  // namespace

// The address field and its note are made once and outlive the pages. donePage puts the same two
// views into every new page, so a typed address is still there when the page is rebuilt.
WelcomeController::WelcomeController(std::function<void(Fix, bool)> setFixOn)
    : setFixOn_(std::move(setFixOn)) {
    newsField_ = mac::TextField::field();
    newsField_->setPlaceholderString("name@example.com");
    newsField_->setFixedWidth(280);
    // The strongest hugging keeps the field from being stretched past its 280 points.
    newsField_->setHuggingPriority(1000, mac::LayoutAxis::horizontal);
    newsNote_ = mac::TextField::wrappingLabel("");
    newsNote_->setFont(mac::Font::system(11));
    newsNote_->setTextColor(ReadableColours::secondaryText());
    newsNote_->setPreferredMaxLayoutWidth(320);
}

WelcomeController::~WelcomeController() {
    *alive_ = false;
    // The timer stops and the close handler comes off before the window closes, so closing doesn't
    // call back into an object that is being destroyed.
    stopPoll();
    if (window_) {
        window_->delegate().willClose = nullptr;
        window_->close();
    }
}

// Wraps an action that uses `this` for a button, the window or the main loop. The closure holds
// only a weak pointer to alive_, which expires when the controller goes, so it neither keeps the
// controller alive nor runs after it. Wrap any new callback that captures `this` in the same way.
std::function<void()> WelcomeController::guarded(std::function<void()> action) {
    return [alive = std::weak_ptr<bool>(alive_), action = std::move(action)] {
        if (alive.lock())
            action();
    };
}

// A preference that was never stored counts as not finished.
bool WelcomeController::hasFinished() {
    return prefs().boolean("welcomeFinished").value_or(false);
}

void WelcomeController::setHasFinished(bool finished) {
    prefs().set("welcomeFinished", finished);
}

// Anything but "both", a missing answer included, counts as having switched.
bool WelcomeController::usesBoth() {
    return prefs().text("usage") == "both";
}

void WelcomeController::setUsesBoth(bool both) {
    prefs().set("usage", std::string(both ? "both" : "switched"));
}

// ---- Launch and showing ------------------------------------------------------------------

void WelcomeController::showIfNeeded() {
    // A missing permission comes first, even for someone who finished the guide: they go straight
    // to the permission page, while a newcomer starts at the welcome. With permission but an
    // unfinished guide, the done page opens. With permission and a finished guide, nothing is
    // shown.
    if (!mac::Accessibility::isProcessTrusted())
        show(hasFinished() ? Page::permission : Page::welcome);
    else if (!hasFinished())
        show(Page::done);
}

// Works for the first page and for every move between pages: the window is made once, and the page
// is rebuilt on each call, so it reflects the current permissions and preferences.
void WelcomeController::show(Page page) {
    if (!window_) {
        window_ = std::make_shared<mac::Window>(
            mac::Rect{0, 0, pageWidth, pageHeight},
            mac::StyleMask::titled | mac::StyleMask::closable | mac::StyleMask::fullSizeContentView);
        window_->setTitle("Welcome to Corvalen");
        window_->setTitlebarAppearsTransparent(true);
        window_->setTitleHidden(true);
        // The window is shown again after being closed, so closing must not release it while
        // window_ still points to it.
        window_->setReleasedWhenClosed(false);
        window_->setButtonHidden(mac::WindowButton::miniaturize, true);
        window_->setButtonHidden(mac::WindowButton::zoom, true);
        // Runs however the window is closed, by its own button or by close(). Polling would
        // otherwise go on with no page to update.
        window_->delegate().willClose = guarded([this] {
            stopPoll();
            page_.reset();
        });
    }
    window_->setContentView(build(page));
    page_ = page;
    // Any earlier timer ends here, so there is one at most, and leaving the permission page for
    // another stops the polling.
    stopPoll();
    if (page == Page::permission) {
        // The starting point for startWaiting, which reports a grant only when permission was
        // missing as the page came up.
        grantedWhenShown_ = mac::Accessibility::isProcessTrusted();
        // The page polls once a second, which also keeps both cards' status up to date while the
        // user is away in System Settings.
        pollTimer_ = mac::mainLoop().scheduleTimer(1.0, true,
                                                   [alive = std::weak_ptr<bool>(alive_), this](mac::Timer&) {
                                                       if (alive.lock())
                                                           startWaiting();
                                                   });
    }
    window_->center();
    mac::RunningApplication::current().activate();
    window_->makeKeyAndOrderFront();
}

// The run loop keeps a scheduled timer of its own accord, so dropping the pointer isn't enough; it
// has to be invalidated first. Calling this with no timer is harmless.
void WelcomeController::stopPoll() {
    if (pollTimer_)
        pollTimer_->invalidate();
    pollTimer_.reset();
}

void WelcomeController::close() {
    if (window_)
        window_->close();
}

// Building has side effects on the controller: the welcome page replaces usageCards_, the
// permission page permissionUpdaters_, the done page newsCheck_ and the try-it page practice_.
// Those members belong to the page built last.
std::shared_ptr<mac::View> WelcomeController::build(Page page) {
    switch (page) {
        case Page::welcome:
            return welcomePage();
        case Page::permission:
            return permissionPage();
        case Page::done:
            return donePage();
        case Page::tryIt:
            return tryItPage();
    }
    // Reached only by a value outside the enum; the switch has no default, so the compiler can
    // warn about a new page that isn't handled.
    return welcomePage();
}

// One tick of the poll. The first part runs on each tick; the rest runs once, on the tick that
// finds Accessibility newly granted.
void WelcomeController::startWaiting() {
    // Refreshed ahead of the early return, so Screen Recording's status still follows changes once
    // Accessibility has been granted.
    for (const auto& update : permissionUpdaters_)
        update();
    if (grantedWhenShown_ || !mac::Accessibility::isProcessTrusted())
        return;
    // Set before the callback, so a tick that arrives while it runs doesn't report the same grant
    // again.
    grantedWhenShown_ = true;
    if (onPermissionGranted)
        onPermissionGranted();
    // System Settings goes away only when the guide opened it.
    if (settingsWasAlreadyOpen_ == false)
        for (const auto& app : mac::RunningApplication::withBundleIdentifier(settingsBundle))
            app.terminate();
    // Forgets this round, so a later loss of the permission starts again with the system's own
    // prompt and a new look at whether System Settings is open.
    settingsWasAlreadyOpen_.reset();
    askedMacOS_ = false;
    // Rebuilds the page now that permission is there, which is what gives a newcomer the Continue
    // button, and brings the window forward. It comes after the loop over permissionUpdaters_,
    // because building the page clears that list.
    show(Page::permission);
}

void WelcomeController::openSettingsForPermission() {
    // Recorded on the first click only, before anything is opened. By a second click System
    // Settings may be running because of the guide, and would be taken for the user's own.
    if (!settingsWasAlreadyOpen_)
        settingsWasAlreadyOpen_ = !mac::RunningApplication::withBundleIdentifier(settingsBundle).empty();
    // The first click lets macOS show its prompt, by asking for the trust status with the prompt
    // on. Later clicks open the Accessibility pane directly.
    if (!askedMacOS_) {
        askedMacOS_ = true;
        mac::Accessibility::isProcessTrusted(true);
    } else {
        mac::Workspace::openURL(accessibilityPane);
    }
}

// ---- The page frame ----------------------------------------------------------------------

std::shared_ptr<mac::View> WelcomeController::framed(const std::shared_ptr<mac::View>& content, int step,
                                                     const std::vector<std::shared_ptr<mac::View>>& buttons) {
    // Puts together the parts common to all pages: step dots at the top, buttons at the bottom
    // right and the content centred between them. Frames are set by hand, with y counted up from
    // the bottom edge.
    auto page = std::make_shared<mac::View>(mac::Rect{0, 0, pageWidth, pageHeight});
    std::vector<std::shared_ptr<mac::View>> dots;
    for (int i = 1; i <= 4; ++i) {
        auto dot = std::make_shared<mac::View>(mac::Rect{0, 0, 26, 4});
        dot->setFixedWidth(26);
        dot->setFixedHeight(4);
        // Dots up to the current step are filled: step 2 gives two in the accent colour and two
        // pale ones.
        LayerColours::paint(dot, i <= step ? mac::Color::controlAccent() : mac::Color::quaternaryLabel(),
                            std::nullopt);
        dot->layer()->cornerRadius = 2;
        dots.push_back(dot);
    }
    auto dotRow = mac::StackView::make(mac::LayoutAxis::horizontal, dots);
    dotRow->setSpacing(6);
    // VoiceOver gets the row as one element, "Step 2 of 4", in place of four unnamed shapes.
    dotRow->setAccessibilityElement(true);
    dotRow->setAccessibilityLabel("Step " + std::to_string(step) + " of 4");
    // Four dots of 26 and three gaps of 6 make 122 points, needed to centre the row.
    const double dotsWidth = 4 * 26 + 3 * 6;
    dotRow->setFrame({(pageWidth - dotsWidth) / 2, pageHeight - 16 - 4, dotsWidth, 4});
    page->addSubview(dotRow);

    // The buttons at the bottom right of the content's column, the main one last: in the same
    // place on every page, so the reader's next step is always there.
    const double columnLeft = (pageWidth - contentWidth) / 2;
    // The lowest point the content may use. Without buttons it stays at the margin, so the content
    // is centred in a taller space.
    double floor = PageBlocks::dialogMargin;
    if (!buttons.empty()) {
        auto row = mac::StackView::make(mac::LayoutAxis::horizontal, buttons);
        row->setSpacing(PageBlocks::buttonGap);
        // The row's own width is needed to line its right edge up with the column's: the frame
        // starts that far to the left of it.
        const mac::Size size = row->fittingSize();
        row->setFrame(
            {columnLeft + contentWidth - size.width, PageBlocks::dialogMargin, size.width, size.height});
        page->addSubview(row);
        floor += size.height;
    }
    // The content centred in the space between the dots and the buttons.
    const double ceiling = pageHeight - 16 - 4;
    // Equal space goes above and below. With a floor of 60, a ceiling of 500 and a height of 400,
    // y is (60 + 500 - 400) / 2 = 80, leaving 20 at either end. Rounding keeps the view on whole
    // points.
    const double height = content->heightForWidth(contentWidth);
    content->setFrame({columnLeft, std::round((floor + ceiling - height) / 2), contentWidth, height});
    page->addSubview(content);
    return page;
}

// ---- Welcome page ------------------------------------------------------------------------

std::shared_ptr<mac::View> WelcomeController::welcomePage() {
    auto stack = column();
    auto icon = mac::ImageView::make(AppIcon::picture(72));
    icon->setFixedWidth(72);
    icon->setFixedHeight(72);
    add(*stack, icon);

    mac::AttributedString title(
        "Welcome to ", {.font = mac::Font::system(22, mac::FontWeight::bold), .color = mac::Color::label()});
    title.append(BrandFont::name(26));
    // The title has the column's width, centred, so the wordmark is never cut whatever face the
    // system draws it in.
    auto titleLabel = mac::TextField::label("");
    titleLabel->setAttributedStringValue(title);
    titleLabel->setAlignment(mac::TextAlignment::center);
    // Laid out at the label's width, so the centring applies.
    titleLabel->setLineBreakMode(mac::LineBreakMode::byTruncatingTail);
    titleLabel->setFixedWidth(contentWidth);
    titleLabel->setFrameSize({contentWidth, titleLabel->intrinsicContentSize().height});
    add(*stack, titleLabel);
    add(*stack, intro("Your Windows habits, working on your Mac.", 420), 18);

    add(*stack, groupHeading("What it does"));
    add(*stack,
        box({tileRow("doc.on.clipboard", "Cut and paste files in Finder with \u2318X and \u2318V"),
             tileRow("arrow.left.and.right", "Home and End jump to the start and end of the line"),
             tileRow("rectangle.split.2x1", "Snap windows to half the screen, and much more")}),
        16);

    add(*stack, groupHeading("How do you use your Mac?"));
    // The order counts: choose takes index 1 to be the card for using both systems.
    usageCards_ = {std::make_shared<ChoiceCard>("I've just switched", "from Windows", 225,
                                                guarded([this] { choose(false); })),
                   std::make_shared<ChoiceCard>("I use Windows too", "at work, for example", 225,
                                                guarded([this] { choose(true); }))};
    auto cards = mac::StackView::make(mac::LayoutAxis::horizontal, {usageCards_[0], usageCards_[1]});
    cards->setSpacing(10);
    add(*stack, cards, 24);
    // The current answer is stored back, so a missing one becomes "switched".
    choose(usesBoth());

    // The answer is stored as soon as a card is clicked, but it changes the application's settings
    // only here. Closing the window earlier leaves them as they were.
    return framed(stack, 1, {pageButton("Get Started", true, guarded([this] {
                                            applyUsageChoice();
                                            show(Page::permission);
                                        }))});
}

// Stores the answer and selects exactly one card. With `both` true, card 0 compares false with
// true and is cleared, while card 1 compares true with true and is selected; with `both` false it
// is the other way round. The cards must exist before this is called for the selection to show.
void WelcomeController::choose(bool both) {
    setUsesBoth(both);
    for (size_t i = 0; i < usageCards_.size(); ++i)
        usageCards_[i]->setSelected((i == 1) == both);
}

// Takes effect once. The stored flag keeps a second walk through the guide from overwriting what
// the user has changed in the settings since.
void WelcomeController::applyUsageChoice() {
    if (prefs().boolean("usageApplied").value_or(false))
        return;
    prefs().set("usageApplied", true);
    const bool both = usesBoth();
    // Only people who use both systems get this fix switched on here; for the others it is left as
    // it is.
    if (both && setFixOn_)
        setFixOn_(Fix::ctrlAsCommand, true);
    // A key choice already stored wins over the guide. Otherwise someone who switched gets the
    // Command key, and someone who uses both doesn't.
    if (!prefs().contains(AltTabKey::useCommandKey))
        prefs().set(AltTabKey::useCommandKey, !both);
}

// ---- Permission page ---------------------------------------------------------------------

std::shared_ptr<mac::View> WelcomeController::permissionPage() {
    // The old entries refer to the previous page's cards; permissionCard adds one for each card
    // built below.
    permissionUpdaters_.clear();
    auto stack = column();
    add(*stack, pageTitle("Permissions"));
    add(*stack,
        intro(
            "macOS asks you to allow apps that change what your keys do or that show your windows. Corvalen "
            "never records or sends what you type or what's on screen.",
            450),
        16);
    add(*stack,
        permissionCard(
            {"Accessibility", "Needed", "Lets Corvalen change what keys, clicks and the mouse wheel do.",
             "Without it, nothing works: Home and End, cut and paste in Finder, shortcuts, snapping, "
             "Alt-Tab, clipboard history, the mouse wheel and the green button all stay as macOS has them.",
             "Click Allow, then turn on Corvalen in the list. Your Mac may ask for your password.",
             [] { return mac::Accessibility::isProcessTrusted(); },
             guarded([this] { openSettingsForPermission(); })}),
        12);
    // Nothing on the page waits for this permission: Continue depends on Accessibility alone. Its
    // two actions use no controller state, so they need no guard.
    add(*stack,
        permissionCard(
            {"Screen Recording", "Optional",
             "Lets Corvalen take small pictures of your windows to show in Alt-Tab and above the Dock. "
             "They're only shown, never saved or sent.",
             "Without it, Alt-Tab and Dock previews show app icons instead of window pictures. Everything "
             "else works.",
             "Click Allow, turn on Corvalen under Screen & System Audio Recording, then choose Quit & "
             "Reopen.",
             [] { return WindowPreviews::permitted(); },
             [] {
                 // Allow also switches the previews on, so that a permission granted here has an
                 // effect.
                 WindowPreviews::setEnabled(true);
                 WindowPreviews::requestPermission();
             }}),
        14);
    auto trouble = note(
        "Having trouble? If Corvalen isn't in the list, click + under it and choose Corvalen from "
        "Applications. "
        "If its switch is on but nothing happens, remove it with \u2212, then click Allow again.",
        11, ReadableColours::secondaryText(), 450);
    add(*stack, trouble);
    // "Done" once the guide is finished, else "Continue"; either is the page's main button.
    std::vector<std::shared_ptr<mac::View>> buttons;
    // A newcomer without the permission gets no button at all: the page waits until the poll sees
    // the grant and rebuilds it with Continue. Someone who has finished the guide can leave with
    // Done either way.
    if (hasFinished())
        buttons.push_back(pageButton("Done", true, guarded([this] { close(); })));
    else if (mac::Accessibility::isProcessTrusted())
        buttons.push_back(pageButton("Continue", true, guarded([this] { show(Page::done); })));
    return framed(stack, 2, buttons);
}

// Builds one card and adds a refresh closure to permissionUpdaters_, through which the poll keeps
// it current. The wording and both actions come from `card`, so another permission needs only
// another PermissionCard.
std::shared_ptr<mac::View> WelcomeController::permissionCard(const PermissionCard& card) {
    auto title = mac::TextField::label(card.title);
    title->setFont(mac::Font::system(13, mac::FontWeight::semibold));
    auto tag = mac::TextField::label(card.tag);
    tag->setFont(mac::Font::system(11, mac::FontWeight::medium));
    tag->setTextColor(ReadableColours::secondaryText());
    auto spacer = std::make_shared<mac::View>();
    // Takes the spare width, so the status and the Allow button end up at the right edge.
    spacer->setHuggingPriority(250, mac::LayoutAxis::horizontal);
    auto status = mac::TextField::label("");
    status->setFont(mac::Font::system(12, mac::FontWeight::semibold));
    auto allow = ClosureButton::make("Allow\u2026", card.allow);
    allow->setBezelStyle(mac::BezelStyle::push);
    allow->setControlSize(mac::ControlSize::small);
    allow->setFixedWidth(std::max(64.0, allow->fittingSize().width));
    auto top = mac::StackView::make(mac::LayoutAxis::horizontal, {title, tag, spacer, status, allow});
    top->setSpacing(8);
    top->setFixedWidth(432);

    // Both widths are set because a wrapping label needs to know its width before its height can
    // be measured. The 432 points match the row above.
    auto wrapping = [](const std::string& text, double size, mac::Color colour) {
        auto label = mac::TextField::wrappingLabel(text);
        label->setFont(mac::Font::system(size));
        label->setTextColor(std::move(colour));
        label->setPreferredMaxLayoutWidth(432);
        label->setFixedWidth(432);
        return label;
    };
    // Has a variable of its own because refresh hides it once the permission is there.
    auto steps = wrapping(card.steps, 11, ReadableColours::secondaryText());
    auto stack = mac::StackView::make(mac::LayoutAxis::vertical,
                                      {top, wrapping(card.what, 12, mac::Color::label()),
                                       wrapping(card.without, 12, ReadableColours::secondaryText()), steps});
    stack->setAlignment(mac::StackAlignment::leading);
    stack->setSpacing(5);
    stack->setEdgeInsets({12, 14, 12, 14});
    stack->setFixedWidth(contentWidth);
    LayerColours::paint(stack, cardColour(), cardBorder());
    stack->layer()->cornerRadius = 10;
    stack->layer()->borderWidth = 1;

    // The closure stays in permissionUpdaters_ after its page has been replaced, so it holds the
    // views weakly: it neither keeps an old page alive nor touches views that are gone.
    auto refresh = [allowed = card.allowed, status = std::weak_ptr<mac::TextField>(status),
                    allow = std::weak_ptr<mac::View>(allow), steps = std::weak_ptr<mac::View>(steps)] {
        auto s = status.lock();
        auto a = allow.lock();
        auto t = steps.lock();
        if (!s || !a || !t)
            return;
        const bool yes = allowed();
        s->setStringValue(yes ? "\u2713 Allowed" : "Not allowed");
        // Status words of 4.5:1 on the card: deeper than the stock green and orange in light
        // appearance, brighter in dark.
        static const mac::Color green = mac::Color::lightDark({0.1, 0.47, 0.2, 1}, {0.5, 0.92, 0.6, 1});
        static const mac::Color orange = mac::Color::lightDark({0.66, 0.33, 0.0, 1}, {1.0, 0.8, 0.5, 1});
        s->setTextColor(yes ? green : orange);
        // Once allowed, the button and its instructions have no further use; both come back if the
        // permission is withdrawn while the page is polling.
        a->setHidden(yes);
        t->setHidden(yes);
    };
    // Run once now, so the card is right when it appears and not only after the first tick.
    refresh();
    permissionUpdaters_.push_back(refresh);
    return stack;
}

// ---- Done page ---------------------------------------------------------------------------

std::shared_ptr<mac::View> WelcomeController::donePage() {
    auto stack = column();
    // If the system lacks the symbol, an empty picture takes its place and the layout keeps its 56
    // points.
    auto check =
        mac::ImageView::make(mac::Picture::symbol("checkmark.circle.fill", "Done").value_or(mac::Picture()));
    check->setContentTintColor(ReadableColours::done());
    check->setImageScaling(mac::ImageScaling::proportionallyUpOrDown);
    check->setFixedWidth(56);
    check->setFixedHeight(56);
    add(*stack, check);
    add(*stack, pageTitle("You're all set"));
    add(*stack, intro("Corvalen is running. Your Windows habits now work on this Mac.", 420), 16);

    add(*stack, groupHeading("Good to know"));
    // Read on each build, so the text names the key in use now, whether the guide or the user
    // chose it.
    const std::string altTab = AltTabKey::useCommand()
                                   ? "Alt-Tab is on \u2318Tab, where Alt sits on a PC keyboard. To keep the "
                                     "Mac's own \u2318Tab, change it in "
                                     "Settings \u203a Windows."
                                   : "Alt-Tab is on \u2325Tab, so \u2318Tab still switches apps the Mac way. "
                                     "To use \u2318Tab instead, change "
                                     "it in Settings \u203a Windows.";
    add(*stack,
        box({tileRow(
                 "hand.point.up.left",
                 "Try it: in Finder, select a file, press \u2318X, open another folder and press \u2318V."),
             tileRow("rectangle.stack", altTab),
             tileRow("menubar.rectangle",
                     "Find Corvalen in the menu bar at the top of the screen. Click it to switch any fix on "
                     "or off.")}),
        12);

    // The handler checks the weak pointer itself, because guarded takes only actions without
    // arguments and this one needs the sender.
    auto login = mac::Button::checkBox("Start Corvalen when you log in",
                                       [this, alive = std::weak_ptr<bool>(alive_)](mac::Control& sender) {
                                           if (alive.lock())
                                               toggleLogin(static_cast<mac::Button&>(sender));
                                       });
    // Taken from the system and not from a preference, as the user can also change login items in
    // System Settings.
    login->setState(mac::LoginItem::status() == mac::LoginItem::Status::enabled ? mac::ControlState::on
                                                                                : mac::ControlState::off);
    newsCheck_ = mac::Button::checkBox("Email me what's new",
                                       [this, alive = std::weak_ptr<bool>(alive_)](mac::Control& sender) {
                                           if (alive.lock())
                                               toggleNews(static_cast<mac::Button&>(sender));
                                       });
    // The field and note are the controller's own: hidden again, with the standard note.
    newsField_->setHidden(true);
    newsNote_->setHidden(true);
    newsNote_->setStringValue(newsNoteText);
    newsNote_->setTextColor(ReadableColours::secondaryText());
    // A view has one parent at a time, so both are taken out of the previous done page before they
    // go into the new stack.
    for (mac::View* reused :
         {static_cast<mac::View*>(newsField_.get()), static_cast<mac::View*>(newsNote_.get())})
        if (reused->superview())
            reused->removeFromSuperview();
    auto choices =
        mac::StackView::make(mac::LayoutAxis::vertical, {login, newsCheck_, newsField_, newsNote_});
    choices->setAlignment(mac::StackAlignment::leading);
    choices->setSpacing(6);
    choices->setCustomSpacing(10, *login);
    choices->setEdgeInsets({11, 14, 11, 14});
    choices->setFixedWidth(contentWidth);
    auto card = cardBox(choices);
    card->setFixedWidth(contentWidth);
    add(*stack, card);

    // Skip leaves out only the practice: a ticked sign-up is still sent, and an invalid address
    // keeps the page open. It also finishes the guide, so it won't come up by itself again while
    // the permission holds.
    auto skip = pageButton("Skip", false, guarded([this] {
                               if (!sendNewsSignUp())
                                   return;
                               setHasFinished(true);
                               close();
                           }));
    // Doesn't mark the guide as finished; Done on the next page does that. If the window is closed
    // before then, the next launch comes back to this page.
    auto tryIt = pageButton("Try It", true, guarded([this] {
                                if (sendNewsSignUp())
                                    show(Page::tryIt);
                            }));
    return framed(stack, 3, {skip, tryIt});
}

// The box has already changed when this runs, so its state is what the user wants, and the system
// is asked to follow.
void WelcomeController::toggleLogin(mac::Button& sender) {
    const bool on = sender.state() == mac::ControlState::on;
    const bool done = on ? mac::LoginItem::registerMainApp() : mac::LoginItem::unregisterMainApp();
    // A refused change shows the login item as it really is.
    if (!done)
        sender.setState(mac::LoginItem::status() == mac::LoginItem::Status::enabled ? mac::ControlState::on
                                                                                    : mac::ControlState::off);
}

// The address field and its note appear and disappear with the tick. Ticking also moves the keys
// to the field, so the user can type at once; a page built without a window skips that.
void WelcomeController::toggleNews(mac::Button& sender) {
    const bool on = sender.state() == mac::ControlState::on;
    newsField_->setHidden(!on);
    newsNote_->setHidden(!on);
    newsNote_->setTextColor(ReadableColours::secondaryText());
    if (on && window_)
        window_->makeFirstResponder(newsField_.get());
}

// The result says whether the page may be left: true when the box is unticked or the address was
// handed on, false when the address is invalid. Callers must stop on false, or the warning would
// vanish with the page.
bool WelcomeController::sendNewsSignUp() {
    if (!newsCheck_ || newsCheck_->state() != mac::ControlState::on)
        return true;
    if (!NewsEmails::isValid(newsField_->stringValue())) {
        newsNote_->setStringValue(newsWarningText);
        newsNote_->setTextColor(mac::Color::systemRed());
        // The keys return to the field, ready for a correction.
        if (window_)
            window_->makeFirstResponder(newsField_.get());
        return false;
    }
    // Leaving the page doesn't depend on how the subscription turns out.
    NewsEmails::subscribe(newsField_->stringValue());
    return true;
}

// ---- Try-it page -------------------------------------------------------------------------

std::shared_ptr<mac::View> WelcomeController::tryItPage() {
    auto stack = column();
    add(*stack, pageTitle("Try it"));
    add(*stack,
        intro("Click in the box, then try each of these. They tick themselves off as they work.", 420), 16);
    // A new practice box for each build, so the tasks start afresh. The one before is destroyed
    // here.
    practice_ = std::make_unique<PracticeBox>();
    add(*stack, practice_->view, 16);
    std::vector<std::shared_ptr<mac::View>> rows;
    for (auto* task : practice_->tasks())
        rows.push_back(padded(task->row));
    add(*stack, box(rows), 10);

    auto bar = std::make_shared<mac::ProgressIndicator>(mac::Rect{0, 0, contentWidth, 6});
    bar->setIndeterminate(false);
    bar->setMinValue(0);
    // One step per practice task. The count of 3 also appears twice in the label's text below, so
    // all of them must change with the number of tasks.
    bar->setMaxValue(3);
    bar->setFixedWidth(contentWidth);
    add(*stack, bar, 4);
    auto label = mac::TextField::label("");
    label->setFont(mac::Font::system(11));
    label->setTextColor(ReadableColours::secondaryText());
    add(*stack, label, 14);
    // From here on this name hides the member function box, so the call that builds the task card
    // has to stay above. The raw pointer is enough: the practice box owns the callback that uses
    // it, whereas the bar and the label may go first and are held weakly.
    PracticeBox* box = practice_.get();
    practice_->onProgress = [box, bar = std::weak_ptr<mac::ProgressIndicator>(bar),
                             label = std::weak_ptr<mac::TextField>(label)] {
        auto b = bar.lock();
        auto l = label.lock();
        if (!b || !l)
            return;
        const int done = box->completed();
        b->setDoubleValue(done);
        // Two finished tasks read "2 of 3 done"; the third changes the text to "All done!".
        l->setStringValue(done == 3 ? "All done!" : std::to_string(done) + " of 3 done");
    };
    // Called once by hand to fill in the label and the bar before the first task is done.
    practice_->onProgress();

    add(*stack,
        note(std::string("There's lots more: ") + (AltTabKey::useCommand() ? "\u2318Tab" : "\u2325Tab") +
                 " for every window, \u2303\u2325 + arrows to snap, \u2318X and \u2318V for files in Finder. "
                 "Every fix is explained in Settings.",
             12, ReadableColours::secondaryText(), 420));
    // This is where the full guide counts as finished. The practice box is dropped as well, since
    // the next visit makes its own.
    auto done = pageButton("Done", true, guarded([this] {
                               setHasFinished(true);
                               practice_.reset();
                               close();
                           }));
    // The field takes the keys at once, once the page is on screen.
    mac::mainLoop().async(guarded([this] {
        // This runs on a later turn of the main loop. By then Done may have dropped the practice
        // box, and a page built only for a picture may have no window.
        if (window_ && practice_)
            window_->makeFirstResponder(practice_->textView.get());
    }));
    return framed(stack, 4, {done});
}

// ---- Building blocks ---------------------------------------------------------------------

std::shared_ptr<mac::View> WelcomeController::groupHeading(const std::string& text) {
    auto label = mac::TextField::label(upper(text));
    label->setFont(mac::Font::system(11, mac::FontWeight::semibold));
    label->setTextColor(headingOrange());
    // The page's column centres its views. Wrapping the label in a row of the full content width
    // puts the heading at the left edge, in line with the cards.
    auto row = mac::StackView::make(mac::LayoutAxis::horizontal, {label});
    row->setFixedWidth(contentWidth);
    return row;
}

// Gives a row its inner margins, so that separators and neighbouring rows in a box keep their
// distance. Both tileRow and the practice tasks use it, which keeps their spacing the same.
std::shared_ptr<mac::View> WelcomeController::padded(const std::shared_ptr<mac::View>& view) {
    auto row = mac::StackView::make(mac::LayoutAxis::horizontal, {view});
    row->setAlignment(mac::StackAlignment::centre);
    row->setEdgeInsets({8, 12, 8, 12});
    return row;
}

std::shared_ptr<mac::View> WelcomeController::tileRow(const std::string& symbol, const std::string& text) {
    auto square = std::make_shared<mac::View>(mac::Rect{0, 0, 28, 28});
    square->setFixedWidth(28);
    square->setFixedHeight(28);
    LayerColours::paint(square, brandBlue(), std::nullopt);
    square->layer()->cornerRadius = 7;
    // An unknown symbol leaves the blue tile empty and the text where it was.
    auto image = mac::ImageView::make(mac::Picture::symbol(symbol).value_or(mac::Picture()));
    image->setContentTintColor(mac::Color::whiteColor());
    // Centred in the tile: 7 + 14 + 7 = 28.
    image->setFrame({7, 7, 14, 14});
    square->addSubview(image);
    auto label = mac::TextField::wrappingLabel(text);
    label->setFont(mac::Font::system(13));
    // With the tile, the gap and the insets from padded, a row comes to 12 + 28 + 12 + 396 + 12 =
    // 460 points. A wider text needs one of the others to shrink.
    label->setPreferredMaxLayoutWidth(396);
    label->setFixedWidth(396);
    auto row = mac::StackView::make(mac::LayoutAxis::horizontal, {square, label});
    row->setAlignment(mac::StackAlignment::centre);
    row->setSpacing(12);
    return padded(row);
}

// Stacks the rows in one card with a hairline between neighbours. It sets a width on the views it
// is given and takes them in, so a row can't be used in two boxes.
std::shared_ptr<mac::View> WelcomeController::box(const std::vector<std::shared_ptr<mac::View>>& views) {
    auto stack = mac::StackView::make(mac::LayoutAxis::vertical);
    stack->setSpacing(0);
    stack->setAlignment(mac::StackAlignment::centre);
    for (size_t i = 0; i < views.size(); ++i) {
        // A line goes before every row but the first, so three rows get two lines and none at the
        // edges; an empty list gives an empty card.
        if (i > 0) {
            auto line = std::make_shared<mac::Separator>(mac::Rect{0, 0, 432, 1});
            line->setFixedWidth(432);
            stack->addArrangedSubview(line);
        }
        views[i]->setFixedWidth(contentWidth);
        stack->addArrangedSubview(views[i]);
    }
    stack->setFixedWidth(contentWidth);
    auto card = cardBox(stack);
    card->setFixedWidth(contentWidth);
    return card;
}

// ---- Pictures ----------------------------------------------------------------------------

void WelcomeController::snapshotPages(const fs::path& folder) {
    // The error_code form doesn't throw when the folder can't be made; the code isn't looked at
    // afterwards.
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The numbers in the names follow the guide's steps, so the files sort in that order.
    const std::pair<const char*, Page> pages[] = {{"1-welcome", Page::welcome},
                                                  {"2-permission", Page::permission},
                                                  {"3-done", Page::done},
                                                  {"4-try-it", Page::tryIt}};
    for (const auto& [name, page] : pages) {
        // Built directly and not through show, so no window opens and the application isn't
        // brought forward.
        auto view = build(page);
        stopPoll();
        mac::writeViewPNG(*view, {pageWidth, pageHeight}, (folder / (std::string(name) + ".png")).string());
    }
}

}  // namespace cv
