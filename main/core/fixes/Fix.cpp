/*
 * Holds everything fixed about the fixes in one compile-time table and answers the questions of
 * `Fix` from it. A `Fix` is only a small number, and that number is the index of its row, so a
 * lookup is one array access without a search. Compile-time checks guard the match between numbers
 * and rows. Going the other way, from a stored key to a fix, walks the table, and a page's list is
 * filtered from it and sorted. Descriptions are the one part worked out at run time: each row
 * carries a function that is run again on every call.
 */
#include "main/core/fixes/Fix.h"

#include <algorithm>

#include "main/core/shortcuts/Shortcuts.h"

namespace cv {

namespace {

using A = ShortcutAction;

// Keeps the row texts short. It returns a std::string, so a text can start with it and join
// literals with `+`, which two bare literals do not allow.
std::string text(ShortcutAction::Value action) {
    return Shortcuts::text(action);
}

// One row per fix, in the order of `Fix::allCases`: the fix, its stored key, its display name, whether it is
// on when nothing is stored, the phrase its uses are told with and whether a count follows it, its settings
// page and place on that page, and the description on its card, made afresh from the current shortcuts and
// options so it always names what the user really has. Each text is one whole string, so the texts on screen
// can be found in the source.
struct FixRow {
    // Repeats the row's own position in the table, so that the check below the table can prove
    // that each row sits at the index of its fix.
    Fix::Value fix;
    // The settings key of its switch and the key its uses are counted under.
    std::string_view storedKey;
    // The views point at string literals, which live as long as the program, so the accessors
    // below can hand them out without copying.
    std::string_view name;
    // Counts only while the preferences hold no value under the key. A stored false keeps a fix
    // off even where this is true.
    bool defaultOn;
    std::string_view usagePhrase;
    // False for `foldersFirst` and `explorerWindows`, whose phrases tell of a setting that is in
    // place ("listed folders first") and not of something done a number of times.
    bool phraseTakesCount;
    FixPage page;
    // Compared only with rows of the same page, so each page starts again from 0. Two rows of one
    // page must not share a place, as their order would then be unspecified.
    int placeOnPage;
    // A plain function pointer, which a lambda turns into only if it captures nothing. This lets
    // the whole table be constexpr, and it is why whatever a text depends on has to come through
    // `facts` or be asked for inside the function.
    std::string (*detail)(const FixDetailFacts& facts);
};

// clang-format off
constexpr auto rows = std::to_array<FixRow>({
    {Fix::homeEnd, "homeEnd", "Home and End keys", true, "used Home and End", true, FixPage::typing, 0,
     [](const FixDetailFacts& facts) -> std::string {
         // Uses neither the shortcuts nor `facts`, like several rows below, but takes the
         // parameter all the same because the rows share one function type.
         return "Home and End go to the start and end of the line. Add Ctrl for the whole document, or Shift to select. Left alone in Word, Excel, VS Code and Terminal.";
     }},
    {Fix::finderCutPaste, "finderCutPaste", "Cut and paste files", true, "cut and pasted files", true, FixPage::finder, 0,
     [](const FixDetailFacts& facts) -> std::string {
         return "⌘X then ⌘V moves files in Finder, like Ctrl+X and Ctrl+V on Windows.";
     }},
    {Fix::finderKeys, "finderKeys", "Explorer keys in Finder", true, "used Explorer keys in Finder", true, FixPage::finder, 1,
     [](const FixDetailFacts& facts) -> std::string {
         return "Enter opens, F2 renames, Delete moves to the Bin, Backspace goes back. Alt+↑ goes up a folder, Alt+← and Alt+→ go back and forward, Ctrl+Shift+N makes a new folder, Ctrl+L, Alt+D or F4 opens an address bar to copy or type a path, Ctrl+Shift+C copies the path of the selected files, Alt+Enter or ⌘I shows one Properties window (with the total size) for all the selected files, and Shift+Delete deletes straight away (Finder asks first).";
     }},
    {Fix::snapping, "snapping", "Window snapping", true, "snapped windows", true, FixPage::windows, 3,
     [](const FixDetailFacts& facts) -> std::string {
         // Each shortcut is asked for where it is named, even when it comes up twice, so the
         // sentence stays right after the user changes one.
         return text(A::snapLeft) + " and " + text(A::snapRight) +
                " snap a window to half the screen. From a half, " + text(A::snapUp) + " and " +
                text(A::snapDown) + " make it a quarter; " + text(A::snapUp) +
                " again fills the screen and " + text(A::snapDown) + " puts it back. " +
                text(A::otherScreenLeft) + " and " + text(A::otherScreenRight) +
                " move it to your other screen.";
     }},
    {Fix::minimiseAll, "minimiseAll", "Minimise all windows", true, "cleared the desktop", true, FixPage::windows, 9,
     [](const FixDetailFacts& facts) -> std::string {
         return text(A::minimiseAll) + " minimises every window, like Windows key + D.";
     }},
    {Fix::closeQuits, "closeQuits", "Close means close", true, "quit apps with the red button", true, FixPage::windows, 10,
     [](const FixDetailFacts& facts) -> std::string {
         return "Clicking the red button on an app's last window quits the app. Finder, Music and Spotify keep running.";
     }},
    {Fix::windowsShortcuts, "windowsShortcuts", "Windows shortcuts", true, "used Windows shortcuts", true, FixPage::shortcuts, 0,
     [](const FixDetailFacts& facts) -> std::string {
         // Mixes two kinds of keys: those that come from `text` follow the user's shortcuts, while
         // those spelled out in the literals, such as Alt+F4 and ⌃⌥1 to ⌃⌥9, are fixed words and
         // have to be edited here if they change.
         return text(A::openFinder) + " opens Finder, " + text(A::taskManager) +
                " opens Task Manager, Ctrl+Alt+Delete opens Force Quit, Alt+F4 quits the app, PrtSc takes a screenshot, and " +
                text(A::snip) +
                " snips part of the screen to the clipboard. With ⌃⌥ as the Windows key: " +
                text(A::lockScreen) + " locks the screen, " + text(A::taskView) +
                " shows all windows (Task View), " + text(A::emoji) +
                " opens emoji, and ⌃⌥1 to ⌃⌥9 open the apps in your Dock in order.";
     }},
    {Fix::ctrlAsCommand, "ctrlAsCommand", "Ctrl works like ⌘", false, "used Ctrl shortcuts", true, FixPage::typing, 1,
     [](const FixDetailFacts& facts) -> std::string {
         return "Ctrl+C, V, X, Z, A, S and more act like ⌘. Ctrl+Y redoes and Ctrl+arrows move by word. Handy if you use Windows at work. Terminal and remote desktops are left alone.";
     }},
    {Fix::startKey, "startKey", "Tap ⌘ for Spotlight", false, "opened search with ⌘", true, FixPage::shortcuts, 1,
     [](const FixDetailFacts& facts) -> std::string {
         return "Press and release ⌘ on its own to search, like the Windows key opens Start.";
     }},
    {Fix::altTab, "altTab", "Alt-Tab between windows", true, "switched windows", true, FixPage::windows, 0,
     [](const FixDetailFacts& facts) -> std::string {
         return "Hold ⌥ (Alt) and press Tab to step through every open window, not just apps. Release ⌥ to switch. Two Chrome windows show as two.";
     }},
    {Fix::dragSnap, "dragSnap", "Drag to snap", true, "snapped windows by dragging", true, FixPage::windows, 4,
     [](const FixDetailFacts& facts) -> std::string {
         // The default `facts` have `macOSTiling` true, so a caller that passes none gets this
         // longer text with the advice about System Settings.
         if (facts.macOSTiling)
             return "Drag a window to the left or right edge to fill half the screen, the top to fill it, or a corner for a quarter. macOS's own edge tiling is on, so it handles this for now. To use Corvalen's, which has no gaps and no wait like Windows: open System Settings › Desktop & Dock, scroll down to Windows, and turn off \"Drag windows to screen edges to tile\". You may want to turn off \"Drag windows to menu bar to fill screen\" too.";
         return "Drag a window to the left or right edge to fill half the screen, the top to fill it, or a corner for a quarter, like Windows.";
     }},
    {Fix::clipboardHistory, "clipboardHistory", "Clipboard history", false, "pasted from clipboard history", true, FixPage::shortcuts, 3,
     [](const FixDetailFacts& facts) -> std::string {
         // The 25 is part of the sentence, unlike the limit in the `keepOnTop` row, which is taken
         // from `facts`.
         return text(A::clipboardHistory) +
                " shows the last 25 things you copied, like Windows key + V. Pick one to paste it. Kept only in memory, never saved or sent, and password managers' copies are skipped.";
     }},
    {Fix::foldersFirst, "foldersFirst", "Folders first", false, "listed folders first", false, FixPage::finder, 4,
     [](const FixDetailFacts& facts) -> std::string {
         return "Finder lists folders before files when sorting by name, like Explorer. This is Finder's own setting; Finder restarts to apply it.";
     }},
    {Fix::dockPreviews, "dockPreviews", "Dock previews", true, "previewed windows from the Dock", true, FixPage::windows, 1,
     [](const FixDetailFacts& facts) -> std::string {
         return "Rest the pointer on an app in the Dock to see its windows, like hovering on the Windows taskbar. Click one to switch to it. Uses window previews if they're on in Alt-Tab.";
     }},
    {Fix::mouseScroll, "mouseScroll", "Mouse wheel like Windows", true, "scrolled the Windows way", true, FixPage::typing, 3,
     [](const FixDetailFacts& facts) -> std::string {
         return "A mouse wheel scrolls the Windows way, while the trackpad keeps macOS's natural scrolling. Only changes anything when natural scrolling is on.";
     }},
    {Fix::wheelVolume, "wheelVolume", "Volume with the mouse wheel", true, "changed the volume with the wheel", true, FixPage::typing, 4,
     [](const FixDetailFacts& facts) -> std::string {
         return "Scroll over the menu bar, or hold ⌃⌥ and scroll anywhere, to turn the volume up or down. Add ⇧ for smaller steps. Mouse wheels only; trackpads are left alone.";
     }},
    {Fix::greenFills, "greenFills", "Green button fills the screen", true, "maximised windows", true, FixPage::windows, 7,
     [](const FixDetailFacts& facts) -> std::string {
         return "The green button makes a window fill the screen, keeping the menu bar, Dock and your other windows, like Maximise on Windows. Click again to put it back. ⌥-click, or the green button's menu, still does macOS's own thing.";
     }},
    {Fix::sectionDelete, "sectionDelete", "§ key as Delete", false, "used § as Delete", true, FixPage::typing, 2,
     [](const FixDetailFacts& facts) -> std::string {
         return "The § key under Esc deletes forwards, like the Delete key on a Windows keyboard. Shift+§ still types ±. For UK and European keyboards, which have this key; US keyboards are left alone.";
     }},
    {Fix::snapAssist, "snapAssist", "Snap Assist", true, "filled the other half of the screen", true, FixPage::windows, 6,
     [](const FixDetailFacts& facts) -> std::string {
         return "After you snap a window to the left or right half, your other windows appear in the empty half. Click one, or use the arrow keys and Enter, to fill that side. Esc skips it.";
     }},
    {Fix::keepOnTop, "keepOnTop", "Keep on top", false, "kept windows on top", true, FixPage::windows, 8,
     [](const FixDetailFacts& facts) -> std::string {
         // The limit comes in through `facts`; with its default of 3 the text ends in "Up to 3
         // windows."
         return text(A::keepOnTop) +
                " keeps the window you're in on top of the others, like PowerToys' Always On Top on Windows; a coloured border shows it's pinned. Press " +
                text(A::keepOnTop) +
                " again to let it go. While another window is over it you see a live copy; click it to use the real window. Up to " +
                std::to_string(facts.keepOnTopLimit) + " windows.";
     }},
    {Fix::desktopTopLeft, "desktopTopLeft", "Desktop icons from the top-left", false, "tidied the desktop", true, FixPage::finder, 5,
     [](const FixDetailFacts& facts) -> std::string {
         // Here the default `facts` lead to the second text, as `desktopAutoArrange` starts out
         // false.
         if (facts.desktopAutoArrange)
             return "Keeps desktop icons in A to Z order, starting at the top-left and filling down each column, like Windows. macOS asks once for permission to control Finder.";
         return "New desktop icons go in the first free spot from the top-left, like Windows. macOS asks once for permission to control Finder.";
     }},
    {Fix::explorerWindows, "explorerWindows", "Explorer-style Finder windows", false, "made Finder windows look like Explorer", false, FixPage::finder, 3,
     [](const FixDetailFacts& facts) -> std::string {
         return "Shows file extensions (report.docx), a path bar and a status bar, and opens new windows in List view, like File Explorer. These are Finder's own settings; turning this off puts yours back. Finder restarts to apply it.";
     }},
    {Fix::newItem, "newItem", "Right-click › New", true, "made new files", true, FixPage::finder, 2,
     [](const FixDetailFacts& facts) -> std::string {
         // This local hides the helper `text` for the rest of the function, so the shortcut is
         // fetched from `Shortcuts` directly.
         std::string text = "Right-click an empty part of a Finder window or the desktop and choose New";
         // The shortcut may be missing, and then the whole clause about pressing it is left out
         // instead of naming an empty one.
         if (auto shortcut = Shortcuts::current(A::newItem))
             text += ", or press " + shortcut->display() + " anywhere in Finder, including iCloud folders";
         // Starts with a comma so that it fits both forms: "choose New, to make a Text Document"
         // without a shortcut, and "including iCloud folders, to make a Text Document" with one.
         return text +
                ", to make a Text Document or Rich Text Document, or a Word, Excel or PowerPoint file when Office is installed, like Windows. The file is ready to name. More… adds Markdown and your own templates. (In iCloud folders, such as Desktop and Documents kept in iCloud, macOS doesn't show other apps' right-click items, so use the shortcut there.)";
     }},
    {Fix::plainPaste, "plainPaste", "Paste as plain text", true, "pasted as plain text", true, FixPage::shortcuts, 4,
     [](const FixDetailFacts& facts) -> std::string {
         return text(A::plainPaste) +
                " pastes what you copied without its fonts, colours or links, so it matches where it goes, like PowerToys' Paste as Plain Text. What you copied is put back afterwards, unchanged.";
     }},
    {Fix::dockNewWindow, "dockNewWindow", "New window from the Dock", true, "opened new windows from the Dock", true, FixPage::windows, 2,
     [](const FixDetailFacts& facts) -> std::string {
         return "Shift-click or middle-click an app in the Dock to open another window of it, like the Windows taskbar. If it isn't open, it starts. A plain click works as it always has.";
     }},
    {Fix::taskManager, "taskManager", "Task Manager", true, "opened Task Manager", true, FixPage::shortcuts, 2,
     [](const FixDetailFacts& facts) -> std::string {
         // Names the same action as the `windowsShortcuts` row, so both cards show the same keys
         // after a change.
         return text(A::taskManager) +
                " opens Task Manager, like Windows: see your apps and what they're using, performance graphs and startup apps, and end a frozen app. You can choose the Mac's Activity Monitor instead.";
     }},
    {Fix::grabMove, "grabMove", "Grab and move", true, "moved or resized windows by grabbing them", true, FixPage::windows, 5,
     [](const FixDetailFacts& facts) -> std::string {
         return "Hold ⌃⌥ and drag anywhere inside a window to move it, not just by its title bar, like PowerToys' Grab And Move. To resize, hold ⌃⌥ and right-drag, or hold ⌃⌥⇧ and drag (handy on a trackpad); it resizes from the nearest edge or corner.";
     }},
});
// clang-format on

static_assert(rows.size() == Fix::count, "every fix has its row");
// Evaluated by the compiler. Swapping two rows, or adding a case to the enum without putting its
// row at the same position, stops the build; otherwise `rowOf` would give one fix the key, name
// and default of another.
static_assert(
    [] {
        // For example, `closeQuits` has the value 5, so the row at index 5 must name it. Sizes
        // were compared just before, so no fix is left without a row.
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].fix != i)
                return false;
        return true;
    }(),
    "the rows are in the order of the fixes");

