/*
 * Decides when to ask for a review and shows the request in a popover. Timers call `checkNow`,
 * which tests the stored history and usage first, then whether this is a good moment, and only
 * then calls `show`. The count and date of past requests and the sent flag live in the
 * preferences, so they last between launches. Buttons and the closing timer all end in `close`.
 */
#include "main/onboarding/ReviewPrompt.h"

#include "main/core/fixes/Usage.h"
#include "platform/Preferences.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

namespace cv {

namespace {

constexpr std::string_view sentKey = "reviewSent";
constexpr std::string_view askedCountKey = "reviewAskedCount";
constexpr std::string_view askedAtKey = "reviewAskedAt";

// Whether one of Corvalen's own windows is on screen: panels apart, and the status item's and
// menus' windows in the menu bar.
bool ownWindowVisible() {
    for (const auto& window : mac::AppWindows::all())
        if (window->isVisible() && !window->isPanel() && window->level() < mac::WindowLevel::statusBar)
            return true;
    return false;
}

}  // namespace

ReviewPrompt::ReviewPrompt(Environment environment) : environment_(std::move(environment)) {}

ReviewPrompt::~ReviewPrompt() {
    *alive_ = false;
    // A timer is null if it was never started, or if `close` has already cleared it.
    for (auto* timer : {&firstCheck_, &timer_, &closeTimer_})
        if (*timer)
            (*timer)->invalidate();
    if (popover_)
        popover_->close();
}

bool ReviewPrompt::shouldAsk(mac::Date now, mac::Date usingSince, long long fixes, bool sent,
                             long long askedCount, std::optional<mac::Date> lastAsked) {
    if (sent || askedCount >= 2)
        return false;
    if (now - usingSince < minDays || fixes < minFixes)
        return false;
    // Only counts below 2 get here, so anything but 1 means no request has been made yet.
    if (askedCount != 1)
        return true;
    // A second request needs a known date for the first: 29 days is 2505600 seconds, short of the
    // 2592000 required, and a missing date means no.
    return lastAsked && now - *lastAsked >= againAfterDays;
}

long long ReviewPrompt::totalFixes() const {
    long long total = 0;
    for (const auto& item : environment_.usage.ranked())
        total += item.total;
    return total;
}

bool ReviewPrompt::sent() {
    return mac::Preferences::standard().boolean(sentKey).value_or(false);
}

void ReviewPrompt::setSent(bool sent) {
    mac::Preferences::standard().set(sentKey, sent);
}

void ReviewPrompt::start() {
    std::weak_ptr<bool> alive = alive_;
    auto check = [this, alive](mac::Timer&) {
        if (alive.lock())
            checkNow();
    };
    firstCheck_ = environment_.loop.scheduleTimer(600, false, check);
    timer_ = environment_.loop.scheduleTimer(10800, true, check, mac::RunLoopMode::defaultMode, 600);
}

void ReviewPrompt::checkNow() {
    const auto defaults = mac::Preferences::standard();
    const mac::Date now = environment_.loop.now();
    if (!shouldAsk(now, environment_.usage.since(now), totalFixes(), sent(),
                   defaults.integer(askedCountKey).value_or(0), defaults.date(askedAtKey)))
        return;
    // A missing `guideFinished` counts as not finished and blocks the request, while a missing
    // `selfTestRunning` counts as not running. Nothing is recorded here, so a bad moment only puts
    // the request off until a later check.
    if (!(environment_.guideFinished && environment_.guideFinished()) ||
        (environment_.selfTestRunning && environment_.selfTestRunning()) || !mac::Menu::menuBarVisible() ||
        ownWindowVisible())
        return;
    show(true);
}

void ReviewPrompt::show(bool counting) {
    // With the anchor gone or a popover already showing, this returns before the request is
    // counted.
    auto anchor = anchor_.lock();
    if ((popover_ && popover_->isShown()) || !anchor)
        return;
    if (counting) {
        auto defaults = mac::Preferences::standard();
        defaults.set(askedCountKey, defaults.integer(askedCountKey).value_or(0) + 1);
        defaults.set(askedAtKey, environment_.loop.now());
    }
    std::weak_ptr<bool> alive = alive_;
    auto closing = [this, alive](std::function<void()> then) {
        return [this, alive, then] {
            if (!alive.lock())
                return;
            // Closed first, so the popover is gone before the review or feedback action runs. "Not
            // Now" passes no action and only closes.
            close();
            if (then)
                then();
        };
    };
    note_ = std::make_unique<ReviewNoteController>(
        totalFixes(), ReviewNoteController::Actions{.notNow = closing(nullptr),
                                                    .leaveReview = closing(environment_.showReview),
                                                    .tellUs = closing(environment_.showFeedback)});
    popover_ = std::make_unique<mac::Popover>();
    // With this behaviour a click elsewhere doesn't dismiss the popover, so the buttons and the
    // timer below have to.
    popover_->behavior = mac::PopoverBehavior::applicationDefined;
    popover_->contentView = note_->view();
    popover_->contentSize = note_->view()->frame().size;
    popover_->show(anchor->bounds(), *anchor, mac::RectEdge::minY);
    closeTimer_ = environment_.loop.scheduleTimer(closeAfter, false, [this, alive](mac::Timer&) {
        if (alive.lock())
            close();
    });
}

void ReviewPrompt::close() {
    if (closeTimer_) {
        closeTimer_->invalidate();
        closeTimer_.reset();
    }
    if (!popover_)
        return;
    popover_->close();
    // `note_` is kept: it owns the view with the button whose action may be calling this, and the
    // next `show` replaces it.
    popover_.reset();
}

}  // namespace cv
