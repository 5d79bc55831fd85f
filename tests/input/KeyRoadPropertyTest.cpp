// Random presses and releases through the dispatcher: whatever the fixes do, every key-down that
// the application receives gets exactly one key-up with the same code, and no modifier stays
// down.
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
struct Modifier {
    int64_t code;
    uint64_t flag;
};
const std::vector<Modifier> modifiers = {
    {59, Flag::control}, {58, Flag::option}, {56, Flag::shift}, {mac::KeyCode::leftCommand, Flag::command}};
const std::vector<const char*> bundles = {"com.apple.TextEdit", "com.apple.finder", "com.apple.Terminal"};

enum class Switches { allOn, allOff, changing };

// What the application has seen: how often each key is down.
struct AppView {
    std::map<int64_t, int> held;
    uint64_t modifiers = 0;
    bool consistent = true;

    void receive(T type, const mac::Event& e) {
        const int64_t code = e.keyCode();
        const bool repeat = e.integerValue(mac::EventField::keyboardAutorepeat) != 0;
        if (type == T::flagsChanged) {
            modifiers = e.flags() & modifierMask;
        } else if (type == T::keyDown && repeat) {
            consistent &= held[code] > 0;
        } else if (type == T::keyDown) {
            ++held[code];
        } else if (--held[code] < 0) {
            consistent = false;
        }
    }
    bool allUp() const {
        for (auto [code, n] : held)
            if (n != 0)
                return false;
        return modifiers == 0;
    }
};

class KeyRoadPropertyTest : public test::CoreFixture, public ::testing::WithParamInterface<Switches> {};

TEST_P(KeyRoadPropertyTest, NoKeyStaysDown) {
    std::mt19937 random(20270101 + static_cast<int>(GetParam()));
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    for (int run = 0; run < 300; ++run) {
        test::Road road;
        test::FakeEnvironment& env = road.env;
        if (GetParam() != Switches::allOff)
            env.allOn();
        env.app = KeyApp{700, bundles[pick(bundles.size())]};
        EventDispatcher& dispatcher = road.dispatcher;
        AppView app;
        std::vector<int64_t> down;
        uint64_t flags = 0;
        std::string log = std::string(env.app->bundle) + "\n";

        auto send = [&](T type, int64_t code, bool repeat = false) {
            auto e = mac::Event::keyboard(nullptr, static_cast<uint16_t>(code), type != T::keyUp);
            e.setType(type);
            e.setFlags(flags |
                       (code == mac::KeyCode::home || code == mac::KeyCode::end || code == mac::KeyCode::left
                            ? Flag::secondaryFn
                            : 0));
            e.setIntegerValue(mac::EventField::keyboardAutorepeat, repeat);
            log += std::to_string(int(type)) + ":" + std::to_string(code) + "/" +
                   std::to_string(flags >> 17) + (repeat ? "r" : "") + " -> ";
            if (dispatcher.handle(type, e, now())) {
                app.receive(type, e);
                log += std::to_string(e.keyCode()) + "/" + std::to_string((e.flags() & modifierMask) >> 17);
            }
            log += (app.consistent ? "\n" : " !!\n");
        };
        auto toggleModifier = [&](const Modifier& m) {
            flags ^= m.flag;
            send(T::flagsChanged, m.code);
        };

        for (int step = 0; step < 60; ++step) {
            switch (pick(6)) {
                case 0:
                case 1:
                    if (int64_t k = keys[pick(keys.size())];
                        std::find(down.begin(), down.end(), k) == down.end()) {
                        down.push_back(k);
                        send(T::keyDown, k);
                    }
                    break;
                case 2:
                    if (!down.empty()) {
                        size_t i = pick(down.size());
                        send(T::keyUp, down[i]);
                        down.erase(down.begin() + static_cast<long>(i));
                    }
                    break;
                case 3:
                    if (!down.empty())
                        send(T::keyDown, down.back(), true);
                    break;
                case 4:
                    toggleModifier(modifiers[pick(modifiers.size())]);
                    break;
                case 5:
                    if (GetParam() == Switches::changing) {
                        auto fix = Fix::allCases[pick(Fix::count)];
                        env.setOn(fix, !env.isSwitchedOn(fix));
                        env.app = KeyApp{700, bundles[pick(bundles.size())]};
                        env.editing = pick(2);
                    }
                    break;
            }
        }
        while (!down.empty()) {
            send(T::keyUp, down.back());
            down.pop_back();
        }
        for (const auto& m : modifiers)
            if (flags & m.flag)
                toggleModifier(m);

        ASSERT_TRUE(app.consistent) << "run " << run << "\n" << log;
        ASSERT_TRUE(app.allUp()) << "run " << run << "\n" << log;
        EXPECT_EQ(dispatcher.pendingUp().size(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Switches, KeyRoadPropertyTest,
                         ::testing::Values(Switches::allOn, Switches::allOff, Switches::changing));

}  // namespace
}  // namespace cv
