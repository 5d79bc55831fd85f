/*
 * Answers accessibility calls out of the simulated desktop instead of a real window server. An
 * element holds only a process and an encoded number, so a synchronous call builds a short-lived
 * `Resolver`, whose `begin` looks the application and window up afresh and spends the
 * application's answer delay before the attribute, write or action is carried out. The
 * asynchronous calls take another way: `sendLater` puts them in the application's own queue and
 * `sendNext` passes that queue on one message at a time through timers of the main run loop. Both
 * ways share the `Desktop` singleton and the global time-out, and both end in the same `Resolver`
 * methods, so a change to `set` or `perform` affects either.
 */
#include "platform/Accessibility.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/MainThread.h"

namespace mac {

using sim::Desktop;
using sim::SimApp;
using sim::SimWindow;

// An element is named by its process and a number that encodes what it is: its kind, the window
// it belongs to and an index the kind gives meaning to.
struct AXElement::State {
    int32_t pid = 0;
    uint64_t id = 0;
    // In seconds; 0 means the global time-out applies. `make` leaves it at 0, so an element
    // obtained from another one does not inherit that one's time-out.
    double timeout = 0;
};

namespace {

// The value becomes the top byte of an element's number, so it has to fit in 8 bits, and two
// elements are equal only when their kinds are.
enum class Kind : uint8_t {
    application = 0,
    window,
    closeButton,
    minimiseButton,
    zoomButton,
    fullScreenButton,
    menuBar,
    menuBarItem,
    menu,
    menuItem,
    content,
    systemWide = 0xFF,
};

// Windows and buttons use `window` alone. Menu elements leave it 0: for a menu bar item and its
// menu `local` is the menu's index, for a menu item it is menu and item index packed together.
// Content uses both, with `local` being the application's own element number.
struct Ref {
    Kind kind = Kind::application;
    uint32_t window = 0;
    uint32_t local = 0;
};

// Bits 56 to 63 hold the kind, 24 to 55 the window, 0 to 23 the local part. Window 42 gives
// 0x010000002A000000. A local part above 0xFFFFFF loses its upper bits and would name a different
// element, so content element numbers have to stay within 24 bits.
uint64_t encode(Ref r) {
    return (uint64_t(r.kind) << 56) | (uint64_t(r.window) << 24) | (r.local & 0xFFFFFF);
}

// The exact reverse of `encode`. The kind is cast without a check, so numbers should come from
// `encode`.
Ref decode(uint64_t id) {
    return {Kind(id >> 56), uint32_t((id >> 24) & 0xFFFFFFFF), uint32_t(id & 0xFFFFFF)};
}

// Returned by reference so that `setMessagingTimeout` on the system-wide element can change it for
// every element without a time-out of its own.
double& globalTimeout() {
    static double t = Accessibility::defaultMessagingTimeout;
    return t;
}

AXElement make(int32_t pid, Ref r) {
    auto s = std::make_shared<AXElement::State>();
    s->pid = pid;
    s->id = encode(r);
    return AXElement(std::move(s));
}

AXElement windowElement(int32_t pid, uint32_t window) {
    return make(pid, {Kind::window, window, 0});
}

// Lets the time pass that a call spends waiting for the application: on a virtual clock the
// clock moves on, on the real one the caller waits. A wait on the main thread is noted: it holds
// every event tap. Answers whether the application answered within the time-out.
bool answeredWithin(double delay, double timeout) {
    // An application without a delay costs nothing and is not noted as a wait.
    if (delay <= 0)
        return true;
    // The caller never waits beyond the time-out: with a delay of 0.3 and a time-out of 0.25, 0.25
    // seconds pass and the answer is false. An infinite delay, an application that hangs, works
    // the same way.
    double spent = std::min(delay, timeout);
    if (sim::isMainThread()) {
        Desktop::AccessibilityWaits& waits = Desktop::shared().mainThreadAccessibilityWaits;
        waits.total += spent;
        waits.longest = std::max(waits.longest, spent);
    }
    // The main run loop's clock decides, whichever thread is calling.
    if (auto* v = dynamic_cast<VirtualClock*>(&RunLoop::main().clock()))
        v->advance(spent);
    else
        std::this_thread::sleep_for(std::chrono::duration<double>(spent));
    return delay <= timeout;
}

const char* buttonSubrole(Kind k) {
    switch (k) {
        case Kind::closeButton:
            return "AXCloseButton";
        case Kind::minimiseButton:
            return "AXMinimizeButton";
        case Kind::zoomButton:
            return "AXZoomButton";
        default:
            return "AXFullScreenButton";
    }
}

// The title-bar buttons' centres, as the window server draws and hit-tests them.
double buttonCentreX(Kind k) {
    switch (k) {
        case Kind::closeButton:
            return 14;
        case Kind::minimiseButton:
            return 34;
        default:
            return 54;
    }
}

// One call's view of the desktop.
class Resolver {
  public:
    // Keeps references to the desktop and the state, so it must not outlive either. Apart from
    // `elementAt`, `names` and `timeout`, the public methods rely on the application or window
    // that `begin` finds, so `begin` has to succeed first.
    Resolver(Desktop& d, const AXElement::State& s) : d_(d), s_(s), ref_(decode(s.id)) {}

    double timeout() const { return s_.timeout > 0 ? s_.timeout : globalTimeout(); }

