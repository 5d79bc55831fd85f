/*
 * Turns the host's key, button, pointer and scroll input into Mac events and sends each one
 * through inject to the HID system. Three lists hold the Mac key codes and SDL buttons now down,
 * in the order of their presses; they drop changes that change nothing, pick the drag events and
 * tell releaseAll what to let go. Button and scroll input first passes through mouseMoved, so
 * pointer_ is current before anything happens at that place. A smooth scroll stays open across
 * calls until a timer on the main run loop, or releaseAll, ends it.
 */
#include "platform/sim/viewer/HostInput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/Events.h"
#include "platform/Preferences.h"
#include "platform/sim/HidSystem.h"
#include "platform/sim/viewer/HostKeys.h"

namespace mac::sim {

namespace {

// Pixels of continuous scrolling for one line of a touchpad's smooth scroll.
constexpr double kPixelsPerLine = 10;
// A smooth scroll ends when no more comes for this long.
constexpr double kScrollEndDelay = 0.15;
constexpr int kPhaseBegan = 1, kPhaseChanged = 2, kPhaseEnded = 4;
constexpr int16_t kAuxControlButtons = 8;

// A modifier travels as a keyboard event whose type is changed afterwards, so the key code is kept
// while listeners see flagsChanged instead of a key going down or up.
Event modifierEvent(uint16_t code, bool down) {
    Event e = Event::keyboard(nullptr, code, down);
    e.setType(EventType::flagsChanged);
    return e;
}

struct Button {
    EventType down, up, dragged;
    MouseButton button;
    int number;
};

// SDL counts the middle button before the right one, a Mac after it: SDL 2 becomes 2, SDL 3
// becomes 1, SDL 4 becomes 3. All buttons but left and right share MouseButton::center, so only
// the number tells them apart.
Button buttonFor(int sdlButton) {
    switch (sdlButton) {
        case 1:
            return {EventType::leftMouseDown, EventType::leftMouseUp, EventType::leftMouseDragged,
                    MouseButton::left, 0};
        case 3:
            return {EventType::rightMouseDown, EventType::rightMouseUp, EventType::rightMouseDragged,
                    MouseButton::right, 1};
        default:
            // Middle is button 2, the extra buttons 3 and 4, as a Mac numbers them.
            return {EventType::otherMouseDown, EventType::otherMouseUp, EventType::otherMouseDragged,
                    MouseButton::center, sdlButton == 2 ? 2 : sdlButton - 1};
    }
}

}  // namespace

HostInput::HostInput(HidSystem& hid, bool swapOptionCommand) : hid_(hid), swap_(swapOptionCommand) {}

// The timer's callback holds this object's address, so a timer still waiting must not outlive it.
HostInput::~HostInput() {
    if (scrollEnd_)
        scrollEnd_->invalidate();
}

void HostInput::inject(Event e) {
    hid_.inject(std::move(e));
}

void HostInput::key(int scancode, bool down, bool repeat) {
    auto key = hostKey(scancode, swap_);
    if (!key) {
        // insert reports true only for a code not yet in the set, so a key held down and repeating
        // is logged once.
        if (unknownLogged_.insert(scancode).second)
            std::fprintf(stderr, "corvalen-sim: host key with scan code %d has no Mac key; ignored\n",
                         scancode);
        return;
    }
    switch (key->kind) {
        case HostKey::Kind::volume:
            // The host's press sends both halves, down and up, at once. Its release and repeats
            // are ignored, so a volume key is never counted as held.
            if (down && !repeat) {
                // The button number goes above the low 16 bits and the state below it: mute, 7,
                // sends 0x70A00 and then 0x70B00.
                const int64_t data = key->code * 65536;
                inject(Event::systemDefined(kAuxControlButtons, data + 0xA00, -1, 0xA00));
                inject(Event::systemDefined(kAuxControlButtons, data + 0xB00, -1, 0xB00));
            }
            return;
        case HostKey::Kind::capsLock:
            // Caps Lock changes the flags once per press.
            if (down && !repeat)
                inject(modifierEvent(key->code, true));
            return;
        case HostKey::Kind::modifier: {
            if (repeat)
                return;
            auto it = std::find(modifiers_.begin(), modifiers_.end(), key->code);
            // True for a second press of a held modifier and for the release of one that is not
            // held. Past this point a release has found its entry, which the erase below depends
            // on.
            if (down == (it != modifiers_.end()))
                return;  // already in that state
            if (down)
                modifiers_.push_back(key->code);
            else
                modifiers_.erase(it);
            inject(modifierEvent(key->code, down));
            return;
        }
        case HostKey::Kind::key: {
            auto it = std::find(keys_.begin(), keys_.end(), key->code);
            const bool wasDown = it != keys_.end();
            if (!down && !wasDown)
                return;  // its press went elsewhere (the window had no focus then)
            if (!down)
                keys_.erase(it);
            else if (!wasDown)
                keys_.push_back(key->code);
            Event e = Event::keyboard(nullptr, key->code, down);
            // A repeat counts as one only if the first press was seen here. When a key was already
            // held as the window got the focus, its first repeat arrives as a fresh press.
            if (down)
                e.setIntegerValue(EventField::keyboardAutorepeat, repeat && wasDown ? 1 : 0);
            inject(std::move(e));
            return;
        }
    }
}

// An unchanged place sends nothing, which lets mouseButton and scroll call this every time without
// adding empty moves.
void HostInput::mouseMoved(Point at) {
    if (at == pointer_)
        return;
    EventType type = EventType::mouseMoved;
    MouseButton button = MouseButton::left;
    // The button held longest names the drag: with left pressed and then right, moves are left
    // drags until left goes up, then right drags.
    if (!buttons_.empty()) {
        const Button b = buttonFor(buttons_.front());
        type = b.dragged;
        button = b.button;
    }
    Event e = Event::mouse(nullptr, type, at, button);
    // The deltas need the old place, so pointer_ changes only after both are taken. They are
    // rounded to whole numbers: from 10.4 to 12 gives 2.
    e.setIntegerValue(EventField::mouseDeltaX, std::lround(at.x - pointer_.x));
    e.setIntegerValue(EventField::mouseDeltaY, std::lround(at.y - pointer_.y));
    pointer_ = at;
    inject(std::move(e));
}

void HostInput::mouseButton(int sdlButton, bool down, int clicks, Point at) {
    // The move goes out before the list changes, so the way to a press is still a plain move and
    // the way to a release still a drag.
    mouseMoved(at);
    auto it = std::find(buttons_.begin(), buttons_.end(), sdlButton);
    if (down == (it != buttons_.end()))
        return;
    if (down)
        buttons_.push_back(sdlButton);
    else
        buttons_.erase(it);
    const Button b = buttonFor(sdlButton);
    Event e = Event::mouse(nullptr, down ? b.down : b.up, at, b.button);
    e.setIntegerValue(EventField::mouseButtonNumber, b.number);
    // A count of 0 from the host is sent as a single click.
    e.setIntegerValue(EventField::mouseClickState, std::max(clicks, 1));
    inject(std::move(e));
}

void HostInput::scroll(int linesY, int linesX, double preciseY, double preciseX, Point at) {
    mouseMoved(at);
    // Any fraction, or no whole notch at all, means smooth: 0.3 lines is smooth, and so is 2.0
    // with both line counts 0, while 1.0 with one notch is a wheel turn.
    const bool smooth =
        preciseY != std::round(preciseY) || preciseX != std::round(preciseX) || (linesY == 0 && linesX == 0);
    if (!smooth) {
        // The simulated Mac's own setting turns the wheel: with natural scrolling (its default)
        // a notch away from the person moves the content up, and the event says it was inverted
        // from the device, as a Mac's does.
        const bool natural = Preferences::global().boolean("com.apple.swipescrolldirection").value_or(true);
        Event e = Event::scrollWheel(nullptr, ScrollUnit::line, natural ? -linesY : linesY,
                                     natural ? -linesX : linesX);
        e.setLocation(at);
        e.setDirectionInvertedFromDevice(natural);
        inject(std::move(e));
        return;
    }
    // Here 0.3 lines become 3 pixels. The natural scrolling setting is not consulted on this path:
    // the amounts keep their sign and the event is marked as inverted.
    Event e = Event::scrollWheel(nullptr, ScrollUnit::pixel,
                                 static_cast<int32_t>(std::lround(preciseY * kPixelsPerLine)),
                                 static_cast<int32_t>(std::lround(preciseX * kPixelsPerLine)));
    e.setLocation(at);
    e.setIntegerValue(EventField::scrollPhase, scrolling_ ? kPhaseChanged : kPhaseBegan);
    e.setDirectionInvertedFromDevice(true);
    scrolling_ = true;
    inject(std::move(e));
    // Each event starts the wait again, so it counts from the last one: events at 0, 0.1 and 0.2
    // seconds end the scroll at 0.35.
    if (scrollEnd_)
        scrollEnd_->invalidate();
    scrollEnd_ = RunLoop::main().scheduleTimer(
        kScrollEndDelay, false, [this](Timer&) { endScroll(); }, RunLoopMode::common);
}

void HostInput::endScroll() {
    // After releaseAll has ended a scroll its timer may still fire; the flag keeps a second end
    // out of the stream.
    if (!scrolling_)
        return;
    scrolling_ = false;
    Event e = Event::scrollWheel(nullptr, ScrollUnit::pixel, 0);
    e.setLocation(pointer_);
    e.setIntegerValue(EventField::scrollPhase, kPhaseEnded);
    e.setDirectionInvertedFromDevice(true);
    inject(std::move(e));
}

// Once the lists are empty, a release the host still delivers for one of these keys or buttons
// finds no entry and is dropped.
void HostInput::releaseAll() {
    endScroll();
    // The loop runs over a copy, so it stays valid if the list changes while events go out. Keys
    // go up before modifiers, so a shortcut's key is released with its modifiers still down.
    for (uint16_t code : std::vector(keys_))
        inject(Event::keyboard(nullptr, code, false));
    keys_.clear();
    // The modifier pressed last goes up first, as nested presses unwind.
    for (auto it = modifiers_.rbegin(); it != modifiers_.rend(); ++it)
        inject(modifierEvent(*it, false));
    modifiers_.clear();
    for (int b : std::vector(buttons_)) {
        const Button button = buttonFor(b);
        Event e = Event::mouse(nullptr, button.up, pointer_, button.button);
        e.setIntegerValue(EventField::mouseButtonNumber, button.number);
        inject(std::move(e));
    }
    buttons_.clear();
}

}  // namespace mac::sim
