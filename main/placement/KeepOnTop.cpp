/*
 * Keeps chosen windows of other applications in view above the rest, through one `PinnedWindow`
 * for each in `pins_`. `toggleFrontWindow` adds or removes a pin; the first one starts a timer and
 * an activation observer, and removing the last stops both. Each of them runs `tick`, which
 * compares every pin with the window server's list and closes, hides or updates it. Between ticks,
 * drags, releases and `windowMoved` shift the visible pins. The border and sound choices live in
 * the preferences and are read afresh on each use.
 */
#include "main/placement/KeepOnTop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "main/core/app/AXHelpers.h"
#include "main/core/app/BreakTable.h"
#include "main/core/app/Coordinates.h"
#include "main/core/fixes/Pause.h"
#include "main/placement/PinnedWindow.h"
#include "main/windows/WindowPreviews.h"
#include "platform/Preferences.h"
#include "platform/Sound.h"
#include "platform/WindowList.h"
#include "platform/ui/Alert.h"

namespace cv {

namespace {

mac::Preferences prefs() {
    return mac::Preferences::standard();
}

// `raw` is what the preferences store, so changing one loses the choice saved under it; `title`
// can change freely.
struct ColourRow {
    KeepOnTop::BorderColour colour;
    const char* raw;
    const char* title;
};
// `row` uses the enum's value as an index, so the rows must stay in the order of `BorderColour`,
// with none left out.
constexpr ColourRow colourRows[] = {
    {KeepOnTop::BorderColour::accent, "accent", "Accent colour"},
    {KeepOnTop::BorderColour::blue, "blue", "Blue"},
    {KeepOnTop::BorderColour::purple, "purple", "Purple"},
    {KeepOnTop::BorderColour::pink, "pink", "Pink"},
    {KeepOnTop::BorderColour::red, "red", "Red"},
    {KeepOnTop::BorderColour::orange, "orange", "Orange"},
    {KeepOnTop::BorderColour::yellow, "yellow", "Yellow"},
    {KeepOnTop::BorderColour::green, "green", "Green"},
    {KeepOnTop::BorderColour::graphite, "graphite", "Graphite"},
};

const ColourRow& row(KeepOnTop::BorderColour colour) {
    return colourRows[static_cast<size_t>(colour)];
}

mac::Rect integral(const mac::Rect& r) {
    const double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
    const double x1 = std::ceil(r.maxX()), y1 = std::ceil(r.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

// The first scroll area at most six levels down from `start`, depth first in child order.
std::optional<mac::AXElement> scrollArea(const mac::AXElement& start, int depth = 0) {
    if (start.get<std::string>("AXRole") == "AXScrollArea")
        return start;
    // An element at level six still has its own role tested above, but its children are not
    // visited. This bounds the calls made to the other application.
    if (depth >= 6)
        return std::nullopt;
    // An element that gives no children is treated as having none, and the search goes on with its
    // siblings.
    for (const auto& child :
         start.get<std::vector<mac::AXElement>>("AXChildren").value_or(std::vector<mac::AXElement>{}))
        if (auto found = scrollArea(child, depth + 1))
            return found;
    return std::nullopt;
}

std::optional<mac::AXElement> verticalScrollBar(const mac::AXElement& window) {
    auto area = scrollArea(window);
    if (!area)
        return std::nullopt;
    return area->get<mac::AXElement>("AXVerticalScrollBar");
}

}  // namespace

// Built from the table on the first call, so the list follows the row order and needs no upkeep of
// its own.
const std::vector<KeepOnTop::BorderColour>& KeepOnTop::allColours() {
    static const std::vector<BorderColour> all = [] {
        std::vector<BorderColour> out;
        for (const auto& r : colourRows)
            out.push_back(r.colour);
        return out;
    }();
    return all;
}

std::string KeepOnTop::rawValue(BorderColour colour) {
    return row(colour).raw;
}

// The match is exact, including case; an unknown text gives nothing, which `borderColour` turns
// into the accent colour.
std::optional<KeepOnTop::BorderColour> KeepOnTop::colourFromRaw(std::string_view raw) {
    for (const auto& r : colourRows)
        if (raw == r.raw)
            return r.colour;
    return std::nullopt;
}

std::string KeepOnTop::title(BorderColour colour) {
    return row(colour).title;
}

mac::Color KeepOnTop::colour(BorderColour colour) {
    switch (colour) {
        case BorderColour::accent:
            return mac::Color::controlAccent();
        case BorderColour::blue:
            return mac::Color::systemBlue();
        case BorderColour::purple:
            return mac::Color::lightDark({0.686, 0.322, 0.871, 1}, {0.749, 0.353, 0.949, 1});
        case BorderColour::pink:
            return mac::Color::lightDark({1.0, 0.176, 0.333, 1}, {1.0, 0.216, 0.373, 1});
        case BorderColour::red:
            return mac::Color::systemRed();
        case BorderColour::orange:
            return mac::Color::systemOrange();
        case BorderColour::yellow:
            return mac::Color::systemYellow();
        case BorderColour::green:
            return mac::Color::systemGreen();
        case BorderColour::graphite:
            return mac::Color::systemGray();
    }
    // Reached only by a value outside the enum, since each case above returns.
    return mac::Color::controlAccent();
}

const std::vector<KeepOnTop::Thickness>& KeepOnTop::allThicknesses() {
    static const std::vector<Thickness> all = {Thickness::thin, Thickness::medium, Thickness::thick};
    return all;
}

std::string KeepOnTop::title(Thickness thickness) {
    switch (thickness) {
        case Thickness::thin:
            return "Thin";
        case Thickness::thick:
            return "Thick";
        case Thickness::medium:
            break;
    }
    return "Medium";
}

mac::Alert KeepOnTop::permissionAlert() {
    mac::Alert alert;
    alert.messageText = "Keep on top needs Screen Recording";
    alert.informativeText =
        "Corvalen shows a live copy of the pinned window over other windows, which needs macOS's Screen "
        "Recording permission. The picture is only shown, never saved or sent.\n\nClick Allow, turn on "
        "Corvalen under Screen & System Audio Recording, then choose Quit & Reopen.";
    alert.addButton("Allow…");
    alert.addButton("Not Now");
    return alert;
}

bool KeepOnTop::showBorder() {
    return prefs().boolean(borderKey).value_or(true);
}

KeepOnTop::BorderColour KeepOnTop::borderColour() {
    if (auto raw = prefs().text(colourKey))
        if (auto colour = colourFromRaw(*raw))
            return *colour;
    return BorderColour::accent;
}

KeepOnTop::Thickness KeepOnTop::thickness() {
    // `setThickness` stores the enum's number, so 2 and 6 must stay the values of thin and thick.
    // A missing or unknown number gives medium.
    switch (prefs().integer(thicknessKey).value_or(0)) {
        case 2:
            return Thickness::thin;
        case 6:
            return Thickness::thick;
        default:
            return Thickness::medium;
    }
}

bool KeepOnTop::playSound() {
    return prefs().boolean(soundKey).value_or(true);
}

double KeepOnTop::border() {
    // The enum's number is itself the width of the border; a hidden border has width 0, so
    // `panelFrame` then adds nothing.
    return showBorder() ? static_cast<double>(thickness()) : 0;
}

void KeepOnTop::setShowBorder(bool on) {
    // Stored before the pins are told, so a pin that reads the choice back while restyling gets
    // the new one.
    prefs().set(borderKey, mac::PrefValue(on));
    styleChanged();
}

void KeepOnTop::setBorderColour(BorderColour colour) {
    prefs().set(colourKey, mac::PrefValue(rawValue(colour)));
    styleChanged();
}

void KeepOnTop::setThickness(Thickness thickness) {
    prefs().set(thicknessKey, mac::PrefValue(static_cast<int64_t>(thickness)));
    styleChanged();
}

void KeepOnTop::setPlaySound(bool on) {
    prefs().set(soundKey, mac::PrefValue(on));
}

KeepOnTop::KeepOnTop(Environment environment, mac::RunLoop& loop)
    : env_(std::move(environment)), loop_(loop) {}

// The lambdas hold references, so the switches, the usage counter and the self-test state must
// outlive this object. Each is asked at the time of the call, not copied here.
KeepOnTop::KeepOnTop(FixSwitches& switches, Usage& usage, SelfTestState& selfTest, mac::RunLoop& loop)
    : KeepOnTop(Environment{.switchedOn = [&switches] { return switches.isSwitchedOn(Fix::keepOnTop); },
                            .paused = [] { return Pause::isPaused(); },
                            .countUse = [&usage] { usage.add(Fix::keepOnTop, 0); },
                            .selfTestRunning = [&selfTest] { return selfTest.running; }},
                loop) {}

KeepOnTop::~KeepOnTop() {
    *alive_ = false;
    // The pins are closed explicitly, since others may still share ownership of them after the
    // list is cleared.
    for (auto& pin : pins_)
        pin->close();
    pins_.clear();
    stopWatching();
}

std::optional<KeepOnTop::FrontWindow> KeepOnTop::frontWindow() {
    auto front = mac::Workspace::frontmostApplication();
    // With this application in front there is no front window to pin, which also keeps its own
    // windows from being pinned.
    if (!front || front->processIdentifier() == mac::RunningApplication::current().processIdentifier())
        return std::nullopt;
    // The request to the front application goes through `bounded`, because it's made on behalf of
    // a user action and that application may be slow to answer.
    auto focused =
        attribute(bounded(mac::AXElement::application(front->processIdentifier())), "AXFocusedWindow");
    const mac::AXElement* element = focused ? std::get_if<mac::AXElement>(&*focused) : nullptr;
    if (!element)
        return std::nullopt;
    auto number = element->windowNumber();
    // Pins are matched by window number, so a window without one, or with 0, can't be followed.
    if (!number || *number == 0)
        return std::nullopt;
    return FrontWindow{*element, *number, *front};
}

bool KeepOnTop::frontIsPinned() const {
    auto front = frontWindow();
    if (!front)
        return false;
    return std::any_of(pins_.begin(), pins_.end(), [&](const auto& p) { return p->windowID == front->id; });
}

std::vector<uint32_t> KeepOnTop::pinnedIDs() const {
    std::vector<uint32_t> out;
    for (const auto& p : pins_)
        out.push_back(p->windowID);
    return out;
}

void KeepOnTop::sound(const char* name) const {
    // The preference is tested first; a running self-test silences the sounds whatever it says.
    if (playSound() && !env_.selfTestRunning())
        mac::playSystemSound(name);
}

bool KeepOnTop::mayPin() const {
    return env_.switchedOn() && !env_.paused();
}

void KeepOnTop::toggleFrontWindow() {
    auto front = frontWindow();
    if (!front) {
        mac::beep();
        return;
    }
    auto pinned =
        std::find_if(pins_.begin(), pins_.end(), [&](const auto& p) { return p->windowID == front->id; });
    // Unpinning comes before the checks for the switch, the permission and full screen, so a pin
    // can be removed even when none could be made.
    if (pinned != pins_.end()) {
        unpin(*pinned);
        sound("Bottle");
        return;
    }
    // The watch would undo a pin made while the fix is off or paused: make none.
    if (!mayPin()) {
        mac::beep();
        return;
    }
    if (!WindowPreviews::permitted()) {
        // Brings this application forward first, since another one is in front and the alert is
        // modal.
        mac::RunningApplication::current().activate();
        mac::Alert alert = permissionAlert();
        if (alert.runModal() == mac::AlertResponse::firstButton)
            WindowPreviews::requestPermission();
        // No pin is made on this path, even after the first button; the user has to ask again once
        // the permission is there.
        return;
    }
    if (front->element.get<bool>("AXFullScreen") == true) {
        mac::beep();
        return;
    }
    // New pins go to the back of the list, so the front one is the oldest and gives way when the
    // limit is reached.
    if (pins_.size() >= static_cast<size_t>(maxPinned))
        unpin(pins_.front());
    pin(*front);
}

void KeepOnTop::pin(const FrontWindow& window) {
    if (BreakTable::isBroken(FeatureBreak::keepOnTopPin))
        return;
    pins_.push_back(PinnedWindow::make(window.element, window.id, window.app, loop_));
    env_.countUse();
    sound("Pop");
    // One timer serves all pins, so later pins must not start another.
    if (!timer_)
        startWatching();
    // Places the new pin at once instead of after the first interval.
    tick();
}

void KeepOnTop::unpin(const std::shared_ptr<PinnedWindow>& pin) {
    // The argument may refer to an element of `pins_` itself, as in `toggleFrontWindow`. Erasing
    // overwrites that element, so a copy keeps the pin alive and the comparison valid.
    auto keep = pin;
    if (!BreakTable::isBroken(FeatureBreak::keepOnTopUnpin))
        keep->close();
    pins_.erase(std::remove(pins_.begin(), pins_.end(), keep), pins_.end());
    if (pins_.empty())
        stopWatching();
}

void KeepOnTop::unpinAll() {
    // Goes through a copy, because `unpin` erases from `pins_` and would break the iteration.
    for (auto pin : std::vector(pins_))
        unpin(pin);
}

void KeepOnTop::startWatching() {
    std::weak_ptr<bool> alive = alive_;
    timer_ = loop_.scheduleTimer(watchInterval, true, [this, alive](mac::Timer&) {
        if (alive.lock())
            tick();
    });
    timer_->setTolerance(watchTolerance);
    // Switching applications usually changes which windows lie on top, so the pins are checked
    // then without waiting for the timer.
    observer_ = mac::Workspace::notificationCenter().addObserver(mac::Workspace::didActivateApplication,
                                                                 [this, alive](const auto&) {
                                                                     if (alive.lock())
                                                                         tick();
                                                                 });
}

void KeepOnTop::stopWatching() {
    if (timer_)
        timer_->invalidate();
    timer_.reset();
    observer_.reset();
}

void KeepOnTop::tick() {
    // Switching the fix off or pausing it removes the pins for good; they don't come back when
    // it's on again.
    if (!mayPin()) {
        unpinAll();
        return;
    }
    for (auto pin : std::vector(pins_)) {
        auto info = windowInfo(pin->windowID);
        // A window missing from the list no longer exists, so its pin goes. One that is merely off
        // screen, such as a minimised window, keeps its pin hidden and gets it back later.
        if (!info) {
            unpin(pin);
            continue;
        }
        if (!info->onScreen) {
            pin->hide();
            continue;
        }
        // The other pinned windows are treated apart from ordinary ones: they may cover this pin,
        // while ordinary windows may not.
        std::vector<uint32_t> others;
        for (const auto& p : pins_)
            if (p != pin)
                others.push_back(p->windowID);
        std::vector<mac::Rect> pinnedAbove, otherAbove;
        for (const Above& a : windowsAbove(pin->windowID))
            if (std::find(others.begin(), others.end(), a.id) != others.end())
                pinnedAbove.push_back(a.frame);
        // When two pinned windows overlap, the lower one's copy is hidden so that it doesn't cover
        // the upper one.
        if (isCovered(info->frame, pinnedAbove)) {
            pin->hide();
            continue;
        }
        for (const Above& a : windowsAbove(pin->windowID, others))
            otherAbove.push_back(a.frame);
        // Ordinary windows above don't hide the pin; whether one covers it is passed on with the
        // frame.
        pin->update(info->frame, isCovered(info->frame, otherAbove));
    }
}

void KeepOnTop::followDrag() {
    for (const auto& pin : pins_) {
        // Hidden pins are left to `tick`, which alone decides whether they may show again.
        if (!pin->isVisible())
            continue;
        if (auto info = windowInfo(pin->windowID); info && info->onScreen)
            pin->move(info->frame);
    }
}

// Takes the frame from the caller instead of the window list, so a pin can follow a grab before
// the window server reports the move.
void KeepOnTop::windowMoved(const mac::AXElement& element, const mac::Rect& frame) {
    for (const auto& pin : pins_)
        if (pin->isVisible() && pin->element == element)
            pin->move(frame);
}

void KeepOnTop::styleChanged() {
    for (const auto& pin : pins_)
        pin->styleChanged();
}

void KeepOnTop::dragged(mac::Point, InputEnvironment&) {
    if (!pins_.empty())
        followDrag();
}

void KeepOnTop::released(mac::Point, InputEnvironment&) {
    if (!pins_.empty())
        followDrag();
}

std::optional<KeepOnTop::WindowState> KeepOnTop::windowInfo(uint32_t id) {
    // The number is compared again, so an entry for some other window in the list is never taken
    // for this one.
    for (const mac::WindowInfo& w : mac::copyWindowList(mac::WindowListOption::includingWindow, id))
        if (w.number == id)
            return WindowState{w.bounds, w.isOnScreen};
    return std::nullopt;
}

// Keeps only windows that could really hide something: on the normal layer, more than 5% opaque
// and at least 100×60. Smaller or fainter ones, such as tooltips, would otherwise count as cover.
std::vector<KeepOnTop::Above> KeepOnTop::windowsAbove(uint32_t id, const std::vector<uint32_t>& ignoring) {
    std::vector<Above> out;
    for (const mac::WindowInfo& w : mac::copyWindowList(
             mac::WindowListOption::onScreenAboveWindow | mac::WindowListOption::excludeDesktopElements,
             id)) {
        if (w.layer != mac::WindowLayer::normal)
            continue;
        if (std::find(ignoring.begin(), ignoring.end(), w.number) != ignoring.end())
            continue;
        if (!(w.alpha > 0.05))
            continue;
        if (w.bounds.width() < 100 || w.bounds.height() < 60)
            continue;
        out.push_back({w.number, w.bounds});
    }
    return out;
}

bool KeepOnTop::isCovered(const mac::Rect& frame, const std::vector<mac::Rect>& others) {
    for (const mac::Rect& r : others) {
        const double w = std::min(frame.maxX(), r.maxX()) - std::max(frame.minX(), r.minX());
        const double h = std::min(frame.maxY(), r.maxY()) - std::max(frame.minY(), r.minY());
        // Both overlaps must exceed 4, so windows that merely touch don't count: a frame ending at
        // x 800 and another starting at 797 overlap by 3. Windows lying apart give a negative
        // overlap.
        if (w > 4 && h > 4)
            return true;
    }
    return false;
}

mac::Rect KeepOnTop::panelFrame(const mac::Rect& frame) {
    // The frame is flipped first and then grown evenly on all sides: with a border of 4, an
    // 800×600 window gives an 808×608 panel whose origin lies 4 lower on both axes.
    const mac::Rect flipped = Coordinates::flip(frame);
    const double b = border();
    return {flipped.minX() - b, flipped.minY() - b, flipped.width() + 2 * b, flipped.height() + 2 * b};
}

std::string KeepOnTop::describeWindowsAbove(uint32_t id) {
    std::string out;
    // Unlike `windowsAbove` this filters nothing by layer, opacity or size, so the text also shows
    // windows that don't count as cover.
    for (const mac::WindowInfo& w : mac::copyWindowList(
             mac::WindowListOption::onScreenAboveWindow | mac::WindowListOption::excludeDesktopElements,
             id)) {
        const mac::Rect r = integral(w.bounds);
        char bounds[160];
        std::snprintf(bounds, sizeof bounds, "(%.1f, %.1f, %.1f, %.1f)", r.minX(), r.minY(), r.width(),
                      r.height());
        if (!out.empty())
            out += "; ";
        out += (w.ownerName.empty() ? std::string("?") : w.ownerName) + " layer " + std::to_string(w.layer) +
               " " + bounds;
    }
    return out;
}

std::optional<double> KeepOnTop::scrollPosition(const mac::AXElement& window) {
    auto bar = verticalScrollBar(window);
    if (!bar)
        return std::nullopt;
    auto value = attribute(*bar, "AXValue");
    if (!value)
        return std::nullopt;
    // The value may arrive as a floating-point or a whole number, so both are accepted; any other
    // type counts as no position.
    if (const double* d = std::get_if<double>(&*value))
        return *d;
    if (const int64_t* i = std::get_if<int64_t>(&*value))
        return static_cast<double>(*i);
    return std::nullopt;
}

void KeepOnTop::setScrollPosition(const mac::AXElement& window, double value) {
    // A window without a scroll bar in reach is left as it is, with no sign to the caller.
    if (auto bar = verticalScrollBar(window))
        bar->setAttribute("AXValue", mac::AXValue(value));
}

}  // namespace cv
