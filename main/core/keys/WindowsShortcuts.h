#pragma once

#include <string>
#include <string_view>

#include "main/core/keys/KeyFix.h"

namespace cv {

// The hard-wired Windows keys: PrtSc takes a screenshot, Alt+F4 closes Finder's window or quits
// the application, Control+Alt+Delete brings up Force Quit.
class WindowsShortcuts : public KeyFix {
  public:
    KeyDecision decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) override;
};

// Control+Alt with a digit 1 to 9 opens that application of the Dock, Control+Option playing the
// Windows key.
class DockDigits : public KeyFix {
  public:
    KeyDecision decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) override;
};

// Opens the application with that bundle identifier (launching it, or bringing it to the front)
// without waiting; false when no such application is installed.
bool openApp(const std::string& bundleIdentifier);

// Brings up the system's Force Quit window: through Finder when one of Corvalen's own windows is
// in front, else through the frontmost application's Apple menu, else with ⌥⌘Esc.
void openForceQuit(bool retried);
// How the last force-quit attempt went, for the scripted tests.
extern std::string forceQuitTrace;

}  // namespace cv
