/*
 * Drives the real Finder with scripted key presses and judges them by what they leave behind:
 * files on disk, the pasteboard, Finder's windows as read through Accessibility, and the app's own
 * address bar and clipboard history. run makes two folders and a file, then calls the steps in an
 * order that matters, since later ones start from what earlier ones left. cutAndPaste supplies the
 * file renameAndDelete works on, backspace sets the finder_ and firstTitle_ that moreKeys compares
 * with, and shiftDelete writes the file copyPath and inspector select.
 */
#include "main/uitests/FinderTest.h"

#include <algorithm>

#include "main/core/app/Coordinates.h"
#include "main/core/clipboard/ClipboardHistory.h"
#include "main/core/shortcuts/Shortcuts.h"
#include "main/selftest/CountedUse.h"
#include "main/selftest/DetailText.h"
#include "main/selftest/RunningApp.h"
#include "main/selftest/TailWatch.h"
#include "main/uitests/ExclusionLift.h"
#include "main/uitests/ScriptedKeys.h"
#include "platform/AtomicFile.h"
#include "platform/Events.h"
#include "platform/FileLocations.h"
#include "platform/KeyCodes.h"
#include "platform/Pasteboard.h"
#include "platform/Screens.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"
#include "platform/ui/Window.h"

namespace cv {

namespace fs = std::filesystem;
namespace Key = mac::KeyCode;
using Elements = std::vector<mac::AXElement>;

namespace {

using scriptedKeys::command;
using scriptedKeys::control;
using scriptedKeys::none;
using scriptedKeys::option;
using scriptedKeys::shift;

// Each check name stands both in part's list and in the call that reports it, and the two must
// match to the letter. These constants serve both places; a name spelt out in part has to be
// changed in its check as well.
const char* const cutPasteName = "Address bar: ⌘X then ⌘V puts the path back once";
const char* const suggestionsName = "Address bar: suggestions follow what you type";
const char* const wrongPathName = "Address bar: a wrong path says so until you type again";
const char* const historyName = "Clipboard history keeps what you copy, newest first";
const char* const historyPanelName = "Clipboard history opens on its shortcut, and a click outside closes it";

void writeText(const fs::path& file, std::string_view text) {
    mac::writeFileAtomically(file, text);
}

// The error_code overload doesn't throw: an item that can't be examined counts as not there.
bool isThere(const fs::path& item) {
    std::error_code ec;
    return fs::exists(item, ec);
}

// A path with its symbolic links resolved, as far as it exists.
std::string resolved(const fs::path& path) {
    // On macOS /tmp/run comes back as /private/tmp/run, so two spellings of one folder compare
    // equal. If resolving fails, the path is only tidied as text.
    std::error_code ec;
    auto out = fs::weakly_canonical(path, ec);
    return ec ? path.lexically_normal().string() : out.string();
}

// Absent when the folder can't be opened, which callers can tell from an empty folder's empty
// list. The order is the directory's own, not sorted.
std::optional<std::vector<std::string>> itemNames(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return std::nullopt;
    std::vector<std::string> names;
    for (const auto& entry : it)
        names.push_back(entry.path().filename().string());
    return names;
}

// Used only in failure details, so "?" stands in when there is no front application or it has no
// bundle identifier.
std::string frontmostID() {
    auto front = mac::Workspace::frontmostApplication();
    return front && front->bundleIdentifier() ? *front->bundleIdentifier() : "?";
}

// The bytes pass as unsigned char because tolower is undefined for negative values, which the
// bytes of non-ASCII UTF-8 would be where char is signed.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

// Each run gets a new FinderTest, so finder_ and firstTitle_ never carry over from an earlier run.
// The lambda holds app by reference, so app must outlive the returned part.
SelfTestPart FinderTest::part(RunningApp& app) {
    return {"finder",
            [&app](const fs::path& folder) { FinderTest(app).run(folder); },
            true,
            {"Cut and paste moves a file",
             "F2 then Enter renames",
             "Delete moves the file to the Bin",
             "Enter opens the selected file",
             "Backspace goes back",
             "Alt+↑ goes up a folder",
             "Alt+← goes back",
             "Alt+→ goes forward",
             "Ctrl+Shift+N makes a new folder",
             "Ctrl+L opens the address bar",
             "Address bar shows this folder's path",
             "Address bar: ⌘A then ⌘C copies the path",
             cutPasteName,
             suggestionsName,
             wrongPathName,
             "Address bar goes to a typed path",
             "F4 opens the address bar, Esc closes it",
             "Shift+Delete asks to delete straight away",
             "Ctrl+Shift+C copies the selected file's path",
             "Ctrl+Shift+C with nothing selected copies the folder's path",
             historyName,
             historyPanelName,
             "⌘I with two files selected opens one Inspector window, and again closes it",
             "⌥Enter (Alt+Enter) opens the same Properties window"}};
}

void FinderTest::check(const std::string& name, bool passed, const std::string& detail) {
    app_.selfTest.log().check(name, passed, detail);
}

void FinderTest::press(uint16_t code, uint64_t flags) {
    app_.selfTest.operations().press(code, flags);
}

bool FinderTest::waitFor(double seconds, const std::function<bool()>& condition) {
    return app_.selfTest.operations().waitFor(seconds, condition);
}

// Runs the run loop instead of sleeping, so this process goes on handling events while the test
// waits.
void FinderTest::pause(double seconds) {
    app_.core.selfTest.runLoopFor(seconds);
}

// Asks Finder afresh at each call. It stays absent until backspace has set finder_, so the steps
// before that can't use it.
std::optional<std::string> FinderTest::frontTitle() const {
    if (!finder_)
        return std::nullopt;
    auto window = finder_->get<mac::AXElement>("AXFocusedWindow");
    return window ? window->get<std::string>("AXTitle") : std::nullopt;
}

bool FinderTest::sheetShowing() const {
    if (!finder_)
        return false;
    auto window = finder_->get<mac::AXElement>("AXFocusedWindow");
    if (!window)
        return false;
    // Finder may ask its question in a window of its own or in a sheet attached to the folder's
    // window, so both forms count. An attribute that can't be read is an absent optional, which
    // equals neither string.
    if (window->get<std::string>("AXSubrole") == "AXDialog")
        return true;
    for (const auto& child : window->get<Elements>("AXChildren").value_or(Elements{}))
        if (child.get<std::string>("AXRole") == "AXSheet")
            return true;
    return false;
}

// Gives 0 when finder_ is unset as well as when the window list can't be read, so inspector
// compares counts with an earlier one and also tests finder_.
int FinderTest::finderWindowCount() const {
    if (!finder_)
        return 0;
    return static_cast<int>(finder_->get<Elements>("AXWindows").value_or(Elements{}).size());
}

void FinderTest::run(const fs::path& folder) {
    // A local that lasts until run returns, so it spans every key press below and the closing of
    // the windows.
    ExclusionLift lift(app_.core.excludedApps, TestOperations::finderID);
    folder_ = folder;
    // suggestionsAndHint types "/Fol" in the run's folder and expects exactly these two names, so
    // nothing else made there may begin with "Fol". The windows closed at the end are also found
    // by these names.
    folderA_ = folder / "Folder A";
    folderB_ = folder / "Folder B";
    std::error_code ec;
    fs::create_directories(folderA_, ec);
    fs::create_directories(folderB_, ec);
    writeText(folderA_ / "move-me.txt", "test");

    // The rename starts from the file in Folder B, so it has nothing to work on unless the move
    // succeeded.
    if (cutAndPaste())
        renameAndDelete();
    enterOpens();
    if (TestOperations::runningApp(TestOperations::finderID)) {
        backspace();
        moreKeys();
    }
    TestOperations::closeFinderWindows({"Folder A", "Folder B", folder.filename().string()});
}

bool FinderTest::cutAndPaste() {
    TestOperations& ops = app_.selfTest.operations();
    app_.selfTest.panel().step("Testing cut and paste in Finder");
    auto finder = TestOperations::runningApp(TestOperations::finderID);
    ops.select(folderA_ / "move-me.txt");
    // These record which app was in front just before each shortcut, to show in the result whether
    // a key went to the wrong app. They stay "?" if Finder wasn't running.
    std::string frontX = "?", frontV = "?";
    if (finder) {
        ops.ensureFront(*finder, "before ⌘X");
        frontX = frontmostID();
        press(Key::x, command);
    }
    // Opening Folder B makes its window the one that ⌘V pastes into; the pause gives Finder time
    // to show it.
    mac::Workspace::openFiles({folderB_.string()});
    pause(1.5);
    if (finder) {
        ops.ensureFront(*finder, "before ⌘V");
        frontV = frontmostID();
        press(Key::v, command);
    }
    // Both halves are needed: a plain copy would put the file in B but leave it in A too.
    const bool moved =
        waitFor(4.0, [&] { return isThere(folderB_ / "move-me.txt") && !isThere(folderA_ / "move-me.txt"); });
    check("Cut and paste moves a file", moved,
          "in A: " + DetailText::boolean(isThere(folderA_ / "move-me.txt")) +
              ", in B: " + DetailText::boolean(isThere(folderB_ / "move-me.txt")) +
              ", front at ⌘X: " + frontX + ", at ⌘V: " + frontV);
    return moved;
}

void FinderTest::renameAndDelete() {
    TestOperations& ops = app_.selfTest.operations();
    app_.selfTest.panel().step("Testing F2 rename and Delete in Finder");
    ops.select(folderB_ / "move-me.txt");
    // Cleared here so that the lines quoted in the result belong to this rename and not to earlier
    // keys.
    app_.core.dispatcher.keyTrace().clear();
    press(Key::f2, none);
    // Finder starts a rename with the name selected up to its extension, so typing "renamed" turns
    // move-me.txt into renamed.txt.
    ops.typeText("renamed");
    press(Key::returnKey, none);
    const fs::path renamed = folderB_ / "renamed.txt";
    const bool done = waitFor(4.0, [&] { return isThere(renamed); });
    // In the result "?" means the folder couldn't be read, while nothing after "files:" means it
    // was empty.
    std::string files = "?";
    if (auto names = itemNames(folderB_)) {
        files.clear();
        for (const auto& name : *names)
            files += (files.empty() ? "" : ", ") + name;
    }
    std::string keys;
    const auto& trace = app_.core.dispatcher.keyTrace().lines();
    // At most the first three trace lines are quoted, which keeps the result short.
    for (size_t i = 0; i < trace.size() && i < 3; ++i)
        keys += (i ? " | " : "") + trace[i];
    check("F2 then Enter renames", done, "files: " + files + "; keys: " + keys);

    if (!isThere(renamed))
        return;
    // The item it puts in the Bin is the test's own: the journal removes it again, under whatever
    // name the Bin gave it, and touches nothing else there.
    const fs::path bin = mac::FileLocations::bin();
    // The Bin's names before the delete, compared with those after it. An older renamed.txt is in
    // this list and is passed over, and something else binned in the same seconds under another
    // name fails the prefix test.
    const auto binBefore = itemNames(bin).value_or(std::vector<std::string>{});
    ops.select(renamed);
    press(Key::forwardDelete, none);
    const bool gone = waitFor(4.0, [&] { return !isThere(renamed); });
    for (const auto& name : itemNames(bin).value_or(std::vector<std::string>{}))
        if (std::find(binBefore.begin(), binBefore.end(), name) == binBefore.end() &&
            name.starts_with("renamed"))
            app_.selfTest.journal().keepPath(bin / name);
    check("Delete moves the file to the Bin", gone);
}

void FinderTest::enterOpens() {
    TestOperations& ops = app_.selfTest.operations();
    app_.selfTest.panel().step("Testing Enter opens a file");
    // The check below passes once TextEdit runs, which would prove nothing if it ran already. The
    // step also ends by quitting TextEdit, which would take the user's own documents with it.
    if (TestOperations::runningApp(TestOperations::textEditID)) {
        app_.selfTest.log().report("SKIP  Enter opens a file: TextEdit is already open");
        return;
    }
    writeText(folderB_ / "open-me.txt", "open me");
    ops.select(folderB_ / "open-me.txt");
    press(Key::returnKey, none);
    const bool opened =
        waitFor(6.0, [] { return TestOperations::runningApp(TestOperations::textEditID).has_value(); });
    check("Enter opens the selected file", opened);
    ops.quitTextEdit();
    pause(1.0);
}

void FinderTest::backspace() {
    app_.selfTest.panel().step("Testing Backspace goes back");
    auto finder = TestOperations::runningApp(TestOperations::finderID);
    if (!finder)
        return;
    // Sets the element that frontTitle, sheetShowing and finderWindowCount read from here on. It
    // is tied to Finder's current process.
    finder_ = mac::AXElement::application(finder->processIdentifier());
    mac::Workspace::openFiles({folderA_.string()});
    pause(1.5);
    firstTitle_ = frontTitle();
    // ⌘↑ takes the window from Folder A to the run's folder, giving Backspace somewhere to go back
    // from. The title read before it is what Backspace must bring back.
    press(Key::up, command);
    pause(0.8);
    press(Key::backspace, none);
    pause(0.8);
    check("Backspace goes back", frontTitle() == firstTitle_,
          "before " + firstTitle_.value_or("?") + ", after " + frontTitle().value_or("?"));
}

// Needs backspace to have run first: firstTitle_ and a window showing Folder A are the starting
// point.
void FinderTest::moreKeys() {
    app_.selfTest.panel().step("Testing more Explorer keys in Finder");
    const std::string parentName = folderA_.parent_path().filename().string();
    // Each key must take the window from where the one before left it to the folder it names:
    // a window that was already there proves nothing.
    auto goes = [this](const char* name, uint16_t key, const std::optional<std::string>& from,
                       const std::optional<std::string>& to) {
        const auto before = frontTitle();
        press(key, option);
        pause(0.8);
        const auto after = frontTitle();
        // An absent start title fails at once, because two titles that couldn't be read would
        // otherwise compare equal.
        check(name, from && before == from && after == to,
              "from " + before.value_or("?") + ", now " + after.value_or("?"));
    };
    // The window goes from Folder A up to the run's folder, back to Folder A, then forward to the
    // run's folder. It must end there, because the new folder and the address bar's path are
    // looked for in that folder next.
    goes("Alt+↑ goes up a folder", Key::up, firstTitle_, parentName);
    goes("Alt+← goes back", Key::left, parentName, firstTitle_);
    goes("Alt+→ goes forward", Key::right, firstTitle_, parentName);

    // Only a name missing from this list counts as new, so an untitled folder left from before
    // can't pass. The match is on part of the name, so "untitled folder 2" counts as well.
    const auto before = itemNames(folder_).value_or(std::vector<std::string>{});
    press(Key::n, control | shift);
    const bool made = waitFor(3.0, [&] {
        for (const auto& name : itemNames(folder_).value_or(std::vector<std::string>{}))
            if (std::find(before.begin(), before.end(), name) == before.end() &&
                lowered(name).find("untitled folder") != std::string::npos)
                return true;
        return false;
    });
    check("Ctrl+Shift+N makes a new folder", made);
    // Finder opens a new folder with its name being edited. Escape ends that, or the next keys
    // would go into the name.
    press(Key::escape, none);
    pause(0.5);

    // shiftDelete must come before copyPath and inspector, because both select the keep-me.txt it
    // writes.
    addressBar();
    fourAndEscape();
    shiftDelete();
    copyPath();
    inspector();
}

void FinderTest::addressBar() {
    FinderAddressBar& bar = app_.addressBar;
    TestOperations& ops = app_.selfTest.operations();
    const std::string expectedPath = resolved(folder_);
    press(Key::l, control);
    waitFor(2.0, [&] { return bar.isShowing(); });
    const bool shown = bar.isShowing();
    check("Ctrl+L opens the address bar", shown);
    check("Address bar shows this folder's path", shown && resolved(bar.lastShownPath()) == expectedPath,
          "shown " + bar.lastShownPath());
    if (!shown)
        return;
    const bool keyboard = bar.hasKeyboard();
    // ⌘A and ⌘C work in the bar as in any text field: → first drops the selection it opens with.
    const auto general = mac::Pasteboard::general();
    // A placeholder replaces whatever was on the pasteboard, so a path copied earlier can't pass
    // for the result of this ⌘C.
    general.clearContents();
    general.setString("-");
    press(Key::right, none);
    press(Key::a, command);
    press(Key::c, command);
    const bool copied = waitFor(2.0, [&] { return resolved(general.string().value_or("")) == expectedPath; });
    check("Address bar: ⌘A then ⌘C copies the path", copied,
          "pasteboard '" + general.string().value_or("") + "'");
    cutAndPastePath(expectedPath);
    suggestionsAndHint();
    // The bar still holds the wrong path from suggestionsAndHint; selecting it all lets the typed
    // path replace it.
    press(Key::a, command);
    // The keys typed into the bar, presses and releases, reach Finder none of them.
    std::optional<TailWatch> finderKeys(
        std::in_place, mac::eventMaskBit(mac::EventType::keyDown) | mac::eventMaskBit(mac::EventType::keyUp));
    ops.typeText(folderA_.string());
    waitFor(2.0, [&] { return bar.typedText() == folderA_.string(); });
    const std::string typed = bar.typedText();
    // Counted, and the watch ended, before Return is pressed, so the figure covers the typed path
    // alone. One key reaching Finder is enough to fail the check.
    const size_t leaked = finderKeys->seen().size();
    finderKeys.reset();
    // Made before Return so that the use it counts is the one this key causes.
    const CountedUse use(app_.core.usage, Fix::finderKeys);
    press(Key::returnKey, none);
    const std::string target = folderA_.filename().string();
    // The bar closing isn't enough on its own: Finder's window must also show Folder A.
    const bool went = waitFor(4.0, [&] { return !bar.isShowing() && frontTitle() == target; });
    check("Address bar goes to a typed path", went && use.counted() && leaked == 0,
          "now " + frontTitle().value_or("?") + ", keyboard " + DetailText::boolean(keyboard) + ", typed '" +
              typed + "', went to '" + bar.lastGoTo() + "', " + use.detail() + ", " + std::to_string(leaked) +
              " keys reached Finder");
    // With the bar closed, Backspace is Finder's again and takes the window back from Folder A to
    // the run's folder.
    press(Key::backspace, none);
    pause(0.8);
}

// ⌘X empties the bar, and ⌘V puts the path back once, in place of nothing.
void FinderTest::cutAndPastePath(const std::string& expectedPath) {
    FinderAddressBar& bar = app_.addressBar;
    press(Key::a, command);
    press(Key::x, command);
    // Needed as a check of its own: if ⌘X did nothing, ⌘V would replace the still selected text
    // and leave the same path in the bar.
    const bool emptied = waitFor(2.0, [&] { return bar.typedText().empty(); });
    press(Key::v, command);
    waitFor(2.0, [&] { return !bar.typedText().empty(); });
    const std::string pasted = bar.typedText();
    // The whole text is compared, so a path put in twice, such as /run/a/run/a for /run/a, fails.
    check(cutPasteName, emptied && resolved(pasted) == expectedPath,
          "emptied " + DetailText::boolean(emptied) + ", then '" + pasted + "'");
}

// The list under the bar offers the folder's entries as the path is typed and goes away when
// nothing matches; Return on a path that isn't there says so in red, and typing again brings
// back the hint.
void FinderTest::suggestionsAndHint() {
    FinderAddressBar& bar = app_.addressBar;
    TestOperations& ops = app_.selfTest.operations();
    // Whether the window server shows the list now, as a person sees it.
    const auto listOnScreen = [&bar] {
        const mac::Window* list = bar.listPanel();
        if (!list)
            return false;
        // The window server's list holds only what is on screen, and the window number ties an
        // entry to the bar's panel. A panel that exists but is hidden isn't found.
        for (const auto& window : mac::copyWindowList(mac::WindowListOption::onScreenOnly))
            if (window.number == static_cast<uint32_t>(list->windowNumber()))
                return true;
        return false;
    };
    press(Key::a, command);
    ops.typeText(folder_.string() + "/Fol");
    const bool offered = waitFor(2.0, [&] {
        return listOnScreen() && bar.suggestions() == std::vector<std::string>{"Folder A", "Folder B"};
    });
    // Read before the next key, which changes the suggestions.
    const std::vector<std::string> shown = bar.suggestions();
    ops.typeText("x");
    // Waiting for "Folx" in the bar makes sure the x has arrived, so the list's absence is the
    // answer to it.
    const bool withdrawn = waitFor(2.0, [&] { return bar.typedText().ends_with("Folx") && !listOnScreen(); });
    check(suggestionsName, offered && withdrawn,
          "offered " + DetailText::list(shown) + " " + DetailText::boolean(offered) + ", gone after x " +
              DetailText::boolean(withdrawn));

    press(Key::returnKey, none);
    const bool refused = waitFor(2.0, [&] { return bar.hint() == "Can't find that"; });
    const std::string said = bar.hint();
    // The bar is still open, so Backspace edits the text instead of going back a folder. It leaves
    // "/Fol", which doesn't exist either: the hint must return because the text changed, not
    // because the path became right.
    press(Key::backspace, none);
    const bool hintBack = waitFor(2.0, [&] { return bar.hint() == FinderAddressBar::hintText; });
    check(wrongPathName, refused && hintBack && bar.isShowing(),
          "said '" + said + "', after typing '" + bar.hint() + "'");
}

void FinderTest::fourAndEscape() {
    FinderAddressBar& bar = app_.addressBar;
    // Starts from a closed bar, so that its showing afterwards can only come from F4. Finder is
    // then brought to the front to receive the key.
    bar.close(true);
    pause(0.3);
    if (auto finder = TestOperations::runningApp(TestOperations::finderID)) {
        finder->activate();
        pause(0.4);
    }
    press(Key::f4, none);
    waitFor(2.0, [&] { return bar.isShowing(); });
    const bool opened = bar.isShowing();
    press(Key::escape, none);
    waitFor(1.0, [&] { return !bar.isShowing(); });
    const bool closed = !bar.isShowing();
    // Opened is part of the condition because a bar that never opened would count as closed.
    check("F4 opens the address bar, Esc closes it", opened && closed,
          "opened " + DetailText::boolean(opened) + ", closed " + DetailText::boolean(closed));
    // Closes the bar if Escape didn't, so that the keys of the next steps go to Finder.
    bar.close(true);
    pause(0.4);
}

void FinderTest::shiftDelete() {
    const fs::path keep = folder_ / "keep-me.txt";
    writeText(keep, "keep me");
    // Gives Finder time to notice the new file before it is selected.
    pause(0.8);
    app_.selfTest.operations().select(keep);
    press(Key::forwardDelete, shift);
    // Stays false unless Finder asked its question. A file that survives because the shortcut did
    // nothing therefore fails the check.
    bool kept = false;
    if (waitFor(3.0, [&] { return sheetShowing(); })) {
        press(Key::escape, none);
        pause(0.6);
        kept = isThere(keep);
    }
    check("Shift+Delete asks to delete straight away", kept);
}

void FinderTest::copyPath() {
    const CopyPath& copy = app_.copyPath;
    // What a paste would give: the general pasteboard's text.
    const auto pasted = [] { return mac::Pasteboard::general().string().value_or(""); };
    auto detail = [&] { return "copied '" + pasted() + "', note '" + copy.lastNote() + "'"; };
    const fs::path keep = folder_ / "keep-me.txt";
    app_.selfTest.operations().select(keep);
    pause(0.5);
    press(Key::c, control | shift);
    const bool file = waitFor(2.0, [&] { return resolved(pasted()) == resolved(keep); });
    check("Ctrl+Shift+C copies the selected file's path", file, detail());
    // ⌥⌘A clears the selection in Finder, so the next copy has only the folder itself to take.
    press(Key::a, option | command);
    pause(0.5);
    press(Key::c, control | shift);
    const bool folder = waitFor(2.0, [&] { return resolved(pasted()) == resolved(folder_); });
    check("Ctrl+Shift+C with nothing selected copies the folder's path", folder, detail());

    // Clipboard history finds both copies by itself, as it finds any copy: newest first.
    const ClipboardHistory& history = app_.core.clipboardHistory;
    // Takes at most two items, so a shorter history gives a shorter list and the size test below
    // fails instead of reading past the end.
    auto newest = [&] {
        const auto& items = history.items();
        return std::vector<std::string>(items.begin(), items.begin() + std::min<size_t>(2, items.size()));
    };
    const bool kept = waitFor(2.0, [&] {
        // The folder's path was copied last, so it comes first and the file's path second.
        const auto two = newest();
        return two.size() == 2 && resolved(two[0]) == resolved(folder_) && resolved(two[1]) == resolved(keep);
    });
    check(historyName, kept, "newest " + DetailText::list(newest()));

    // As a person reaches it: its shortcut shows the panel; a click beside it closes it again.
    ClipboardHistory& panel = app_.core.clipboardHistory;
    // With no shortcut set, nothing is pressed, the wait runs out and the result says "none".
    const auto shortcut = Shortcuts::current(ShortcutAction::clipboardHistory);
    if (shortcut)
        press(static_cast<uint16_t>(shortcut->code), shortcut->mods);
    const bool opened =
        waitFor(2.0, [&] { return panel.isOpen() && panel.panel() && panel.panel()->isVisible(); });
    bool closed = false;
    if (opened) {
        const mac::Rect frame = Coordinates::flip(panel.panelFrame());
        const auto screens = mac::Screens::all();
        // Without a screen list the panel's own frame stands in, so both gaps are 0 and the click
        // goes to the right. On a screen from 0 to 1440 with a panel from 900 to 1300, the gaps
        // are 900 and 140, so the click lands at 840.
        const mac::Rect screen = screens.empty() ? frame : Coordinates::flip(screens.front().visibleFrame);
        // Beside the panel, on whichever side has room.
        const double x = frame.minX() - screen.minX() > screen.maxX() - frame.maxX() ? frame.minX() - 60
                                                                                     : frame.maxX() + 60;
        if (!app_.core.selfTest.stopped)
            app_.selfTest.operations().click({x, frame.midY()});
        closed = waitFor(2.0, [&] { return !panel.isOpen() && !panel.panel()->isVisible(); });
    }
    // Closes the panel if the click didn't, so it isn't left open over the next step.
    if (panel.isOpen())
        panel.close();
    check(historyPanelName, opened && closed,
          "shortcut " + (shortcut ? shortcut->display() : std::string("none")) + ", shown " +
              DetailText::boolean(opened) + ", closed by the click " + DetailText::boolean(closed));
}

void FinderTest::inspector() {
    const fs::path keep = folder_ / "keep-me.txt";
    const fs::path keepToo = folder_ / "keep-me-too.txt";
    writeText(keepToo, "me too");
    pause(0.6);
    mac::Workspace::activateFileViewer({keep.string(), keepToo.string()});
    pause(1.5);
    // Looked up again so that the window counts below come from the Finder process running now.
    auto finder = TestOperations::runningApp(TestOperations::finderID);
    if (finder)
        finder_ = mac::AXElement::application(finder->processIdentifier());
    // The user may have windows open already, so every count below is judged against this one.
    const int before = finderWindowCount();

    press(Key::i, command);
    waitFor(2.0, [&] { return finderWindowCount() > before; });
    // Time for a second window to show up. Finder's ordinary Get Info opens one window for each
    // file: from 3 windows it would reach 5, while a single Inspector makes 4.
    pause(0.6);
    const bool oneOpened = finder_ && finderWindowCount() == before + 1;
    // Collected while the window is open and only for the result; the titles don't decide the
    // check.
    std::vector<std::string> infoTitles;
    if (finder_)
        for (const auto& window : finder_->get<Elements>("AXWindows").value_or(Elements{}))
            if (auto title = window.get<std::string>("AXTitle"); title && title->ends_with("Info"))
                infoTitles.push_back(*title);
    press(Key::i, command);
    const bool closedAgain = waitFor(2.0, [&] { return finderWindowCount() == before; });
    check("⌘I with two files selected opens one Inspector window, and again closes it",
          oneOpened && closedAgain,
          "windows " + std::to_string(before) + " → +" + std::to_string(finderWindowCount() - before) +
              " after closing; info windows while open: " + DetailText::list(infoTitles));

    // Both files are still selected and the window count is back at its start, so the same figures
    // serve for this pair of keys.
    press(Key::returnKey, option);
    const bool opened = waitFor(2.0, [&] { return finderWindowCount() == before + 1; });
    // The keypad's Enter does the same: with ⌥ it closes the window again.
    press(Key::enter, option);
    const bool closed = waitFor(2.0, [&] { return finderWindowCount() == before; });
    check("⌥Enter (Alt+Enter) opens the same Properties window", opened && closed,
          "opened " + DetailText::boolean(opened) + ", closed again " + DetailText::boolean(closed));

    // Presses the close button of windows whose title ends in "Info", so a key that failed to
    // close its window leaves none behind.
    if (finder_)
        for (const auto& window : finder_->get<Elements>("AXWindows").value_or(Elements{}))
            if (auto title = window.get<std::string>("AXTitle"); title && title->ends_with("Info"))
                if (auto button = window.get<mac::AXElement>("AXCloseButton"))
                    button->performAction("AXPress");
}

}  // namespace cv
