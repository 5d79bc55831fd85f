/*
 * Keeps the simulated desktop's windows, their stacking and their Spaces, and tells observers
 * which areas to redraw. `windows_` holds the windows by number and `stack_` the same numbers,
 * front first, so both must change together. A method that alters a window's picture raises its
 * contentVersion, which capture streams compare, and reports the area through damage(). Each
 * display shows one current Space; a window whose space is 0 belongs to all of them. Nothing here
 * takes a lock, so callers must keep to one thread.
 */
#include "platform/sim/WindowServer.h"

#include <algorithm>

#include "platform/sim/BackdropBlur.h"
#include "platform/sim/Desktop.h"

namespace mac::sim {

namespace {

// The minimum wins over a smaller maximum, which also keeps std::clamp's bounds in order: with
// minimum 200 and maximum 0, a width of 500 becomes 200.
Size clampSize(Size s, const WindowSpec& spec) {
    return {std::clamp(s.width, spec.minSize.width, std::max(spec.minSize.width, spec.maxSize.width)),
            std::clamp(s.height, spec.minSize.height, std::max(spec.minSize.height, spec.maxSize.height))};
}

}  // namespace

WindowServer::WindowServer(Desktop& desktop) : desktop_(desktop) {}

// A requested number is kept if it is free; 0 or a taken one is replaced by the next unused
// number.
uint32_t WindowServer::open(int32_t ownerPid, const std::string& ownerName, const WindowSpec& spec,
                            uint32_t number) {
    SimWindow w;
    if (number == 0 || windows_.count(number))
        number = nextNumber_++;
    // Keeps the counter above every number handed out: if it stands at 5 and 9 is requested, the
    // next window gets 10.
    nextNumber_ = std::max(nextNumber_, number + 1);
    w.number = number;
    w.ownerPid = ownerPid;
    w.ownerName = ownerName;
    w.spec = spec;
    w.frame = {spec.frame.origin, clampSize(spec.frame.size, spec)};
    w.space = spec.allSpaces ? 0 : currentSpace(displayFor(w.frame));
    // Copied because `w` is moved from on the next line.
    const Rect frame = w.frame;
    windows_.emplace(w.number, std::move(w));
    stack_.insert(stack_.begin(), number);
    damage(frame, number);
    return number;
}

void WindowServer::close(uint32_t number) {
    auto it = windows_.find(number);
    if (it == windows_.end())
        return;
    // The owner is needed after the erase below, which destroys the window and ends the use of
    // `it`.
    int32_t pid = it->second.ownerPid;
    if (it->second.fullScreen) {
        int fs = it->second.space;
        switchToSpace(it->second.restoreSpace);
        // The Space was made by setFullScreen for this window alone, so it goes with it.
        std::erase_if(spaces_, [&](const Space& s) { return s.id == fs; });
    }
    damage(it->second.frame, number);
    windows_.erase(it);
    std::erase(stack_, number);
    backdropCache_.forget(number);
    // Told last, so that an app looking for the window no longer finds it.
    if (SimApp* app = desktop_.app(pid))
        app->windowClosed(number);
    desktop_.activeWindowMayHaveChanged();
}

SimWindow* WindowServer::window(uint32_t number) {
    auto it = windows_.find(number);
    return it == windows_.end() ? nullptr : &it->second;
}

const SimWindow* WindowServer::window(uint32_t number) const {
    auto it = windows_.find(number);
    return it == windows_.end() ? nullptr : &it->second;
}

// Front to back. Higher layers come first, and the stable sort keeps the stack order within a
// layer: a stack of 3, 1, 2 in which only 1 has a higher layer gives 1, 3, 2.
std::vector<const SimWindow*> WindowServer::ordered() const {
    std::vector<const SimWindow*> out;
    out.reserve(stack_.size());
    for (uint32_t n : stack_)
        out.push_back(&windows_.at(n));
    std::stable_sort(out.begin(), out.end(),
                     [](const SimWindow* a, const SimWindow* b) { return a->spec.layer > b->spec.layer; });
    return out;
}

std::vector<uint32_t> WindowServer::windowsOf(int32_t pid) const {
    std::vector<uint32_t> out;
    for (const SimWindow* w : ordered())
        if (w->ownerPid == pid)
            out.push_back(w->number);
    return out;
}

// Means not minimised, not hidden and in a current Space. It does not ask whether the frame
// touches a screen or another window covers it.
bool WindowServer::isOnScreen(const SimWindow& w) const {
    if (w.minimised || w.hiddenInactive)
        return false;
    // An owner without a SimApp counts as not hidden.
    if (const SimApp* app = desktop_.app(w.ownerPid); app && app->isHidden())
        return false;
    if (w.space == 0)
        return true;
    for (const Space& s : spaces_)
        if (s.id == w.space)
            return currentSpace(s.displayID) == w.space;
    // The window's Space no longer exists.
    return false;
}

// Brings the window to the front of its own layer only, as ordered() puts layers before stack
// order.
void WindowServer::raise(uint32_t number) {
    if (!windows_.count(number))
        return;
    std::erase(stack_, number);
    stack_.insert(stack_.begin(), number);
    damage(windows_.at(number).frame, number);
}

// Returns the frame really set, which may be smaller or larger than asked for because of the
// window's size limits. An unknown number gives an empty Rect.
Rect WindowServer::setFrame(uint32_t number, Rect frame) {
    SimWindow* w = window(number);
    if (!w)
        return {};
    Rect before = w->frame;
    w->frame = {frame.origin, clampSize(frame.size, w->spec)};
    // A mere move leaves the picture as it was, so streams send no new frame for it.
    if (w->frame.size != before.size)
        ++w->contentVersion;
    if (w->frame != before) {
        // The old place must be redrawn too, to show what the window covered.
        damage(before, number);
        damage(w->frame, number);
        frameChanged(*w);
    }
    // A window moved onto another screen joins that screen's current Space.
    if (w->space != 0 && !w->fullScreen) {
        uint32_t display = displayFor(w->frame);
        // Only a window in its display's current Space follows; one in a background Space stays
        // there.
        for (const Space& s : spaces_)
            if (s.id == w->space && s.displayID != display && currentSpace(s.displayID) == w->space)
                w->space = currentSpace(display);
    }
    return w->frame;
}

void WindowServer::setMinimised(uint32_t number, bool minimised) {
    SimWindow* w = window(number);
    if (!w || w->minimised == minimised)
        return;
    w->minimised = minimised;
    ++w->contentVersion;
    damage(w->frame, number);
    SimApp* app = desktop_.app(w->ownerPid);
    if (!app)
        return;
    if (minimised) {
        app->keyWindowLeft(number);
    } else {
        // Raised before it becomes key, so the app's key window is already in front of its layer.
        raise(number);
        app->setKeyWindow(number);
    }
    desktop_.minimisedWindowsChanged();
    app->minimisedChanged(number, minimised);
}

void WindowServer::setContentPainter(uint32_t number, ContentPainter painter) {
    if (SimWindow* w = window(number)) {
        w->spec.painter = std::move(painter);
        ++w->contentVersion;
        damage(w->frame, number);
    }
}

void WindowServer::contentChanged(uint32_t number) {
    if (SimWindow* w = window(number)) {
        ++w->contentVersion;
        damage(w->frame, number);
        // The Dock shows a minimised window's picture.
        if (w->minimised)
            desktop_.minimisedWindowsChanged();
    }
}

// Areas are relative to the window's top left corner. In a window at (100, 50), an area at (10,
// 10) is damaged at (110, 60), cut to the frame. The version rises once, however many areas there
// are.
void WindowServer::contentChanged(uint32_t number, const std::vector<Rect>& areas) {
    SimWindow* w = window(number);
    if (!w)
        return;
    ++w->contentVersion;
    for (const Rect& a : areas)
        damage(
            Rect{w->frame.minX() + a.minX(), w->frame.minY() + a.minY(), a.width(), a.height()}.intersection(
                w->frame),
            number, true);
    if (w->minimised)
        desktop_.minimisedWindowsChanged();
}

uint64_t WindowServer::addFrameObserver(FrameObserver observer) {
    // Frame and damage observers draw tokens from one counter, so a token is never used for both
    // kinds.
    frameObservers_[nextObserver_] = std::move(observer);
    return nextObserver_++;
}

void WindowServer::removeFrameObserver(uint64_t token) {
    frameObservers_.erase(token);
}

uint64_t WindowServer::addDamageObserver(DamageObserver observer) {
    damageObservers_[nextObserver_] = std::move(observer);
    return nextObserver_++;
}

void WindowServer::removeDamageObserver(uint64_t token) {
    damageObservers_.erase(token);
}

void WindowServer::damage(const Rect& area, uint32_t from, bool ownContent) {
    // The cache must hear of every change, even when there are no observers or the area is empty.
    backdropCache_.damaged(area, from);
    if (damageObservers_.empty() || area.isEmpty())
        return;
    // A window that blurs what lies beneath it draws each pixel from its neighbours: a change
    // under any part of it, or around it within the blur's reach, redraws the whole of it, so
    // that a partial redraw gives the same pixels as a full one. A change of its own content
    // alone leaves what it blurs as it was.
    Rect widened = area;
    for (const auto& [number, w] : windows_) {
        // `backdrop` may be unset, so it is tested here before it is called below.
        if (!w.spec.backdrop || !isOnScreen(w) || (ownContent && number == from))
            continue;
        const double reach = BackdropBlur::radius + 1;
        const Rect around{w.frame.minX() - reach, w.frame.minY() - reach, w.frame.width() + 2 * reach,
                          w.frame.height() + 2 * reach};
        // Only a window that blurs anything now: a toolkit window without such a material
        // keeps its partial redraws.
        if (around.intersects(area) && !w.spec.backdrop().empty()) {
            // Grows to the smallest rectangle holding both: an area of 0 to 10 and surroundings of
            // 5 to 105 give 0 to 105 on that axis.
            const double x0 = std::min(widened.minX(), around.minX()),
                         y0 = std::min(widened.minY(), around.minY());
            widened = {x0, y0, std::max(widened.maxX(), around.maxX()) - x0,
                       std::max(widened.maxY(), around.maxY()) - y0};
        }
    }
    // Loops over a copy, so an observer may add or remove observers meanwhile. One removed during
    // the loop still gets this call.
    for (auto& [token, observer] : std::map<uint64_t, DamageObserver>(damageObservers_))
        observer(widened);
}

void WindowServer::damageEverything() {
    constexpr double huge = 1e7;
    // Far larger than a screen, so a change of Space need not work out which windows came or went.
    damage({-huge, -huge, 2 * huge, 2 * huge});
}

void WindowServer::frameChanged(const SimWindow& w) {
    // Number and frame are copied first, since an observer may change the window while the others
    // wait.
    uint32_t number = w.number;
    Rect frame = w.frame;
    for (auto& [token, observer] : std::map<uint64_t, FrameObserver>(frameObservers_))
        observer(number, frame);
}

void WindowServer::setTitle(uint32_t number, const std::string& title) {
    if (SimWindow* w = window(number)) {
        w->spec.title = title;
        ++w->contentVersion;
        damage(w->frame, number);
    }
}

// The first Space of a display becomes its current one; later ones stay in the background until
// switchToSpace.
int WindowServer::addSpace(uint32_t displayID) {
    int id = nextSpace_++;
    spaces_.push_back({id, displayID, 0});
    bool hasCurrent = false;
    // The new Space is already in the list and must not count as an earlier one.
    for (const Space& s : spaces_)
        hasCurrent = hasCurrent || (s.displayID == displayID && s.id != id);
    if (!hasCurrent)
        currentSpaces_[displayID] = id;
    return id;
}

// The display should already be gone from the desktop's screens, as the first screen left supplies
// the Space for stranded windows. With no screens left, windows keep their old Space number and
// are off screen, save those with space 0.
void WindowServer::removeSpacesOf(uint32_t displayID) {
    std::erase_if(spaces_, [&](const Space& s) { return s.displayID == displayID; });
    currentSpaces_.erase(displayID);
    damageEverything();
    if (desktop_.screens().empty())
        return;
    int fallback = currentSpace(desktop_.screens().front().displayID);
    for (auto& [n, w] : windows_) {
        bool known = w.space == 0;
        for (const Space& s : spaces_)
            known = known || s.id == w.space;
        if (!known)
            w.space = fallback;
    }
}

int WindowServer::currentSpace(uint32_t displayID) const {
    auto it = currentSpaces_.find(displayID);
    // 0 means the display has no Space here, whereas in a window it means all Spaces.
    return it == currentSpaces_.end() ? 0 : it->second;
}

// Affects only the display that owns the Space. An unknown id switches nothing, though the redraw
// and the check of the active window still happen.
void WindowServer::switchToSpace(int space) {
    for (const Space& s : spaces_)
        if (s.id == space)
            currentSpaces_[s.displayID] = space;
    damageEverything();
    desktop_.activeWindowMayHaveChanged();
}

// The id is not checked: one that no display owns takes the window off screen, and 0 puts it in
// all Spaces.
void WindowServer::moveToSpace(uint32_t number, int space) {
    if (SimWindow* w = window(number)) {
        w->space = space;
        damageEverything();
        desktop_.activeWindowMayHaveChanged();
    }
}

void WindowServer::setFullScreen(uint32_t number, bool fullScreen) {
    SimWindow* w = window(number);
    if (!w || w->fullScreen == fullScreen || (fullScreen && !w->spec.canFullScreen))
        return;
    if (fullScreen) {
        uint32_t display = displayFor(w->frame);
        const SimScreen* screen = desktop_.screen(display);
        if (!screen)
            return;
        // Saved before being overwritten below, for the way back.
        w->restoreFrame = w->frame;
        w->restoreSpace = w->space;
        int id = nextSpace_++;
        // Must be listed before switchToSpace runs, which finds the Space's display in this list.
        spaces_.push_back({id, display, number});
        w->space = id;
        w->fullScreen = true;
        // Set directly, not through setFrame, so the window's maximum size does not hold it back.
        // The redraw comes from switchToSpace.
        w->frame = screen->frame;
        ++w->contentVersion;
        frameChanged(*w);
        switchToSpace(id);
        raise(number);
    } else {
        // Remembered before `space` is overwritten, to find the Space to remove.
        int fs = w->space;
        w->fullScreen = false;
        w->space = w->restoreSpace;
        w->frame = w->restoreFrame;
        ++w->contentVersion;
        frameChanged(*w);
        switchToSpace(w->restoreSpace);
        std::erase_if(spaces_, [&](const Space& s) { return s.id == fs; });
        raise(number);
    }
}

// Switches between the screen's visible frame and the frame kept before. Size limits still apply
// through setFrame: a window of at most 800 by 600 gets that size at the visible frame's origin.
void WindowServer::zoom(uint32_t number) {
    SimWindow* w = window(number);
    if (!w || w->fullScreen)
        return;
    if (w->zoomed) {
        w->zoomed = false;
        setFrame(number, w->restoreFrame);
        return;
    }
    const SimScreen* screen = desktop_.screen(displayFor(w->frame));
    if (!screen)
        return;
    w->restoreFrame = w->frame;
    w->zoomed = true;
    setFrame(number, desktop_.visibleFrame(*screen));
}

// Picks the screen sharing the largest area with `r`. A 100 by 100 window with 30 columns on one
// screen and 70 on the next compares 3000 with 7000 and goes to the second. A tie keeps the
// earlier screen, no overlap gives the first, and no screens give 0.
uint32_t WindowServer::displayFor(const Rect& r) const {
    const auto& screens = desktop_.screens();
    if (screens.empty())
        return 0;
    uint32_t best = screens.front().displayID;
    double bestArea = 0;
    for (const SimScreen& s : screens) {
        Rect i = s.frame.intersection(r);
        double area = i.width() * i.height();
        if (area > bestArea) {
            bestArea = area;
            best = s.displayID;
        }
    }
    return best;
}

// Expects `p` to lie within the frame, since a point far outside passes the same tests. A corner
// gives two edges joined; 0 means the window can't be resized there.
int WindowServer::resizeEdgesAt(const SimWindow& w, Point p) const {
    if (!w.spec.titled || w.fullScreen || w.spec.layer != WindowLayer::normal ||
        w.spec.minSize == w.spec.maxSize)
        return 0;
    const Rect& f = w.frame;
    int edges = 0;
    if (p.x < f.minX() + resizeBand)
        edges |= leftEdge;
    else if (p.x >= f.maxX() - resizeBand)
        edges |= rightEdge;
    if (p.y < f.minY() + resizeBand)
        edges |= topEdge;
    else if (p.y >= f.maxY() - resizeBand)
        edges |= bottomEdge;
    return edges;
}

// `dx` and `dy` count from `start`, not from the window's current frame, so a drag passes its
// whole movement each time.
Rect WindowServer::resizeFromEdges(uint32_t number, const Rect& start, int edges, double dx, double dy) {
    SimWindow* w = window(number);
    if (!w)
        return {};
    double left = start.minX(), right = start.maxX(), top = start.minY(), bottom = start.maxY();
    if (edges & leftEdge)
        left += dx;
    if (edges & rightEdge)
        right += dx;
    if (edges & topEdge)
        top += dy;
    if (edges & bottomEdge)
        bottom += dy;
    // With a minimum width of 150, a window from 100 to 300 whose left edge is dragged by 100
    // would be 100 wide. It becomes 150, and x is 300 - 150 = 150, so the right edge stays at 300.
    const Size size = clampSize({right - left, bottom - top}, w->spec);
    // The edges not grabbed hold still when the size meets a limit.
    const double x = (edges & leftEdge) ? right - size.width : left;
    const double y = (edges & topEdge) ? bottom - size.height : top;
    return setFrame(number, {x, y, size.width, size.height});
}

// Fully transparent windows and those that ignore the mouse let the point through to the next one
// below. 0 means no window was hit.
uint32_t WindowServer::windowAt(Point p) const {
    for (const SimWindow* w : ordered())
        if (w->spec.alpha > 0 && !w->spec.ignoresMouse && isOnScreen(*w) && w->frame.contains(p))
            return w->number;
    return 0;
}

// Walks front to back, using the relative window as the dividing line. For windows 7, 5, 3, all on
// screen, and relativeTo 5, above gives 7, below gives 3, and above with including gives 7 and 5.
// Above and below together give 7 and 3.
std::vector<WindowInfo> WindowServer::list(uint32_t options, uint32_t relativeTo) const {
    using namespace WindowListOption;
    std::vector<WindowInfo> out;
    bool above = options & onScreenAboveWindow;
    bool below = options & onScreenBelowWindow;
    bool including = options & includingWindow;
    bool onScreen = (options & onScreenOnly) || above || below;
    bool seenRelative = relativeTo == 0;
    // Including without any on-screen option asks for that one window alone.
    bool onlyRelative = including && !onScreen;
    for (const SimWindow* w : ordered()) {
        bool isRelative = w->number == relativeTo && relativeTo != 0;
        bool take;
        if (onlyRelative) {
            take = isRelative;
        } else if (isRelative && including) {
            // Taken even when it is off screen.
            take = true;
        } else {
            take = !isRelative && (!onScreen || isOnScreen(*w));
            if (relativeTo != 0 && above && !below)
                take = take && !seenRelative;
            if (relativeTo != 0 && below && !above)
                take = take && seenRelative;
        }
        if (isRelative)
            seenRelative = true;
        // The desktop element filter applies to the relative window too.
        if (!take || ((options & excludeDesktopElements) && w->spec.desktopElement))
            continue;
        const SimWindow& win = *w;
        // Titles are given in full here; copyWindowList withholds those of other processes.
        out.push_back(WindowInfo{win.number, win.ownerPid, win.ownerName, win.spec.layer, win.frame,
                                 win.spec.alpha, win.spec.title, isOnScreen(win)});
    }
    return out;
}

}  // namespace mac::sim
