/*
 * Plays the part of the person at a simulated desktop, turning calls such as click, drag or press
 * into HID events. Constructing a Scene replaces the process-wide main run loop and then the
 * desktop, so a second Scene takes both away from the first. Compound actions are built from
 * simpler ones, and their events all end in inject, which delivers an event before it lets the
 * virtual clock advance. The only state kept between actions is the desktop pointer and the last
 * mouse press, from which mouseDown works out click counts that mouseUp then repeats.
 */
#include "platform/sim/Scene.h"

#include <cmath>

#include "platform/RunLoop.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/KeyLayout.h"

namespace mac::sim {

namespace {

// Virtual time between two input events of the user.
constexpr double kStep = 0.008;
// Measured on the virtual clock, which barely moves during input: two clicks in a row at one point
// press about 0.016 s apart. A test that wants two separate single clicks there has to wait more
// than this interval between them.
constexpr double kDoubleClickInterval = 0.5;
// Walked forwards to press and backwards to release, so the modifier keys nest.
constexpr uint64_t kModifierOrder[] = {EventFlag::control, EventFlag::option, EventFlag::shift,
                                       EventFlag::command};

}  // namespace

Scene::Scene() : Scene(Options{}) {}

Scene::Scene(Options options) {
    // The new loop and clock go in before the desktop is made, so nothing the desktop schedules
    // can land on the old loop.
    RunLoop::resetMain(std::make_unique<VirtualClock>());
    // The pointer is not owned: the destructor frees nothing, and the desktop stays in place until
    // the next reset.
    desktop_ = &Desktop::reset();
    desktop_->permissions().accessibilityTrusted = options.accessibilityTrusted;
    desktop_->permissions().screenRecording = options.screenRecording;
}

Scene::~Scene() = default;

uint32_t Scene::addScreen(double width, double height, double scale) {
    if (desktop_->screens().empty())
        return desktop_->addScreen({0, 0, width, height}, scale);
    return addScreen(width, height, Side::right, scale);
}

uint32_t Scene::addScreen(double width, double height, Side side, double scale) {
    // With no primary screen to stand beside, `side` is ignored and the screen becomes the primary
    // one.
    if (desktop_->screens().empty())
        return desktop_->addScreen({0, 0, width, height}, scale);
    // Positions are measured from the first screen, not from the one added last, with y growing
    // downwards. Beside a 1440 by 900 primary, an 800 by 600 screen starts at (1440, 0) on the
    // right, (-800, 0) on the left, (0, -600) above and (0, 900) below.
    Rect p = desktop_->screens().front().frame;
    Rect r;
    switch (side) {
        case Side::right:
            r = {p.maxX(), p.minY(), width, height};
            break;
        case Side::left:
            r = {p.minX() - width, p.minY(), width, height};
            break;
        case Side::above:
            r = {p.minX(), p.minY() - height, width, height};
            break;
        case Side::below:
            r = {p.minX(), p.maxY(), width, height};
            break;
    }
    return desktop_->addScreen(r, scale);
}

GenericApp& Scene::launch(const std::string& bundleIdentifier, const std::string& name) {
    return launch<GenericApp>(bundleIdentifier, name);
}

uint32_t Scene::openWindow(SimApp& app, const std::string& title, Rect frame) {
    WindowSpec spec;
    spec.title = title;
    spec.frame = frame;
    return openWindow(app, spec);
}

uint32_t Scene::openWindow(SimApp& app, const WindowSpec& spec) {
    uint32_t n = app.openWindow(spec);
    // An application in the background stays there when it opens a window; only the one already in
    // front is activated again, now with the new window as its key window.
    if (desktop_->frontmostPid() == app.pid())
        desktop_->activate(app.pid());
    return n;
}

void Scene::inject(Event event) {
    desktop_->hid().inject(std::move(event));
    // The event and whatever it sets off are handled at the present time, before the step below
    // moves the clock.
    settle();
    // Input given during a modal session (from a timer acting as the person) is taken by the
    // session's own loop, in its mode.
    RunLoop::main().runFor(kStep, RunLoop::main().currentMode());
}

void Scene::keyDown(uint16_t keyCode, bool autorepeat) {
    Event e = Event::keyboard(nullptr, keyCode, true);
    e.setIntegerValue(EventField::keyboardAutorepeat, autorepeat ? 1 : 0);
    inject(std::move(e));
}

void Scene::keyUp(uint16_t keyCode) {
    inject(Event::keyboard(nullptr, keyCode, false));
}

void Scene::holdModifiers(uint64_t flags) {
    // A modifier that is already down is skipped, so no second press is sent for it. The state is
    // read again for each key because every injected event can change it.
    for (uint64_t f : kModifierOrder)
        if ((flags & f) && !(desktop_->hid().modifierFlags() & f)) {
            Event e = Event::keyboard(nullptr, *KeyLayout::modifierKey(f), true);
            // The keyboard reports modifier keys as flag changes, not as ordinary key-downs, so
            // the type is replaced after the event is built.
            e.setType(EventType::flagsChanged);
            inject(std::move(e));
        }
}

// Lets go of the named modifiers that are down, whoever pressed them: after holdModifiers(shift),
// a press with shift leaves Shift up.
void Scene::releaseModifiers(uint64_t flags) {
    for (auto it = std::rbegin(kModifierOrder); it != std::rend(kModifierOrder); ++it)
        if ((flags & *it) && (desktop_->hid().modifierFlags() & *it)) {
            Event e = Event::keyboard(nullptr, *KeyLayout::modifierKey(*it), false);
            e.setType(EventType::flagsChanged);
            inject(std::move(e));
        }
}

void Scene::press(uint16_t keyCode, uint64_t modifiers) {
    holdModifiers(modifiers);
    keyDown(keyCode);
    keyUp(keyCode);
    releaseModifiers(modifiers);
}

// Shift is pressed and released around each character that needs it, so such a character sends
// four events and a plain one two.
void Scene::type(const std::string& text) {
    for (char c : text)
        if (auto stroke = KeyLayout::strokeFor(c))
            press(stroke->keyCode, stroke->shift ? EventFlag::shift : 0);
}

void Scene::moveMouse(Point to) {
    inject(Event::mouse(nullptr, EventType::mouseMoved, to, MouseButton::left));
}

void Scene::mouseDown(Point at, MouseButton button) {
    Date now = RunLoop::main().now();
    // A press continues the run when it comes within the interval of the previous press and no
    // more than 4 points away on each axis. After a press at (100, 100), one at (103, 98) 0.016 s
    // later counts as 2, while one at (105, 100) starts again at 1.
    bool again = clickCount_ > 0 && now - lastClickTime_ <= kDoubleClickInterval &&
                 std::abs(at.x - lastClick_.x) <= 4 && std::abs(at.y - lastClick_.y) <= 4;
    clickCount_ = again ? clickCount_ + 1 : 1;
    // Each press becomes the reference for the next, so distance and time are not measured from
    // the start of the run.
    lastClick_ = at;
    lastClickTime_ = now;
    EventType t = button == MouseButton::left    ? EventType::leftMouseDown
                  : button == MouseButton::right ? EventType::rightMouseDown
                                                 : EventType::otherMouseDown;
    Event e = Event::mouse(nullptr, t, at, button);
    e.setIntegerValue(EventField::mouseClickState, clickCount_);
    inject(std::move(e));
}

void Scene::mouseUp(Point at, MouseButton button) {
    EventType t = button == MouseButton::left    ? EventType::leftMouseUp
                  : button == MouseButton::right ? EventType::rightMouseUp
                                                 : EventType::otherMouseUp;
    Event e = Event::mouse(nullptr, t, at, button);
    // The release carries the count of its press; the lower bound gives 1 when no press came
    // before.
    e.setIntegerValue(EventField::mouseClickState, std::max(clickCount_, 1));
    inject(std::move(e));
}

void Scene::click(Point at, uint64_t modifiers, MouseButton button) {
    holdModifiers(modifiers);
    // A repeated click at the same point sends no mouseMoved event between the presses.
    if (desktop_->hid().pointer() != at)
        moveMouse(at);
    mouseDown(at, button);
    mouseUp(at, button);
    releaseModifiers(modifiers);
}

void Scene::drag(Point from, Point to, int steps, uint64_t modifiers) {
    holdModifiers(modifiers);
    moveMouse(from);
    mouseDown(from);
    // Keeps the division below away from zero; at least one drag event is sent.
    steps = std::max(steps, 1);
    Point last = from;
    for (int i = 1; i <= steps; ++i) {
        // Each point is computed from the start instead of added to the last one, so rounding
        // errors do not build up on the way to `to`. From x 0 to 100 in 8 steps the points are
        // 12.5, 25, 37.5 and so on.
        Point p{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
        Event e = Event::mouse(nullptr, EventType::leftMouseDragged, p, MouseButton::left);
        // Deltas are whole numbers, rounded half away from zero: a move of 12.5 is reported as 13.
        e.setIntegerValue(EventField::mouseDeltaX, static_cast<int64_t>(std::lround(p.x - last.x)));
        e.setIntegerValue(EventField::mouseDeltaY, static_cast<int64_t>(std::lround(p.y - last.y)));
        last = p;
        inject(std::move(e));
    }
    // The button goes up before the modifiers do, so the drop still sees them held.
    mouseUp(to);
    releaseModifiers(modifiers);
}

void Scene::scrollLines(Point at, int lines, int horizontal) {
    if (desktop_->hid().pointer() != at)
        moveMouse(at);
    Event e = Event::scrollWheel(nullptr, ScrollUnit::line, lines, horizontal);
    // The wheel event is built without a position, so it is set here to match the pointer.
    e.setLocation(at);
    inject(std::move(e));
}

void Scene::scrollPixels(Point at, int pixels, int64_t phase, bool inverted) {
    if (desktop_->hid().pointer() != at)
        moveMouse(at);
    Event e = Event::scrollWheel(nullptr, ScrollUnit::pixel, pixels);
    e.setLocation(at);
    e.setIntegerValue(EventField::scrollPhase, phase);
    e.setDirectionInvertedFromDevice(inverted);
    inject(std::move(e));
}

void Scene::pressVolumeKey(int key, uint64_t flags) {
    // The key number fills the bits above the low 16: key 1 gives 0x10A00 here and 0x10B00 in the
    // second event. The pair makes one press.
    inject(Event::systemDefined(8, key * 65536 + 0xA00, -1, 0xA00 | flags));
    inject(Event::systemDefined(8, key * 65536 + 0xB00, -1, 0xB00 | flags));
}

void Scene::settle() {
    auto& loop = RunLoop::main();
    // Handling an event may queue more, so draining repeats until the stream is empty. The limit
    // keeps a handler that answers every event with another from hanging the test. Draining in the
    // current mode lets this work inside a modal session too.
    for (int i = 0; i < 1000; ++i) {
        loop.drain(loop.currentMode());
        if (!desktop_->hid().hasPending())
            break;
    }
}

void Scene::wait(double seconds) {
    RunLoop::main().runFor(seconds);
}

bool Scene::writePng(const std::string& path, double scale) {
    return DesktopRenderer::writePng(*desktop_, path, scale);
}

}  // namespace mac::sim