    // Checks trust, that the element still exists, and lets the application answer in time.
    // Each call is one message to the application, counted unless `message` is false; `wait`
    // false when the answer's time was already spent elsewhere.
    AXError begin(bool message = true, bool wait = true) {
        // Trust is checked before anything else, so an untrusted caller gets the same error for
        // elements that are gone and does not wait.
        if (!d_.permissions().accessibilityTrusted)
            return AXError::apiDisabled;
        // The system itself knows which application has the keys; only what lies inside that
        // application (its focused element) has to wait for the application's answer.
        if (ref_.kind == Kind::systemWide) {
            // No application may have the keys. That still counts as success here, leaving `app_`
            // null, which is why `systemWideAttribute` and `sendLater` test for it.
            app_ = d_.app(d_.keyFocusPid());
            if (app_ && message)
                ++app_->axMessages;
            return AXError::success;
        }
        app_ = d_.app(s_.pid);
        if (!app_)
            return AXError::invalidUIElement;
        if (message)
            ++app_->axMessages;
        // The kinds left out belong to the application as a whole and carry window number 0. Their
        // menu indices are checked later, when the menus are read.
        if (ref_.kind != Kind::application && ref_.kind != Kind::menuBar && ref_.kind != Kind::menuBarItem &&
            ref_.kind != Kind::menu && ref_.kind != Kind::menuItem) {
            window_ = d_.windowServer().window(ref_.window);
            // A window that has closed, or whose number belongs to another process, makes the
            // element invalid, as do its buttons and content.
            if (!window_ || window_->ownerPid != s_.pid)
                return AXError::invalidUIElement;
            if (isButton() && !buttonExists())
                return AXError::invalidUIElement;
        }
        // Comes after the existence checks, so a stale element fails at once instead of after the
        // delay. The message was already counted, so one that times out counts too.
        if (message && wait && !answeredWithin(app_->answerDelay, timeout()))
            return AXError::cannotComplete;
        return AXError::success;
    }
    SimApp* app() const { return app_; }

    bool isButton() const {
        return ref_.kind == Kind::closeButton || ref_.kind == Kind::minimiseButton ||
               ref_.kind == Kind::zoomButton || ref_.kind == Kind::fullScreenButton;
    }
    bool buttonExists() const {
        // The zoom button exists on every titled window, even one that can go full screen; only
        // the full-screen button has the extra condition.
        if (!window_->spec.titled)
            return false;
        return ref_.kind != Kind::fullScreenButton || window_->spec.canFullScreen;
    }

    AXResult<AXValue> attribute(std::string_view name) {
        switch (ref_.kind) {
            case Kind::systemWide:
                return systemWideAttribute(name);
            case Kind::application:
                return applicationAttribute(name);
            case Kind::window:
                return windowAttribute(name);
            case Kind::closeButton:
            case Kind::minimiseButton:
            case Kind::zoomButton:
            case Kind::fullScreenButton:
                return buttonAttribute(name);
            case Kind::menuBar:
            case Kind::menuBarItem:
            case Kind::menu:
            case Kind::menuItem:
                return menuAttribute(name);
            case Kind::content:
                return contentAttribute(name);
        }
        return AXError::invalidUIElement;
    }

    // A fixed list for each kind, not tested against the element: a listed attribute may still
    // answer `noValue`, such as `AXDocument` for a window without a document.
    std::vector<std::string> names() const {
        switch (ref_.kind) {
            case Kind::systemWide:
                return {"AXRole", "AXFocusedApplication", "AXFocusedUIElement"};
            case Kind::application:
                return {"AXRole",    "AXTitle",    "AXWindows",   "AXFocusedWindow", "AXMainWindow",
                        "AXMenuBar", "AXChildren", "AXFrontmost", "AXHidden",        "AXFocusedUIElement"};
            case Kind::window:
                return {"AXRole",
                        "AXSubrole",
                        "AXTitle",
                        "AXPosition",
                        "AXSize",
                        "AXMinimized",
                        "AXMain",
                        "AXFocused",
                        "AXFullScreen",
                        "AXCloseButton",
                        "AXZoomButton",
                        "AXMinimizeButton",
                        "AXFullScreenButton",
                        "AXDocument",
                        "AXIdentifier",
                        "AXChildren",
                        "AXParent"};
            case Kind::menuItem:
                return {"AXRole", "AXTitle", "AXMenuItemCmdChar", "AXMenuItemCmdModifiers", "AXEnabled"};
            case Kind::content:
                return {"AXRole", "AXChildren", "AXParent", "AXWindow"};
            default:
                return {"AXRole", "AXSubrole", "AXTitle", "AXChildren", "AXPosition", "AXSize", "AXEnabled"};
        }
    }

    bool settable(std::string_view name) const {
        switch (ref_.kind) {
            case Kind::application:
                return name == "AXFrontmost" || name == "AXHidden";
            case Kind::window:
                // Has to agree with what `set` accepts for windows, including the refusal of
                // `AXFullScreen` where the window cannot do it.
                return name == "AXPosition" || name == "AXSize" || name == "AXMinimized" ||
                       name == "AXMain" || name == "AXFocused" ||
                       (name == "AXFullScreen" && window_->spec.canFullScreen);
            case Kind::content:
                return app_->axIsSettable(ref_.window, ref_.local, name);
            default:
                return false;
        }
    }

