/*
 * Joins the toolkit's windows to the simulated window server, in both directions. Window observers
 * open, update and close server windows, while mouse, scroll and key events from the host
 * application are translated and sent to the toolkit window with the matching number. The toolkit
 * measures y upwards from the bottom of the primary screen and the server downwards from its top,
 * so frames and points are turned over on each crossing. Repaint reports are gathered and sent
 * later from the main run loop, and one open menu at a time is tracked here.
 */
#include "platform/sim/ui/HostWindows.h"

#include <cctype>
#include <cmath>
#include <utility>

#include "platform/Pasteboard.h"
#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/KeyLayout.h"
#include "platform/sim/ui/KeptWindowPicture.h"
#include "platform/sim/ui/MenuWindow.h"
#include "platform/sim/ui/ToolkitAccessibility.h"
#include "platform/sim/ui/ViewPainter.h"
#include "platform/ui/GlassEffectView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TextEditing.h"
#include "platform/ui/VisualEffectView.h"

namespace mac::sim {

namespace {

// Event types with no mouse counterpart here give nullopt, and mouse() then ignores the event.
// Scrolling comes in through scroll() instead.
std::optional<MouseEventType> mouseType(EventType t) {
    switch (t) {
        case EventType::leftMouseDown:
            return MouseEventType::leftDown;
        case EventType::leftMouseUp:
            return MouseEventType::leftUp;
        case EventType::leftMouseDragged:
            return MouseEventType::leftDragged;
        case EventType::rightMouseDown:
            return MouseEventType::rightDown;
        case EventType::rightMouseUp:
            return MouseEventType::rightUp;
        case EventType::otherMouseDown:
            return MouseEventType::otherDown;
        case EventType::otherMouseUp:
            return MouseEventType::otherUp;
        case EventType::mouseMoved:
            return MouseEventType::moved;
        default:
            return std::nullopt;
    }
}

// The subrole Accessibility gives a toolkit window.
std::string subroleOf(const Window& w) {
    // This test comes before the panel test, so an untitled panel at menu level is AXUnknown and
    // not AXSystemFloatingWindow.
    if (w.level() == WindowLevel::popUpMenu && !w.hasStyle(StyleMask::titled))
        return "AXUnknown";
    if (w.isPanel())
        return w.hasStyle(StyleMask::titled) ? "AXFloatingWindow" : "AXSystemFloatingWindow";
    return w.hasStyle(StyleMask::titled) ? "AXStandardWindow" : "AXUnknown";
}

// An opaque window's painting hides everything below it but its rounded corners.
std::optional<double> opaqueCornerRadius(const Window& w) {
    if (!w.isOpaque())
        return std::nullopt;
    return windowCornerRadius(w);
}

// The parts of a window, in its frame's coordinates (origin top left), that show a material
// blurring what lies behind the window: visible behind-window effect views and glass panes.
void collectHostBackdrops(const View& view, const View& contentView, double contentTop, double contentHeight,
                          std::vector<Rect>& out) {
    if (view.isHidden())
        return;
    const auto* effect = dynamic_cast<const VisualEffectView*>(&view);
    if ((effect && effect->blendingMode() == BlendingMode::behindWindow) ||
        dynamic_cast<const GlassEffectView*>(&view)) {
        const Rect r = view.convertTo(view.bounds(), &contentView);
        // An unflipped content view measures upwards, so the distance from its top is its height
        // less the area's upper edge. In content 300 high, an area reaching up to 280 starts 20
        // down; below a title bar of 28 that makes 48.
        const double top = contentView.isFlipped() ? r.minY() : contentHeight - r.maxY();
        out.push_back({r.minX(), contentTop + top, r.width(), r.height()});
        return;  // what lies inside is drawn over the material
    }
    for (const auto& sub : view.subviews())
        collectHostBackdrops(*sub, contentView, contentTop, contentHeight, out);
}

std::vector<Rect> hostBackdropAreas(const Window& w) {
    std::vector<Rect> out;
    const View* contentView = w.contentView();
    if (!contentView)
        return out;
    const Rect frame = w.frame();
    // Only sizes matter here, so the frame is taken at origin zero. Frame height less content
    // height is the strip above the content, which collectHostBackdrops adds to each area.
    const Rect content = w.contentRectForFrame({0, 0, frame.width(), frame.height()});
    collectHostBackdrops(*contentView, *contentView, frame.height() - content.height(), content.height(),
                         out);
    return out;
}

}  // namespace

HostWindows::HostWindows(Desktop& desktop) : desktop_(desktop) {
    WindowServer& ws = desktop_.windowServer();
    // Windows draw their numbers from the server's own supply, so orderedIn can open the server
    // window under the number the toolkit window already has.
    AppWindows::setNumberSource([&ws] { return int(ws.reserveNumber()); });
    AppWindows::setWindowObserver([this](Window& w, bool visible) {
        if (visible)
            orderedIn(w);
        else
            orderedOut(w);
    });
    AppWindows::setChangeObserver([this](Window& w) { changed(w); });
    mac::Menu::setOpenObserver([this](mac::Menu& menu, bool open, View* view, Point location) {
        menuOpened(menu, open, view, location);
    });
    frameToken_ = ws.addFrameObserver([this](uint32_t n, Rect f) { serverMoved(n, f); });

    HostApp& host = desktop_.hostApp();
    host.onMouse = [this](uint32_t n, Point local, const Event& e) { mouse(n, local, e); };
    host.onScroll = [this](uint32_t n, Point local, const Event& e) { scroll(n, local, e); };
    host.onKey = [this](const Event& e) { key(e); };
    host.onClose = [this](uint32_t n) {
        if (Window* w = window(n)) {
            // Closing can drop the last other reference to the window; this one keeps it alive
            // until performClose returns.
            auto keep = w->weak_from_this().lock();
            w->performClose();
        }
    };
    host.onMinimise = [this](uint32_t n, bool minimised) {
        Window* w = window(n);
        if (!w)
            return;
        auto keep = w->weak_from_this().lock();
        if (minimised)
            w->miniaturize();
        else
            w->deminiaturize();
    };
    host.onMenus = [this] { return menuBar(); };
    // While a menu is open it has the keyboard, whichever application is active: Escape and the
    // left arrow close the innermost submenu, and Escape closes a menu with none open.
    desktop_.hid().addSystemKeyHandler([this, alive = std::weak_ptr<bool>(alive_)](const Event& e) {
        // The destructor does not take this handler back, so it may still be called afterwards.
        // The weak pointer to alive_ has expired by then and has to be tested before any member is
        // touched.
        if (alive.expired() || !menu_ || !menu_->menu() || e.type() != EventType::keyDown)
            return false;
        if (e.keyCode() != KeyCode::escape && e.keyCode() != KeyCode::left)
            return false;
        // The left arrow is swallowed even when no submenu is open; only Escape goes on to cancel
        // the whole menu.
        if (!menu_->closeInnermostSubmenu() && e.keyCode() == KeyCode::escape)
            menu_->menu()->cancelTracking();
        return true;
    });
    desktop_.hid().addMouseObserver([this, alive = std::weak_ptr<bool>(alive_)](const Event& e) {
        if (alive.expired())
            return;
        // The menu sees the press first, so it is dismissed before this application can lose its
        // key window.
        trackMenu(e);
        pressElsewhere(e);
    });
    accessibility_ = std::make_unique<ToolkitAccessibility>(*this);
    host.accessibility = accessibility_.get();

    // Copy, cut and paste in text fields use the general pasteboard.
    oldReader_ = TextEditing::clipboardReader();
    oldWriter_ = TextEditing::clipboardWriter();
    // A pasteboard without text reads as an empty string.
    TextEditing::clipboardReader() = [] { return Pasteboard::general().string().value_or(""); };
    TextEditing::clipboardWriter() = [](const std::string& text) {
        Pasteboard pasteboard = Pasteboard::general();
        pasteboard.clearContents();
        pasteboard.setString(text);
    };

    // Windows already on screen join the server.
    auto shown = AppWindows::all();
    // The list is walked from its end, so its first window is opened last.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        if ((*it)->isVisible())
            orderedIn(**it);
}

// The observers and host callbacks capture this, so they are cleared before the members go. The
// clipboard functions found at construction are put back.
HostWindows::~HostWindows() {
    AppWindows::setNumberSource(nullptr);
    AppWindows::setWindowObserver(nullptr);
    AppWindows::setChangeObserver(nullptr);
    mac::Menu::setOpenObserver(nullptr);
    desktop_.windowServer().removeFrameObserver(frameToken_);
    HostApp& host = desktop_.hostApp();
    host.onMouse = nullptr;
    host.onScroll = nullptr;
    host.onKey = nullptr;
    host.onClose = nullptr;
    host.onMinimise = nullptr;
    host.onMenus = nullptr;
    host.accessibility = nullptr;
    TextEditing::clipboardReader() = oldReader_;
    TextEditing::clipboardWriter() = oldWriter_;
    // Dropped after the observers are cleared, so that nothing its closing sets off comes back
    // into this object.
    menu_.reset();
}

double HostWindows::primaryHeight() const {
    const auto& screens = desktop_.screens();
    return screens.empty() ? 0 : screens.front().frame.height();
}

// Mirrors a rectangle about the primary screen's height. On a screen 900 high, a window at y 100
// and 200 high reaches up to 300, so its server y is 600. toScreen uses the same formula because
// the mirroring undoes itself: 900 less 800 is 100 again.
Rect HostWindows::toServer(const Rect& r) const {
    return {r.minX(), primaryHeight() - r.maxY(), r.width(), r.height()};
}

Rect HostWindows::toScreen(const Rect& r) const {
    return {r.minX(), primaryHeight() - r.maxY(), r.width(), r.height()};
}

// Returns 0 for a window the server does not have. The address alone is not enough: a new window
// may be allocated where a destroyed one lay, so entries whose window has expired are passed over.
uint32_t HostWindows::serverNumber(const Window& window) const {
    for (auto& [number, entry] : windows_)
        if (entry.raw == &window && !entry.window.expired())
            return number;
    return 0;
}

// The strong reference ends with this function, so the plain pointer is not kept alive by it.
// Callers that send the window events or commands take their own reference first.
Window* HostWindows::window(uint32_t number) const {
    auto it = windows_.find(number);
    if (it == windows_.end())
        return nullptr;
    auto strong = it->second.window.lock();
    return strong ? strong.get() : nullptr;
}

WindowSpec HostWindows::specFor(Window& w) const {
    WindowSpec spec;
    spec.title = w.title();
    spec.frame = toServer(w.frame());
    spec.layer = w.level();
    // The toolkit draws the whole window, title bar included.
    spec.titled = false;
    spec.canFullScreen = (w.collectionBehavior() & CollectionBehavior::fullScreenPrimary) != 0;
    // Windows at status bar level or above appear on all spaces even without the flag.
    spec.allSpaces = (w.collectionBehavior() & CollectionBehavior::canJoinAllSpaces) != 0 ||
                     w.level() >= WindowLevel::statusBar;
    spec.alpha = w.alphaValue();
    spec.axSubrole = subroleOf(w);
    spec.ignoresMouse = w.ignoresMouseEvents();
    spec.nonactivating = w.hasStyle(StyleMask::nonactivatingPanel);
    spec.hidesOnDeactivate = w.hidesOnDeactivate();
    spec.opaqueCornerRadius = opaqueCornerRadius(w);
    // The spec's callbacks hold the window weakly, so the server does not keep it alive. Once it
    // is gone, the painter draws nothing, the picture is a default one and there are no backdrop
    // areas.
    std::weak_ptr<Window> weak = w.weak_from_this();
    spec.painter = [weak](cairo_t* cr, double width, double height) {
        if (auto strong = weak.lock())
            paintKeptWindow(*strong, cr, width, height);
    };
    spec.picture = [weak](cairo_t* cr, double width, double height) {
        auto strong = weak.lock();
        return strong ? keptWindowPicture(*strong, cr, width, height) : BackdropBlur::WindowPicture{};
    };
    spec.backdrop = [weak] {
        auto strong = weak.lock();
        return strong ? hostBackdropAreas(*strong) : std::vector<Rect>{};
    };
    return spec;
}

void HostWindows::orderedIn(Window& w) {
    WindowServer& ws = desktop_.windowServer();
    // A window the server already has gets no second entry: it is taken out of the Dock, brought
    // up to date and raised.
    if (uint32_t n = serverNumber(w)) {
        // Back from the Dock, or raised.
        ws.setMinimised(n, false);
        changed(w);
        ws.raise(n);
        return;
    }
    // A window not owned by a shared_ptr is left out, since its entry could not tell when the
    // window is gone.
    if (w.weak_from_this().expired())
        return;
    HostApp& host = desktop_.hostApp();
    uint32_t number = ws.open(host.pid(), host.name(), specFor(w), uint32_t(w.windowNumber()));
    // The backdrop areas are kept as the starting point for reportContentChanges, which compares
    // later ones with them.
    windows_[number] = {w.weak_from_this(), &w, hostBackdropAreas(w)};
    if (w.isKeyWindow())
        host.setKeyWindow(number);
}

void HostWindows::orderedOut(Window& w) {
    uint32_t n = serverNumber(w);
    if (!n)
        return;
    if (w.isMiniaturized()) {
        // A minimised window keeps its place in the server, shown in the Dock.
        desktop_.windowServer().setMinimised(n, true);
        return;
    }
    // The entry goes before the server window is closed, so a lookup by this number during the
    // close finds nothing.
    windows_.erase(n);
    desktop_.windowServer().close(n);
    // The key window may have moved to another window, so the host is told which one holds it now.
    if (Window* key = AppWindows::keyWindow())
        if (uint32_t k = serverNumber(*key))
            desktop_.hostApp().setKeyWindow(k);
}

void HostWindows::changed(Window& w) {
    uint32_t n = serverNumber(w);
    SimWindow* sw = n ? desktop_.windowServer().window(n) : nullptr;
    // syncing_ breaks the circle between the two sides: setting the server's frame can call
    // serverMoved, which would set the toolkit's frame and come back here. While one side is being
    // updated, reports from the other are ignored.
    if (!sw || syncing_)
        return;
    syncing_ = true;
    // What the server composites the window with changes all of it.
    const bool wholeWindow = sw->spec.layer != w.level() || sw->spec.alpha != w.alphaValue() ||
                             sw->spec.opaqueCornerRadius != opaqueCornerRadius(w);
    // The spec is overwritten only after the comparison above, which would otherwise find no
    // difference and miss a change of the whole window.
    sw->spec.layer = w.level();
    sw->spec.alpha = w.alphaValue();
    sw->spec.ignoresMouse = w.ignoresMouseEvents();
    sw->spec.nonactivating = w.hasStyle(StyleMask::nonactivatingPanel);
    sw->spec.hidesOnDeactivate = w.hidesOnDeactivate();
    sw->spec.opaqueCornerRadius = opaqueCornerRadius(w);
    // Title and frame go through the server's own calls, and only when they differ, while the
    // other fields are written straight into the spec.
    if (sw->spec.title != w.title())
        desktop_.windowServer().setTitle(n, w.title());
    Rect frame = toServer(w.frame());
    if (sw->frame != frame)
        desktop_.windowServer().setFrame(n, frame);
    // A change in compositing is reported at once for the whole window. Anything else waits for
    // the run loop, where the changed areas are worked out.
    if (wholeWindow)
        desktop_.windowServer().contentChanged(n);
    else
        contentMayHaveChanged(n);
    if (w.isKeyWindow())
        desktop_.hostApp().setKeyWindow(n);
    syncing_ = false;
}

void HostWindows::serverMoved(uint32_t number, Rect frame) {
    Window* w = window(number);
    if (!w || syncing_)
        return;
    syncing_ = true;
    // The move came from the server, so the window takes the frame over with syncing_ set, and
    // changed() does not send it back.
    w->setFrame(toScreen(frame));
    syncing_ = false;
}

bool HostWindows::blockedByModal(const Window& w) const {
    // With no modal window running, nothing is blocked.
    const Window* modal = AppWindows::modalWindow();
    // Menus (a pop-up button's list in the modal window) stay usable.
    return modal && &w != modal && w.level() < WindowLevel::popUpMenu;
}

void HostWindows::mouse(uint32_t number, Point local, const Event& event) {
    Window* w = window(number);
    auto type = mouseType(event.type());
    if (!w || !type)
        return;
    auto keep = w->weak_from_this().lock();
    if (blockedByModal(*w)) {
        // While a modal window runs, the application's other windows take no clicks: a press
        // beeps and brings the modal window forward.
        if (*type == MouseEventType::leftDown || *type == MouseEventType::rightDown) {
            AppWindows::beep();
            AppWindows::modalWindow()->makeKeyAndOrderFront();
        }
        return;
    }
    // The title bar is asked first; what it takes does not reach the window's views.
    if (titleBar(*w, number, local, *type))
        return;
    MouseEvent e;
    e.type = *type;
    // The local point counts down from the window's top and the toolkit counts up from its bottom:
    // in a window 300 high, 40 down becomes 260.
    e.locationInWindow = {local.x, w->frame().height() - local.y};
    // Events that carry no click count report 1, not 0.
    e.clickCount = int(std::max<int64_t>(1, event.integerValue(EventField::mouseClickState)));
    e.modifierFlags = event.flags() & ModifierFlag::deviceIndependentMask;
    w->sendRoutedMouseEvent(e);
    // The number is looked up again because the event may have closed or hidden the window, and
    // then there is nothing left to report.
    if (uint32_t n = serverNumber(*w))
        contentMayHaveChanged(n);
}

// Returns true when the title bar has used the event. A press is remembered in titlePress_, drags
// move the window from there, and the release either works a button or ends the drag.
bool HostWindows::titleBar(Window& w, uint32_t number, Point local, MouseEventType type) {
    SimWindow* sw = desktop_.windowServer().window(number);
    if (!sw)
        return false;
    // Drags are measured in global coordinates, because a local point shifts as the window moves
    // along with the pointer.
    Point global{sw->frame.minX() + local.x, sw->frame.minY() + local.y};
    if (type == MouseEventType::leftDown) {
        // A new press discards one whose release was not seen.
        titlePress_.reset();
        if (!w.hasStyle(StyleMask::titled) || local.y >= Window::titleBarHeight)
            return false;
        // The close, minimise and zoom buttons, where the title bar draws them.
        std::optional<WindowButton> button;
        // Each button answers within 7 points of its centre both ways, so close takes x from 7 to
        // 21 and y from 7 to 21.
        for (auto [x, b] : {std::pair{14.0, WindowButton::close}, std::pair{34.0, WindowButton::miniaturize},
                            std::pair{54.0, WindowButton::zoom}})
            if (!w.isButtonHidden(b) && std::abs(local.x - x) <= 7 && std::abs(local.y - 14) <= 7)
                button = b;
        // Views laid over a full-size title bar take their own clicks; the bare bar drags.
        if (!button) {
            View* content = w.contentView();
            Rect area = w.contentRectForFrame({0, 0, w.frame().width(), w.frame().height()});
            // The point is turned to measure from the window's bottom left, then shifted by the
            // content area's origin, as the hit test on the content view expects.
            Point inContent{local.x - area.minX(), w.frame().height() - local.y - area.minY()};
            View* hit = content ? content->hitTest(inContent) : nullptr;
            // A hit on the content view itself counts as bare title bar; only a view inside it
            // takes the click away.
            if (hit && hit != content)
                return false;
        }
        if (w.canBecomeKeyWindow() && !w.hasStyle(StyleMask::nonactivatingPanel))
            w.makeKeyWindow();
        titlePress_ = TitlePress{number, button, global, sw->frame.origin};
        return true;
    }
    // Only the window that took the press follows its drags and release; events for other windows
    // go on to their views.
    if (!titlePress_ || titlePress_->number != number)
        return false;
    if (type == MouseEventType::leftDragged) {
        if (!titlePress_->button) {
            // The position is worked out from the press each time and not from the last drag, so a
            // stop at the menu bar leaves no offset behind. A window at (100, 50) pressed at (150,
            // 60) and dragged to (170, 90) goes to (120, 80).
            Point origin{titlePress_->startOrigin.x + global.x - titlePress_->start.x,
                         titlePress_->startOrigin.y + global.y - titlePress_->start.y};
            // The title bar never goes under the menu bar.
            for (const SimScreen& screen : desktop_.screens())
                if (screen.frame.contains(global))
                    origin.y = std::max(origin.y, screen.frame.minY() + Desktop::menuBarHeight);
            // The size is needed as well, because the server's origin is the top left corner and
            // the toolkit's the bottom left.
            w.setFrameOrigin(toScreen({origin, sw->frame.size}).origin);
        }
        return true;
    }
    if (type == MouseEventType::leftUp) {
        // The press is copied and cleared before the button acts, so any events handled during the
        // action find no press pending.
        TitlePress press = *titlePress_;
        titlePress_.reset();
        // A button acts when the press is released over it.
        if (!press.button || std::abs(local.y - 14) > 7)
            return true;
        double x = press.button == WindowButton::close         ? 14
                   : press.button == WindowButton::miniaturize ? 34
                                                               : 54;
        if (std::abs(local.x - x) > 7)
            return true;
        // Each button also needs its style bit. Without it the release does nothing, though it
        // still counts as used.
        if (press.button == WindowButton::close && w.hasStyle(StyleMask::closable))
            w.performClose();
        else if (press.button == WindowButton::miniaturize && w.hasStyle(StyleMask::miniaturizable))
            w.miniaturize();
        else if (press.button == WindowButton::zoom && w.hasStyle(StyleMask::resizable))
            w.zoom();
        return true;
    }
    return false;
}

void HostWindows::scroll(uint32_t number, Point local, const Event& event) {
    Window* w = window(number);
    // Scrolling behind a modal window is dropped silently, without the beep a press gets.
    if (!w || blockedByModal(*w))
        return;
    auto keep = w->weak_from_this().lock();
    MouseEvent e;
    e.type = MouseEventType::scrollWheel;
    e.locationInWindow = {local.x, w->frame().height() - local.y};
    e.modifierFlags = event.flags() & ModifierFlag::deviceIndependentMask;
    double dy = event.doubleValue(EventField::scrollPointDeltaAxis1);
    double dx = event.doubleValue(EventField::scrollPointDeltaAxis2);
    // Point deltas are used when there are any. Otherwise each line counts as 10 points, so a
    // delta of 3 lines scrolls 30.
    if (dy == 0 && dx == 0) {
        dy = 10.0 * double(event.integerValue(EventField::scrollDeltaAxis1));
        dx = 10.0 * double(event.integerValue(EventField::scrollDeltaAxis2));
    }
    e.scrollingDeltaX = dx;
    e.scrollingDeltaY = dy;
    e.systemEvent = event;
    w->sendRoutedMouseEvent(e);
}

void HostWindows::key(const Event& event) {
    auto e = keyEventFrom(event);
    // Keys go to the toolkit's key window; the server names no window for them.
    Window* w = AppWindows::keyWindow();
    if (!e || !w)
        return;
    auto keep = w->weak_from_this().lock();
    w->sendKeyEvent(*e);
    if (uint32_t n = serverNumber(*w))
        contentMayHaveChanged(n);
}

void HostWindows::contentMayHaveChanged(uint32_t number) {
    // Only the first number put into an empty set schedules a block, and later ones join it.
    // Changes to windows 5, 5 and 7 in one turn give one block that reports 5 and 7 once each.
    const bool scheduled = !contentPending_.empty();
    contentPending_.insert(number);
    if (scheduled)
        return;
    RunLoop::main().performBlock([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired())
            reportContentChanges();
    });
}

