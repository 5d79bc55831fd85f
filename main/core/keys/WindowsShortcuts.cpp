/*
 * Matches three fixed key combinations and either replaces the key or swallows it and hands over
 * the work. Both pieces of work are replaceable function members with defaults set by the
 * constructor.
 */
#include "main/core/keys/WindowsShortcuts.h"

#include "main/core/keys/AppOpening.h"
#include "main/core/keys/ForceQuit.h"
#include "main/core/keys/PostedEvents.h"
#include "platform/KeyCodes.h"

namespace cv {

namespace K = mac::KeyCode;

// The reference is captured, not copied, so the ForceQuit object must outlive this one.
WindowsShortcuts::WindowsShortcuts(ForceQuit& forceQuit)
    : takeScreenshot([] {
          // Command+Shift+5 stands in when the screenshot application is not found.
          if (!openApp("com.apple.screenshot.launcher"))
              postKeystroke(K::five, Flag::command | Flag::shift);
      }),
      openForceQuit([&forceQuit] { forceQuit.open(); }) {}

KeyDecision WindowsShortcuts::decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) {
    const uint64_t mods = key.mods();
    // Modifiers are compared exactly, so Shift+F13 goes on untouched.
    const bool printScreen = key.code == K::f13 && mods == 0;
    const bool altF4 = key.code == K::f4 && mods == Flag::option;
    const bool forceQuit =
        (key.code == K::forwardDelete || key.code == K::backspace) && mods == (Flag::control | Flag::option);
    if (!(printScreen || altF4 || forceQuit) || !env.isOn(Fix::windowsShortcuts))
        return KeyDecision::next();
    env.used(Fix::windowsShortcuts, key.at);
    if (printScreen)
        return context.swallow(takeScreenshot);
    // Option is dropped, leaving plain Command+W or Command+Q.
    if (altF4)
        return KeyDecision::rewrite(context.isFinder() ? K::w : K::q, Flag::command);
    return context.swallow(openForceQuit);
}

// Lists the same combinations that decide tests; a change to one belongs in the other.
void WindowsShortcuts::markKeys(KeyInterest& keys, InputEnvironment&) {
    keys.add(K::f13, 0);
    keys.add(K::f4, Flag::option);
    keys.add(K::forwardDelete, Flag::control | Flag::option);
    keys.add(K::backspace, Flag::control | Flag::option);
}

}  // namespace cv
