/*
 * Moves windows by keyboard: from zone to zone with the arrows, to the neighbouring screen, or all
 * of them into the Dock. A snap works out which zone the focused window is in, looks up the next
 * step, writes the new frame and then offers the free half through SnapAssist. Two timed checks
 * afterwards note in a trace whether the window stayed where it was put. A generation number,
 * raised by each new snap or restore, ties these late results to the move they belong to.
 */
#include "main/placement/SnapMove.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "main/core/app/AXHelpers.h"
#include "main/core/app/BreakTable.h"
#include "main/core/app/Coordinates.h"
#include "main/placement/SnapAssist.h"
#include "main/placement/WindowFrames.h"
#include "main/placement/WindowMemory.h"
#include "platform/KeyCodes.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"

namespace cv {

namespace {

using Zone = DragSnap::Zone;

// The frontmost application's focused window with its frame, asked with a short time-out.
struct Focused {
    mac::RunningApplication app;
    mac::AXElement window;
    // In accessibility coordinates, with y counted down from the top of the primary screen, unlike
    // the frames of `mac::ScreenInfo`.
    mac::Rect frame;
};

std::optional<Focused> focusedWindow() {
    auto front = mac::Workspace::frontmostApplication();
    if (!front)
        return std::nullopt;
    const mac::AXElement element = mac::AXElement::application(front->processIdentifier());
    element.setMessagingTimeout(WindowFrames::readTimeout);
    auto window = element.get<mac::AXElement>("AXFocusedWindow");
    if (!window)
        return std::nullopt;
    // A time-out applies to the element it is set on, so the window needs its own; otherwise an
    // application that hangs could hold up the read of the frame for longer.
    window->setMessagingTimeout(WindowFrames::readTimeout);
    auto frame = axFrame(*window);
    if (!frame)
        return std::nullopt;
    return Focused{*front, *window, *frame};
}

// A number in its shortest form that reads back the same, always with a fractional part.
std::string number(double v) {
    char buffer[64];
    // Plain digits up to the size where every whole number is exact, as positions and sizes are.
    const auto format = std::abs(v) < 1e16 ? std::chars_format::fixed : std::chars_format::general;
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, v, format);
    std::string out(buffer, error == std::errc() ? end : buffer);
    // A whole number such as 100 is written without a point and becomes 100.0, while 12.5 and
    // 1e+16 stay as they are. The letter n catches "nan" and "inf", which must not get a fraction.
    if (out.find_first_of(".eEn") == std::string::npos)
        out += ".0";
    return out;
}

}  // namespace

SnapMove::SnapMove(mac::RunLoop& loop, WindowMemory& memory, SnapAssist& assist)
    : loop_(loop), memory_(memory), assist_(assist) {}

SnapMove::~SnapMove() {
    *alive_ = false;
    for (auto& timer : checks_)
        timer->invalidate();
}

// Gives left, top, width and height in that order, as in "(0.0, 25.0, 720.0, 875.0)".
std::string SnapMove::describe(const mac::Rect& r) {
    return "(" + number(r.minX()) + ", " + number(r.minY()) + ", " + number(r.width()) + ", " +
           number(r.height()) + ")";
}

// Judges by the frame alone, with no memory of earlier snaps. The zones are tried in a fixed order
// and the first that fits wins; the frame and the area must be in the same coordinates.
std::optional<Zone> SnapMove::spot(const mac::Rect& f, const mac::Rect& a) {
    for (Zone z : {Zone::top, Zone::left, Zone::right, Zone::topLeft, Zone::topRight, Zone::bottomLeft,
                   Zone::bottomRight}) {
        const mac::Rect r = DragSnap::rect(z, a);
        if (near(f, r, spotTolerance))
            return z;
        // A window whose right, top and bottom edges sit on a zone at the area's left edge still
        // counts when its left edge lies a little inside the zone.
        if (r.minX() == a.minX() && std::abs(f.maxX() - r.maxX()) <= spotTolerance &&
            std::abs(f.minY() - r.minY()) <= spotTolerance &&
            std::abs(f.maxY() - r.maxY()) <= spotTolerance && f.minX() >= r.minX() &&
            f.minX() <= r.minX() + spotLeftInset)
            return z;
    }
    return std::nullopt;
}

