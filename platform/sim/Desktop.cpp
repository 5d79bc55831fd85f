/*
 * Holds the simulated desktop as one shared object: its screens, running applications, front
 * application, key focus and the handlers told of changes. Adding or removing a screen keeps the
 * screen list, the window server's Spaces and the system windows in step. Bringing an application
 * forward goes through activate, also when the front one quits or hides and a successor is needed.
 * Code that moves the focus reads keyFocusPid first and hands the old value to keyFocusMoved
 * afterwards. Changes that can affect the front window finish with activeWindowMayHaveChanged,
 * which compares against the last known one.
 */
#include "platform/sim/Desktop.h"
#include "platform/sim/ui/HostWindows.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/RunLoop.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/MenuBarMenus.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/SystemUI.h"

namespace mac::sim {

namespace {

std::unique_ptr<Desktop>& current() {
    static std::unique_ptr<Desktop> desktop;
    return desktop;
}

}  // namespace

bool Desktop::exists() {
    return current() != nullptr;
}

Desktop& Desktop::shared() {
    auto& d = current();
    if (!d) {
        // The pointer is still null while the constructor runs, so code called from there must use
        // the reference it is given; calling shared() would start building another desktop.
        d = std::make_unique<Desktop>();
        d->addScreen({0, 0, 1440, 900}, 2);
    }
    return *d;
}

Desktop& Desktop::reset() {
    auto& d = current();
    // The old desktop is destroyed before its successor is built, and references to it end here.
    // The new one has no screens until addScreen is called, unlike the one shared() makes.
    d.reset();
    d = std::make_unique<Desktop>();
    return *d;
}

Desktop::Desktop() : windowServer_(*this), hid_(*this) {
    // The workspace has to exist before addApp below, which reports the launch to it.
    workspace_ = std::make_unique<SimWorkspace>(*this);
    systemUI_ = std::make_unique<SystemUI>(*this);
    menuBarMenus_ = std::make_unique<MenuBarMenus>(*this);
    auto host = std::make_unique<HostApp>();
    // The plain pointer is taken before ownership moves into apps_. It later marks the application
    // that removeApp and logOut must leave alone.
    host_ = host.get();
    addApp(std::move(host), static_cast<int32_t>(getpid()));
    hostWindows_ = std::make_unique<HostWindows>(*this);
}

Desktop::~Desktop() = default;

uint64_t Desktop::addPermissionObserver(std::function<void()> observer) {
    // One counter serves all the handler maps in this class, so a token is not reused between
    // them.
    permissionObservers_[nextHandler_] = std::move(observer);
    return nextHandler_++;
}

void Desktop::setVolume(double value) {
    // Out-of-range values are pulled in, so 1.3 is stored as 1.0, and the callback runs after the
    // new value is in place.
    volume = std::clamp(value, 0.0, 1.0);
    if (volumeChanged)
        volumeChanged();
}

void Desktop::permissionsChanged() {
    // Iterates over a copy so that an observer may register another without disturbing the loop.
    for (auto& [token, observer] : std::map(permissionObservers_))
        observer();
    // Without trust the key application is found another way.
    keyFocusMoved(0);
}

uint32_t Desktop::addScreen(Rect frame, double scale) {
    SimScreen s{nextDisplay_++, frame, scale};
    // The screen joins the list before its windows are made: addSystemWindows gives a Dock to a
    // screen that finds itself alone there.
    screens_.push_back(s);
    windowServer_.addSpace(s.displayID);
    addSystemWindows(s);
    screensChanged();
    return s.displayID;
}

void Desktop::removeScreen(uint32_t displayID) {
    auto it = std::find_if(screens_.begin(), screens_.end(),
                           [&](const SimScreen& s) { return s.displayID == displayID; });
    if (it == screens_.end())
        return;
    // The windows are closed while the display's Spaces still exist; those go afterwards.
    for (uint32_t n : systemWindows_[displayID])
        windowServer_.close(n);
    systemWindows_.erase(displayID);
    screens_.erase(it);
    windowServer_.removeSpacesOf(displayID);
    screensChanged();
}

const SimScreen* Desktop::screen(uint32_t displayID) const {
    for (const SimScreen& s : screens_)
        if (s.displayID == displayID)
            return &s;
    return nullptr;
}

// Works with y growing downwards, so the menu bar is cut from the top by moving the origin and
// shrinking the height. Only the first screen in the list also loses room to the Dock.
Rect Desktop::visibleFrame(const SimScreen& screen) const {
    Rect r = screen.frame;
    r.origin.y += menuBarHeight;
    r.size.height -= menuBarHeight;
    if (!screens_.empty() && screens_.front().displayID == screen.displayID) {
        switch (dockSide_) {
            case DockSide::bottom:
                r.size.height -= dockHeight;
                break;
            case DockSide::left:
                r.origin.x += dockHeight;
                r.size.width -= dockHeight;
                break;
            case DockSide::right:
                r.size.width -= dockHeight;
                break;
        }
    }
    return r;
}

void Desktop::setDockSide(DockSide side) {
    if (side == dockSide_)
        return;
    dockSide_ = side;
    screensChanged();
}

std::vector<ScreenInfo> Desktop::screenInfos() const {
    std::vector<ScreenInfo> out;
    // Converts to coordinates that grow upwards from the bottom of the first screen. With a first
    // screen 900 high, one 600 high placed directly below it spans y 900 to 1500 and comes out at
    // 900 - 1500 = -600.
    double primaryHeight = screens_.empty() ? 0 : screens_.front().frame.height();
    auto flip = [&](const Rect& r) {
        return Rect{r.minX(), primaryHeight - r.maxY(), r.width(), r.height()};
    };
    for (const SimScreen& s : screens_)
        out.push_back({s.displayID, flip(s.frame), flip(visibleFrame(s)), s.scale});
    return out;
}

uint64_t Desktop::addScreenChangeHandler(std::function<void()> handler) {
    screenHandlers_[nextHandler_] = std::move(handler);
    return nextHandler_++;
}

void Desktop::removeScreenChangeHandler(uint64_t token) {
    screenHandlers_.erase(token);
}

uint64_t Desktop::addKeyFocusHandler(std::function<void()> handler) {
    keyFocusHandlers_[nextHandler_] = std::move(handler);
    return nextHandler_++;
}

void Desktop::removeKeyFocusHandler(uint64_t token) {
    keyFocusHandlers_.erase(token);
}

void Desktop::setKeyboardLayout(std::string identifier) {
    if (identifier == keyboardLayout_)
        return;
    keyboardLayout_ = std::move(identifier);
    // A handler may remove itself or another.
    for (const auto& [token, handler] : std::map(keyboardLayoutHandlers_))
        if (keyboardLayoutHandlers_.count(token))
            handler();
}

uint64_t Desktop::addKeyboardLayoutHandler(std::function<void()> handler) {
    keyboardLayoutHandlers_[nextHandler_] = std::move(handler);
    return nextHandler_++;
}

void Desktop::removeKeyboardLayoutHandler(uint64_t token) {
    keyboardLayoutHandlers_.erase(token);
}

void Desktop::setKeyFocusOverride(std::optional<int32_t> pid) {
    // Read before the override changes, since keyFocusPid may answer differently afterwards.
    const int32_t before = keyFocusPid();
    keyFocusOverride_ = pid;
    keyFocusMoved(before);
}

void Desktop::keyFocusMoved(int32_t before) {
    // A before of 0 forces the notification; otherwise handlers hear only of a real change of
    // process.
    if (before != 0 && keyFocusPid() == before)
        return;
    for (auto& [token, handler] : std::map(keyFocusHandlers_))
        handler();
}

void Desktop::screensChanged() {
    for (auto& [token, handler] : screenHandlers_) {
        // Each handler is copied and passed to the main run loop, so the queued call doesn't
        // depend on the map entry, and removing the token doesn't withdraw it.
        auto h = handler;
        RunLoop::main().async(std::move(h));
    }
}

void Desktop::addSystemWindows(const SimScreen& screen) {
    auto& list = systemWindows_[screen.displayID];
    WindowSpec wallpaper;
    wallpaper.frame = screen.frame;
    wallpaper.layer = WindowLayer::desktop;
    wallpaper.titled = false;
    wallpaper.desktopElement = true;
    wallpaper.allSpaces = true;
    wallpaper.title = "Wallpaper";
    wallpaper.painter = DesktopRenderer::wallpaperPainter(static_cast<int>(screen.displayID));
    // The picture covers the screen with opaque colour and changes only when it is replaced: the
    // blurred backdrops above it need nothing from below it.
    wallpaper.opaqueCornerRadius = 0;
    list.push_back(windowServer_.open(dockPid, "Dock", wallpaper));

    WindowSpec menuBar;
    menuBar.frame = {screen.frame.minX(), screen.frame.minY(), screen.frame.width(), menuBarHeight};
    menuBar.layer = WindowLayer::mainMenu;
    menuBar.titled = false;
    menuBar.allSpaces = true;
    menuBar.title = "Menubar";
    menuBar.painter = DesktopRenderer::menuBarPainter(*this);
    // The bar is translucent: what lies beneath shows through blurred.
    menuBar.backdrop = [width = screen.frame.width()] {
        // The rectangle starts at 0, 0 because it is relative to the bar and not to the screen.
        // The width is captured by value since the screen reference may not outlive this call.
        return std::vector<Rect>{{0, 0, width, menuBarHeight}};
    };
    list.push_back(windowServer_.open(windowServerPid, "Window Server", menuBar));

    if (screens_.size() == 1) {
        WindowSpec dock;
        // Leaves at least 20 points on either side: a 1440 wide screen gets a 640 wide Dock
        // starting at x 400, a 600 wide one gets 560.
        double width = std::min(640.0, screen.frame.width() - 40);
        dock.frame = {screen.frame.midX() - width / 2, screen.frame.maxY() - dockHeight, width, dockHeight};
        dock.layer = WindowLayer::dock;
        dock.titled = false;
        dock.allSpaces = true;
        dock.title = "Dock";
        dock.painter = DesktopRenderer::dockPainter(*this);
        list.push_back(windowServer_.open(dockPid, "Dock", dock));
    }
}

SimApp& Desktop::addApp(std::unique_ptr<SimApp> app, int32_t pid) {
    if (pid == 0) {
        // Passes over this process's own number, which the host application uses, and numbers
        // already taken by listed applications.
        while (nextPid_ == getpid() || this->app(nextPid_))
            ++nextPid_;
        pid = nextPid_++;
    }
    // The number and the desktop are filled in before the workspace, activate or the application
    // itself can ask for them.
    app->pid_ = pid;
    app->desktop_ = this;
    SimApp& ref = *app;
    apps_.push_back(std::move(app));
    workspace_->launched(ref);
    if (ref.activationPolicy() == ActivationPolicy::regular)
        activate(pid);
    systemWindowsChanged();
    ref.didFinishLaunching();
    return ref;
}

void Desktop::removeApp(int32_t pid) {
    SimApp* a = app(pid);
    if (!a || a == host_)
        return;
    // Taken while the application is still listed and its windows are open, because the steps
    // below can change the answer.
    const int32_t focusBefore = keyFocusPid();
    workspace_->terminating(*a);
    for (uint32_t n : windowServer_.windowsOf(pid))
        windowServer_.close(n);
    std::erase(activationOrder_, pid);
    if (keyFocusOverride_ == pid)
        keyFocusOverride_.reset();
    // This destroys the application, so the pointer a must not be used from here on. The number is
    // already out of activationOrder_ and can't be picked as successor.
    std::erase_if(apps_, [&](const auto& p) { return p->pid() == pid; });
    systemWindowsChanged();
    if (frontmost_ == pid) {
        frontmost_ = 0;
        // Most recently active first. The loop must stop after activate, which rewrites
        // activationOrder_ and so invalidates the iteration.
        for (int32_t next : activationOrder_)
            if (SimApp* n = app(next); n && !n->isHidden()) {
                activate(next);
                break;
            }
    }
    // If the departed application had the focus, 0 makes sure the handlers are told.
    keyFocusMoved(focusBefore == pid ? 0 : focusBefore);
    activeWindowMayHaveChanged();
}

SimApp* Desktop::app(int32_t pid) const {
    for (const auto& a : apps_)
        if (a->pid() == pid)
            return a.get();
    return nullptr;
}

void Desktop::activate(int32_t pid) {
    SimApp* a = app(pid);
    if (!a || a->activationPolicy() == ActivationPolicy::prohibited)
        return;
    a->hidden_ = false;
    bool changed = frontmost_ != pid;
    const int32_t focusBefore = keyFocusPid();
    // Must come before frontmost_ changes, while the resigning application's windows are still as
    // they were when it was active.
    if (changed)
        hideOnDeactivation(frontmost_, pid);
    frontmost_ = pid;
    std::erase(activationOrder_, pid);
    // Keeps the list ordered by latest use without duplicates: with 7, 8, 9 in it, activating 9
    // gives 9, 7, 8.
    activationOrder_.insert(activationOrder_.begin(), pid);
    keyFocusMoved(focusBefore);
    if (changed) {
        workspace_->activated(*a);
        systemWindowsChanged();
    }
    uint32_t key = a->keyWindow();
    const SimWindow* w = windowServer_.window(key);
    // A missing or minimised key window is replaced by the application's first window on screen,
    // or by 0 if there is none. One that is merely on another Space is kept, and its Space is
    // switched to below.
    if (!w || w->minimised) {
        a->keyWindow_ = 0;
        for (uint32_t n : a->windows())
            if (const SimWindow* c = windowServer_.window(n); c && windowServer_.isOnScreen(*c)) {
                a->keyWindow_ = n;
                break;
            }
        key = a->keyWindow_;
        w = windowServer_.window(key);
    }
    if (w) {
        // A window on another Space brings its Space forward, as activating an application does.
        if (!windowServer_.isOnScreen(*w))
            windowServer_.switchToSpace(w->space);
        windowServer_.raise(key);
    }
    activeWindowMayHaveChanged();
}

// The windows that hide while their application is inactive leave the screen as it stops being
// the active one (those on screen then: one shown later while it is inactive stays) and come back
// as it is active again.
void Desktop::hideOnDeactivation(int32_t resigning, int32_t activating) {
    for (uint32_t n : windowServer_.windowsOf(resigning))
        if (SimWindow* w = windowServer_.window(n);
            w && w->spec.hidesOnDeactivate && windowServer_.isOnScreen(*w)) {
            w->hiddenInactive = true;
            windowServer_.contentChanged(n);
        }
    // Brings back just the windows marked by an earlier pass of the loop above, leaving other
    // reasons for being off screen untouched.
    for (uint32_t n : windowServer_.windowsOf(activating))
        if (SimWindow* w = windowServer_.window(n); w && w->hiddenInactive) {
            w->hiddenInactive = false;
            windowServer_.contentChanged(n);
        }
}

void Desktop::setHidden(int32_t pid, bool hidden) {
    SimApp* a = app(pid);
    if (!a || a->hidden_ == hidden)
        return;
    a->hidden_ = hidden;
    for (uint32_t n : windowServer_.windowsOf(pid))
        windowServer_.contentChanged(n);
    if (hidden && frontmost_ == pid) {
        const int32_t focusBefore = keyFocusPid();
        frontmost_ = 0;
        // Only regular applications that aren't hidden can take over here; if none qualifies,
        // frontmost_ stays 0.
        for (int32_t next : activationOrder_)
            if (SimApp* n = app(next);
                n && !n->isHidden() && n->activationPolicy() == ActivationPolicy::regular) {
                activate(next);
                break;
            }
        keyFocusMoved(focusBefore);
    }
    activeWindowMayHaveChanged();
}

void Desktop::logOut() {
    // Numbers are collected first and looked up again one by one, because quitting can remove
    // entries from apps_ during the loop.
    std::vector<int32_t> pids;
    for (const auto& a : apps_)
        if (a.get() != host_)
            pids.push_back(a->pid());
    for (int32_t pid : pids)
        if (SimApp* a = app(pid); a && a->shouldTerminate())
            a->quit();
}

void Desktop::itemsMoved() {
    std::vector<int32_t> pids;
    for (const auto& a : apps_)
        pids.push_back(a->pid());
    for (int32_t pid : pids)
        if (SimApp* a = app(pid))
            a->itemsMoved();
}

void Desktop::systemWindowsChanged() {
    // A list of numbers keeps the loop valid if an application comes or goes in response.
    std::vector<int32_t> pids;
    for (const auto& a : apps_)
        pids.push_back(a->pid());
    for (int32_t pid : pids)
        if (SimApp* a = app(pid))
            a->desktopChanged();
    // The menu bars and the Dock are refreshed here, while the wallpaper is skipped because its
    // content doesn't depend on the applications.
    for (const auto& [display, windows] : systemWindows_)
        for (uint32_t n : windows)
            if (const SimWindow* w = windowServer_.window(n); w && w->spec.layer != WindowLayer::desktop)
                windowServer_.contentChanged(n);
    activeWindowMayHaveChanged();
}

// Gives 0 when there is no front application, it has no key window, or that window is off screen.
uint32_t Desktop::activeWindow() const {
    const SimApp* front = app(frontmost_);
    const SimWindow* w = front ? windowServer_.window(front->keyWindow()) : nullptr;
    return w && windowServer_.isOnScreen(*w) ? w->number : 0;
}

void Desktop::activeWindowMayHaveChanged() {
    const uint32_t now = activeWindow();
    if (now == activeWindow_)
        return;
    // The new number is stored before the window server is told, so a nested call finds nothing
    // changed. Going from window 5 to 8 refreshes both, as one loses the active look and the other
    // gains it.
    const uint32_t before = std::exchange(activeWindow_, now);
    windowServer_.contentChanged(before);
    windowServer_.contentChanged(now);
}

}  // namespace mac::sim