// Does no range check: it relies on the fix being one of the declared cases and on the two checks
// above.
const FixRow& rowOf(Fix fix) {
    return rows[fix.index()];
}

}  // namespace

// Compares the keys one by one in table order, which is quick enough for 27 short strings. Keys
// must stay distinct, since the first match wins and a later fix with the same key could not be
// found.
std::optional<Fix> Fix::fromRawValue(std::string_view raw) {
    for (Fix fix : allCases)
        if (fix.rawValue() == raw)
            return fix;
    // Reached for an unknown key, for the empty string and for a different case: "homeEnd" is
    // found, "homeend" is not.
    return std::nullopt;
}

// Switches are saved in the preferences under this text. Renaming a key makes the saved choice
// unreachable, and the fix falls back to its default.
std::string_view Fix::rawValue() const {
    return rowOf(*this).storedKey;
}

std::string_view Fix::name() const {
    return rowOf(*this).name;
}

// `FixSwitches` falls back to this when it reads a switch that has no stored value.
bool Fix::defaultOn() const {
    return rowOf(*this).defaultOn;
}

std::string_view Fix::usagePhrase() const {
    return rowOf(*this).usagePhrase;
}

bool Fix::usagePhraseTakesCount() const {
    return rowOf(*this).phraseTakesCount;
}