// The table of steps. Left and right go to that half from anywhere, and a key that is neither of
// them nor up counts as down. Starting from no zone, left, up, up gives the left half, the top
// left quarter and then top; down from there restores.
SnapMove::Result SnapMove::next(std::optional<Zone> s, int64_t key) {
    if (key == mac::KeyCode::left)
        return Result::go(Zone::left);
    if (key == mac::KeyCode::right)
        return Result::go(Zone::right);
    const bool up = key == mac::KeyCode::up;
    if (!s)
        return up ? Result::go(Zone::top) : Result::restore();
    switch (*s) {
        case Zone::left:
            return Result::go(up ? Zone::topLeft : Zone::bottomLeft);
        case Zone::right:
            return Result::go(up ? Zone::topRight : Zone::bottomRight);
        case Zone::top:
            // There is no step above top, so up asks for the same zone again.
            return up ? Result::go(Zone::top) : Result::restore();
        case Zone::topLeft:
            return Result::go(up ? Zone::top : Zone::left);
        case Zone::topRight:
            return Result::go(up ? Zone::top : Zone::right);
        case Zone::bottomLeft:
            return up ? Result::go(Zone::left) : Result::restore();
        case Zone::bottomRight:
            return up ? Result::go(Zone::right) : Result::restore();
    }
    // A zone without a case above is treated as a window to be restored.
    return Result::restore();
}

void SnapMove::snap(int64_t key) {
    auto focused = focusedWindow();
    if (!focused)
        return;
    const auto usable = WindowFrames::usableArea(focused->frame);
    if (!usable)
        return;
    const mac::Rect area = *usable;
    const mac::AXElement& window = focused->window;
    const mac::Rect& frame = focused->frame;
    const mac::RunningApplication& front = focused->app;
    const WindowKey windowKey = WindowKey::of(window);
    std::optional<Zone> here;
    // The record comes first because an application may not take the exact size of a zone, and
    // `spot` would then miss it; the record holds the frame the window really ended at. If the
    // window has been moved since, the frames no longer agree and its present frame decides.
    if (auto last = memory_.lastSnap(windowKey); last && near(frame, last->frame, lastSnapTolerance))
        here = last->zone;
    else
        here = spot(frame, area);
    const Result result = next(here, key);

    if (result.kind == Result::Kind::restore) {
        assist_.cancel();
        // Without a saved frame the window stays where it is.
        if (auto saved = memory_.takeSavedFrame(windowKey)) {
            // The window is leaving its zone, so the next arrow key must not start from the old
            // record.
            memory_.forgetLastSnap(windowKey);
            // Makes the checks still waiting from an earlier snap give up, as the window is about
            // to leave their target.
            ++generation_;
            WindowFrames::setFrame(window, *saved);
        }
        return;
    }
    const mac::Rect target = DragSnap::rect(result.zone, area);
    // Must come before the window is moved, or a later restore would have the snapped frame to go
    // back to.
    memory_.saveFrameOnce(windowKey, frame);
    // Each snap starts the trace afresh; the lines added later follow these three.
    trace_ = {"app " + front.bundleIdentifier().value_or("?"), "start " + describe(frame),
              "target " + describe(target)};
    const int64_t generation = ++generation_;
    WindowFrames::snap(window, result.zone, target, area, !BreakTable::isBroken(FeatureBreak::keyboardSnap),
                       [this, alive = std::weak_ptr(alive_), generation, windowKey,
                        zone = result.zone](const mac::Rect& ended) {
                           if (!alive.lock())
                               return;
                           memory_.setLastSnap(windowKey, {zone, ended});
                           // A newer snap, perhaps of another window, may have started its own
                           // trace by now, so this line would not belong there. The record above
                           // is kept by window and is written either way.
                           if (generation == generation_)
                               trace_.push_back("after set " + describe(ended));
                       });
    // Called for every zone, not just the halves, because it also drops an offer left over from
    // the snap before.
    assist_.offer(result.zone, window, area);
    const mac::Date start = loop_.now();
    // Timers that have fired are removed here, so the list does not grow with each snap.
    std::erase_if(checks_, [](const mac::TimerRef& t) { return !t->isValid(); });
    for (double delay : {firstCheck, secondCheck})
        checks_.push_back(loop_.scheduleTimer(
            delay, false,
            [this, alive = std::weak_ptr(alive_), generation, window, start, target](mac::Timer&) {
                if (alive.lock())
                    followUp(generation, window, start, target);
            }));
}

