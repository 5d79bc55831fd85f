/*
 * Shows the progress of a self-test run in a floating window and estimates the time left. show()
 * starts a run: it builds the window on first use, clears the counts, loads the last run's timings
 * and starts a one-second timer. step() and record() then feed in step starts and results, from
 * which secondsLeft() makes its estimate for both the timer and each new step. finish() stops the
 * timer, may store the new timings, and hides the panel after a short delay. Changes of text end
 * in redraw(), because the layout depends on how long the texts are.
 */
#include "main/selftest/ProgressPanel.h"

#include <algorithm>
#include <cmath>

#include "main/blocks/AppIcon.h"
#include "main/core/app/SelfTestState.h"
#include "main/core/look/BalancedWrap.h"
#include "platform/Screens.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"

namespace cv {

namespace {

constexpr double margin = 16;
// The text column starts right of the 36-point icon and a 12-point gap: 16 + 36 + 12 = 64. That
// leaves 380 - 16 - 64 = 300 points for its width.
constexpr double textLeft = margin + 36 + 12;
constexpr double textWidth = ProgressPanel::width - margin - textLeft;
const char* const startHint = "Keyboard and mouse are paused. Press Esc 3 times to stop.";
const char* const doneHint = "Your keyboard and mouse work again.";

// A content view whose y grows downwards, so the rows are placed from the top.
class FlippedContent : public mac::View {
  public:
    bool isFlipped() const override { return true; }
};

void styleLabel(mac::TextField& label, mac::Font font, double alpha) {
    label.setFont(std::move(font));
    label.setTextColor(mac::Color::white(1, alpha));
    label.setLineBreakMode(mac::LineBreakMode::byTruncatingTail);
}

// The step and the hint are instructions: they wrap to a second line rather than lose words, and
// only a longer text (a long list of failures) ends with "…".
void letWrap(mac::TextField& label) {
    label.setWraps(true);
    label.setMaximumNumberOfLines(2);
}

// The width a wrapping label takes in the text column: a little less where that keeps its last
// word company.
double wrapWidth(const mac::TextField& label) {
    return BalancedWrap::labelWidth(label, textWidth);
}

// The height a label needs at its width in the text column, at least `least`.
double neededHeight(const mac::TextField& label, double least) {
    // Measured at the same width layOut() gives the label; another width could wrap differently
    // and cut off a line. Rounding up keeps a fraction of a point from being clipped, so 29.3
    // becomes 30.
    return std::max(least, std::ceil(label.heightForWidth(wrapWidth(label))));
}

// The panel's bar: white on a darker red, as the system's accent fill would barely show on the
// panel's red.
class PanelBar : public mac::ProgressIndicator {
  public:
    void draw(mac::GraphicsContext& context, const mac::Rect&) override {
        const mac::Rect b = bounds();
        const mac::Rect track{0, b.midY() - 3, b.width(), 6};
        context.setFillColor(mac::Color(0, 0, 0, 0.3));
        context.fillRoundedRect(track, 3);
        const double span = maxValue() - minValue();
        // An empty range counts as no progress instead of dividing by zero. With a range of 0 to
        // 40, a value of 10 gives 0.25, which fills 75 of the 300 points.
        const double done = span > 0 ? std::clamp((doubleValue() - minValue()) / span, 0.0, 1.0) : 0;
        context.setFillColor(mac::Color::whiteColor());
        context.fillRoundedRect({0, track.minY(), track.width() * done, track.height()}, 3);
    }
};

}  // namespace

// Makes no window yet; the labels and the bar exist from the start, so their texts can be read
// before show(). `state` is kept by reference and must outlive the panel.
ProgressPanel::ProgressPanel(const SelfTestState& state, mac::Preferences defaults)
    : state_(state), defaults_(std::move(defaults)), bar_(std::make_shared<PanelBar>()) {
    styleLabel(*title_, mac::Font::system(13, mac::FontWeight::semibold), 1);
    // The step is an instruction at 12 points: full white keeps it above 4.5:1 on the red.
    styleLabel(*stepLabel_, mac::Font::system(12), 1);
    styleLabel(*counts_, mac::Font::system(12, mac::FontWeight::medium), 1);
    // Digits of equal width keep the time from jittering as it counts down.
    styleLabel(*eta_, mac::Font::monospacedDigitSystem(12, mac::FontWeight::semibold), 1);
    eta_->setAlignment(mac::TextAlignment::right);
    styleLabel(*hint_, mac::Font::system(11, mac::FontWeight::medium), 0.95);
    letWrap(*stepLabel_);
    letWrap(*hint_);
    bar_->setIndeterminate(false);
    bar_->setMinValue(0);
}

ProgressPanel::~ProgressPanel() {
    *alive_ = false;
    // Both timers' callbacks use this object, so they are stopped before its members go.
    for (auto* timer : {&etaTimer_, &hideTimer_})
        if (*timer)
            (*timer)->invalidate();
    if (panel_)
        panel_->orderOut();
}

// Called once, by the first show(); later runs reuse the window. The settings together keep the
// panel visible over other apps without activating this one or taking the keyboard from the app
// being tested.
void ProgressPanel::build() {
    using namespace mac::StyleMask;
    panel_ = std::make_shared<mac::Window>(mac::Rect{0, 0, width, height},
                                           titled | utilityWindow | nonactivatingPanel | fullSizeContentView,
                                           true);
    panel_->setTitle("Corvalen");
    panel_->setTitleHidden(true);
    panel_->setTitlebarAppearsTransparent(true);
    panel_->setLevel(mac::WindowLevel::statusBar);
    // A utility panel would otherwise vanish whenever another app comes to the front, as happens
    // during a test.
    panel_->setHidesOnDeactivate(false);
    panel_->setCanBecomeKey(false);
    panel_->setCollectionBehavior(mac::CollectionBehavior::canJoinAllSpaces |
                                  mac::CollectionBehavior::fullScreenAuxiliary);
    // The shared pointer owns the window, so closing it must not release it as well.
    panel_->setReleasedWhenClosed(false);
    panel_->setBackgroundColor(mac::Color(0.86, 0.11, 0.11, 1.0));
    panel_->setOpaque(true);
    panel_->setAppearance(mac::Appearance::darkAqua);
    // The style offers no close, minimise or zoom button: the panel shows none.
    for (auto button : {mac::WindowButton::close, mac::WindowButton::miniaturize, mac::WindowButton::zoom})
        panel_->setButtonHidden(button, true);

    auto content = std::make_shared<FlippedContent>();
    content->setFrame({0, 0, width, height});
    icon_ = mac::ImageView::make(AppIcon::picture(36));
    for (const std::shared_ptr<mac::View>& view : std::initializer_list<std::shared_ptr<mac::View>>{
             icon_, title_, stepLabel_, bar_, counts_, eta_, hint_})
        content->addSubview(view);
    panel_->setContentView(content);
    panel_->setContentSize({width, height});
    layOut();
}

// Places the rows from the top down. With a one-line step, `below` is 49 + 15 = 64, the bar sits
// at 74, the counts at 94 and the hint at 115, and the height comes to 64 + 51 + 14 + 21 = 150,
// the normal one. A step 30 points high moves all of these down by 15 and makes the panel 165
// high.
void ProgressPanel::layOut() {
    icon_->setFrame({margin, 30, 36, 36});
    title_->setFrame({textLeft, 28, std::min(title_->fittingSize().width, textWidth), 18});
    // A second line of the step moves everything below it down; a second line of the hint makes
    // the panel taller.
    const double stepHeight = neededHeight(*stepLabel_, 15);
    stepLabel_->setFrame({textLeft, 49, wrapWidth(*stepLabel_), stepHeight});
    const double below = 49 + stepHeight;
    bar_->setFrame({textLeft, below + 10, textWidth, 12});
    const double countsWidth = std::min(counts_->fittingSize().width, textWidth);
    counts_->setFrame({textLeft, below + 30, countsWidth, 15});
    // The time normally gets the last 150 points, from 214 to 364. Counts 200 points wide push its
    // start to 64 + 200 + 8 = 272 and leave 92; the max() on the next line keeps its width from
    // going negative.
    const double etaLeft = std::max(textLeft + countsWidth + 8, width - margin - 150);
    eta_->setFrame({etaLeft, below + 30, std::max(0.0, width - margin - etaLeft), 15});
    const double hintHeight = neededHeight(*hint_, 14);
    hint_->setFrame({textLeft, below + 51, wrapWidth(*hint_), hintHeight});

    // The panel keeps its bottom edge, so it grows upwards from its corner of the screen.
    const double panelHeight = std::max(height, below + 51 + hintHeight + 21);
    if (panel_ && panel_->frame().height() != panelHeight) {
        const mac::Rect frame = panel_->frame();
        panel_->setFrame({frame.origin, {frame.width(), panelHeight}}, true);
    }
}

// Lays out again before drawing, since a new text can change a label's width or number of lines.
// Does nothing before the first show().
void ProgressPanel::redraw() {
    if (!panel_)
        return;
    layOut();
    if (auto* content = panel_->contentView())
        content->setNeedsDisplay();
}

void ProgressPanel::show(int expected, int atEnd) {
    // A negative count becomes 0 first, which also gives the clamp below a valid range.
    // secondsLeft() relies on `atEnd_` never exceeding `expected_`.
    expected_ = std::max(0, expected);
    atEnd_ = std::clamp(atEnd, 0, expected_);
    passed_ = failed_ = skipped_ = 0;
    failures_.clear();
    if (!panel_)
        build();
    // A hide still pending from the previous run's summary would otherwise close the panel in the
    // middle of this one.
    if (hideTimer_)
        hideTimer_->invalidate();
    const mac::Date now = mac::mainLoop().now();
    startTime_ = currentStepStart_ = now;
    currentStep_.clear();
    timeline_.clear();

    // Stored by earlier versions or by hand: anything but a dictionary of numbers counts as none.
    lastTimeline_.clear();
    defaults_.withValue(timelineKey, [&](const mac::PrefValue& value) {
        const auto* dictionary = value.asDictionary();
        if (!dictionary)
            return;
        for (const auto& [step, seconds] : *dictionary) {
            auto number = seconds.asNumber();
            if (!number || !std::isfinite(*number)) {
                // Entries read before the bad one are already in the map, so they are dropped too
                // rather than leaving half a timeline.
                lastTimeline_.clear();
                return;
            }
            lastTimeline_[step] = *number;
        }
    });
    lastTotal_ = defaults_.number(durationKey);
    // An infinite or NaN total would spread through the estimate into describe(), which converts
    // it to an integer.
    if (lastTotal_ && !std::isfinite(*lastTotal_))
        lastTotal_.reset();

    eta_->setStringValue("");
    // The old repeating timer must stop before its reference is replaced, or two would run at
    // once.
    if (etaTimer_)
        etaTimer_->invalidate();
    // The callback holds only a weak reference. Once the panel is destroyed the lock fails, and
    // `this` is not touched.
    std::weak_ptr<bool> alive = alive_;
    etaTimer_ = mac::mainLoop().scheduleTimer(
        1.0, true,
        [this, alive](mac::Timer&) {
            if (alive.lock())
                updateETA();
        },
        mac::RunLoopMode::common);

    title_->setStringValue("Corvalen self-test");
    stepLabel_->setToolTip("");
    stepLabel_->setStringValue("Please don't touch the keyboard or mouse.");
    hint_->setStringValue(startHint);
    // At least 1, so a run that expects no results still has a range to draw.
    bar_->setMaxValue(std::max(1, expected_));
    bar_->setDoubleValue(0);
    updateCounts();

    if (auto screen = mac::Screens::main()) {
        const mac::Rect& visible = screen->visibleFrame;
        // Leaves 20 points to the right and bottom edges: if the visible area ends at x = 1440,
        // the panel starts at 1440 - 380 - 20 = 1040.
        panel_->setFrameOrigin({visible.maxX() - panel_->frame().width() - 20, visible.minY() + 20});
        // Clicks made during the test reach the window underneath instead of the panel.
        panel_->setIgnoresMouseEvents(true);
        panel_->orderFrontRegardless();
    }
    redraw();
}

// The wait runs the run loop, so the panel can redraw and a stop can arrive meanwhile; the stop is
// looked at before each number. A count of 3 shows 3, 2 and 1, and 0 shows nothing.
void ProgressPanel::countdown(int seconds) {
    for (int n = seconds; n >= 1 && !state_.stopped; --n) {
        showCountdown(n);
        state_.runLoopFor(1.0);
    }
}

// Sets the label directly instead of calling step(), so the count-down doesn't enter the timeline.
void ProgressPanel::showCountdown(int n) {
    stepLabel_->setStringValue("Starting in " + std::to_string(n) +
                               "… please don't touch the keyboard or mouse.");
    redraw();
}

// The text is also the key under which the next run looks up this step, so a reworded step has no
// learned time until a run has stored it again.
void ProgressPanel::step(const std::string& text) {
    const mac::Date now = mac::mainLoop().now();
    stepLabel_->setStringValue(text);
    currentStep_ = text;
    currentStepStart_ = now;
    // Stores when the step began, in seconds since show(), not how long it took. A text that comes
    // again keeps its first start.
    timeline_.try_emplace(text, now.sinceEpoch - startTime_.sinceEpoch);
    updateETA();
    redraw();
}

void ProgressPanel::record(std::string_view word, std::string_view name) {
    if (word == "PASS") {
        ++passed_;
    } else if (word == "FAIL") {
        ++failed_;
        failures_.emplace_back(name);
    } else {
        ++skipped_;
    }
    // More results than expected leave the bar full rather than past its end.
    bar_->setDoubleValue(std::min(passed_ + failed_ + skipped_, std::max(1, expected_)));
    updateCounts();
    redraw();
}

// The total is the number of expected results, so skipped and failed ones count in it: "12/40
// passed · 1 failed · 2 skipped".
void ProgressPanel::updateCounts() {
    std::string text = std::to_string(passed_) + "/" + std::to_string(expected_) + " passed";
    if (failed_ > 0)
        text += " · " + std::to_string(failed_) + " failed";
    if (skipped_ > 0)
        text += " · " + std::to_string(skipped_) + " skipped";
    counts_->setStringValue(text);
}

void ProgressPanel::inputNote(const std::string& text) {
    hint_->setStringValue(text);
    redraw();
}

// Prefers the last run's timeline. If that run took 300 s, began this step at 120 s and the step
// has now run for 10 s, 300 - 120 - 10 = 170 s are left. A step the timeline doesn't know falls
// back to the share of results so far.
std::optional<double> ProgressPanel::secondsLeft(mac::Date now) const {
    const double elapsed = now.sinceEpoch - startTime_.sinceEpoch;
    if (lastTotal_) {
        if (auto it = lastTimeline_.find(currentStep_); it != lastTimeline_.end()) {
            const double left = (*lastTotal_ - it->second) - (now.sinceEpoch - currentStepStart_.sinceEpoch);
            return std::max(0.0, left);
        }
    }
    // The results before the quick checks at the end measure the progress.
    const int measured = expected_ - atEnd_ > 0 ? expected_ - atEnd_ : std::max(1, expected_);
    // With 60 results expected, 20 of them at the end, 10 results are 10/40 = 0.25; after 50 s
    // that gives 50 / 0.25 - 50 = 150 s left.
    double fraction = double(passed_ + failed_ + skipped_) / measured;
    // The results at the end can carry the share past 1, which would make the time left negative.
    // The cap leaves about 3 s after 97 s.
    fraction = std::min(fraction, 0.97);
    // Up to 5% is too little to project from, so the last run's total is used, less the time gone
    // by, or nothing without one.
    if (fraction <= 0.05) {
        if (!lastTotal_)
            return std::nullopt;
        return std::max(0.0, *lastTotal_ - elapsed);
    }
    return elapsed / fraction - elapsed;
}

std::string ProgressPanel::describe(double seconds) {
    if (seconds < 15)
        return "Almost done";
    if (seconds < 60)
        return "Under a minute left";
    // Rounds up, so 60 s reads "About 1 min left" and 61 s "About 2 min left".
    return "About " + std::to_string(static_cast<long long>(std::ceil(seconds / 60))) + " min left";
}

void ProgressPanel::updateETA() {
    // finish() drops the timer, so a late call can't write an estimate over the line it has
    // cleared.
    if (!panel_ || !panel_->isVisible() || !etaTimer_)
        return;
    auto left = secondsLeft(mac::mainLoop().now());
    eta_->setStringValue(left ? describe(*left) : "Working out time left…");
    redraw();
}

void ProgressPanel::finish(bool learn) {
    if (etaTimer_)
        etaTimer_->invalidate();
    etaTimer_.reset();
    eta_->setStringValue("");
    hint_->setStringValue(doneHint);
    // Returns before anything is stored, so a run cut short never replaces the timings of a
    // complete one.
    if (state_.stopped) {
        title_->setStringValue("Self-test stopped");
        stepLabel_->setStringValue(state_.quitting
                                       ? "Corvalen was asked to quit, so the test stopped early."
                                       : "You pressed Esc three times, so the test stopped early.");
        redraw();
        hideAfter(4.0);
        return;
    }
    if (learn) {
        mac::PrefValue::Dictionary stored;
        for (const auto& [step, seconds] : timeline_)
            stored.insert_or_assign(step, mac::PrefValue(seconds));
        // The two values are written together because secondsLeft() subtracts a step's start from
        // the total; both are measured from show().
        defaults_.set(timelineKey, stored);
        defaults_.set(durationKey, mac::mainLoop().now().sinceEpoch - startTime_.sinceEpoch);
    }
    // Fills the bar even if fewer results came in than expected.
    bar_->setDoubleValue(std::max(1, expected_));
    title_->setStringValue(failed_ > 0 ? "Self-test finished: " + std::to_string(failed_) + " failed"
                                       : "Self-test finished: all passed");
    std::string failed;
    for (const auto& name : failures_)
        failed += (failed.empty() ? "" : ", ") + name;
    stepLabel_->setStringValue(failed.empty() ? "You can use your Mac again." : "Failed: " + failed);
    // A list too long for two lines ends with "…"; the tool tip holds all of it.
    stepLabel_->setToolTip(failed.empty() ? "" : "Failed: " + failed);
    redraw();
    hideAfter(2.5);
}

// A new call replaces a hide still waiting, so the latest delay counts.
void ProgressPanel::hideAfter(double seconds) {
    if (hideTimer_)
        hideTimer_->invalidate();
    std::weak_ptr<bool> alive = alive_;
    hideTimer_ = mac::mainLoop().scheduleTimer(seconds, false, [this, alive](mac::Timer&) {
        if (alive.lock())
            close();
    });
}

// Only takes the window off the screen. It stays built for the next show(), and its texts can
// still be read.
void ProgressPanel::close() {
    if (panel_)
        panel_->orderOut();
}

}  // namespace cv
