// Random presses and releases through the dispatcher: whatever the fixes, the address bar and a
// grab do, every key-down and button press that the application receives gets exactly one key-up
// or release, no key-up, release or drag arrives without its press, and no modifier stays down.
// The seeds are fixed; CORVALEN_KEY_ROAD_SEED gives another seed and a long run.
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include "main/core/keys/EventDispatcher.h"
#include "platform/KeyCodes.h"
#include "tests/core/CoreFixture.h"
#include "tests/input/FakeEnvironment.h"

namespace cv {
namespace {

using T = mac::EventType;

// The keys the fixes care about, and a plain letter.
const std::vector<int64_t> keys = {mac::KeyCode::home,      mac::KeyCode::end,  mac::KeyCode::c,
                                   mac::KeyCode::x,         mac::KeyCode::v,    mac::KeyCode::y,
                                   mac::KeyCode::section,   mac::KeyCode::f4,   mac::KeyCode::f2,
                                   mac::KeyCode::backspace, mac::KeyCode::left, mac::KeyCode::returnKey,
                                   mac::KeyCode::f13,       mac::KeyCode::a,    mac::KeyCode::digits[0],
                                   mac::KeyCode::escape,    mac::KeyCode::tab,  mac::KeyCode::forwardDelete};
// Both parts are needed to act out a modifier: the event names the key that moved, while its flags
// give the state after the move.
struct Modifier {
    int64_t code;
    uint64_t flag;
};
const std::vector<Modifier> modifiers = {
    {59, Flag::control}, {58, Flag::option}, {56, Flag::shift}, {mac::KeyCode::leftCommand, Flag::command}};
const std::vector<const char*> bundles = {"com.apple.TextEdit", "com.apple.finder", "com.apple.Terminal"};

// The changing runs start with every fix on, like allOn, and then flip fixes, the application and
// the editing state while keys may be down.
enum class Switches { allOn, allOff, changing };

// What the application (or the address bar) has seen: how often each key and button is down.
struct AppView {
    // Counts instead of yes or no, so that a press delivered twice still shows after one release.
    // In buttons, index 0 is left and 1 is right.
    std::map<int64_t, int> held;
    int buttons[2] = {0, 0};
    uint64_t modifiers = 0;
    // Only ever combined with &=, so one broken rule stays recorded to the end of the run.
    bool consistent = true;

