#pragma once

#include <optional>
#include <string>
#include <vector>

#include "main/selftest/SelfTestParts.h"
#include "main/selftest/TestOperations.h"
#include "platform/Accessibility.h"
#include "platform/Events.h"

namespace cv {

struct RunningApp;

// The self-test part "shortcuts": the Windows key shortcuts pressed as the user would — ⌘E,
// Control+Shift+Escape with Activity Monitor, Control+Alt+Delete, PrtSc, the emoji picker,
// Mission Control, the first Dock application, Backspace in Spotlight over Finder and a bare
// tap of Command — each judged by the windows that appear, and each dismissed again; and the
// Dock's own fixes with the pointer: previews of Finder's windows, and new windows by a click.
class ShortcutsTest {
  public:
    explicit ShortcutsTest(RunningApp& app) : app_(app) {}

    static SelfTestPart part(RunningApp& app);
    static std::vector<std::string> checkNames();

    void run();

    // The number of windows in an application's "AXWindows"; 0 when it cannot be read.
    static int count(const mac::AXElement& app);
    // The value of the element's focused element when it is text, else "?".
    static std::string fieldText(const mac::AXElement& element);

  private:
    void commandE();
    void activityMonitor();
    void forceQuit();
    void printScreen();
    void emoji();
    void missionControl();
    void firstDockApp();
    void dock();
    // Posts a mouse event of the self-test's own at `at`, with `flags` held; after a stop, only
    // a release.
    void mouse(mac::EventType type, mac::Point at, mac::MouseButton button, uint64_t flags);
    void spotlight();
    void spotlightOverFinder();
    void commandTap();

    // Waits up to `seconds` for new windows since `snapshot`; the list that ended the wait, or
    // one more reading after a time-out or stop.
    std::vector<std::string> waitForNew(double seconds, const TestOperations::WindowCounts& snapshot);
    // Waits up to `seconds` for no new windows since `snapshot`; the list that is left.
    std::vector<std::string> waitForNone(double seconds, const TestOperations::WindowCounts& snapshot);
    void postCommandFlags(bool down);
    void pause(double seconds);

    RunningApp& app_;
};

}  // namespace cv
