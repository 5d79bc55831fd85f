#include "main/core/fixes/Fix.h"

#include "main/core/shortcuts/Shortcuts.h"
#include "main/finder/DesktopArrange.h"
#include "main/placement/DragSnap.h"
#include "main/placement/KeepOnTop.h"

namespace cv {

namespace {

struct FixInfo {
    std::string_view raw;
    std::string_view name;
    bool defaultOn;
};

constexpr std::array<FixInfo, Fix::count> table = {{
    {"homeEnd", "Home and End keys", true},
    {"finderCutPaste", "Cut and paste files", true},
    {"finderKeys", "Explorer keys in Finder", true},
    {"snapping", "Window snapping", true},
    {"minimiseAll", "Minimise all windows", true},
    {"closeQuits", "Close means close", true},
    {"windowsShortcuts", "Windows shortcuts", true},
    {"ctrlAsCommand", "Ctrl works like ⌘", false},
    {"startKey", "Tap ⌘ for Spotlight", false},
    {"altTab", "Alt-Tab between windows", true},
    {"dragSnap", "Drag to snap", true},
    {"clipboardHistory", "Clipboard history", false},
    {"foldersFirst", "Folders first", false},
    {"dockPreviews", "Dock previews", true},
    {"mouseScroll", "Mouse wheel like Windows", true},
    {"wheelVolume", "Volume with the mouse wheel", true},
    {"greenFills", "Green button fills the screen", true},
    {"sectionDelete", "§ key as Delete", false},
    {"snapAssist", "Snap Assist", true},
    {"keepOnTop", "Keep on top", false},
    {"desktopTopLeft", "Desktop icons from the top-left", false},
    {"explorerWindows", "Explorer-style Finder windows", false},
    {"newItem", "Right-click › New", true},
    {"plainPaste", "Paste as plain text", true},
    {"dockNewWindow", "New window from the Dock", true},
    {"taskManager", "Task Manager", true},
    {"grabMove", "Grab and move", true},
}};

std::string shortcutText(ShortcutAction::Value action) {
    return Shortcuts::text(action);
}

}  // namespace

std::optional<Fix> Fix::fromRawValue(std::string_view raw) {
    for (size_t i = 0; i < count; ++i)
        if (table[i].raw == raw)
            return Fix(static_cast<Value>(i));
    return std::nullopt;
}

std::string_view Fix::rawValue() const {
    return table[value_].raw;
}

std::string_view Fix::name() const {
    return table[value_].name;
}

bool Fix::defaultOn() const {
    return table[value_].defaultOn;
}

std::string Fix::detail() const {
    using A = ShortcutAction;
    switch (value_) {
        case homeEnd:
            return "Home and End go to the start and end of the line. Add Ctrl for the whole document, or "
                   "Shift "
                   "to select. Left alone in Word, Excel, VS Code and Terminal.";
        case finderCutPaste:
            return "⌘X then ⌘V moves files in Finder, like Ctrl+X and Ctrl+V on Windows.";
        case finderKeys:
            return "Enter opens, F2 renames, Delete moves to the Bin, Backspace goes back. Alt+↑ goes up a "
                   "folder, Alt+← and Alt+→ go back and forward, Ctrl+Shift+N makes a new folder, Ctrl+L, "
                   "Alt+D "
                   "or F4 opens an address bar to copy or type a path, Ctrl+Shift+C copies the path of the "
                   "selected files, Alt+Enter or ⌘I shows one Properties window (with the total size) for "
                   "all "
                   "the selected files, and Shift+Delete deletes straight away (Finder asks first).";
        case snapping:
            return shortcutText(A::snapLeft) + " and " + shortcutText(A::snapRight) +
                   " snap a window to half the screen. From a half, " + shortcutText(A::snapUp) + " and " +
                   shortcutText(A::snapDown) + " make it a quarter; " + shortcutText(A::snapUp) +
                   " again fills the screen and " + shortcutText(A::snapDown) + " puts it back. " +
                   shortcutText(A::otherScreenLeft) + " and " + shortcutText(A::otherScreenRight) +
                   " move it to your other screen.";
        case minimiseAll:
            return shortcutText(A::minimiseAll) + " minimises every window, like Windows key + D.";
        case closeQuits:
            return "Clicking the red button on an app's last window quits the app. Finder, Music and Spotify "
                   "keep running.";
        case windowsShortcuts:
            return shortcutText(A::openFinder) + " opens Finder, " + shortcutText(A::taskManager) +
                   " opens Task Manager, Ctrl+Alt+Delete opens Force Quit, Alt+F4 quits the app, PrtSc takes "
                   "a "
                   "screenshot, and " +
                   shortcutText(A::snip) +
                   " snips part of the screen to the clipboard. With ⌃⌥ as the Windows key: " +
                   shortcutText(A::lockScreen) + " locks the screen, " + shortcutText(A::taskView) +
                   " shows all windows (Task View), " + shortcutText(A::emoji) +
                   " opens emoji, and ⌃⌥1 to ⌃⌥9 open the apps in your Dock in order.";
        case ctrlAsCommand:
            return "Ctrl+C, V, X, Z, A, S and more act like ⌘. Ctrl+Y redoes and Ctrl+arrows move by word. "
                   "Handy "
                   "if you use Windows at work. Terminal and remote desktops are left alone.";
        case startKey:
            return "Press and release ⌘ on its own to search, like the Windows key opens Start.";
        case altTab:
            return "Hold ⌥ (Alt) and press Tab to step through every open window, not just apps. Release ⌥ "
                   "to "
                   "switch. Two Chrome windows show as two.";
        case dragSnap:
            if (DragSnap::macOSTilingOn())
                return "Drag a window to the left or right edge to fill half the screen, the top to fill it, "
                       "or "
                       "a corner for a quarter. macOS's own edge tiling is on, so it handles this for now. "
                       "To "
                       "use Corvalen's, which has no gaps and no wait like Windows: open System Settings › "
                       "Desktop & Dock, scroll down to Windows, and turn off \"Drag windows to screen edges "
                       "to "
                       "tile\". You may want to turn off \"Drag windows to menu bar to fill screen\" too.";
            return "Drag a window to the left or right edge to fill half the screen, the top to fill it, or "
                   "a "
                   "corner for a quarter, like Windows.";
        case clipboardHistory:
            return shortcutText(A::clipboardHistory) +
                   " shows the last 25 things you copied, like Windows key + V. Pick one to paste it. Kept "
                   "only "
                   "in memory, never saved or sent, and password managers' copies are skipped.";
        case foldersFirst:
            return "Finder lists folders before files when sorting by name, like Explorer. This is Finder's "
                   "own "
                   "setting; Finder restarts to apply it.";
        case dockPreviews:
            return "Rest the pointer on an app in the Dock to see its windows, like hovering on the Windows "
                   "taskbar. Click one to switch to it. Uses window previews if they're on in Alt-Tab.";
        case mouseScroll:
            return "A mouse wheel scrolls the Windows way, while the trackpad keeps macOS's natural "
                   "scrolling. "
                   "Only changes anything when natural scrolling is on.";
        case wheelVolume:
            return "Scroll over the menu bar, or hold ⌃⌥ and scroll anywhere, to turn the volume up or down. "
                   "Add "
                   "⇧ for smaller steps. Mouse wheels only; trackpads are left alone.";
        case greenFills:
            return "The green button makes a window fill the screen, keeping the menu bar, Dock and your "
                   "other "
                   "windows, like Maximise on Windows. Click again to put it back. ⌥-click, or the green "
                   "button's menu, still does macOS's own thing.";
        case sectionDelete:
            return "The § key under Esc deletes forwards, like the Delete key on a Windows keyboard. Shift+§ "
                   "still types ±. For UK and European keyboards, which have this key; US keyboards are left "
                   "alone.";
        case snapAssist:
            return "After you snap a window to the left or right half, your other windows appear in the "
                   "empty "
                   "half. Click one, or use the arrow keys and Enter, to fill that side. Esc skips it.";
        case keepOnTop:
            return shortcutText(A::keepOnTop) +
                   " keeps the window you're in on top of the others, like PowerToys' Always On Top on "
                   "Windows; a coloured border shows it's pinned. Press " +
                   shortcutText(A::keepOnTop) +
                   " again to let it go. While another window is over it you see a live copy; click it to "
                   "use "
                   "the real window. Up to " +
                   std::to_string(KeepOnTop::maxPinned) + " windows.";
        case desktopTopLeft:
            if (DesktopArrange::autoArrange())
                return "Keeps desktop icons in A to Z order, starting at the top-left and filling down each "
                       "column, like Windows. macOS asks once for permission to control Finder.";
            return "New desktop icons go in the first free spot from the top-left, like Windows. macOS asks "
                   "once for permission to control Finder.";
        case explorerWindows:
            return "Shows file extensions (report.docx), a path bar and a status bar, and opens new windows "
                   "in "
                   "List view, like File Explorer. These are Finder's own settings; turning this off puts "
                   "yours "
                   "back. Finder restarts to apply it.";
        case newItem: {
            std::string text = "Right-click an empty part of a Finder window or the desktop and choose New";
            if (auto shortcut = Shortcuts::current(A::newItem))
                text += ", or press " + shortcut->display() + " anywhere in Finder, including iCloud folders";
            return text +
                   ", to make a Text Document or Rich Text Document, or a Word, Excel or PowerPoint file "
                   "when "
                   "Office is installed, like Windows. The file is ready to name. More… adds Markdown and "
                   "your "
                   "own templates. (In iCloud folders, such as Desktop and Documents kept in iCloud, macOS "
                   "doesn't show other apps' right-click items, so use the shortcut there.)";
        }
        case plainPaste:
            return shortcutText(A::plainPaste) +
                   " pastes what you copied without its fonts, colours or links, so it matches where it "
                   "goes, "
                   "like PowerToys' Paste as Plain Text. What you copied is put back afterwards, unchanged.";
        case dockNewWindow:
            return "Shift-click or middle-click an app in the Dock to open another window of it, like the "
                   "Windows taskbar. If it isn't open, it starts. A plain click works as it always has.";
        case taskManager:
            return shortcutText(A::taskManager) +
                   " opens Task Manager, like Windows: see your apps and what they're using, performance "
                   "graphs "
                   "and startup apps, and end a frozen app. You can choose the Mac's Activity Monitor "
                   "instead.";
        case grabMove:
            return "Hold ⌃⌥ and drag anywhere inside a window to move it, not just by its title bar, like "
                   "PowerToys' Grab And Move. To resize, hold ⌃⌥ and right-drag, or hold ⌃⌥⇧ and drag (handy "
                   "on "
                   "a trackpad); it resizes from the nearest edge or corner.";
    }
    return {};
}

}  // namespace cv
