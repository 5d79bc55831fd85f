#pragma once

#include <cstdint>
#include <functional>

#include "main/core/keys/InputEnvironment.h"
#include "platform/Geometry.h"

namespace cv {

// A mouse button press as the pointer road sees it: the button (0 left, 1 right, 2 middle, ...),
// where it happened in window-server coordinates and the flags held.
struct ButtonPress {
    int64_t button = 0;
    mac::Point at;
    uint64_t flags = 0;
};

// What a watcher decides for a press: let it go on, or take it (its release is dropped too) and
// queue work.
struct PressDecision {
    bool take = false;
    std::function<void()> work;

    static PressDecision pass(std::function<void()> work = {}) { return {false, std::move(work)}; }
    static PressDecision taken(std::function<void()> work) { return {true, std::move(work)}; }
};

// A feature that follows the pointer: it may take a button press at the head of the event
// stream, and hears movement, drags and releases from the listen-only tap at the tail. Every
// member answers at once; longer work is queued.
class PointerWatcher {
  public:
    virtual ~PointerWatcher() = default;
    virtual PressDecision pressed(const ButtonPress& press, InputEnvironment& env) {
        return PressDecision::pass();
    }
    // What the watcher hears besides presses, asked once when it is added: a pointer move comes
    // only to the watchers that follow moves, and so on.
    struct Follows {
        bool moves = false;
        bool drags = false;
        bool releases = false;
        // May hold the pointer (see `holdsPointer`): only these are asked on every drag.
        bool holds = false;
    };
    virtual Follows follows() const { return {}; }
    // `now` is the event's own time.
    virtual void moved(mac::Point at, mac::Date now, InputEnvironment& env) {}
    virtual void dragged(mac::Point at, InputEnvironment& env) {}
    virtual void released(mac::Point at, InputEnvironment& env) {}

    // A watcher that holds the pointer (a grab under way) owns the drags and releases of the left
    // and right buttons at the head of the stream: they reach no application. Any press of either
    // button ends the hold before the press is handled as usual.
    virtual bool holdsPointer() const { return false; }
    virtual void heldDrag(mac::Point at) {}
    virtual void heldEnd(mac::Point at) {}
};

}  // namespace cv