// The changed areas come from the window's kept picture, brought up to date now: the views that
// moved, changed or were marked for display, wherever the change came from. A window the screen
// does not draw from a kept picture, or whose blurring parts moved, changed everywhere.
void HostWindows::reportContentChanges() {
    // The set is emptied before any window is looked at, so a change that arrives during the loop
    // schedules a block of its own and is not lost. The clear is needed because a moved-from set
    // is not guaranteed to be empty.
    const std::set<uint32_t> pending = std::move(contentPending_);
    contentPending_.clear();
    WindowServer& ws = desktop_.windowServer();
    for (uint32_t n : pending) {
        auto at = windows_.find(n);
        Window* w = window(n);
        // The window may have closed since its change was noted.
        if (!w || at == windows_.end() || !ws.window(n))
            continue;
        auto keep = w->weak_from_this().lock();
        std::vector<Rect> backdrop = hostBackdropAreas(*w);
        // Compared with the areas of the last report, which are then replaced, so one move of a
        // blurring part causes one full repaint.
        const bool backdropMoved = backdrop != at->second.backdrop;
        at->second.backdrop = std::move(backdrop);
        // No value means the changed areas are not known and the whole window is reported; an
        // empty list means nothing changed and nothing is sent.
        const std::optional<std::vector<Rect>> areas = keptWindowChanges(*w);
        if (!areas || backdropMoved)
            ws.contentChanged(n);
        else if (!areas->empty())
            ws.contentChanged(n, *areas);
    }
}