    AXError set(std::string_view name, const AXValue& value) {
        if (ref_.kind == Kind::content)
            return app_->axSetAttribute(ref_.window, ref_.local, name, value);
        if (ref_.kind == Kind::application)
            return setApplication(name, value);
        if (ref_.kind != Kind::window)
            return AXError::attributeUnsupported;
        auto& ws = d_.windowServer();
        uint32_t n = window_->number;
        // A full-screen window refuses to be moved or sized, before the value's type is even
        // looked at.
        if (name == "AXPosition" || name == "AXSize") {
            if (window_->fullScreen)
                return AXError::cannotComplete;
            // The frame is copied and one half replaced, because `setFrame` takes the whole
            // rectangle: writing a position keeps the size and the other way round. The value's
            // type has to match the name, so a `Size` written to `AXPosition` falls through to
            // `illegalArgument`.
            Rect f = window_->frame;
            if (const Point* p = std::get_if<Point>(&value); p && name == "AXPosition")
                f.origin = *p;
            else if (const Size* sz = std::get_if<Size>(&value); sz && name == "AXSize")
                f.size = *sz;
            else
                return AXError::illegalArgument;
            ws.setFrame(n, f);
            return AXError::success;
        }
        const bool* b = std::get_if<bool>(&value);
        // Names are told apart before the value is judged, so an unknown attribute reports
        // `attributeUnsupported` whatever was passed, and a known one with a value that is not a
        // bool reports `illegalArgument`.
        if (name == "AXMinimized" || name == "AXMain" || name == "AXFocused" || name == "AXFullScreen") {
            if (!b)
                return AXError::illegalArgument;
            if (name == "AXMinimized") {
                ws.setMinimised(n, *b);
            } else if (name == "AXFullScreen") {
                if (!window_->spec.canFullScreen)
                    return AXError::attributeUnsupported;
                ws.setFullScreen(n, *b);
            } else if (*b) {
                // Only true has an effect for `AXMain` and `AXFocused`; false succeeds and changes
                // nothing. The window becomes its application's key window in any case, but is
                // raised only while that application is frontmost, so a write to an application
                // behind does not lift its window over the others.
                app_->setKeyWindow(n);
                if (d_.frontmostPid() == app_->pid())
                    ws.raise(n);
            }
            return AXError::success;
        }
        return AXError::attributeUnsupported;
    }

    AXError perform(std::string_view action) {
        auto& ws = d_.windowServer();
        switch (ref_.kind) {
            case Kind::window:
                if (action != "AXRaise")
                    return AXError::actionUnsupported;
                // Unlike a write to `AXMain`, this raises the window even when its application is
                // not frontmost. The application itself is not activated here; that takes a write
                // to its `AXFrontmost`.
                app_->setKeyWindow(window_->number);
                ws.raise(window_->number);
                return AXError::success;
            case Kind::closeButton:
            case Kind::minimiseButton:
            case Kind::zoomButton:
            case Kind::fullScreenButton: {
                if (action != "AXPress")
                    return AXError::actionUnsupported;
                uint32_t n = window_->number;
                // Presses go to the application rather than straight to the window server. Zoom
                // and full screen share one handler, and the flag is true for the zoom button.
                if (ref_.kind == Kind::closeButton)
                    app_->closeButton(n);
                else if (ref_.kind == Kind::minimiseButton)
                    app_->minimiseButton(n);
                else
                    app_->greenButton(n, ref_.kind == Kind::zoomButton);
                return AXError::success;
            }
            case Kind::menuBarItem:
                return action == "AXPress" ? AXError::success : AXError::actionUnsupported;
            case Kind::menuItem: {
                if (action != "AXPress")
                    return AXError::actionUnsupported;
                // `auto` makes this a local value, so `item` below refers into it while its action
                // runs.
                auto menus = app_->menuBar();
                // Undoes the packing of `menuAttribute`: 0x2005 is item 5 of menu 2. The menus may
                // have shrunk since the element was handed out, hence the range check.
                uint32_t m = ref_.local >> 12, i = ref_.local & 0xFFF;
                if (m >= menus.size() || i >= menus[m].items.size())
                    return AXError::invalidUIElement;
                sim::MenuItem& item = menus[m].items[i];
                if (!item.enabled)
                    return AXError::cannotComplete;
                if (item.action)
                    item.action();
                return AXError::success;
            }
            case Kind::content:
                return app_->axPerformAction(ref_.window, ref_.local, action);
            default:
                return AXError::actionUnsupported;
        }
    }

    // The element under a point: a title-bar button, the application's content, or the window.
    AXResult<AXElement> elementAt(Point p) {
        auto& ws = d_.windowServer();
        uint32_t n = 0;
        if (ref_.kind == Kind::systemWide) {
            n = ws.windowAt(p);
        } else if (ref_.kind == Kind::application) {
            // Searches this application's windows only, so a window of another application lying
            // on top does not hide them. The first hit in the order of `ordered()` wins.
            for (const SimWindow* w : ws.ordered())
                if (w->ownerPid == s_.pid && ws.isOnScreen(*w) && w->frame.contains(p)) {
                    n = w->number;
                    break;
                }
        } else {
            return AXError::illegalArgument;
        }
        const SimWindow* w = ws.window(n);
        SimApp* owner = w ? d_.app(w->ownerPid) : nullptr;
        if (!owner)
            return AXError::noValue;
        if (!answeredWithin(owner->answerDelay, timeout()))
            return AXError::cannotComplete;
        // From here on the point is relative to the window's top-left corner, which is what the
        // button centres are measured from.
        Point local{p.x - w->frame.minX(), p.y - w->frame.minY()};
        if (w->spec.titled && local.y < sim::WindowServer::titleBarHeight) {
            // The third place holds either the full-screen or the zoom button, so `k` is swapped
            // when the window cannot go full screen; both have their centre at 54. The local point
            // (36, 10) misses the close button by 22 against 14, then hits minimise: 2 off in x
            // and 4 in y, both within 7.
            for (Kind k : {Kind::closeButton, Kind::minimiseButton, Kind::fullScreenButton}) {
                if (k == Kind::fullScreenButton && !w->spec.canFullScreen)
                    k = Kind::zoomButton;
                if (std::abs(local.x - buttonCentreX(k)) <= 7 && std::abs(local.y - 14) <= 7)
                    return make(owner->pid(), {k, n, 0});
            }
            return windowElement(owner->pid(), n);
        }
        // Element 0 stands for no hit in the content, and the window itself is the answer then.
        if (uint32_t e = owner->axElementAt(n, local))
            return make(owner->pid(), {Kind::content, n, e});
        return windowElement(owner->pid(), n);
    }

