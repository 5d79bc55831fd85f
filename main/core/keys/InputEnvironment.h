#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main/core/fixes/Fix.h"
#include "main/core/fixes/FixGate.h"
#include "main/core/fixes/Usage.h"
#include "platform/Clock.h"
#include "platform/Geometry.h"

namespace cv {

// The application that receives the keys.
struct KeyApp {
    // Questions about the bundle identifier whose answers are kept with the application, so that
    // the key road compares texts once per application rather than on every key.
    enum class Question : uint8_t { isFinder, ctrlExcluded, count };

    int32_t pid = 0;
    std::string bundle;
    // Per question: unknown (-1), false (0) or true (1). A new application is a new value and
    // starts with every answer unknown.
    mutable std::array<int8_t, size_t(Question::count)> answers = {-1, -1};
};

// What the event dispatcher asks of the world outside the event: the gate of the fixes, the
// application that has the keyboard focus, whether it is editing text, where the menu bar is,
// and where to queue work and count uses. The live environment asks the system; tests hand the
// dispatcher one of their own, so the key road can be driven as data.
class InputEnvironment {
  public:
    virtual ~InputEnvironment() = default;

    // The fixes' gate, read without a call: every event asks it.
    bool isOn(Fix fix) const { return gate_->isOn(fix); }
    bool isSwitchedOn(Fix fix) const { return gate_->isSwitchedOn(fix); }
    // For the window fixes, which judge the application that owns the window they act on.
    bool isOnForApp(Fix fix, std::optional<std::string_view> bundle) const {
        return gate_->isOnForApp(fix, bundle);
    }
    bool isOnForSomeApp(Fix fix) const { return gate_->isOnForSomeApp(fix); }
    std::optional<bool> isOnHeld(Fix fix) const { return gate_->isOnHeld(fix); }
    // The application whose window or panel has the keyboard focus, else the frontmost one. The
    // answer stays valid until the next call.
    virtual const std::optional<KeyApp>& keyApplication() = 0;
    // The answer of `keyApplication` while the environment holds it unchanged, read without a
    // call; nothing when it must be asked.
    const std::optional<KeyApp>* heldKeyApplication() const { return heldKeyApp_; }
    // Whether the application's focused element is a text field, text area or combo box.
    virtual bool isEditingText(int32_t pid) = 0;
    // Whether a point in window-server coordinates lies on a screen's menu bar. The bars are kept
    // as numbers and learnt again after the screens changed, so every scroll asks without a call.
    bool isOverMenuBar(mac::Point point) {
        if (!menuBarsKnown_)
            learnMenuBars();
        // The first screen that holds the point decides.
        for (const MenuBar& bar : menuBars_)
            if (point.x >= bar.minX && point.x < bar.maxX && point.y >= bar.minY && point.y < bar.maxY)
                return point.y < bar.bottom;
        return false;
    }
    // The global domain's natural-scrolling setting, read afresh.
    virtual bool readNaturalScrolling() = 0;
    // The general pasteboard's change count.
    virtual int64_t pasteboardChangeCount() = 0;
    // Whether the self-test runs: a flag the environment keeps, read on every key without a call.
    bool selfTestRunning() const { return *selfTestRunning_; }
    // Runs `work` on the main run loop after the current callback.
    virtual void queue(std::function<void()> work) = 0;
    // Counts a use of the fix at `now`, the time of the event that made it (the tap passes the
    // event's own time, so counting reads no clock). With the application's counts held, a use
    // is counted there without a call; otherwise `countUse` is asked.
    void used(Fix fix, mac::Date now, double burst = 0) {
        if (usage_)
            usage_->add(UsageItem{fix}, burst, now);
        else
            countUse(fix, now, burst);
    }
    // Counts the use as `used` does when that takes a few stores and no call; false, with nothing
    // counted, when `used` must be asked.
    bool usedQuickly(Fix fix, mac::Date now) { return usage_ && usage_->addQuickly(UsageItem{fix}, now); }

  protected:
    // A screen's frame in window-server coordinates and the bottom edge of its menu bar.
    struct MenuBar {
        double minX = 0, maxX = 0, minY = 0, maxY = 0;
        double bottom = 0;
    };

    // `selfTestRunning` and `gate` outlive the environment.
    InputEnvironment(const bool& selfTestRunning, const FixGate& gate)
        : selfTestRunning_(&selfTestRunning), gate_(&gate) {}

    // Reads the screens' menu bars and hands them to `setMenuBars`; asked before the first
    // question and after `forgetMenuBars`.
    virtual void learnMenuBars() = 0;
    void setMenuBars(std::vector<MenuBar> bars) {
        menuBars_ = std::move(bars);
        menuBarsKnown_ = true;
    }
    void forgetMenuBars() { menuBarsKnown_ = false; }
    // `app` stays the answer of `keyApplication` until this is called again; nothing stops it.
    void holdKeyApplication(const std::optional<KeyApp>* app) { heldKeyApp_ = app; }
    // Uses are counted in `usage`, which outlives the environment, and `countUse` is no longer
    // asked.
    void countUsesIn(Usage& usage) { usage_ = &usage; }
    // Counts a use where the environment holds no counts of the application.
    virtual void countUse(Fix fix, mac::Date now, double burst) {}

  private:
    const bool* selfTestRunning_;
    const FixGate* gate_;
    std::vector<MenuBar> menuBars_;
    bool menuBarsKnown_ = false;
    const std::optional<KeyApp>* heldKeyApp_ = nullptr;
    Usage* usage_ = nullptr;
};

}  // namespace cv