// The bar is built afresh from the main menu at each call, so titles, enabled states and hidden
// items are those of the moment.
std::vector<sim::Menu> HostWindows::menuBar() const {
    std::vector<sim::Menu> bar;
    const auto main = mac::Menu::mainMenu();
    if (!main)
        return bar;
    for (const auto& top : main->items()) {
        if (!top->submenu() || top->isHidden())
            continue;
        // The first menu is the application's, titled with its name.
        sim::Menu menu{bar.empty() ? desktop_.hostApp().name() : top->title(), {}};
        for (const auto& item : top->submenu()->items()) {
            if (item->isSeparatorItem() || item->isHidden())
                continue;
            // The choice reaches this process after the window server's tracking is over, as a
            // menu's action does, so that an item that begins a modal session holds no lock.
            sim::MenuItem row{item->title(), item->keyEquivalent(), MenuItemModifier::none, item->isEnabled(),
                              [weak = std::weak_ptr<mac::MenuItem>(item)] {
                                  // The item is held weakly: if the menu has dropped it by the
                                  // time the block runs, the choice does nothing.
                                  RunLoop::main().performBlock([weak] {
                                      if (auto chosen = weak.lock())
                                          chosen->perform();
                                  });
                              }};
            const uint64_t mask = item->keyEquivalentModifierMask();
            // An upper case key equivalent implies shift: "S" becomes "s" with the shift modifier
            // added.
            if (row.keyEquivalent.size() == 1 &&
                std::isupper(static_cast<unsigned char>(row.keyEquivalent[0]))) {
                row.keyEquivalent[0] = char(std::tolower(static_cast<unsigned char>(row.keyEquivalent[0])));
                row.modifiers |= MenuItemModifier::shift;
            }
            if (mask & ModifierFlag::shift)
                row.modifiers |= MenuItemModifier::shift;
            if (mask & ModifierFlag::option)
                row.modifiers |= MenuItemModifier::option;
            if (mask & ModifierFlag::control)
                row.modifiers |= MenuItemModifier::control;
            // Command is taken for granted in these rows, so its absence is what gets marked.
            if (!(mask & ModifierFlag::command))
                row.modifiers |= MenuItemModifier::noCommand;
            // The window commands are dimmed while no window of this process can take them.
            if (const auto action = item->standardAction();
                action == StandardAction::performClose || action == StandardAction::performMiniaturize) {
                const Window* key = AppWindows::keyWindow();
                row.enabled =
                    row.enabled && key &&
                    key->hasStyle(action == StandardAction::performClose ? StyleMask::closable
                                                                         : StyleMask::miniaturizable);
            }
            menu.items.push_back(std::move(row));
        }
        bar.push_back(std::move(menu));
    }
    return bar;
}

