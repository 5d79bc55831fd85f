/*
 * Holds the key tables as plain data, chosen by fix. Most entries are fixed text, while those for
 * shortcuts the user can change are looked up during the call, so a finished table doesn't follow
 * later changes. The key strings follow the layout that KeyListView's keyCaps reads: two blanks
 * part the combinations, and a lower-case word before a key is shown without a cap.
 */
#include "main/blocks/KeyList.h"

#include "main/core/shortcuts/Shortcuts.h"

namespace cv {

namespace {

// Reads the shortcut's present text; the tables below join two of these with two blanks so that
// each gets a cap of its own.
std::string keys(ShortcutAction action) {
    return Shortcuts::text(action);
}

}  // namespace

std::optional<KeyList> KeyList::of(Fix fix, bool activityMonitor) {
    switch (fix) {
        case Fix::homeEnd:
            // The outer braces hold the groups. A group is its heading, here none, then its items,
            // so a table of one group goes without a heading.
            return KeyList{"Left alone in Word, Excel, VS Code and Terminal, which have their own.",
                           {{std::nullopt,
                             {{"Home  End", "Start or end of the line"},
                              {"⌃Home  ⌃End", "Top or bottom of the document"},
                              {"add ⇧", "Select as you go"}}}}};
        case Fix::finderKeys:
            return KeyList{
                "File Explorer's keys, in Finder.",
                {{std::nullopt,
                  {{"Enter", "Open"},
                   {"F2", "Rename"},
                   {"Delete", "Move to the Bin"},
                   {"Backspace", "Go back"},
                   {"⌥↑", "Up a folder (Alt+↑)"},
                   {"⌥←  ⌥→", "Back and forward (Alt+arrows)"},
                   {"⌃⇧N", "New folder"},
                   {"⌃L,  ⌥D  or  F4", "Address bar: copy or type a path"},
                   {"⌃⇧C", "Copy the path of the selected files"},
                   {"⌥Enter  or  ⌘I", "Properties: one window for several files, with their total size"},
                   {"⇧Delete", "Delete straight away (Finder asks first)"}}}}};
        case Fix::snapping:
            return KeyList{
                "Like the Windows key with the arrows.",
                {{std::nullopt,
                  {{keys(ShortcutAction::snapLeft) + "  " + keys(ShortcutAction::snapRight),
                    "Snap to the left or right half"},
                   {keys(ShortcutAction::snapUp), "From a half: top quarter. Again: fill the screen"},
                   {keys(ShortcutAction::snapDown), "From a half: bottom quarter. From full: put it back"},
                   {keys(ShortcutAction::otherScreenLeft) + "  " + keys(ShortcutAction::otherScreenRight),
                    "Move it to your other screen"}}}}};
        case Fix::windowsShortcuts:
            return KeyList{
                "The keys you know from Windows. ⌃⌥ stands in for the Windows key.",
                {{"Always on",
                  {{"⌃⌥Delete", "Force Quit (Ctrl+Alt+Delete)"},
                   {"⌥F4", "Quit the app (Alt+F4)"},
                   {"PrtSc", "Take a screenshot"},
                   {"⌃⌥1 – 9", "Open the apps in your Dock, in order"}}},
                 {"You can change these below",
                  {{keys(ShortcutAction::openFinder), "Open Finder (File Explorer)"},
                   {keys(ShortcutAction::taskManager), activityMonitor ? "Activity Monitor" : "Task Manager"},
                   {keys(ShortcutAction::snip), "Snip part of the screen to the clipboard"},
                   {keys(ShortcutAction::lockScreen), "Lock the screen"},
                   {keys(ShortcutAction::taskView), "Show all windows (Task View)"},
                   {keys(ShortcutAction::emoji), "Emoji"}}}}};
        case Fix::ctrlAsCommand:
            return KeyList{
                "Ctrl does what ⌘ does, handy if you use Windows at work. Terminal and remote "
                "desktops are left alone.",
                {{std::nullopt,
                  {{"⌃C  ⌃V  ⌃X", "Copy, paste and cut"},
                   {"⌃Z  ⌃Y", "Undo and redo"},
                   {"⌃A  ⌃S  ⌃F", "Select all, save and find, and more"},
                   {"⌃←  ⌃→", "Move by word"},
                   {"⌃Backspace", "Delete a word"}}}}};
        // Because of this default, a fix added to the enum without a case here gets no table, and
        // the compiler's check for unhandled enum values stays quiet.
        default:
            return std::nullopt;
    }
}

}  // namespace cv