  private:
    // A window with space 0 belongs to no particular space and counts as current. Otherwise the
    // space's own display decides, so a window can be current on one display whatever the others
    // show. A space that is no longer listed counts as not current.
    bool onCurrentSpace(const SimWindow& w) const {
        if (w.space == 0)
            return true;
        for (const sim::Space& s : d_.windowServer().spaces())
            if (s.id == w.space)
                return d_.windowServer().currentSpace(s.displayID) == w.space;
        return false;
    }

    // Windows on a space that is not showing are left out, while minimised ones stay in whatever
    // their space. A caller that looks for all windows of an application cannot rely on this list
    // alone.
    std::vector<AXElement> windowsOfApp() const {
        std::vector<AXElement> out;
        for (uint32_t n : app_->windows())
            if (const SimWindow* w = d_.windowServer().window(n); w && (w->minimised || onCurrentSpace(*w)))
                out.push_back(windowElement(app_->pid(), n));
        return out;
    }

    // Stricter than the application's own idea of its key window: one that is minimised or on
    // another space is not reported, and the caller answers `noValue`.
    std::optional<uint32_t> keyWindow() const {
        const SimWindow* w = d_.windowServer().window(app_->keyWindow());
        if (!w || w->minimised || !onCurrentSpace(*w))
            return std::nullopt;
        return w->number;
    }

    // The window only has to exist and not be minimised; its space plays no part. When the
    // application names no focused element, which it says with 0, the focus is on the window.
    AXResult<AXValue> focusedElementOf(SimApp& app) const {
        const SimWindow* w = d_.windowServer().window(app.keyWindow());
        if (!w || w->minimised)
            return AXError::noValue;
        if (uint32_t e = app.axFocusedElement())
            return AXValue(make(app.pid(), {Kind::content, w->number, e}));
        return AXValue(windowElement(app.pid(), w->number));
    }

    AXResult<AXValue> systemWideAttribute(std::string_view name) const {
        if (name == "AXRole")
            return AXValue(std::string("AXSystemWide"));
        if (name != "AXFocusedApplication" && name != "AXFocusedUIElement")
            return AXError::attributeUnsupported;
        if (!app_)
            return AXError::noValue;
        if (name == "AXFocusedApplication")
            return AXValue(make(app_->pid(), {Kind::application, 0, 0}));
        // `begin` does not wait for the system-wide element, so the delay of the application with
        // the keys is spent here, and only for what lies inside it. Asking for
        // `AXFocusedApplication` returns at once even when that application hangs.
        if (!answeredWithin(app_->answerDelay, timeout()))
            return AXError::cannotComplete;
        return focusedElementOf(*app_);
    }

    AXResult<AXValue> applicationAttribute(std::string_view name) const {
        if (name == "AXRole")
            return AXValue(std::string("AXApplication"));
        if (name == "AXTitle")
            return AXValue(app_->name());
        // Windows that bring a role of their own are dropped here but stay in `AXChildren`, which
        // takes the list from `windowsOfApp` unfiltered and adds the menu bar.
        if (name == "AXWindows") {
            std::vector<AXElement> list;
            for (const AXElement& e : windowsOfApp())
                if (const SimWindow* w = d_.windowServer().window(decode(e.state()->id).window);
                    w && w->spec.axRole.empty())
                    list.push_back(e);
            return AXValue(list);
        }
        if (name == "AXFocusedWindow" || name == "AXMainWindow") {
            auto k = keyWindow();
            if (!k)
                return AXError::noValue;
            return AXValue(windowElement(app_->pid(), *k));
        }
        if (name == "AXMenuBar")
            return AXValue(make(app_->pid(), {Kind::menuBar, 0, 0}));
        if (name == "AXChildren") {
            auto list = windowsOfApp();
            list.push_back(make(app_->pid(), {Kind::menuBar, 0, 0}));
            return AXValue(list);
        }
        if (name == "AXFrontmost")
            return AXValue(d_.frontmostPid() == app_->pid());
        if (name == "AXHidden")
            return AXValue(app_->isHidden());
        if (name == "AXFocusedUIElement")
            return focusedElementOf(*app_);
        return AXError::attributeUnsupported;
    }

    AXError setApplication(std::string_view name, const AXValue& value) {
        const bool* b = std::get_if<bool>(&value);
        if (name != "AXFrontmost" && name != "AXHidden")
            return AXError::attributeUnsupported;
        if (!b)
            return AXError::illegalArgument;
        // Writing false to `AXFrontmost` succeeds without effect, while `AXHidden` works in both
        // directions.
        if (name == "AXFrontmost" && *b)
            d_.activate(app_->pid());
        else if (name == "AXHidden")
            d_.setHidden(app_->pid(), *b);
        return AXError::success;
    }