void HostWindows::pressElsewhere(const Event& event) {
    const EventType t = event.type();
    if (t != EventType::leftMouseDown && t != EventType::rightMouseDown && t != EventType::otherMouseDown)
        return;
    // A press on another application's window makes that window the key window of the system,
    // so this application's key window (a non-activating panel, say) loses key status. The menu
    // bar, its menus and the Dock never take key status.
    const SimWindow* under =
        desktop_.windowServer().window(desktop_.windowServer().windowAt(event.location()));
    // A press on the bare desktop finds no window and leaves the key window as it is.
    if (under && under->ownerPid != desktop_.hostApp().pid() && under->ownerPid != Desktop::windowServerPid &&
        under->ownerPid != Desktop::dockPid && AppWindows::keyWindow())
        AppWindows::resignKeyWindow();
}

void HostWindows::trackMenu(const Event& event) {
    if (!menu_ || !menu_->menu())
        return;
    uint32_t under = desktop_.windowServer().windowAt(event.location());
    // The number under the pointer is tested against the open menu; 0 means there is no window
    // there at all.
    bool inMenu = under != 0 && menu_->contains(int(under));
    switch (event.type()) {
        case EventType::leftMouseDown:
        case EventType::rightMouseDown:
        case EventType::otherMouseDown:
            // A press anywhere but on the open menu, in any application's window or on the
            // desktop, dismisses it; the press itself goes on to where it was aimed.
            if (!inMenu)
                menu_->menu()->cancelTracking();
            return;
        case EventType::mouseMoved: {
            // The menu follows the pointer over its rows, opening submenus on the way.
            MenuWindow* over = inMenu ? menu_->find(int(under)) : nullptr;
            const SimWindow* sw = desktop_.windowServer().window(under);
            if (!over || !sw)
                return;
            Window& w = over->window();
            auto keep = w.weak_from_this().lock();
            MouseEvent e;
            e.type = MouseEventType::moved;
            Point local{event.location().x - sw->frame.minX(), event.location().y - sw->frame.minY()};
            e.locationInWindow = {local.x, w.frame().height() - local.y};
            // The move is sent straight to the menu's window, past the modal and title bar checks
            // in mouse().
            w.sendMouseEvent(e);
            return;
        }
        default:
            return;
    }
}