    // Reads the event as it came out of the dispatcher, which may have changed its key or flags,
    // so the counts follow what the application got and not what was typed.
    void receive(T type, const mac::Event& e) {
        const int64_t code = e.keyCode();
        const bool repeat = e.integerValue(mac::EventField::keyboardAutorepeat) != 0;
        switch (type) {
            case T::flagsChanged:
                modifiers = e.flags() & modifierMask;
                break;
            case T::leftMouseDown:
            case T::rightMouseDown:
                ++buttons[type == T::rightMouseDown];
                break;
            case T::leftMouseUp:
            case T::rightMouseUp:
                // The count drops first and is tested afterwards: a release without a press takes
                // it from 0 to -1, which fails the check. Key-ups in the default branch work the
                // same way.
                consistent &= --buttons[type == T::rightMouseUp] >= 0;
                break;
            case T::leftMouseDragged:
            case T::rightMouseDragged:
                consistent &= buttons[type == T::rightMouseDragged] > 0;
                break;
            case T::keyDown:
                // A repeat needs the key to be down already but adds nothing to the count, because
                // one key-up ends the press however often it repeated.
                if (repeat)
                    consistent &= held[code] > 0;
                else
                    ++held[code];
                break;
            default:
                consistent &= --held[code] >= 0;
                break;
        }
    }
    // Any count other than zero fails, negative ones included.
    bool allUp() const {
        for (auto [code, n] : held)
            if (n != 0)
                return false;
        return modifiers == 0 && buttons[0] == 0 && buttons[1] == 0;
    }
};

// An address bar that takes every key while it shows; what it got is its own view.
struct PropertyBar : AddressBar {
    AppView view;
    void show(bool on) { isShowing_ = on; }
    bool forward(const mac::Event& event) override {
        // While hidden it declines the event, which then goes on towards the application.
        if (!isShowing_)
            return false;
        view.receive(event.type(), event);
        return true;
    }
    bool showOverFinder() override { return true; }
    std::optional<mac::Rect> fileDialog(int32_t) override { return std::nullopt; }
    void showOverPanel(mac::Rect, int32_t) override {}
};

// A modifier-drag grab: a left or right press with Control and Option is taken, and the pointer
// held until a press or release ends the hold.
struct PropertyGrab : PointerWatcher {
    bool holding = false;
    PressDecision pressed(const ButtonPress& press, InputEnvironment&) override {
        // Comparing the masked flags with the whole mask demands both modifiers: Control alone is
        // passed on, Control+Option+Shift is taken.
        if (press.button > 1 ||
            (press.flags & (Flag::control | Flag::option)) != (Flag::control | Flag::option))
            return PressDecision::pass();
        holding = true;
        return PressDecision::taken({});
    }
    Follows follows() const override { return {.holds = true}; }
    bool holdsPointer() const override { return holding; }
    void heldEnd(mac::Point) override { holding = false; }
};

// The seed of a run, and how many runs: fixed, unless the environment asks for another.
std::pair<uint32_t, int> propertySeed(uint32_t fixed) {
    // The remainder keeps the three switch modes on different seeds. Their fixed seeds leave 5, 6
    // and 0 when divided by 7, so a given seed of 100 runs as 105, 106 and 100. The log prints the
    // sum, so to repeat a logged seed, subtract the remainder of its mode first.
    if (const char* text = std::getenv("CORVALEN_KEY_ROAD_SEED"); text && *text)
        return {static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) + fixed % 7, 20000};
    return {fixed, 300};
}

class KeyRoadPropertyTest : public test::CoreFixture, public ::testing::WithParamInterface<Switches> {};

TEST_P(KeyRoadPropertyTest, NoKeyStaysDown) {
    const auto [seed, runs] = propertySeed(20270101 + static_cast<uint32_t>(GetParam()));
    std::mt19937 random(seed);
    // Gives 0 to n - 1. n must not be zero, so callers check that a list that may be empty has
    // entries.
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    // The generator carries on from run to run, so a failing run can be reached again only by
    // going through the runs before it. Road, views and held keys start afresh each time.
    for (int run = 0; run < runs; ++run) {
        test::Road road;
        test::FakeEnvironment& env = road.env;
        if (GetParam() != Switches::allOff)
            env.allOn();
        env.app = KeyApp{700, bundles[pick(bundles.size())]};
        EventDispatcher& dispatcher = road.dispatcher;
        PropertyBar bar;
        dispatcher.setAddressBar(&bar);
        PropertyGrab grab;
        dispatcher.addPointerWatcher(grab);
        AppView app;
        // The keys held on the keyboard, in order of pressing. They may differ from what the
        // application sees, since a fix can swallow or replace a key.
        std::vector<int64_t> down;
        bool buttonDown[2] = {false, false};
        uint64_t flags = 0;
        std::string log = "seed " + std::to_string(seed) + " " + std::string(env.app->bundle) + "\n";

        // For pointer events the code is the button number, 0 for left and 1 for right.
        auto send = [&](T type, int64_t code, bool repeat = false) {
            const bool pointer = type != T::keyDown && type != T::keyUp && type != T::flagsChanged;
            auto e = pointer ? mac::Event::mouse(nullptr, type, {500, 400},
                                                 code == 1 ? mac::MouseButton::right : mac::MouseButton::left)
                             : mac::Event::keyboard(nullptr, static_cast<uint16_t>(code), type != T::keyUp);
            // The keyboard constructor knows only up and down, so a modifier event is built as a
            // key-down and becomes flagsChanged here.
            e.setType(type);
            // Home, End and Left carry the Fn flag on top of the held modifiers, as Mac keyboards
            // send them.
            e.setFlags(flags |
                       (code == mac::KeyCode::home || code == mac::KeyCode::end || code == mac::KeyCode::left
                            ? Flag::secondaryFn
                            : 0));
            e.setIntegerValue(mac::EventField::keyboardAutorepeat, repeat);
            // The input is logged before handle can change the event. What follows the arrow is
            // what the application received; nothing there means that the event was kept from it.
            log += std::to_string(int(type)) + ":" + std::to_string(code) + "/" +
                   std::to_string(flags >> 17) + (repeat ? "r" : "") + " -> ";
            if (dispatcher.handle(type, e, now())) {
                app.receive(type, e);
                log += std::to_string(e.keyCode()) + "/" + std::to_string((e.flags() & modifierMask) >> 17);
            }
            log += (app.consistent ? "\n" : " !!\n");
        };
        auto toggleModifier = [&](const Modifier& m) {
            // The flag flips before the event is sent, because flagsChanged reports the state
            // after the change.
            flags ^= m.flag;
            send(T::flagsChanged, m.code);
        };
        auto button = [&](int which) {
            const T press = which ? T::rightMouseDown : T::leftMouseDown;
            const T release = which ? T::rightMouseUp : T::leftMouseUp;
            send(buttonDown[which] ? release : press, which);
            buttonDown[which] = !buttonDown[which];
        };

        for (int step = 0; step < 60; ++step) {
            switch (pick(10)) {
                case 0:
                case 1:
                    // A key that is already down cannot be pressed again, so picking one makes
                    // this step do nothing.
                    if (int64_t k = keys[pick(keys.size())];
                        std::find(down.begin(), down.end(), k) == down.end()) {
                        down.push_back(k);
                        send(T::keyDown, k);
                    }
                    break;
                case 2:
                    if (!down.empty()) {
                        // Any held key may come up, not just the latest, so releases also arrive
                        // out of order.
                        size_t i = pick(down.size());
                        send(T::keyUp, down[i]);
                        down.erase(down.begin() + static_cast<long>(i));
                    }
                    break;
                case 3:
                    // Only the key pressed last repeats, as on a real keyboard.
                    if (!down.empty())
                        send(T::keyDown, down.back(), true);
                    break;
                case 4:
                    toggleModifier(modifiers[pick(modifiers.size())]);
                    break;
                case 5:
                    if (GetParam() == Switches::changing) {
                        // A key pressed under one set of fixes may now be released under another,
                        // and its key-up must still match the key-down that was delivered.
                        auto fix = Fix::allCases[pick(Fix::count)];
                        env.setOn(fix, !env.isSwitchedOn(fix));
                        env.app = KeyApp{700, bundles[pick(bundles.size())]};
                        env.editing = pick(2);
                    }
                    break;
                case 6:
                    // Keys may be down at this moment, so a press can go to the application and
                    // its release come while the bar shows, or the other way round.
                    bar.show(!bar.isShowing());
                    log += bar.isShowing() ? "bar opens\n" : "bar closes\n";
                    break;
                case 7:
                case 8:
                    button(static_cast<int>(pick(2)));
                    break;
                case 9:
                    if (int which = static_cast<int>(pick(2)); buttonDown[which])
                        send(which ? T::rightMouseDragged : T::leftMouseDragged, which);
                    break;
            }
        }
        // Everything still held is let go before the checks: keys first, then buttons, then
        // modifiers. Only after that can whatever the application still counts as down be blamed
        // on the dispatcher.
        while (!down.empty()) {
            send(T::keyUp, down.back());
            down.pop_back();
        }
        for (int which : {0, 1})
            if (buttonDown[which])
                button(which);
        for (const auto& m : modifiers)
            if (flags & m.flag)
                toggleModifier(m);

        // Order comes before the final count, so the log of a failure points to the first event
        // marked "!!".
        ASSERT_TRUE(app.consistent) << "run " << run << "\n" << log;
        ASSERT_TRUE(app.allUp()) << "run " << run << "\n" << log;
        ASSERT_TRUE(bar.view.consistent) << "run " << run << "\n" << log;
        // The dispatcher's own records must be empty as well: with nothing held, no key-up or
        // button release may still be awaited.
        EXPECT_EQ(dispatcher.pendingUp().size(), 0u);
        EXPECT_FALSE(dispatcher.pendingReleases().isPending(0));
        EXPECT_FALSE(dispatcher.pendingReleases().isPending(1));
    }
}

// Each mode is a test of its own with its own seed, so a failure names the mode it happened in.
INSTANTIATE_TEST_SUITE_P(Switches, KeyRoadPropertyTest,
                         ::testing::Values(Switches::allOn, Switches::allOff, Switches::changing));

}  // namespace
}  // namespace cv
