/*
 * Turns a press with the grab modifiers inside another application's window into a move or a
 * resize of that window. `pressed` asks `mode` what the press means, and `begin` records the
 * window, its frame and the start point. Each later drag only stores the newest point and queues
 * `apply`, which works out the new frame from the recorded start, so rounding or refused writes
 * don't add up. `end` applies the release point directly and clears the state. Queued blocks and
 * write callbacks may outlive the object, so they first test a weak pointer to `alive_`.
 */
#include "main/placement/GrabMove.h"

#include <algorithm>
#include <limits>

#include "main/core/app/AXHelpers.h"
#include "main/core/app/BreakTable.h"
#include "main/core/app/WindowAtPoint.h"
#include "main/core/fixes/ExcludedApps.h"
#include "main/core/fixes/Pause.h"
#include "main/core/keys/EventFlags.h"
#include "main/placement/DragSnap.h"
#include "main/placement/KeepOnTop.h"
#include "main/placement/SnapAssist.h"
#include "main/placement/WindowFrames.h"
#include "platform/Screens.h"
#include "platform/System.h"
#include "platform/Workspace.h"

namespace cv {

namespace {

// A frame as the trace writes it: whole numbers, "120,80 900×600".
std::string whole(const mac::Rect& r) {
    // The cast cuts towards zero instead of rounding: 120.9 is written as 120.
    auto n = [](double v) { return std::to_string(static_cast<int64_t>(v)); };
    return n(r.minX()) + "," + n(r.minY()) + " " + n(r.width()) + "\u00D7" + n(r.height());
}

}  // namespace

GrabMove::GrabMove(mac::RunLoop& loop, InputEnvironment& env, ExcludedApps& excluded, KeepOnTop& keepOnTop,
                   SnapAssist& assist)
    : loop_(loop), env_(env), excluded_(excluded), keepOnTop_(keepOnTop), assist_(assist) {}

GrabMove::~GrabMove() {
    *alive_ = false;
}

std::optional<GrabMove::Mode> GrabMove::mode(uint64_t flags, bool rightButton) {
    // The masked flags are compared as a whole, so one more modifier from the mask, beyond those
    // named here, means no grab.
    const uint64_t held = flags & modifierMask;
    if (held == (Flag::control | Flag::option))
        return rightButton ? Mode::resize : Mode::move;
    // Shift turns the left button into a resize; with the right button it matches nothing and the
    // press goes on to the application.
    if (held == (Flag::shift | Flag::control | Flag::option) && !rightButton)
        return Mode::resize;
    return std::nullopt;
}

GrabMove::Edges GrabMove::edges(mac::Point p, const mac::Rect& f) {
    // The divisor is at least 1, because `window` refuses a zero width but not a zero height.
    const double rx = (p.x - f.minX()) / std::max(1.0, f.width());
    const double ry = (p.y - f.minY()) / std::max(1.0, f.height());
    // For a 900×600 window at 120,80, a press at 200,400 gives rx 0.09 and ry 0.53, so only the
    // left edge moves. A point exactly on a third counts as the middle.
    Edges e{rx<1.0 / 3, rx> 2.0 / 3, ry<1.0 / 3, ry> 2.0 / 3};
    if (!e.left && !e.right && !e.top && !e.bottom)
        e.right = e.bottom = true;
    return e;
}

// Each moving edge is held against the fixed edge opposite it. With x from 100 to 300, pulling the
// left edge by 80 gives min(180, 140) = 140, a width of 160. A window that starts out narrower
// than the minimum grows to it on the first write.
mac::Rect GrabMove::resized(const mac::Rect& r, double dx, double dy, Edges e) {
    double left = r.minX(), right = r.maxX(), top = r.minY(), bottom = r.maxY();
    if (e.left)
        left = std::min(r.minX() + dx, r.maxX() - minSize.width);
    if (e.right)
        right = std::max(r.maxX() + dx, r.minX() + minSize.width);
    if (e.top)
        top = std::min(r.minY() + dy, r.maxY() - minSize.height);
    if (e.bottom)
        bottom = std::max(r.maxY() + dy, r.minY() + minSize.height);
    return {left, top, right - left, bottom - top};
}

std::pair<mac::CursorShape, std::string> GrabMove::pointer(Mode mode, Edges e, int systemVersion) {
    using C = mac::CursorShape;
    if (mode == Mode::move)
        return {C::closedHand, "closed hand"};
    const bool side = e.left || e.right, vertical = e.top || e.bottom;
    if (side && !vertical)
        return {C::resizeLeftRight, "left-right arrows"};
    if (vertical && !side)
        return {C::resizeUpDown, "up-down arrows"};
    // Only corners get this far, since the single-edge cases have returned above.
    if (systemVersion < 15 || BreakTable::isBroken(FeatureBreak::grabPointer))
        return {C::closedHand, "closed hand (corner, macOS 14)"};
    // `edges` never sets two opposite edges, so here not top means bottom and not left means
    // right.
    if (e.top)
        return {e.left ? C::frameResizeTopLeft : C::frameResizeTopRight, "corner arrows"};
    return {e.left ? C::frameResizeBottomLeft : C::frameResizeBottomRight, "corner arrows"};
}

std::optional<std::pair<mac::AXElement, mac::Rect>> GrabMove::window(mac::Point at) const {
    auto element = WindowAtPoint::element(at, lookupTimeout);
    if (!element)
        return std::nullopt;
    auto pid = element->pid();
    // The process is checked before its windows are asked anything, so a grab never acts on this
    // application's own windows.
    if (!pid || *pid == mac::RunningApplication::current().processIdentifier())
        return std::nullopt;
    auto app = mac::RunningApplication::withPid(*pid);
    if (!app || excluded_.contains(app->bundleIdentifier()))
        return std::nullopt;
    auto window = WindowFrames::windowOf(*element);
    if (!window)
        return std::nullopt;
    // Limits the attribute reads below, which run on the main thread while the press waits for its
    // decision.
    window->setMessagingTimeout(lookupTimeout);
    // A window that gives no subrole ends up with an empty one and is refused.
    const std::string subrole = window->get<std::string>("AXSubrole").value_or("");
    if (subrole != "AXStandardWindow" && subrole != "AXDialog" && subrole != "AXFloatingWindow")
        return std::nullopt;
    // No answer counts as not full screen; only an explicit true refuses the window.
    if (window->get<bool>("AXFullScreen") == true)
        return std::nullopt;
    auto frame = axFrame(*window);
    if (!frame || frame->width() <= 0)
        return std::nullopt;
    return std::pair{*window, *frame};
}

bool GrabMove::allowPointerInBackground() {
    // A failure is remembered too, so the connection is asked once per object.
    if (!backgroundPointer_) {
        auto result = mac::WindowServerConnection::setProperty("SetsCursorInBackground", true);
        backgroundPointer_ = result && *result == 0;
    }
    return *backgroundPointer_;
}

PressDecision GrabMove::pressed(const ButtonPress& press, InputEnvironment& env) {
    const bool grabButton = press.button <= 1 || BreakTable::isBroken(FeatureBreak::grabMoveButtons);
    if (!grabButton || !env.isSwitchedOn(Fix::grabMove))
        return PressDecision::pass();
    auto m = mode(press.flags, press.button == 1);
    if (!m || !begin(press.at, *m))
        return PressDecision::pass();
    // The window is captured by value, because `reset` may have cleared `window_` by the time this
    // runs.
    return PressDecision::taken([alive = std::weak_ptr(alive_), window = *window_] {
        if (alive.lock())
            WindowFrames::raise(window);
    });
}

bool GrabMove::begin(mac::Point p, Mode m) {
    // Drops a grab still running, even when the new one is then refused.
    reset();
    if (!env_.isSwitchedOn(Fix::grabMove) || Pause::isPaused())
        return false;
    auto found = window(p);
    if (!found)
        return false;
    window_ = found->first;
    startFrame_ = found->second;
    startPoint_ = p;
    mode_ = m;
    // The edges must be known before `showPointer` picks a shape from them, and the trace line
    // below needs the name that `showPointer` stores.
    edges_ = edges(p, startFrame_);
    active_ = true;
    showPointer();
    lastTrace_ = std::string(m == Mode::move ? "move" : "resize") + " (pointer: " + pointerName_ + ") from " +
                 whole(startFrame_);
    return true;
}

void GrabMove::drag(mac::Point to) {
    if (!active_)
        return;
    // Three drags before the queued block runs leave one write, with the third point.
    pending_ = to;
    if (scheduled_)
        return;
    scheduled_ = true;
    loop_.performBlock([this, alive = std::weak_ptr(alive_)] {
        if (alive.lock())
            apply();
    });
}

void GrabMove::apply(std::function<void(mac::AXError)> written) {
    // Cleared ahead of the early returns; otherwise one skipped write would keep later drags from
    // queueing another.
    scheduled_ = false;
    // A block still queued when the grab ended finds nothing to do here.
    if (!active_ || !window_ || !pending_)
        return;
    const double dx = pending_->x - startPoint_.x, dy = pending_->y - startPoint_.y;
    // A press without movement writes nothing. Once something has been written, a drag back to the
    // start must still go through, or the window would stay at its last offset.
    if (dx == 0 && dy == 0 && !changed_)
        return;
    if (BreakTable::isBroken(FeatureBreak::grabMoveLevel) && dy == 0 && !changed_)
        return;
    // Cancelled once per grab, at the first real movement, so a mere click leaves it alone.
    if (!changed_)
        assist_.cancel();
    changed_ = true;
    if (BreakTable::isBroken(FeatureBreak::grabMove)) {
        if (written)
            written(mac::AXError::success);
        return;
    }
    if (mode_ == Mode::resize) {
        // A window held within its limits ends smaller or larger than asked; its pin follows the
        // frame it took.
        const mac::Rect frame = resized(startFrame_, dx, dy, edges_);
        WindowFrames::setFrame(
            *window_, frame,
            [this, alive = std::weak_ptr(alive_), window = *window_, frame, written](mac::AXError e) {
                // The answer can arrive after this object is gone, so `keepOnTop_` may be touched
                // only past this test.
                if (!alive.lock())
                    return;
                keepOnTop_.windowMoved(
                    window,
                    axFrame(WindowFrames::limited(window, WindowFrames::readTimeout)).value_or(frame));
                if (written)
                    written(e);
            });
    } else {
        mac::Point origin{startFrame_.minX() + dx, startFrame_.minY() + dy};
        // The window's top never goes above the highest usable area (into the menu bar).
        double highest = std::numeric_limits<double>::infinity();
        // The smallest top of all screens wins: with usable areas starting at 25 and -1055 the
        // limit is -1055. With no screens it stays infinite and the origin is left as it is.
        for (const mac::ScreenInfo& s : mac::Screens::all())
            highest = std::min(highest, DragSnap::area(s).minY());
        if (highest != std::numeric_limits<double>::infinity())
            origin.y = std::max(origin.y, highest);
        // Only the position is written, and the pin is moved at once to the computed frame,
        // without waiting for the answer.
        WindowFrames::limited(*window_, WindowFrames::writeTimeout)
            .setAttributeAsync("AXPosition", origin, std::move(written));
        keepOnTop_.windowMoved(*window_, {origin, startFrame_.size});
    }
    if (pointer_)
        mac::Cursor::set(*pointer_);
}

void GrabMove::end(mac::Point at) {
    if (!active_)
        return;
    pending_ = at;
    // The trace ends with the frame the window took, once its application has answered the last
    // write (at once when nothing was written).
    apply([this, alive = std::weak_ptr(alive_), window = *window_, trace = lastTrace_](mac::AXError) {
        // If another grab has begun meanwhile, the trace has changed and this late answer must not
        // be added to it.
        if (!alive.lock() || lastTrace_ != trace)
            return;
        if (auto frame = axFrame(WindowFrames::limited(window, WindowFrames::readTimeout)))
            lastTrace_ += " \u2192 " + whole(*frame);
    });
    mac::Cursor::set(mac::CursorShape::arrow);
    // Has to come before `reset`, which clears `changed_`; a grab that moved nothing isn't counted
    // as a use.
    if (changed_)
        env_.used(Fix::grabMove, loop_.now());
    reset();
}

// The trace and the pointer name are kept, so they can still be read after the grab and the last
// answer can complete the trace.
void GrabMove::reset() {
    active_ = false;
    window_.reset();
    pending_.reset();
    scheduled_ = false;
    changed_ = false;
    pointer_.reset();
}

void GrabMove::showPointer() {
    allowPointerInBackground();
    auto [shape, name] = pointer(mode_, edges_, mac::System::majorVersion());
    pointer_ = shape;
    pointerName_ = name;
    mac::Cursor::set(shape);
}

}  // namespace cv
