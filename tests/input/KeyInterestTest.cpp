// The key road asks a step only about the keys it marked: every step passes the keys it did not
// mark, and the marks are made again whenever a step's interest changes.
#include <functional>
#include <string>
#include <vector>

#include "main/core/keys/ConfigurableShortcuts.h"
#include "main/core/keys/CtrlAsCommand.h"
#include "main/core/keys/DockDigits.h"
#include "main/core/keys/FinderKeys.h"
#include "main/core/keys/HomeEnd.h"
#include "main/core/keys/KeyTrace.h"
#include "main/core/keys/PanelAddressBar.h"
#include "main/core/keys/SectionDelete.h"
#include "main/core/keys/WindowsShortcuts.h"
#include "platform/KeyCodes.h"
#include "tests/core/CoreFixture.h"
#include "tests/input/FakeEnvironment.h"
#include "tests/support/Modifiers.h"

namespace cv {
namespace {

using T = mac::EventType;
using cv::test::modifiers::C;
using cv::test::modifiers::M;
using cv::test::modifiers::O;
using cv::test::modifiers::S;

// An address bar over a file panel in every application, so the panel keys have work to do.
struct EveryPanelBar : AddressBar {
    bool forward(const mac::Event&) override { return false; }
    bool showOverFinder() override { return true; }
    std::optional<mac::Rect> fileDialog(int32_t) override { return mac::Rect{100, 100, 400, 300}; }
    void showOverPanel(mac::Rect, int32_t) override {}
};

class KeyInterestTest : public test::CoreFixture {};

TEST_F(KeyInterestTest, EveryStepPassesTheKeysItDidNotMark) {
    Shortcuts shortcuts;
    shortcuts.provide(ShortcutAction::openFinder, {.run = [] {}});
    shortcuts.provide(ShortcutAction::clipboardHistory, {.run = [] {}});
    ForceQuit forceQuit;
    EveryPanelBar bar;
    SectionDelete sectionDelete;
    WindowsShortcuts windowsShortcuts(forceQuit);
    ConfigurableShortcuts configurable(shortcuts);
    PanelAddressBar panelAddressBar;
    panelAddressBar.setAddressBar(&bar);
    FinderKeys finderKeys;
    finderKeys.addressBar = &bar;
    CtrlAsCommand ctrlAsCommand(finderKeys);
    DockDigits dockDigits;
    dockDigits.openDockApp = [](int) {};
    HomeEnd homeEnd;
    KeyTrace keyTrace;
    const std::vector<std::pair<const char*, KeyStep*>> steps = {
        {"section delete", &sectionDelete},
        {"windows shortcuts", &windowsShortcuts},
        {"configurable shortcuts", &configurable},
        {"panel address bar", &panelAddressBar},
        {"control as command", &ctrlAsCommand},
        {"dock digits", &dockDigits},
        {"home and end", &homeEnd},
        {"key trace", &keyTrace},
        {"finder keys", &finderKeys},
    };
    // Every fix on, in each application a step tells apart, with the self-test idle or running:
    // a key no step marked must come back untouched and uncounted.
    for (const char* bundle : {"com.apple.finder", "com.apple.TextEdit", "com.apple.Terminal"}) {
        for (bool selfTest : {false, true}) {
            test::FakeEnvironment env;
            env.allOn();
            env.app = KeyApp{700, bundle};
            env.selfTest = selfTest;
            for (const auto& [name, step] : steps) {
                SCOPED_TRACE(std::string(name) + " in " + bundle + (selfTest ? " during the self-test" : ""));
                KeyInterest keys;
                keys.markFor(0);
                step->markKeys(keys, env);
                for (int64_t code = 0; code < KeyInterest::codes; ++code)
                    for (uint64_t mods = 0; mods <= modifierMask; mods += S) {
                        const uint64_t flags = mods | Flag::secondaryFn;
                        if (keys.steps(code, flags) & 1)
                            continue;
                        const size_t usesBefore = env.uses.size();
                        std::function<void()> work;
                        KeyContext context(env, work);
                        KeyDecision d = step->decide({code, flags, false}, context, env);
                        if (d.kind != KeyDecision::Kind::next || env.uses.size() != usesBefore || work)
                            ADD_FAILURE() << "took key " << code << " flags 0x" << std::hex << flags
                                          << " without marking it";
                    }
            }
        }
    }
}

// A panel that takes every key while it is open, and says when it opens or closes.
struct TestPanel : KeyStep {
    bool open = false;
    std::vector<int64_t> asked;
    void setOpen(bool value) {
        open = value;
        keysChanged();
    }
    KeyDecision decide(const KeyPress& key, KeyContext&, InputEnvironment&) override {
        asked.push_back(key.code);
        return open ? KeyDecision::swallow() : KeyDecision::next();
    }
    void markKeys(KeyInterest& keys, InputEnvironment&) override {
        if (open)
            keys.addEveryKey();
    }
};

// A panel of an owner that marks nothing of its own: it is asked about every key.
struct UnmarkedPanel : KeyStep {
    std::vector<int64_t> asked;
    KeyDecision decide(const KeyPress& key, KeyContext&, InputEnvironment&) override {
        asked.push_back(key.code);
        return KeyDecision::next();
    }
};

TEST_F(KeyInterestTest, MarksAreMadeAgainWhenInterestChanges) {
    test::Road road;
    road.env.allOn();
    road.env.app = KeyApp{700, "com.apple.TextEdit"};
    auto press = [&](int64_t code, uint64_t flags = 0) {
        auto e = mac::Event::keyboard(nullptr, static_cast<uint16_t>(code), true);
        e.setFlags(flags);
        const bool passed = road.dispatcher.handle(T::keyDown, e, now());
        auto up = mac::Event::keyboard(nullptr, static_cast<uint16_t>(code), false);
        up.setFlags(flags);
        road.dispatcher.handle(T::keyUp, up, now());
        road.runQueued();
        return passed;
    };

    // The first key makes the marks; a panel added later joins them.
    EXPECT_TRUE(press(mac::KeyCode::a));
    TestPanel panel;
    road.dispatcher.addPanel(panel);
    EXPECT_TRUE(press(mac::KeyCode::a));
    EXPECT_TRUE(panel.asked.empty());
    panel.setOpen(true);
    EXPECT_FALSE(press(mac::KeyCode::a));
    EXPECT_FALSE(press(mac::KeyCode::home));
    EXPECT_EQ(panel.asked, (std::vector<int64_t>{mac::KeyCode::a, mac::KeyCode::home}));
    panel.setOpen(false);
    EXPECT_TRUE(press(mac::KeyCode::a));
    EXPECT_EQ(panel.asked.size(), 2u);

    // A panel that marks nothing of its own hears every key, put first or last.
    UnmarkedPanel first;
    road.dispatcher.addPanelFirst(first);
    EXPECT_TRUE(press(mac::KeyCode::b));
    EXPECT_EQ(first.asked, std::vector<int64_t>{mac::KeyCode::b});

    // A shortcut changed after the marks were made is taken at once; its old keys pass.
    const std::optional<Shortcut> before = Shortcuts::current(ShortcutAction::openFinder);
    road.shortcuts.set(ShortcutAction::openFinder, Shortcut(mac::KeyCode::k, C | O));
    EXPECT_FALSE(press(mac::KeyCode::k, C | O));
    EXPECT_EQ(road.performed, std::vector<std::string>{"openFinder"});
    if (before) {
        EXPECT_TRUE(press(before->code, before->mods));
    }
    EXPECT_EQ(road.performed.size(), 1u);

    // The self-test starting after the marks were made is traced from its first key.
    road.env.selfTest = true;
    press(mac::KeyCode::a);
    EXPECT_EQ(road.dispatcher.keyTrace().lines().size(), 1u);
    road.env.selfTest = false;
    press(mac::KeyCode::a);
    EXPECT_EQ(road.dispatcher.keyTrace().lines().size(), 1u);
}

TEST_F(KeyInterestTest, APanelThatOutlivesTheRoadForgetsIt) {
    TestPanel panel;
    {
        test::Road road;
        road.dispatcher.addPanel(panel);
    }
    panel.setOpen(true);
    EXPECT_TRUE(panel.open);
}

}  // namespace
}  // namespace cv
