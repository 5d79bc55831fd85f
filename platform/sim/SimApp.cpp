/*
 * Gives simulated applications their default behaviour for windows, menus, shortcuts and quitting.
 * Windows live in the window server and are known here by number; the application itself remembers
 * only which one has the key. Menus are plain data whose items carry actions, and a key-down is
 * matched against a freshly built bar, so a shortcut and its menu item run the same code. The
 * desktop has to have adopted the application before its windows or menus are used, since these go
 * through desktop().
 */
#include "platform/sim/SimApp.h"

#include <algorithm>

#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/KeyLayout.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/SystemUI.h"

namespace mac::sim {

SimApp::SimApp(std::string bundleIdentifier, std::string name, ActivationPolicy policy)
    : bundleIdentifier_(std::move(bundleIdentifier)), name_(std::move(name)), policy_(policy) {}

uint32_t SimApp::openWindow(const WindowSpec& spec) {
    uint32_t number = desktop().windowServer().open(pid_, name_, spec);
    setKeyWindow(number);
    return number;
}

void SimApp::setKeyWindow(uint32_t number) {
    keyWindow_ = number;
    // There is no desktop to tell until the application has been registered with one.
    if (desktop_)
        desktop_->activeWindowMayHaveChanged();
}

std::vector<uint32_t> SimApp::windows() const {
    return desktop().windowServer().windowsOf(pid_);
}

void SimApp::closeButton(uint32_t window) {
    desktop().windowServer().close(window);
}

void SimApp::minimiseButton(uint32_t window) {
    desktop().windowServer().setMinimised(window, true);
}

void SimApp::greenButton(uint32_t window, bool optionHeld) {
    auto& ws = desktop().windowServer();
    const SimWindow* w = ws.window(window);
    if (!w)
        return;
    // Full screen is a toggle, so the same button also leaves it.
    if (optionHeld || !w->spec.canFullScreen)
        ws.zoom(window);
    else
        ws.setFullScreen(window, !w->fullScreen);
}

void SimApp::windowClosed(uint32_t window) {
    keyWindowLeft(window);
}

void SimApp::keyWindowLeft(uint32_t window) {
    // Losing a window that did not have the key changes nothing.
    if (keyWindow_ != window)
        return;
    uint32_t next = 0;
    auto& ws = desktop().windowServer();
    // The list runs front to back, so the first window on screen is the frontmost. With windows 7,
    // 5 and 3, where 7 held the key and 5 is minimised, the key goes to 3. The window that left
    // must already be off screen, or it could be chosen again; when none remains the key becomes
    // 0.
    for (uint32_t n : windows())
        if (const SimWindow* w = ws.window(n); w && ws.isOnScreen(*w)) {
            next = n;
            break;
        }
    setKeyWindow(next);
}

std::vector<Menu> SimApp::menus() {
    std::vector<Menu> out;
    out.push_back({"Apple",
                   {{"About This Mac", "", MenuItemModifier::none, true, nullptr},
                    {"System Settings…", "", MenuItemModifier::none, true,
                     [this] {
                         if (const InstalledApp* a =
                                 desktop().workspace().installed("com.apple.systempreferences"))
                             desktop().workspace().open(*a, {});
                     }},
                    {"Force Quit…", "\x1B", MenuItemModifier::option, true,
                     [this] { desktop().systemUI().showForceQuit(); }}}});
    out.push_back(
        {name(),
         {{"Hide " + name(), "h", MenuItemModifier::none, true, [this] { desktop().setHidden(pid(), true); }},
          {"Quit " + name(), "q", MenuItemModifier::none, true, [this] {
               // The question is asked here, not in quit, so code that calls quit directly ends
               // the application without it.
               if (shouldTerminate())
                   quit();
           }}}});
    Menu window{"Window", {{"Minimize", "m", MenuItemModifier::none, true, [this] {
                                // The key window is looked up when the item runs, not when the
                                // menu is built, and the virtual button method lets a subclass
                                // handle it its own way.
                                if (keyWindow())
                                    minimiseButton(keyWindow());
                            }}}};
    auto& ws = desktop().windowServer();
    // Each titled window gets an item that captures its number, not its pointer: the window may
    // close while the menu is held, and the action then finds nothing and does nothing.
    for (uint32_t n : windows())
        if (const SimWindow* w = ws.window(n); w && w->spec.titled)
            window.items.push_back({w->spec.title, "", MenuItemModifier::none, true, [this, n] {
                                        auto& server = desktop().windowServer();
                                        if (const SimWindow* target = server.window(n)) {
                                            // The window is restored before it takes the key, and
                                            // takes the key before the application is activated,
                                            // so activation already finds the chosen window as
                                            // key.
                                            if (target->minimised)
                                                server.setMinimised(n, false);
                                            setKeyWindow(n);
                                            desktop().activate(pid());
                                            server.raise(n);
                                        }
                                    }});
    out.push_back(std::move(window));
    out.push_back({"Help", {}});
    return out;
}

std::vector<Menu> SimApp::menuBar() {
    std::vector<Menu> bar = menus();
    // An application with its own File menu keeps it unchanged, even if that menu has no item for
    // closing a window.
    if (std::none_of(bar.begin(), bar.end(), [](const Menu& m) { return m.title == "File"; })) {
        Menu file{"File", {{"Close Window", "w", MenuItemModifier::none, keyWindow() != 0, [this] {
                                if (keyWindow())
                                    closeButton(keyWindow());
                            }}}};
        // File goes third, after the Apple and application menus. A shorter bar takes it at the
        // end: with one menu, it is inserted at index 1.
        bar.insert(bar.begin() + std::min<size_t>(2, bar.size()), std::move(file));
    }
    return bar;
}

void SimApp::keyEvent(const Event& event) {
    if (event.type() == EventType::keyDown)
        performKeyEquivalent(event);
}

bool SimApp::performKeyEquivalent(const Event& keyDown) {
    // Only these four modifiers take part in the comparison; other flags on the event cannot spoil
    // a match.
    constexpr uint64_t kMods = EventFlag::shift | EventFlag::control | EventFlag::option | EventFlag::command;
    std::string key = KeyLayout::text(keyDown.keyCode(), false);
    if (key.empty())
        return false;
    uint64_t held = keyDown.flags() & kMods;
    // The bar is a temporary that lives until the loop ends, so an action can open or close
    // windows without destroying the item being run.
    for (Menu& menu : menuBar())
        for (MenuItem& item : menu.items) {
            if (item.keyEquivalent != key || !item.enabled || !item.action)
                continue;
            // Command is wanted unless the item opts out, and the held set must match exactly.
            // Minimize wants Command alone, so Command+Shift+M does not run it; Force Quit wants
            // Command and Option with Escape.
            uint64_t want = (item.modifiers & MenuItemModifier::noCommand) ? 0 : EventFlag::command;
            if (item.modifiers & MenuItemModifier::shift)
                want |= EventFlag::shift;
            if (item.modifiers & MenuItemModifier::option)
                want |= EventFlag::option;
            if (item.modifiers & MenuItemModifier::control)
                want |= EventFlag::control;
            if (want == held) {
                item.action();
                return true;
            }
        }
    return false;
}

void SimApp::quit() {
    // Runs at once, while the windows still exist; removal waits for the loop.
    willTerminate();
    // The application ends after the event it is handling, as a real one leaves its run loop.
    Desktop* d = desktop_;
    // The block gets copies instead of `this`, because the application may be gone by the time it
    // runs.
    int32_t pid = pid_;
    RunLoop::main().async([d, pid] {
        // If the desktop was replaced in the meantime, the old pointer is only compared, never
        // followed.
        if (&Desktop::shared() == d)
            d->removeApp(pid);
    });
}

HostApp::HostApp() : SimApp("com.corvalen.mac", "Corvalen", ActivationPolicy::accessory) {}

std::vector<Menu> HostApp::menus() {
    std::vector<Menu> bar = SimApp::menus();
    if (!onMenus)
        return bar;
    // Drops the default application, Window and Help menus, which the process's own menus replace.
    // Without onMenus the defaults stay, and menuBar still adds File if none of the supplied menus
    // has that title.
    bar.resize(1);  // the system's Apple menu
    for (Menu& menu : onMenus())
        bar.push_back(std::move(menu));
    return bar;
}

}  // namespace mac::sim
