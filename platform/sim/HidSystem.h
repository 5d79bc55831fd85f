#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/Clock.h"
#include "platform/EventTap.h"
#include "platform/Events.h"
#include "platform/Geometry.h"

namespace mac::sim {

class Desktop;
class SimApp;

// The session's event stream. Every event, whether from the hardware or posted, enters at the
// head and goes through, in order: the taps inserted at the head (newest first), delivery to
// applications (keys to the key focus, mouse to the window under the pointer, title-bar drags
// and buttons handled by the window server), then the taps appended at the tail. System-defined
// events (the volume keys) go to the system and no tap sees them.
//
// Delivery routes an event by the windows as they stand when the stream reaches it. The other
// simulated applications react at once; this process, like a Mac application, finds the events
// routed to it in its own queue and handles them in order once the stream has routed all it
// holds. So what this process does with one event (a panel that stops taking the mouse, a window
// raised) changes where later input goes, not where the events already queued behind it went.
class HidSystem {
  public:
    explicit HidSystem(Desktop& desktop);
    ~HidSystem();

    // Taps.
    uint64_t addTap(TapPlacement placement, TapKind kind, EventMask mask, EventTap::Callback callback);
    void removeTap(uint64_t id);
    bool tapExists(uint64_t id) const;
    void setTapEnabled(uint64_t id, bool enabled);
    bool tapEnabled(uint64_t id) const;
    size_t tapCount() const { return taps_.size(); }
    // How long a filtering tap's callback may take before the system disables the tap, measured
    // both on the wall clock and on the main run loop's clock.
    void setTapTimeout(TimeInterval seconds) { tapTimeout_ = seconds; }
    // Secure input: disables every enabled tap and tells each one.
    void disableTapsForUserInput();

    // Hardware input from the fixture: stamped with the clock's time; modifier keys update the
    // HID modifier state.
    void inject(Event event);
    // An event posted at the HID event tap. Any thread.
    void post(const Event& event);
    // Runs every queued event through the stream. Main thread.
    void processPending();
    bool hasPending() const;

    uint64_t modifierFlags() const { return modifiers_; }
    // The modifiers of the keyboard and of programs' posted flag changes together: a program
    // that posts a modifier's flags-changed event holds that modifier until it posts its release.
    uint64_t combinedModifierFlags() const { return modifiers_ | postedModifiers_; }
    Point pointer() const { return pointer_; }
    void setPointer(Point p) { pointer_ = p; }

    // Handlers that take keys before the key focus (system shortcuts). A handler answering true
    // consumes the key-down; its key-up is then consumed too.
    void addSystemKeyHandler(std::function<bool(const Event&)> handler);
    // This process's observers of every mouse event, wherever the pointer is, as an application
    // tracking its open menu does. They see it from this process's queue, just before it would
    // handle the event itself, and can neither change nor consume it.
    void addMouseObserver(std::function<void(const Event&)> observer);

    // The window whose close, minimise and green buttons the pointer rests over, 0 for none:
    // they show their colours even when the window is not the active one.
    uint32_t lightsHoverWindow() const { return lightsHover_; }

    // The simulated Mac's own edge tiling: while a window dragged by its title bar would tile on
    // release (the pointer at a screen's side, a corner or the menu bar, with tiling on in
    // window management's settings), the frame it would take; the screen outlines it.
    std::optional<Rect> tileOutline() const { return tileOutline_; }

    // Events that reached delivery, for tests and benchmarks.
    uint64_t deliveredCount() const { return delivered_; }

  private:
    struct Tap {
        uint64_t id;
        TapPlacement placement;
        TapKind kind;
        EventMask mask;
        std::shared_ptr<EventTap::Callback> callback;
        bool enabled = true;
    };
    struct Pending {
        Event event;
    };

    void schedule();
    void run(Event event);
    // Runs the taps of one placement; answers false when the event was dropped.
    bool runTaps(TapPlacement placement, Event& event, bool deliveredAlready);
    void notifyDisabled(uint64_t id, EventType why);
    void deliver(const Event& event);
    // Hands a routed event to its application: at once for the other simulated applications,
    // through this process's queue for this one.
    void handOver(const SimApp& app, std::function<void()> handle);
    void deliverMouse(const Event& event);
    // The frame a title-bar drag released at `p` tiles its window to; none away from the edges
    // or with tiling off.
    std::optional<Rect> tileFrameAt(Point p) const;
    void setTileOutline(std::optional<Rect> outline);
    void systemDefined(const Event& event);
    // Follows one press or release of a modifier key into `modifiers_`.
    void modifierKeyChanged(uint16_t keyCode);
    Tap* findTap(uint64_t id);
    const Tap* findTap(uint64_t id) const;

    Desktop& desktop_;
    std::vector<Tap> taps_;
    TimeInterval tapTimeout_ = 1.0;
    mutable std::mutex queueMutex_;
    std::deque<Event> queue_;
    // Events routed to this process and not yet handled, in order: those routed since the last
    // batch began, and what is left of the batch being handled. Main thread.
    std::vector<std::function<void()>> hostQueue_;
    std::deque<std::function<void()>> hostBatch_;
    bool scheduled_ = false;
    // The stream is routing an event (its lock is held); the taps whose callbacks run, and those
    // of them the system stopped waiting for.
    int routing_ = 0;
    std::vector<uint64_t> busyTaps_;
    std::vector<uint64_t> abandonedTaps_;
    std::shared_ptr<bool> alive_;
    uint64_t modifiers_ = 0;
    std::atomic<uint64_t> postedModifiers_ = 0;
    // The modifier keys held down, by key code.
    std::vector<uint16_t> heldModifierKeys_;
    Point pointer_;
    uint64_t delivered_ = 0;
    std::vector<std::function<bool(const Event&)>> systemKeyHandlers_;
    std::vector<uint16_t> systemKeysDown_;
    std::vector<std::function<void(const Event&)>> mouseObservers_;

    // Mouse tracking between a press and its release.
    uint32_t pressWindow_ = 0;
    // This process's window the pointer last moved over, told again when the pointer leaves it
    // so that its tracking areas see the exit.
    uint32_t hoverWindow_ = 0;
    uint32_t lightsHover_ = 0;
    std::optional<Rect> tileOutline_;
    enum class Press { none, content, titleDrag, resize, closeButton, minimiseButton, greenButton };
    Press press_ = Press::none;
    Point pressStart_;
    Point windowStart_;
    Rect resizeStart_;
    int resizeEdges_ = 0;
};

}  // namespace mac::sim
