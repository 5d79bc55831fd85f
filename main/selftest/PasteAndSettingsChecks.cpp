/*
 * Gathers checks 75 to 81, each of which does a small piece of real work and reports it as a row
 * with a name, a verdict and a detail text. add() puts them into the check table, and the table's
 * lambdas supply what a check needs from outside: the running app's shortcuts or the settings
 * pages' groups. Most checks work on data they make themselves. The Open Finder check changes the
 * live shortcuts and the stored preference, so its order of saving, clearing and putting back
 * matters.
 */
#include "main/selftest/PasteAndSettingsChecks.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "main/core/app/AXHelpers.h"
#include "main/core/fixes/Usage.h"
#include "main/core/keys/PlainPaste.h"
#include "main/core/shortcuts/Shortcuts.h"
#include "main/onboarding/FeedbackKind.h"
#include "main/selftest/CheckTable.h"
#include "main/selftest/DetailText.h"
#include "main/selftest/RunningApp.h"
#include "main/selftest/ScratchName.h"
#include "main/switcher/DockNewWindow.h"
#include "main/switcher/SwitcherSearch.h"
#include "platform/KeyCodes.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"

namespace cv::PasteAndSettingsChecks {

namespace {

constexpr const char* finderID = "com.apple.finder";
// Shared by the row and by the names listed for check 77 in add(), so the two can't drift apart.
const std::string finderNewWindowName = "New window from the Dock: finds Finder's own new-window command";

// Empty when Finder isn't running; the test comes first because front() needs at least one
// element.
std::optional<mac::RunningApplication> finder() {
    auto running = mac::RunningApplication::withBundleIdentifier(finderID);
    if (running.empty())
        return std::nullopt;
    return running.front();
}

}  // namespace

// An empty `text` or `rtf` compares unequal to the expected value, so a type the pasteboard lost
// fails the row. The verdict also needs the default shortcut to be ⌃⌥⇧V.
LayoutCheck plainPasteRow(const std::optional<std::string>& text, const std::optional<mac::Bytes>& rtf) {
    // strlen leaves out the closing zero byte, as plainPaste() does when it writes the data;
    // counting it in one place only would make the comparison fail.
    const mac::Bytes copied(copiedRTF, copiedRTF + std::strlen(copiedRTF));
    const bool passed = text == copiedText && rtf == copied &&
                        ShortcutAction(ShortcutAction::plainPaste).defaultShortcut() ==
                            Shortcut(mac::KeyCode::v, Flag::control | Flag::option | Flag::shift);
    return {"Paste as plain text: ⌃⌥⇧V, and what you copied is put back exactly", passed,
            Shortcuts::text(ShortcutAction::plainPaste)};
}

LayoutCheck plainPaste() {
    // A pasteboard with its own scratch name keeps the user's clipboard out of the check.
    const auto pasteboard = mac::Pasteboard::named(ScratchName::with("com.corvalen.check."));
    pasteboard.clearContents();
    // One item carries both types, as a copy from a text editor does, so the snapshot has to keep
    // more than the plain text.
    mac::PasteboardItem item;
    item.setString(mac::PasteboardType::string, copiedText);
    item.setData(mac::PasteboardType::rtf, mac::Bytes(copiedRTF, copiedRTF + std::strlen(copiedRTF)));
    pasteboard.writeItems({item});

    const auto snapshot = PlainPaste::snapshot(pasteboard);
    // Other content replaces the copy before the restore. Without this step the row would pass
    // even if restore() did nothing.
    pasteboard.clearContents();
    pasteboard.setString("something else");
    PlainPaste::restore(snapshot, pasteboard);
    // Both values are read before the release, which gives up the named pasteboard and its
    // content.
    const auto text = pasteboard.string();
    const auto rtf = pasteboard.data(mac::PasteboardType::rtf);
    pasteboard.releaseGlobally();
    return plainPasteRow(text, rtf);
}

// Filters three made-up windows of this process by "proj". "Project plan.txt" and "Café projects"
// must stay, in that order, which shows that case is ignored and that a match may start at a later
// word; "Shopping list" must go.
LayoutCheck typingFilter() {
    const auto self = mac::RunningApplication::current();
    std::vector<SwitchableWindow> entries;
    for (const char* title : {"Project plan.txt", "Shopping list", "Café projects"})
        entries.push_back({.element = mac::AXElement::application(self.processIdentifier()),
                           .windowID = std::nullopt,
                           .app = self,
                           .title = title});
    std::vector<std::string> titles;
    for (const auto& entry : SwitcherSearch::filter(entries, "proj"))
        titles.push_back(entry.title);
    bool passed = titles == std::vector<std::string>{"Project plan.txt", "Café projects"};
    // "cafe" has to find "Café projects", so accents are ignored too, and the A key must give a
    // character while Tab gives none. The detail still lists the "proj" titles, so a failed row
    // with the right titles points to one of these conditions.
    if (passed)
        passed = SwitcherSearch::filter(entries, "cafe").size() == 1 &&
                 SwitcherSearch::character(mac::KeyCode::a).has_value() &&
                 !SwitcherSearch::character(mac::KeyCode::tab).has_value();
    return {"Alt-Tab: typing narrows the windows by title or app name", passed, joinedTexts(titles, ", ")};
}

// Tells two cases apart: without Finder there is no row at all, while a running Finder without the
// menu item gives a failed row.
std::optional<LayoutCheck> finderNewWindow() {
    const auto app = finder();
    if (!app)
        return std::nullopt;
    const auto item = DockNewWindow::newWindowItem(*app);
    std::string title = "not found";
    // The title is only for the detail. An item whose title can't be read as a string still
    // passes, with "not found" shown.
    if (item)
        if (auto value = attribute(*item, "AXTitle"))
            if (const auto* text = std::get_if<std::string>(&*value))
                title = *text;
    return LayoutCheck{finderNewWindowName, item.has_value(), title};
}

// Works on the shortcuts object it is given, so ⌘E is really cleared for a moment. The verdict
// needs three things: ⌘E as the default, no action answering ⌘E once it is cleared, and Open
// Finder first in the list under the Windows shortcuts fix.
LayoutCheck openFinderShortcut(Shortcuts& shortcuts) {
    const ShortcutAction action = ShortcutAction::openFinder;
    auto defaults = mac::Preferences::standard();
    const std::string key = Shortcuts::key(action);
    // Read before set() is called, as this is the only copy of the user's choice to put back.
    const auto stored = defaults.value(key);
    const bool defaultIsCommandE = action.defaultShortcut() == Shortcut(mac::KeyCode::e, Flag::command);

    shortcuts.set(action, std::nullopt);
    const auto owner = shortcuts.action(mac::KeyCode::e, Flag::command);

    // The user's own shortcut, or its absence, goes back; the reset rebuilds the lookup.
    if (stored)
        defaults.set(key, *stored);
    else
        defaults.remove(key);
    shortcuts.reset(action);
    // Written once more so that the key ends with the user's value, whatever the reset left there.
    if (stored)
        defaults.set(key, *stored);

    const auto under = ShortcutAction::under(Fix::windowsShortcuts);
    const bool passed =
        defaultIsCommandE && !owner && !under.empty() && under.front() == ShortcutAction::openFinder;
    return {"Open Finder: ⌘E to start, and clearing it leaves ⌘E to the app", passed,
            Shortcuts::text(action)};
}

// Flattens the groups of the pages into one list and counts each known fix in it: 0 means missing,
// 2 or more means it is reported once under "twice". Pages with 2 and 3 groups give the detail "5
// groups" when all is well. If both faults occur, the detail names only the missing fixes.
LayoutCheck everyFixInOneGroup(const std::vector<std::vector<SettingsSection::Group>>& pages) {
    std::vector<Fix> listed;
    size_t groups = 0;
    for (const auto& page : pages) {
        groups += page.size();
        for (const auto& group : page)
            listed.insert(listed.end(), group.fixes.begin(), group.fixes.end());
    }
    std::vector<std::string> missing, twice;
    for (Fix fix : Fix::allCases) {
        const auto count = std::count(listed.begin(), listed.end(), fix);
        if (count == 0)
            missing.emplace_back(fix.rawValue());
        else if (count > 1)
            twice.emplace_back(fix.rawValue());
    }
    std::string detail = std::to_string(groups) + " groups";
    if (!missing.empty())
        detail = "missing " + DetailText::list(missing);
    else if (!twice.empty())
        detail = "twice " + DetailText::list(twice);
    return {"Settings: every feature is in one group", missing.empty() && twice.empty(), detail};
}

// Samples two fixes, each passed alone. The detail shows both phrases, so a failed row tells which
// one changed.
LayoutCheck usageWording() {
    const std::string altTab = Usage::action({Fix::altTab});
    bool passed = altTab == "switched windows";
    const std::string taskManager = Usage::action({Fix::taskManager});
    passed = passed && taskManager == "opened Task Manager";
    return {"My Usage: each fix says what it did", passed, altTab + "; " + taskManager};
}

// The API names are compared as a whole list, so a renamed, added or reordered kind fails the row.
// The titles appear only in the detail and can be reworded freely.
LayoutCheck feedbackKinds() {
    std::vector<std::string> apiNames, titles;
    for (FeedbackKind kind : FeedbackKind::allCases) {
        apiNames.emplace_back(kind.apiName());
        titles.emplace_back(kind.title());
    }
    return {"Feedback: the three kinds still send bug, feature and feedback",
            apiNames == std::vector<std::string>{"bug", "feature", "feedback"}, joinedTexts(titles, ", ")};
}

// The row for check 78 keeps a reference to `app`, which must therefore live as long as the checks
// can be run.
void add(FeatureChecks& checks, RunningApp& app) {
    addCheckTable(
        checks,
        {
            checkRow(75, "Paste as plain text: ⌃⌥⇧V, and what you copied is put back exactly", plainPaste),
            checkRow(76, "Alt-Tab: typing narrows the windows by title or app name", typingFilter),
            {77,
             {finderNewWindowName},
             [](const FeatureChecks::Add& add) {
                 if (auto row = finderNewWindow())
                     addRow(add, *row);
             },
             [] {
                 // Names the row only while Finder runs, matching the run above, which adds no row
                 // without it.
                 return finder() ? std::vector<std::string>{finderNewWindowName} : std::vector<std::string>{};
             }},
            checkRow(78, "Open Finder: ⌘E to start, and clearing it leaves ⌘E to the app",
                     [&app] { return openFinderShortcut(app.core.shortcuts); }),
            checkRow(79, "Settings: every feature is in one group",
                     [] {
                         std::vector<std::vector<SettingsSection::Group>> pages;
                         // Only these four pages are searched. A fix moved to another page counts
                         // as missing until that page is listed here.
                         for (auto page : {SettingsSection::finder, SettingsSection::typing,
                                           SettingsSection::windows, SettingsSection::shortcuts})
                             pages.push_back(SettingsSection(page).groups());
                         return everyFixInOneGroup(pages);
                     }),
            checkRow(80, "My Usage: each fix says what it did", usageWording),
            checkRow(81, "Feedback: the three kinds still send bug, feature and feedback", feedbackKinds),
        });
}

}  // namespace cv::PasteAndSettingsChecks
