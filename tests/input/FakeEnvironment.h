#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main/core/keys/EventDispatcher.h"
#include "main/core/keys/ForceQuit.h"
#include "main/core/keys/InputEnvironment.h"
#include "main/core/shortcuts/Shortcuts.h"

namespace cv::test {

// An environment for driving the dispatcher as data: the fixes that may act, the application
// that has the keys, and records of the work queued and the uses counted.
class FakeEnvironment : public InputEnvironment {
  public:
    FakeEnvironment() : InputEnvironment(selfTest, gate) {}

    FixGate gate;
    std::optional<KeyApp> app;
    bool editing = false;
    bool natural = true;
    bool selfTest = false;
    int64_t changeCount = 0;

    std::vector<std::function<void()>> queued;
    std::vector<Fix> uses;
    int contextReads = 0;
    int editingReads = 0;

    void setOn(Fix fix, bool on = true) { gate.setSwitchedOn(fix, on); }
    void allOn() {
        for (auto f : Fix::allCases)
            setOn(f);
    }

    const std::optional<KeyApp>& keyApplication() override {
        ++contextReads;
        return app;
    }
    bool isEditingText(int32_t) override {
        ++editingReads;
        return editing;
    }
    // The pointer is on a menu bar everywhere, or nowhere (as at the start).
    void setOverMenuBar(bool over) {
        constexpr double far = 1e9;
        setMenuBars(over ? std::vector<MenuBar>{{-far, far, -far, far, far}} : std::vector<MenuBar>{});
    }
    void learnMenuBars() override { setOverMenuBar(false); }
    bool readNaturalScrolling() override { return natural; }
    int64_t pasteboardChangeCount() override { return changeCount; }
    void queue(std::function<void()> work) override { queued.push_back(std::move(work)); }
    void countUse(Fix fix, mac::Date, double) override { uses.push_back(fix); }

    // The application is held, as the live environment holds it until the focus may have moved,
    // and uses are counted in `usage` instead of noted in `uses`.
    void holdApplication() { holdKeyApplication(&app); }
    void countIn(Usage& usage) { countUsesIn(usage); }
};

// A dispatcher on a fake environment. The work it queues is named in `performed` when run:
// the shortcut actions that the application provides, the Dock's applications, the screenshot
// and Force Quit.
struct Road {
    Road() {
        for (ShortcutAction action : {ShortcutAction::openFinder, ShortcutAction::lockScreen,
                                      ShortcutAction::taskView, ShortcutAction::emoji, ShortcutAction::snip,
                                      ShortcutAction::plainPaste, ShortcutAction::clipboardHistory})
            shortcuts.provide(action, {.run = [this, action] { performed.emplace_back(action.rawValue()); },
                                       .countsItself = action == ShortcutAction::clipboardHistory});
        dispatcher.dockDigits().openDockApp = [this](int index) {
            performed.push_back("dock app " + std::to_string(index + 1));
        };
        dispatcher.windowsShortcuts().takeScreenshot = [this] { performed.push_back("screenshot"); };
        dispatcher.windowsShortcuts().openForceQuit = [this] { performed.push_back("force quit"); };
    }
    Road(const Road&) = delete;

    // Runs the queued work.
    void runQueued() {
        auto work = std::move(env.queued);
        env.queued.clear();
        for (auto& w : work)
            w();
    }

    FakeEnvironment env;
    Shortcuts shortcuts;
    ForceQuit forceQuit;
    EventDispatcher dispatcher{env, shortcuts, forceQuit};
    std::vector<std::string> performed;
};

}  // namespace cv::test
