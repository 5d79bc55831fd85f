/*
 * Snaps a window dragged by its title band to a half, a quarter or the whole of a screen's visible
 * area. A press is passed on along with work that picks the window under the pointer. The drags
 * that follow wait for that window to move, then match the pointer to a zone and outline the
 * target. A release over a zone schedules the snap, which also feeds the window memory and the
 * snap assist. What one press sets up lives in members that `reset` clears, so deferred work
 * carries its own copies.
 */
#include "main/placement/DragSnap.h"

#include <cmath>

#include "main/core/app/AXHelpers.h"
#include "main/core/app/BreakTable.h"
#include "main/core/app/Coordinates.h"
#include "main/core/app/WindowAtPoint.h"
#include "main/placement/SnapAssist.h"
#include "main/placement/WindowFrames.h"
#include "main/placement/WindowMemory.h"
#include "platform/Preferences.h"
#include "platform/System.h"
#include "platform/Workspace.h"
#include "platform/ui/Window.h"

namespace cv {

DragSnap::DragSnap(mac::RunLoop& loop, InputEnvironment& env, WindowMemory& memory, SnapAssist& assist)
    : loop_(loop), memory_(memory), assist_(assist), env_(env) {}

DragSnap::~DragSnap() {
    *alive_ = false;
    if (outline_)
        outline_->orderOut();
}

mac::Rect DragSnap::area(const mac::ScreenInfo& screen) {
    // The result has its origin at the top left with y growing downwards, the space in which
    // `rect` and `zone` work.
    return Coordinates::flip(screen.visibleFrame);
}

// For an area from 0 to 1001 across, w is 501: the left half covers 0 to 501 and the right one 500
// to 1001.
mac::Rect DragSnap::rect(Zone zone, const mac::Rect& a) {
    // Halves are rounded half away from zero, so the two halves of an odd size overlap by one
    // point rather than leave one uncovered.
    const double w = std::round(a.width() / 2), h = std::round(a.height() / 2);
    switch (zone) {
        case Zone::left:
            return {a.minX(), a.minY(), w, a.height()};
        case Zone::right:
            return {a.maxX() - w, a.minY(), w, a.height()};
        // The top zone fills the whole area, not its upper half.
        case Zone::top:
            return a;
        case Zone::topLeft:
            return {a.minX(), a.minY(), w, h};
        case Zone::topRight:
            return {a.maxX() - w, a.minY(), w, h};
        case Zone::bottomLeft:
            return {a.minX(), a.maxY() - h, w, h};
        case Zone::bottomRight:
            return {a.maxX() - w, a.maxY() - h, w, h};
    }
    return a;
}

std::string_view DragSnap::name(Zone zone) {
    static constexpr std::string_view names[] = {"left",     "right",      "top",        "topLeft",
                                                 "topRight", "bottomLeft", "bottomRight"};
    // The enumerator's value is the index, so the table must keep the order in which `Zone`
    // declares its members.
    return names[static_cast<size_t>(zone)];
}

// Side bands are tested before the top one, and a corner reaches `corner` points along either edge
// that forms it. The bottom edge has no band of its own: between the side bands it gives no zone,
// even close to a corner. The tests are open outwards, so a point beyond the left, right or top
// edge still counts.
std::optional<DragSnap::Zone> DragSnap::zone(mac::Point p, const mac::Rect& s) {
    if (p.x <= s.minX() + edge) {
        if (p.y <= s.minY() + corner)
            return Zone::topLeft;
        if (p.y >= s.maxY() - corner)
            return Zone::bottomLeft;
        return Zone::left;
    }
    // The right band reaches one point further in than the left one.
    if (p.x >= s.maxX() - edge - 1) {
        if (p.y <= s.minY() + corner)
            return Zone::topRight;
        if (p.y >= s.maxY() - corner)
            return Zone::bottomRight;
        return Zone::right;
    }
    if (p.y <= s.minY() + edge) {
        if (p.x <= s.minX() + corner)
            return Zone::topLeft;
        if (p.x >= s.maxX() - corner)
            return Zone::topRight;
        return Zone::top;
    }
    return std::nullopt;
}

std::optional<DragSnap::Zone> DragSnap::zone(mac::Point at) {
    auto screen = Coordinates::screen(at);
    if (!screen)
        return std::nullopt;
    // The full frame is used, not the visible one, so the bands lie at the screen's real edges
    // even where the menu bar or the Dock is.
    return zone(at, Coordinates::flip(screen->frame));
}

bool DragSnap::macOSTilingOn() {
    // Window tiling by dragging to an edge came with macOS 15, so earlier systems have no setting
    // to read.
    if (mac::System::majorVersion() < 15)
        return false;
    // A preference that was never written counts as on.
    return mac::Preferences::domain(mac::Preferences::windowManagerDomain)
        .boolean(macOSTilingKey)
        .value_or(true);
}

// The press goes through in every case. This is only a coarse test; `mouseDown` asks again for the
// application that owns the window.
PressDecision DragSnap::pressed(const ButtonPress& press, InputEnvironment& env) {
    // Which application is in front does not matter: the window under the press decides.
    if (press.button != 0 || !env.isOnForSomeApp(Fix::dragSnap))
        return PressDecision::pass();
    return PressDecision::pass([this, alive = std::weak_ptr(alive_), at = press.at] {
        if (alive.lock())
            mouseDown(at);
    });
}

// A drag or release after the fix stopped acting on the window (paused, switched off, its
// application excluded) ends what the press started: the outline goes and nothing snaps.
void DragSnap::dragged(mac::Point at, InputEnvironment& env) {
    if (!active_)
        return;
    if (stillActs(env))
        dragged(at);
    else
        reset();
}

void DragSnap::released(mac::Point at, InputEnvironment& env) {
    if (!active_)
        return;
    if (stillActs(env))
        mouseUp(at);
    else
        reset();
}

void DragSnap::mouseDown(mac::Point p) {
    // Clears what a press without a matching release may have left, before any of the early
    // returns below. Each of them leaves `active_` false, so the drags and the release that follow
    // are ignored.
    reset();
    if (macOSTilingOn())
        return;
    auto element = WindowAtPoint::element(p, WindowFrames::readTimeout);
    if (!element)
        return;
    auto pid = element->pid();
    if (!pid || *pid == mac::RunningApplication::current().processIdentifier())
        return;
    auto app = mac::RunningApplication::withPid(*pid);
    std::optional<std::string> owner = app ? app->bundleIdentifier() : std::nullopt;
    if (!env_.isOnForApp(Fix::dragSnap, owner))
        return;
    auto window = WindowFrames::windowOf(*element);
    if (!window || (window->get<std::string>("AXSubrole") != "AXStandardWindow" &&
                    !BreakTable::isBroken(FeatureBreak::dragSnapDialog)))
        return;
    // The frame's minY is the window's top, so only a press less than `titleBand` points below it
    // can start a snap.
    auto frame = axFrame(*window);
    if (!frame || p.y - frame->minY() >= titleBand)
        return;
    window_ = *window;
    owner_ = std::move(owner);
    startFrame_ = *frame;
    // The screens are read once per press, and each drag is matched against this copy.
    screens_ = mac::Screens::all();
    active_ = true;
}

void DragSnap::dragged(mac::Point p) {
    if (!active_ || !window_ || !startFrame_)
        return;
    // The window's frame is read on each drag only until it is first seen to have moved.
    if (!moving_) {
        auto now = axFrame(*window_);
        if (!now)
            return;
        // A size change means an edge is being dragged: the window is resized, not moved.
        if (now->size != startFrame_->size) {
            active_ = false;
            return;
        }
        // The pointer has moved but the window has not, as when text is being selected, so keep
        // watching.
        if (now->origin == startFrame_->origin)
            return;
        moving_ = true;
        // A window moved by hand ends any offer made for an earlier snap.
        assist_.cancel();
    }
    const mac::ScreenInfo* screen = Coordinates::screen(screens_, p);
    const std::optional<Zone> z =
        screen ? zone(p, Coordinates::flip(screen->frame, Coordinates::primaryHeight(screens_)))
               : std::nullopt;
    if (!z) {
        if (!zone_)
            return;
        // Without a target a release snaps nothing, so leaving the edge calls the snap off.
        zone_.reset();
        target_.reset();
        if (outline_)
            outline_->orderOut();
        return;
    }
    // The outline is already up for this zone; showing it again would restart its fade at every
    // drag.
    if (z == zone_)
        return;
    zone_ = z;
    // The zone comes from the full frame but the target from the visible one, which keeps the
    // window clear of the menu bar and the Dock.
    target_ = rect(*z, Coordinates::flip(screen->visibleFrame, Coordinates::primaryHeight(screens_)));
    showOutline(*target_);
}

void DragSnap::mouseUp(mac::Point p) {
    // A plain click has no `moving_`, and a release away from the edges has no `zone_`; both only
    // reset.
    if (active_ && moving_ && window_ && target_ && startFrame_ && zone_) {
        const WindowKey key = WindowKey::of(*window_);
        // This is the frame from the press, before the drag moved the window.
        memory_.saveFrameOnce(key, *startFrame_);
        const auto screen = Coordinates::screen(p);
        const mac::Rect area = screen ? DragSnap::area(*screen) : *target_;
        // The timer fires after `reset` below has emptied the members, hence the captured copies.
        // The weak pointer expires with this object and turns a late callback into a no-op.
        loop_.scheduleTimer(releaseDelay, false,
                            [this, alive = std::weak_ptr(alive_), window = *window_, target = *target_,
                             zone = *zone_, key, area](mac::Timer&) {
                                if (!alive.lock())
                                    return;
                                WindowFrames::snap(window, zone, target, area,
                                                   !BreakTable::isBroken(FeatureBreak::dragSnapRelease),
                                                   [this, alive, key, zone](const mac::Rect& ended) {
                                                       if (alive.lock())
                                                           memory_.setLastSnap(key, {zone, ended});
                                                   });
                                env_.used(Fix::dragSnap, loop_.now());
                                assist_.offer(zone, window, area);
                            });
    }
    reset();
}

// Hides the outline but keeps its window for the next drag. A snap already scheduled by `mouseUp`
// is not cancelled.
void DragSnap::reset() {
    if (outline_)
        outline_->orderOut();
    window_.reset();
    owner_.reset();
    startFrame_.reset();
    zone_.reset();
    target_.reset();
    moving_ = false;
    active_ = false;
}

bool DragSnap::outlineShowing() const {
    return outline_ && outline_->isVisible();
}

void DragSnap::showOutline(const mac::Rect& target) {
    // Targets are measured from the top left, while window frames are measured from the bottom
    // left, so the rectangle is flipped back.
    const mac::Rect flipped = Coordinates::flip(target);
    const mac::Rect frame{flipped.minX() + outlineInset, flipped.minY() + outlineInset,
                          flipped.width() - 2 * outlineInset, flipped.height() - 2 * outlineInset};
    if (!outline_) {
        outline_ = std::make_shared<mac::Window>(mac::Rect{}, mac::StyleMask::borderless, false);
        outline_->setOpaque(false);
        outline_->setBackgroundColor(mac::Color::clear());
        // The outline lies under the pointer during the drag, so it must let mouse events through.
        outline_->setIgnoresMouseEvents(true);
        outline_->setLevel(mac::WindowLevel::floating);
        outline_->setCollectionBehavior(mac::CollectionBehavior::canJoinAllSpaces |
                                        mac::CollectionBehavior::transient |
                                        mac::CollectionBehavior::ignoresCycle);
        outline_->setHasShadow(false);
        outline_->setReleasedWhenClosed(false);
        auto content = std::make_shared<mac::View>();
        // The view needs its layer before `layer()` is dereferenced on the next line.
        content->setWantsLayer(true);
        mac::Layer& layer = *content->layer();
        layer.cornerRadius = 14;
        layer.backgroundColor = mac::RGBA{1, 1, 1, 0.18};
        layer.borderWidth = 2;
        layer.borderColor = mac::RGBA{1, 1, 1, 0.55};
        outline_->setContentView(content);
    }
    outline_->setFrame(frame, true);
    // Set to clear before the window is ordered in, so that it fades up instead of flashing at
    // full strength.
    outline_->setAlphaValue(0);
    // Brings the outline forward without activating this application, so the one whose window is
    // being dragged stays active.
    outline_->orderFrontRegardless();
    outline_->animateAlpha(1, fadeIn);
}

}  // namespace cv