    AXResult<AXValue> windowAttribute(std::string_view name) const {
        const SimWindow& w = *window_;
        int32_t pid = app_->pid();
        // A window with its own role lets the application answer first, as element 0. Any answer
        // counts, an error too, except `attributeUnsupported`, which passes the question on to the
        // general answers below. Standard windows go the other way round and ask the application
        // last.
        if (!w.spec.axRole.empty()) {
            AXResult<AXValue> own = app_->axAttribute(w.number, 0, name);
            if (own || own.error() != AXError::attributeUnsupported)
                return own;
        }
        if (name == "AXRole")
            return AXValue(w.spec.axRole.empty() ? std::string("AXWindow") : w.spec.axRole);
        if (name == "AXSubrole") {
            if (!w.spec.axSubrole.empty())
                return AXValue(w.spec.axSubrole);
            return AXValue(std::string(w.spec.titled ? "AXStandardWindow" : "AXUnknown"));
        }
        if (name == "AXTitle")
            return AXValue(w.spec.title);
        if (name == "AXPosition")
            return AXValue(w.frame.origin);
        if (name == "AXSize")
            return AXValue(w.frame.size);
        if (name == "AXMinimized")
            return AXValue(w.minimised);
        if (name == "AXMain")
            return AXValue(app_->keyWindow() == w.number);
        // `AXMain` needs only the application's key window; `AXFocused` also needs that
        // application to have the keys. An application behind thus has a main window but no
        // focused one.
        if (name == "AXFocused")
            return AXValue(app_->keyWindow() == w.number && d_.keyFocusPid() == pid);
        if (name == "AXFullScreen")
            return AXValue(w.fullScreen);
        if (name == "AXCloseButton" || name == "AXMinimizeButton" || name == "AXZoomButton" ||
            name == "AXFullScreenButton") {
            // The names are known for any window, so an absent button is `noValue` and not
            // `attributeUnsupported`.
            if (!w.spec.titled || (name == "AXFullScreenButton" && !w.spec.canFullScreen))
                return AXError::noValue;
            Kind k = name == "AXCloseButton"      ? Kind::closeButton
                     : name == "AXMinimizeButton" ? Kind::minimiseButton
                     : name == "AXZoomButton"     ? Kind::zoomButton
                                                  : Kind::fullScreenButton;
            return AXValue(make(pid, {k, w.number, 0}));
        }
        if (name == "AXDocument")
            return w.spec.document.empty() ? AXResult<AXValue>(AXError::noValue) : AXValue(w.spec.document);
        if (name == "AXIdentifier")
            return w.spec.identifier.empty() ? AXResult<AXValue>(AXError::noValue)
                                             : AXValue(w.spec.identifier);
        if (name == "AXChildren") {
            std::vector<AXElement> list;
            // Only one of the two buttons that share the third place is listed, chosen as in
            // `elementAt`. `AXZoomButton` still answers for a window that can go full screen.
            if (w.spec.titled) {
                list.push_back(make(pid, {Kind::closeButton, w.number, 0}));
                list.push_back(make(pid, {Kind::minimiseButton, w.number, 0}));
                list.push_back(make(
                    pid, {w.spec.canFullScreen ? Kind::fullScreenButton : Kind::zoomButton, w.number, 0}));
            }
            // Parent 0 asks for the elements directly under the window.
            for (uint32_t e : app_->axChildren(w.number, 0))
                list.push_back(make(pid, {Kind::content, w.number, e}));
            return AXValue(list);
        }
        if (name == "AXParent")
            return AXValue(make(pid, {Kind::application, 0, 0}));
        // What the system does not know of a standard window is the application's own.
        if (w.spec.axRole.empty())
            return app_->axAttribute(w.number, 0, name);
        // The application was already asked above for a window with its own role, so it is not
        // asked a second time.
        return AXError::attributeUnsupported;
    }

    AXResult<AXValue> buttonAttribute(std::string_view name) const {
        const SimWindow& w = *window_;
        if (name == "AXRole")
            return AXValue(std::string("AXButton"));
        if (name == "AXSubrole")
            return AXValue(std::string(buttonSubrole(ref_.kind)));
        // Half of the 14-point size is taken off the centre. For a window at (100, 50) the
        // minimise button starts at (127, 57), and its middle (134, 64) is the spot `elementAt`
        // hits.
        if (name == "AXPosition")
            return AXValue(Point{w.frame.minX() + buttonCentreX(ref_.kind) - 7, w.frame.minY() + 7});
        if (name == "AXSize")
            return AXValue(Size{14, 14});
        if (name == "AXEnabled")
            return AXValue(true);
        if (name == "AXParent" || name == "AXWindow")
            return AXValue(windowElement(app_->pid(), w.number));
        return AXError::attributeUnsupported;
    }