void SnapMove::followUp(int64_t generation, const mac::AXElement& window, mac::Date start,
                        const mac::Rect& target) {
    // A later snap or restore has taken over, and comparing with this target would say nothing
    // about it.
    if (generation != generation_)
        return;
    if (BreakTable::isBroken(FeatureBreak::snapMoveTrace))
        return;
    auto now = axFrame(WindowFrames::limited(window, WindowFrames::readTimeout));
    if (!now)
        return;
    char label[32];
    // The label is the time that really passed since the snap: a check made after 0.3 seconds on a
    // settled window adds "0.30s ok".
    std::snprintf(label, sizeof label, "%.2fs", loop_.now() - start);
    trace_.push_back(near(*now, target, settledTolerance) ? std::string(label) + " ok"
                                                          : std::string(label) + " now " + describe(*now));
}

void SnapMove::moveToNextScreen(bool right) {
    auto focused = focusedWindow();
    if (!focused)
        return;
    const mac::AXElement& window = focused->window;
    const mac::Rect& frame = focused->frame;
    std::vector<mac::ScreenInfo> screens = mac::Screens::all();
    // Screen frames count y upwards, so the window's centre is flipped before it is looked up in
    // them. The primary height is taken before the sort below changes the order of the list.
    const mac::Point centre =
        Coordinates::flip({frame.midX(), frame.midY()}, Coordinates::primaryHeight(screens));
    // Ordered by left edge, so the next entry is the screen to the right. The stable sort keeps
    // screens with equal left edges, such as stacked ones, in the order they came in.
    std::stable_sort(screens.begin(), screens.end(), [](const mac::ScreenInfo& a, const mac::ScreenInfo& b) {
        return a.frame.minX() < b.frame.minX();
    });
    auto here = std::find_if(screens.begin(), screens.end(),
                             [&](const mac::ScreenInfo& s) { return s.frame.contains(centre); });
    if (here == screens.end())
        return;
    // The move does not wrap round: at the outermost screen nothing happens, and an offer that is
    // showing stays.
    if (right ? here + 1 == screens.end() : here == screens.begin())
        return;
    const mac::ScreenInfo& neighbour = right ? *(here + 1) : *(here - 1);
    assist_.cancel();
    const mac::Rect from = DragSnap::area(*here), to = DragSnap::area(neighbour);
    mac::Rect placed;
    const std::optional<Zone> z =
        BreakTable::isBroken(FeatureBreak::otherScreenZone) ? std::nullopt : spot(frame, from);
    if (z) {
        // A window sitting in a zone takes the same zone on the new screen, sized for that screen.
        placed = DragSnap::rect(*z, to);
    } else {
        const double w = std::min(frame.width(), to.width()), h = std::min(frame.height(), to.height());
        // Keeps the share of free space on the window's left. A window 800 wide at x 320 in an
        // area from 0 to 1440 has half of its 640 free points on the left; in an area 1920 wide
        // starting at 1440 it lands at 1440 + 1120 / 2 = 2000. The divisor is at least 1, as a
        // window as wide as the area leaves no free space.
        double x = to.minX() + (to.width() - w) * (frame.minX() - from.minX()) /
                                   std::max(1.0, from.width() - frame.width());
        double y = to.minY() + (to.height() - h) * (frame.minY() - from.minY()) /
                                   std::max(1.0, from.height() - frame.height());
        // A window partly outside its old area gives a share below 0 or above 1. At x -160 in the
        // example above the share is -0.25 and the result 1160, which is brought back to 1440.
        x = std::min(std::max(x, to.minX()), to.maxX() - w);
        y = std::min(std::max(y, to.minY()), to.maxY() - h);
        placed = {x, y, w, h};
    }
    WindowFrames::setFrame(window, placed);
}

void SnapMove::minimiseAll() {
    const int32_t self = mac::RunningApplication::current().processIdentifier();
    for (const mac::RunningApplication& app : mac::Workspace::runningApplications()) {
        // Leaves out this application itself and those that are not regular ones, such as menu bar
        // helpers and background agents.
        if (app.processIdentifier() == self ||
            app.activationPolicy() != mac::ApplicationActivationPolicy::regular)
            continue;
        const mac::AXElement element = mac::AXElement::application(app.processIdentifier());
        element.setMessagingTimeout(WindowFrames::readTimeout);
        auto windows = element.get<std::vector<mac::AXElement>>("AXWindows");
        // An application that does not answer in time is passed over, and the others are still
        // minimised.
        if (!windows)
            continue;
        // The request is sent without waiting for its result, so one slow application does not
        // delay the windows after it.
        for (const mac::AXElement& w : *windows)
            WindowFrames::limited(w, WindowFrames::writeTimeout).setAttributeAsync("AXMinimized", true);
    }
}

}  // namespace cv