FixPage Fix::page() const {
    return rowOf(*this).page;
}

// Runs the row's function anew each time. A caller that keeps the string has to ask again after a
// shortcut or an option changes.
std::string Fix::detail(const FixDetailFacts& facts) const {
    return rowOf(*this).detail(facts);
}

std::string_view pageTitle(FixPage page) {
    // Lists the pages without a default case, so that compilers which warn about unhandled enum
    // values point here when a page is added.
    switch (page) {
        case FixPage::finder:
            return "Finder";
        case FixPage::typing:
            return "Keyboard & Mouse";
        case FixPage::windows:
            return "Windows";
        case FixPage::shortcuts:
            return "Shortcuts";
    }
    // Reached only by a value that is none of the declared pages; the title is then empty.
    return {};
}

// Gathers the page's rows in table order, sorts them by place and returns their fixes. For the
// Finder page the places are met as 0, 1, 4, 5, 3, 2, so `newItem`, last in the table, comes out
// third. A page without rows gives an empty list.
std::vector<Fix> fixesOn(FixPage page) {
    // Pointers avoid copying rows, and they stay valid because the table lives as long as the
    // program.
    std::vector<const FixRow*> onPage;
    for (const FixRow& row : rows)
        if (row.page == page)
            onPage.push_back(&row);
    std::sort(onPage.begin(), onPage.end(),
              [](const FixRow* a, const FixRow* b) { return a->placeOnPage < b->placeOnPage; });
    std::vector<Fix> fixes;
    for (const FixRow* row : onPage)
        fixes.push_back(row->fix);
    return fixes;
}

}  // namespace cv