    AXResult<AXValue> menuAttribute(std::string_view name) const {
        // Read afresh on each call, since an element holds indices and not the menus. After a menu
        // has changed, an index may name another item, or none, which gives `invalidUIElement`.
        auto menus = app_->menuBar();
        int32_t pid = app_->pid();
        // The menu index sits above the lower 12 bits for an item and is the whole local part for
        // the others. The bar has no index, so the range check skips it and works with an empty
        // menu bar too.
        uint32_t m = ref_.kind == Kind::menuItem ? ref_.local >> 12 : ref_.local;
        if (ref_.kind != Kind::menuBar && m >= menus.size())
            return AXError::invalidUIElement;
        switch (ref_.kind) {
            case Kind::menuBar:
                if (name == "AXRole")
                    return AXValue(std::string("AXMenuBar"));
                if (name == "AXChildren") {
                    std::vector<AXElement> list;
                    for (uint32_t i = 0; i < menus.size(); ++i)
                        list.push_back(make(pid, {Kind::menuBarItem, 0, i}));
                    return AXValue(list);
                }
                return AXError::attributeUnsupported;
            case Kind::menuBarItem:
                if (name == "AXRole")
                    return AXValue(std::string("AXMenuBarItem"));
                if (name == "AXTitle")
                    return AXValue(menus[m].title);
                if (name == "AXEnabled")
                    return AXValue(true);
                // A bar item has exactly one child, its menu, which carries the same index and
                // differs in kind alone.
                if (name == "AXChildren")
                    return AXValue(std::vector<AXElement>{make(pid, {Kind::menu, 0, m})});
                return AXError::attributeUnsupported;
            case Kind::menu:
                if (name == "AXRole")
                    return AXValue(std::string("AXMenu"));
                if (name == "AXChildren") {
                    std::vector<AXElement> list;
                    // Twelve bits each for menu and item: item 5 of menu 2 becomes 0x2005. An item
                    // index of 4096 or more would spill into the menu's bits.
                    for (uint32_t i = 0; i < menus[m].items.size(); ++i)
                        list.push_back(make(pid, {Kind::menuItem, 0, (m << 12) | i}));
                    return AXValue(list);
                }
                return AXError::attributeUnsupported;
            default: {
                uint32_t i = ref_.local & 0xFFF;
                if (i >= menus[m].items.size())
                    return AXError::invalidUIElement;
                const sim::MenuItem& item = menus[m].items[i];
                if (name == "AXRole")
                    return AXValue(std::string("AXMenuItem"));
                if (name == "AXTitle")
                    return AXValue(item.title);
                if (name == "AXMenuItemCmdChar")
                    return item.keyEquivalent.empty() ? AXResult<AXValue>(AXError::noValue)
                                                      : AXValue(item.keyEquivalent);
                if (name == "AXMenuItemCmdModifiers")
                    return AXValue(item.modifiers);
                if (name == "AXEnabled")
                    return AXValue(item.enabled);
                return AXError::attributeUnsupported;
            }
        }
    }

    AXResult<AXValue> contentAttribute(std::string_view name) const {
        // The application's answer comes first, errors included; only `attributeUnsupported` leads
        // to the general answers. An application with nested content therefore has to answer
        // `AXParent` itself, or each element reports the window as its parent.
        AXResult<AXValue> r = app_->axAttribute(ref_.window, ref_.local, name);
        if (r || r.error() != AXError::attributeUnsupported)
            return r;
        int32_t pid = app_->pid();
        if (name == "AXChildren") {
            std::vector<AXElement> list;
            for (uint32_t e : app_->axChildren(ref_.window, ref_.local))
                list.push_back(make(pid, {Kind::content, ref_.window, e}));
            return AXValue(list);
        }
        if (name == "AXWindow" || name == "AXTopLevelUIElement" || name == "AXParent")
            return AXValue(windowElement(pid, ref_.window));
        // A scroll area's vertical scroller is the child with the scroll-bar role.
        if (name == "AXVerticalScrollBar") {
            for (uint32_t e : app_->axChildren(ref_.window, ref_.local)) {
                auto role = app_->axAttribute(ref_.window, e, "AXRole");
                // The type is tested before the string is read, because an application may return
                // any kind of value for a role and `std::get` would throw on another type.
                if (role && std::get_if<std::string>(&*role) && std::get<std::string>(*role) == "AXScrollBar")
                    return AXValue(make(pid, {Kind::content, ref_.window, e}));
            }
        }
        // Still the application's own `attributeUnsupported`, also for a scroll-bar request
        // without a matching child.
        return r;
    }

