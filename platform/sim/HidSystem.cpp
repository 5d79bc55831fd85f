#include "platform/sim/HidSystem.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/KeyLayout.h"
#include "platform/sim/MenuBarMenus.h"

namespace mac::sim {

namespace {

constexpr int16_t kAuxControlButtons = 8;
constexpr int kSoundUp = 0;
constexpr int kSoundDown = 1;
constexpr int kMute = 7;

bool isMouse(EventType t) {
    switch (t) {
        case EventType::leftMouseDown:
        case EventType::leftMouseUp:
        case EventType::rightMouseDown:
        case EventType::rightMouseUp:
        case EventType::mouseMoved:
        case EventType::leftMouseDragged:
        case EventType::rightMouseDragged:
        case EventType::otherMouseDown:
        case EventType::otherMouseUp:
        case EventType::otherMouseDragged:
            return true;
        default:
            return false;
    }
}

}  // namespace

HidSystem::HidSystem(Desktop& desktop) : desktop_(desktop), alive_(std::make_shared<bool>(true)) {}

HidSystem::~HidSystem() = default;

uint64_t HidSystem::addTap(TapPlacement placement, TapKind kind, EventMask mask,
                           EventTap::Callback callback) {
    // Numbers are unique in the process, so a tap handle never names a tap of a later desktop.
    static uint64_t nextTap = 1;
    uint64_t id = nextTap++;
    taps_.push_back(
        {id, placement, kind, mask, std::make_shared<EventTap::Callback>(std::move(callback)), true});
    return id;
}

void HidSystem::removeTap(uint64_t id) {
    std::erase_if(taps_, [&](const Tap& t) { return t.id == id; });
}

bool HidSystem::tapExists(uint64_t id) const {
    return findTap(id) != nullptr;
}

void HidSystem::setTapEnabled(uint64_t id, bool enabled) {
    if (Tap* t = findTap(id))
        t->enabled = enabled;
}

bool HidSystem::tapEnabled(uint64_t id) const {
    const Tap* t = findTap(id);
    return t && t->enabled;
}

HidSystem::Tap* HidSystem::findTap(uint64_t id) {
    for (Tap& t : taps_)
        if (t.id == id)
            return &t;
    return nullptr;
}

const HidSystem::Tap* HidSystem::findTap(uint64_t id) const {
    for (const Tap& t : taps_)
        if (t.id == id)
            return &t;
    return nullptr;
}

void HidSystem::disableTapsForUserInput() {
    std::vector<uint64_t> ids;
    for (Tap& t : taps_)
        if (t.enabled) {
            t.enabled = false;
            ids.push_back(t.id);
        }
    for (uint64_t id : ids)
        notifyDisabled(id, EventType::tapDisabledByUserInput);
}

void HidSystem::notifyDisabled(uint64_t id, EventType why) {
    const Tap* t = findTap(id);
    if (!t)
        return;
    auto callback = t->callback;
    Event notice;
    notice.setType(why);
    notice.setTimestamp(RunLoop::main().now());
    (*callback)(why, notice);
}

void HidSystem::addSystemKeyHandler(std::function<bool(const Event&)> handler) {
    systemKeyHandlers_.push_back(std::move(handler));
}

void HidSystem::addMouseObserver(std::function<void(const Event&)> observer) {
    mouseObservers_.push_back(std::move(observer));
}

void HidSystem::inject(Event event) {
    event.setTimestamp(RunLoop::main().now());
    EventType t = event.type();
    if (t == EventType::flagsChanged) {
        modifierKeyChanged(event.keyCode());
        event.setFlags(modifiers_);
    } else if (t == EventType::keyDown || t == EventType::keyUp) {
        event.setFlags(modifiers_ | KeyLayout::deviceFlags(event.keyCode()));
        event.setText(KeyLayout::text(event.keyCode(), modifiers_ & EventFlag::shift));
    } else if (isMouse(t) || t == EventType::scrollWheel) {
        event.setFlags(modifiers_);
    }
    post(event);
}

void HidSystem::modifierKeyChanged(uint16_t keyCode) {
    const uint64_t flag = KeyLayout::modifierFlag(keyCode);
    if (flag == EventFlag::capsLock) {
        modifiers_ ^= flag;
        return;
    }
    // Each modifier key goes down and comes up on its own; a flag holds while any key that
    // gives it is down, so releasing one Shift key while the other is held keeps Shift.
    if (auto it = std::find(heldModifierKeys_.begin(), heldModifierKeys_.end(), keyCode);
        it != heldModifierKeys_.end())
        heldModifierKeys_.erase(it);
    else if (flag)
        heldModifierKeys_.push_back(keyCode);
    modifiers_ &= EventFlag::capsLock;
    for (uint16_t held : heldModifierKeys_)
        modifiers_ |= KeyLayout::modifierFlag(held);
}

void HidSystem::post(const Event& event) {
    if (event.type() == EventType::flagsChanged)
        postedModifiers_ = event.flags() & ~EventFlag::capsLock;
    std::lock_guard lock(queueMutex_);
    queue_.push_back(event);
    schedule();
}

void HidSystem::schedule() {
    if (scheduled_)
        return;
    scheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    RunLoop::main().async([alive, this] {
        if (alive.lock())
            processPending();
    });
}

bool HidSystem::hasPending() const {
    std::lock_guard lock(queueMutex_);
    return !queue_.empty();
}

void HidSystem::processPending() {
    {
        std::lock_guard lock(queueMutex_);
        // This call is running now: an event posted from here on asks for another, which a
        // nested run loop (a modal session begun by an event handler) performs at once.
        scheduled_ = false;
    }
    if (routing_) {
        // A tap's callback runs the loop and has not answered: the stream does not wait for it.
        // The system stops waiting for that tap, as after its time-out, and routes on.
        for (uint64_t id : busyTaps_)
            if (Tap* t = findTap(id); t && t->enabled) {
                t->enabled = false;
                abandonedTaps_.push_back(id);
                notifyDisabled(id, EventType::tapDisabledByTimeout);
            }
    }
    for (;;) {
        // This process handles what was routed to it in order, one event at a time, with the
        // stream unlocked: a handler may begin a modal session, whose nested loop takes the
        // events queued behind it and those that arrive meanwhile, as a Mac application's does.
        if (!hostBatch_.empty()) {
            auto handle = std::move(hostBatch_.front());
            hostBatch_.pop_front();
            handle();
            continue;
        }
        std::optional<Event> next;
        {
            std::lock_guard lock(queueMutex_);
            if (!queue_.empty()) {
                next = std::move(queue_.front());
                queue_.pop_front();
            }
        }
        if (next) {
            ++routing_;
            run(std::move(*next));
            --routing_;
            // The taps run in this process: the work a tap queued for this event is done before
            // the tap can see the next one, as on a Mac, where the tap's thread takes one event
            // at a time. The stream goes on in the next turn of the loop.
            if (RunLoop::main().hasBlocks()) {
                std::lock_guard lock(queueMutex_);
                scheduled_ = false;
                schedule();
                break;
            }
            continue;
        }
        // The stream has routed all it holds: this process handles what came to it, in order.
        // What it posts meanwhile joins the stream and is routed once that batch is done.
        if (hostQueue_.empty())
            break;
        for (auto& handle : std::exchange(hostQueue_, {}))
            hostBatch_.push_back(std::move(handle));
    }
}

void HidSystem::run(Event event) {
    if (event.type() == EventType::systemDefined) {
        systemDefined(event);
        return;
    }
    if (isMouse(event.type()))
        pointer_ = event.location();
    if (!runTaps(TapPlacement::headInsert, event, false))
        return;
    deliver(event);
    ++delivered_;
    runTaps(TapPlacement::tailAppend, event, true);
}

bool HidSystem::runTaps(TapPlacement placement, Event& event, bool deliveredAlready) {
    // Head taps run newest first, tail taps oldest first. The list is copied because callbacks
    // may add or remove taps.
    std::vector<uint64_t> ids;
    for (const Tap& t : taps_)
        if (t.placement == placement)
            ids.push_back(t.id);
    if (placement == TapPlacement::headInsert)
        std::reverse(ids.begin(), ids.end());
    EventMask bit = eventMaskBit(event.type());
    for (uint64_t id : ids) {
        const Tap* t = findTap(id);
        if (!t || !t->enabled || !(t->mask & bit))
            continue;
        auto callback = t->callback;
        TapKind kind = t->kind;
        auto wallStart = std::chrono::steady_clock::now();
        Date loopStart = RunLoop::main().now();
        busyTaps_.push_back(id);
        std::optional<Event> answer = (*callback)(event.type(), event);
        busyTaps_.pop_back();
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        double elapsed = std::max(wall, RunLoop::main().now() - loopStart);
        if (auto gaveUp = std::find(abandonedTaps_.begin(), abandonedTaps_.end(), id);
            gaveUp != abandonedTaps_.end()) {
            // The system gave up waiting while the callback ran: its answer is no longer heard.
            abandonedTaps_.erase(gaveUp);
            continue;
        }
        if (elapsed > tapTimeout_) {
            // The system stops waiting: the event goes on as it came and the tap is switched off.
            if (Tap* late = findTap(id)) {
                late->enabled = false;
                notifyDisabled(id, EventType::tapDisabledByTimeout);
            }
            continue;
        }
        if (kind == TapKind::listenOnly || deliveredAlready)
            continue;
        if (!answer)
            return false;
        event = std::move(*answer);
    }
    return true;
}

void HidSystem::deliver(const Event& event) {
    switch (event.type()) {
        case EventType::keyDown:
            for (auto& handler : systemKeyHandlers_)
                if (handler(event)) {
                    systemKeysDown_.push_back(event.keyCode());
                    return;
                }
            break;
        case EventType::keyUp:
            if (auto it = std::find(systemKeysDown_.begin(), systemKeysDown_.end(), event.keyCode());
                it != systemKeysDown_.end()) {
                systemKeysDown_.erase(it);
                return;
            }
            break;
        case EventType::flagsChanged:
            break;
        case EventType::scrollWheel: {
            auto& ws = desktop_.windowServer();
            uint32_t n = ws.windowAt(event.location());
            const SimWindow* w = ws.window(n);
            if (SimApp* app = w ? desktop_.app(w->ownerPid) : nullptr) {
                const Point local{event.location().x - w->frame.minX(), event.location().y - w->frame.minY()};
                handOver(*app, [app, n, local, event] { app->scrollEvent(n, local, event); });
            }
            return;
        }
        default:
            if (isMouse(event.type()))
                deliverMouse(event);
            return;
    }
    if (SimApp* app = desktop_.app(desktop_.keyFocusPid()))
        handOver(*app, [app, event] { app->keyEvent(event); });
}

void HidSystem::handOver(const SimApp& app, std::function<void()> handle) {
    if (&app == &desktop_.hostApp())
        hostQueue_.push_back(std::move(handle));
    else
        handle();
}

void HidSystem::deliverMouse(const Event& event) {
    if (!mouseObservers_.empty())
        hostQueue_.push_back([observers = mouseObservers_, event] {
            for (auto& observer : observers)
                observer(event);
        });
    auto& ws = desktop_.windowServer();
    Point p = event.location();
    auto local = [&](const SimWindow& w) { return Point{p.x - w.frame.minX(), p.y - w.frame.minY()}; };
    auto handTo = [&](SimApp& app, uint32_t window, Point at) {
        handOver(app, [&app, window, at, event] { app.mouseEvent(window, at, event); });
    };
    auto buttonAt = [](Point l) {
        if (std::abs(l.y - 14) > 7)
            return Press::none;
        for (auto [x, which] : {std::pair{14.0, Press::closeButton}, std::pair{34.0, Press::minimiseButton},
                                std::pair{54.0, Press::greenButton}})
            if (std::abs(l.x - x) <= 7)
                return which;
        return Press::none;
    };

    switch (event.type()) {
        case EventType::mouseMoved: {
            desktop_.menuBarMenus().moved(p);
            // Pointer movement reaches the window under the pointer, whoever owns it (menus
            // highlight rows, this process's tracking areas see it); this process's window the
            // pointer left is told too, so that its tracking areas see the exit.
            const int32_t self = desktop_.hostApp().pid();
            const uint32_t under = ws.windowAt(p);
            const SimWindow* w = ws.window(under);
            const bool own = w && w->ownerPid == self;
            // The title-bar buttons light up under the pointer.
            const bool overLights = w && (w->spec.titled || own) && !w->fullScreen &&
                                    std::abs(local(*w).y - 14) <= 7 && local(*w).x >= 7 && local(*w).x <= 61;
            if (const uint32_t lights = overLights ? under : 0; lights != lightsHover_) {
                ws.contentChanged(std::exchange(lightsHover_, lights));
                ws.contentChanged(lights);
            }
            if (hoverWindow_ && hoverWindow_ != under)
                if (const SimWindow* left = ws.window(hoverWindow_))
                    handTo(desktop_.hostApp(), left->number, local(*left));
            hoverWindow_ = own ? under : 0;
            if (SimApp* app = w ? desktop_.app(w->ownerPid) : nullptr)
                handTo(*app, w->number, local(*w));
            return;
        }
        case EventType::leftMouseDown: {
            press_ = Press::none;
            if (desktop_.menuBarMenus().pressed(p)) {
                pressWindow_ = 0;
                return;
            }
            pressWindow_ = ws.windowAt(p);
            SimWindow* w = ws.window(pressWindow_);
            SimApp* app = w ? desktop_.app(w->ownerPid) : nullptr;
            if (!w)
                return;
            // A click on an application's window activates the application and raises the window.
            if (app && w->spec.layer == WindowLayer::normal && !w->spec.nonactivating &&
                app->activationPolicy() != ActivationPolicy::prohibited) {
                app->setKeyWindow(w->number);
                desktop_.activate(app->pid());
                ws.raise(w->number);
            }
            Point l = local(*w);
            if (int edges = ws.resizeEdgesAt(*w, p)) {
                press_ = Press::resize;
                resizeEdges_ = edges;
                resizeStart_ = w->frame;
                pressStart_ = p;
                return;
            }
            if (w->spec.titled && !w->fullScreen && l.y < WindowServer::titleBarHeight) {
                press_ = buttonAt(l);
                if (press_ == Press::none) {
                    press_ = Press::titleDrag;
                    pressStart_ = p;
                    windowStart_ = w->frame.origin;
                }
                return;
            }
            press_ = Press::content;
            if (app)
                handTo(*app, w->number, l);
            return;
        }
        case EventType::leftMouseDragged: {
            if (desktop_.menuBarMenus().tracking()) {
                desktop_.menuBarMenus().moved(p);
                return;
            }
            SimWindow* w = ws.window(pressWindow_);
            if (!w)
                return;
            if (press_ == Press::titleDrag) {
                Point origin{windowStart_.x + p.x - pressStart_.x, windowStart_.y + p.y - pressStart_.y};
                // The title bar never goes under the menu bar of the screen the pointer is on.
                for (const SimScreen& s : desktop_.screens())
                    if (s.frame.contains(p))
                        origin.y = std::max(origin.y, s.frame.minY() + Desktop::menuBarHeight);
                ws.setFrame(w->number, {origin, w->frame.size});
                if (w->spec.layer == WindowLayer::normal)
                    setTileOutline(tileFrameAt(p));
            } else if (press_ == Press::resize) {
                ws.resizeFromEdges(w->number, resizeStart_, resizeEdges_, p.x - pressStart_.x,
                                   p.y - pressStart_.y);
            } else if (press_ == Press::content) {
                if (SimApp* app = desktop_.app(w->ownerPid))
                    handTo(*app, w->number, local(*w));
            }
            return;
        }
        case EventType::leftMouseUp: {
            if (desktop_.menuBarMenus().released(p))
                return;
            Press which = press_;
            press_ = Press::none;
            const std::optional<Rect> tile = tileOutline_;
            setTileOutline(std::nullopt);
            SimWindow* w = ws.window(pressWindow_);
            SimApp* app = w ? desktop_.app(w->ownerPid) : nullptr;
            if (w && which == Press::titleDrag && tile)
                ws.setFrame(w->number, *tile);
            if (!w || !app)
                return;
            if (which == Press::content) {
                handTo(*app, w->number, local(*w));
            } else if (which != Press::titleDrag && which != Press::resize && which != Press::none &&
                       buttonAt(local(*w)) == which) {
                uint32_t n = w->number;
                if (which == Press::closeButton)
                    app->closeButton(n);
                else if (which == Press::minimiseButton)
                    app->minimiseButton(n);
                else
                    app->greenButton(n, event.flags() & EventFlag::option);
            }
            return;
        }
        default: {
            uint32_t n = ws.windowAt(p);
            const SimWindow* w = ws.window(n);
            if (SimApp* app = w ? desktop_.app(w->ownerPid) : nullptr)
                handTo(*app, n, local(*w));
            return;
        }
    }
}

std::optional<Rect> HidSystem::tileFrameAt(Point p) const {
    if (desktop_.systemMajorVersion < 15)
        return std::nullopt;
    const Preferences prefs = Preferences::domain(Preferences::windowManagerDomain);
    const bool edges = prefs.boolean("EnableTilingByEdgeDrag").value_or(true);
    const bool top = prefs.boolean("EnableTopTilingByEdgeDrag").value_or(true);
    // How near an edge the pointer must be, how far from a corner a side still tiles to a
    // quarter, and the margin around tiled windows.
    constexpr double edgeBand = 2, cornerShare = 0.15, gap = 8;
    for (const SimScreen& s : desktop_.screens()) {
        if (!s.frame.contains(p))
            continue;
        const Rect visible = desktop_.visibleFrame(s);
        const Rect area{visible.minX() + gap / 2, visible.minY() + gap / 2, visible.width() - gap,
                        visible.height() - gap};
        const bool left = p.x < s.frame.minX() + edgeBand, right = p.x >= s.frame.maxX() - edgeBand;
        Rect r;
        if ((left || right) && edges) {
            const double w = area.width() / 2;
            const double x = left ? area.minX() : area.minX() + w;
            if (p.y < area.minY() + area.height() * cornerShare)
                r = {x, area.minY(), w, area.height() / 2};
            else if (p.y >= area.maxY() - area.height() * cornerShare)
                r = {x, area.minY() + area.height() / 2, w, area.height() / 2};
            else
                r = {x, area.minY(), w, area.height()};
        } else if (p.y < s.frame.minY() + edgeBand && top) {
            r = area;
        } else {
            return std::nullopt;
        }
        return Rect{r.minX() + gap / 2, r.minY() + gap / 2, r.width() - gap, r.height() - gap};
    }
    return std::nullopt;
}

void HidSystem::setTileOutline(std::optional<Rect> outline) {
    if (outline == tileOutline_)
        return;
    auto& ws = desktop_.windowServer();
    const std::optional<Rect> before = std::exchange(tileOutline_, outline);
    // The outline's area redraws; the window server's damage observers draw the screen.
    for (const auto& r : {before, outline})
        if (r)
            ws.damageArea(*r);
}

void HidSystem::systemDefined(const Event& event) {
    if (event.subtype() != kAuxControlButtons)
        return;
    int key = static_cast<int>((event.data1() >> 16) & 0xFF);
    int state = static_cast<int>((event.data1() >> 8) & 0xFF);
    if (state != 0xA)
        return;
    if (key == kMute) {
        desktop_.muted = !desktop_.muted;
        return;
    }
    if (key != kSoundUp && key != kSoundDown)
        return;
    // Shift+Option makes quarter steps of the sixteen volume steps.
    bool fine =
        (event.flags() & (EventFlag::shift | EventFlag::option)) == (EventFlag::shift | EventFlag::option);
    double step = fine ? 1.0 / 64 : 1.0 / 16;
    double v = std::round(desktop_.volume / step) * step + (key == kSoundUp ? step : -step);
    desktop_.muted = false;
    desktop_.setVolume(v);
}

}  // namespace mac::sim