void HostWindows::menuOpened(mac::Menu& menu, bool open, View* view, Point location) {
    if (!open) {
        // Only the menu tracked here is closed; word of another one closing is ignored.
        if (!menu_ || menu_->menu() != &menu)
            return;
        menu_->close();
        // The window may be in the middle of handling the click that chose the item: let it go
        // once that is over.
        std::shared_ptr<MenuWindow> old(std::move(menu_));
        RunLoop::main().performBlock([old] {});
        return;
    }
    // A menu still open is dropped before the new one is built, so there is never more than one in
    // menu_.
    menu_.reset();
    Point topLeft = location;
    if (Window* host = view ? view->window() : nullptr) {
        // The location is given in the view's coordinates. It is converted to the window's and
        // then moved by the content area's screen origin, which gives the menu's top left corner
        // on the screen.
        Rect content = host->contentRectForFrame(host->frame());
        Point inWindow = view->convertTo(location, nullptr);
        topLeft = {content.minX() + inWindow.x, content.minY() + inWindow.y};
        // A menu of the menu bar opens below the bar, at the item's left edge.
        if (host->level() == WindowLevel::statusBar)
            topLeft = {host->frame().minX(), host->frame().minY()};
    }
    // With no screens the bounds stay an empty rectangle.
    Rect bounds;
    if (!desktop_.screens().empty())
        bounds = toScreen(desktop_.screens().front().frame);
    menu_ = std::make_unique<MenuWindow>(menu, topLeft, bounds);
}

}  // namespace mac::sim