    Desktop& d_;
    const AXElement::State& s_;
    Ref ref_;
    // Null until `begin` has run, and afterwards too for the system-wide element when no
    // application has the keys.
    SimApp* app_ = nullptr;
    // Set by `begin` for windows, their buttons and content only; application and menu elements
    // must not touch it.
    const SimWindow* window_ = nullptr;
};

// Sends the next message of the application's queue unless one is out: the application answers
// `answerDelay` after it is free, the message then acts on the element as it is at that moment,
// and once the call's last message was answered, or timed out (a message answered late still
// acts when the application gets to it), its senders hear the result.
void sendNext(int32_t pid) {
    SimApp* app = Desktop::shared().app(pid);
    // `sending` keeps the order: while a message is out, further calls return here and the running
    // message's answer starts the next one. An empty queue ends the chain.
    if (!app || app->asyncMessages.sending || app->asyncMessages.unsent.empty())
        return;
    SimApp::AsyncMessages& queue = app->asyncMessages;
    SimApp::AsyncMessage& call = queue.unsent.front();
    // Copied out, because the call may have left the queue by the time a late message acts.
    // Raising `sent` also closes the call to replacement by `sendLater`.
    std::function<AXError()> act = call.acts[call.sent++];
    queue.sending = true;
    RunLoop& loop = RunLoop::main();
    const Date now = loop.now();
    const double delay = std::max(0.0, app->answerDelay);
    const bool answers = std::isfinite(delay);
    // The application handles messages one after another, so the delay counts from when it is
    // free. With now 10, free from 10.5 and a delay of 0.2, the answer comes at 10.7. A time-out
    // of 1 is met; with 0.5 the sender hears `cannotComplete` at 10.5 and the message still acts
    // at 10.7.
    const Date answered = std::max(now, queue.answerFrom) + (answers ? delay : 0);
    const bool inTime = answers && answered - now <= call.timeout;
    auto answer = [pid](AXError result) {
        // Looked up again by process, since the application may have quit while the timer ran and
        // its queue with it.
        SimApp* owner = Desktop::shared().app(pid);
        if (!owner)
            return;
        SimApp::AsyncMessages& q = owner->asyncMessages;
        // The front is still the call this message belongs to: new calls join at the back,
        // replacement leaves started calls alone, and only this function removes one.
        SimApp::AsyncMessage& c = q.unsent.front();
        // The first failure is kept as the result of the whole call. The call's remaining messages
        // are sent all the same.
        if (c.result == AXError::success)
            c.result = result;
        q.sending = false;
        if (c.sent == c.acts.size()) {
            // Taken off the queue before the senders hear of it, so that a completion may queue
            // another call and find the queue in order. If that already starts the next message,
            // the `sendNext` below sees `sending` and returns.
            SimApp::AsyncMessage finished = std::move(c);
            q.unsent.pop_front();
            for (const auto& done : finished.done)
                if (done)
                    done(finished.result);
        }
        sendNext(pid);
    };
    if (answers) {
        // Moved on even for a message that will time out, because the application is still busy
        // with it and the messages after it have to wait their turn.
        queue.answerFrom = answered;
        loop.asyncAfter(answered - now, [pid, act, inTime, answer] {
            const AXError result = Desktop::shared().app(pid) ? act() : AXError::invalidUIElement;
            // A late result is dropped here, since the time-out timer below has reported already.
            // Exactly one of the two timers calls `answer` for a message. With an infinite delay
            // only the time-out runs and the message never acts.
            if (inTime)
                answer(result);
        });
    }
    if (!inTime)
        loop.asyncAfter(call.timeout, [answer] { answer(AXError::cannotComplete); });
}

// Queues one call for the element's application without waiting; writes replace an unsent call
// writing the same attributes of the same element, in its place. Elements that are gone, and
// calls without trust, fail at once.
void sendLater(std::shared_ptr<AXElement::State> state, std::vector<std::string> attributes,
               std::vector<std::function<AXError(Resolver&)>> acts, std::function<void(AXError)> done) {
    // The queues are used on the main thread only, so the whole call moves there. Its checks then
    // run at that time and not when the caller made the call.
    if (!sim::isMainThread()) {
        RunLoop::main().async([state = std::move(state), attributes = std::move(attributes),
                               acts = std::move(acts),
                               done = std::move(done)] { sendLater(state, attributes, acts, done); });
        return;
    }
    // Posted to the run loop rather than called directly, so a caller on the main thread does not
    // get its completion before this function has returned.
    auto fail = [&done](AXError e) {
        if (done)
            RunLoop::main().async([done, e] { done(e); });
    };
    if (!state || acts.empty()) {
        fail(state ? AXError::illegalArgument : AXError::invalidUIElement);
        return;
    }
    Resolver now(Desktop::shared(), *state);
    // Checks without counting a message or waiting. The system-wide element passes even when no
    // application has the keys; there is no queue to join then, hence `noValue`.
    if (AXError e = now.begin(false); e != AXError::success || !now.app()) {
        fail(e == AXError::success ? AXError::noValue : e);
        return;
    }
    SimApp& app = *now.app();
    SimApp::AsyncMessage call;
    call.element = state->id;
    call.attributes = std::move(attributes);
    // Fixed when the call is queued; a time-out set afterwards does not reach calls already
    // waiting.
    call.timeout = now.timeout();
    // Each step keeps the element's state alive and makes a new `Resolver` when it runs, because
    // the one above holds pointers that may be out of date by then. Its `begin` counts the message
    // but does not wait, as the timer in `sendNext` has spent the delay.
    for (auto& act : acts)
        call.acts.push_back([state, act = std::move(act)] {
            Resolver r(Desktop::shared(), *state);
            AXError e = r.begin(true, false);
            return e == AXError::success ? act(r) : e;
        });
    call.done.push_back(std::move(done));
    auto& unsent = app.asyncMessages.unsent;
    // Calls without attributes, the actions, are never merged, so two presses stay two presses. A
    // call with a message already sent is left alone. The attributes must match in order as well:
    // position then size does not replace size then position.
    auto same = std::find_if(unsent.begin(), unsent.end(), [&](const SimApp::AsyncMessage& m) {
        return !call.attributes.empty() && m.sent == 0 && m.element == call.element &&
               m.attributes == call.attributes;
    });
    if (same != unsent.end()) {
        // If x = 100 is already out and 200 then 300 are written, 300 takes over the waiting place
        // of 200 and 200 is never sent. Both senders stay in `done` and hear the result of the
        // write of 300.
        same->acts = std::move(call.acts);
        same->timeout = call.timeout;
        same->done.push_back(std::move(call.done.front()));
    } else {
        unsent.push_back(std::move(call));
    }
    sendNext(app.pid());
}

}  // namespace

// Element 0 is the window itself, matching the meaning of 0 in `axAttribute` and `axChildren`.
AXElement sim::SimApp::axElement(uint32_t window, uint32_t element) const {
    return element == 0 ? windowElement(pid(), window) : make(pid(), {Kind::content, window, element});
}

AXElement AXElement::systemWide() {
    return make(0, {Kind::systemWide, 0, 0});
}

// Does not check that the process runs; the first call that goes through `begin` reports
// `invalidUIElement` if it does not.
AXElement AXElement::application(int32_t pid) {
    return make(pid, {Kind::application, 0, 0});
}

AXResult<AXValue> AXElement::attribute(std::string_view name) const {
    if (!state_)
        return AXError::invalidUIElement;
    Resolver r(Desktop::shared(), *state_);
    if (AXError e = r.begin(); e != AXError::success)
        return e;
    return r.attribute(name);
}

// One `begin` covers all names, so three attributes of a window cost one message and one delay of
// 0.1 instead of 0.3. Values come in the order of `names`, and a name that fails puts its own
// error in its place without failing the rest.
AXResult<std::vector<AXResult<AXValue>>> AXElement::attributes(
    const std::vector<std::string_view>& names) const {
    if (!state_)
        return AXError::invalidUIElement;
    Resolver r(Desktop::shared(), *state_);
    if (AXError e = r.begin(); e != AXError::success)
        return e;
    std::vector<AXResult<AXValue>> values;
    values.reserve(names.size());
    for (std::string_view name : names)
        values.push_back(r.attribute(name));
    return values;
}

AXResult<std::vector<std::string>> AXElement::attributeNames() const {
    if (!state_)
        return AXError::invalidUIElement;
    Resolver r(Desktop::shared(), *state_);
    if (AXError e = r.begin(); e != AXError::success)
        return e;
    return r.names();
}

AXResult<bool> AXElement::isAttributeSettable(std::string_view name) const {
    if (!state_)
        return AXError::invalidUIElement;
    Resolver r(Desktop::shared(), *state_);
    if (AXError e = r.begin(); e != AXError::success)
        return e;
    return r.settable(name);
}

AXError AXElement::setAttribute(std::string_view name, const AXValue& value) const {
    if (!state_)
        return AXError::invalidUIElement;
    Resolver r(Desktop::shared(), *state_);
    if (AXError e = r.begin(); e != AXError::success)
        return e;
    return r.set(name, value);
}

AXError AXElement::performAction(std::string_view action) const {
    if (!state_)
        return AXError::invalidUIElement;
    Resolver r(Desktop::shared(), *state_);
    if (AXError e = r.begin(); e != AXError::success)
        return e;
    return r.perform(action);
}

// Every write is a message of its own with its own delay, but they form one call: `done` hears one
// result after the last. An empty list fails with `illegalArgument`.
void AXElement::setAttributesAsync(std::vector<Write> writes, std::function<void(AXError)> done) const {
    std::vector<std::string> attributes;
    std::vector<std::function<AXError(Resolver&)>> acts;
    for (Write& w : writes) {
        // The name has to be copied before the next line moves the write into its step.
        attributes.push_back(w.first);
        acts.push_back([w = std::move(w)](Resolver& r) { return r.set(w.first, w.second); });
    }
    sendLater(state_, std::move(attributes), std::move(acts), std::move(done));
}

void AXElement::performActionAsync(std::string_view action, std::function<void(AXError)> done) const {
    // The action is copied into a string, because the caller's view may be gone when the step
    // runs. The empty attribute list keeps the call from being merged with another.
    sendLater(state_, {}, {[action = std::string(action)](Resolver& r) { return r.perform(action); }},
              std::move(done));
}

AXResult<AXElement> AXElement::elementAtPosition(Point point) const {
    if (!state_)
        return AXError::invalidUIElement;
    // Checked here because `begin`, which does it for the other calls, is not used.
    if (!Desktop::shared().permissions().accessibilityTrusted)
        return AXError::apiDisabled;
    Resolver r(Desktop::shared(), *state_);
    return r.elementAt(point);
}

// Needs neither trust nor an answer from the application, so it neither waits nor counts a
// message.
AXResult<int32_t> AXElement::pid() const {
    if (!state_)
        return AXError::invalidUIElement;
    if (decode(state_->id).kind == Kind::systemWide)
        return 0;
    if (!Desktop::shared().app(state_->pid))
        return AXError::invalidUIElement;
    return state_->pid;
}

AXError AXElement::setMessagingTimeout(double seconds) const {
    if (!state_ || seconds < 0)
        return AXError::illegalArgument;
    // On the system-wide element 0 brings the default back for everyone. On any other element 0
    // drops its own time-out, so the global one applies again.
    if (decode(state_->id).kind == Kind::systemWide)
        globalTimeout() = seconds > 0 ? seconds : Accessibility::defaultMessagingTimeout;
    state_->timeout = seconds;
    return AXError::success;
}

AXResult<uint32_t> AXElement::windowNumber() const {
    if (!state_)
        return AXError::invalidUIElement;
    Resolver r(Desktop::shared(), *state_);
    // Without a message: the number can be read at once even when the application hangs, though
    // trust and a living window are still required.
    if (AXError e = r.begin(false); e != AXError::success)
        return e;
    Ref ref = decode(state_->id);
    if (ref.kind != Kind::window)
        return AXError::failure;
    const SimWindow* w = Desktop::shared().windowServer().window(ref.window);
    if (!w || w->spec.hidesWindowNumber)
        return AXError::failure;
    return w->number;
}

// The time-out is left out, so two elements for the same thing are equal however each was
// configured. An empty element equals only another empty one.
bool AXElement::operator==(const AXElement& other) const {
    if (!state_ || !other.state_)
        return state_ == other.state_;
    return state_->pid == other.state_->pid && state_->id == other.state_->id;
}

size_t AXElement::hash() const {
    if (!state_)
        return 0;
    // Uses just what `==` compares, so equal elements hash alike. The process has to go in because
    // the number alone does not tell applications apart: the element of every application has the
    // number 0.
    return std::hash<uint64_t>()(state_->id ^ (uint64_t(uint32_t(state_->pid)) * 0x9E3779B97F4A7C15ull));
}

namespace Accessibility {

bool isProcessTrusted(bool prompt) {
    sim::Permissions& p = Desktop::shared().permissions();
    // Notes that the question was asked, whatever the answer. A prompt is noted only while trust
    // is absent, and it does not change the answer of this call.
    p.accessibilityAsked = true;
    if (!p.accessibilityTrusted && prompt)
        p.accessibilityPrompted = true;
    return p.accessibilityTrusted;
}

}  // namespace Accessibility

}  // namespace mac
