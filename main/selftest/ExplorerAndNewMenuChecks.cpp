/*
 * Checks the Explorer-style Finder settings by really switching them, and the New menu by looking
 * at its extension, shortcut and freshly made documents. The functions that answer rows can be
 * called one by one; the table at the end ties them to check numbers and names. The settings check
 * writes to the user's real preferences, so it copies them first, works on made-up values and
 * writes the copies back last. The registration and document rows are judged by functions that
 * take plain values, apart from the code that gathers those values.
 */
#include "main/selftest/ExplorerAndNewMenuChecks.h"

#include <algorithm>

#include "main/core/shortcuts/Shortcuts.h"
#include "main/finder/ExplorerWindows.h"
#include "main/selftest/CheckTable.h"
#include "main/selftest/DetailText.h"
#include "main/selftest/RunningApp.h"
#include "main/selftest/ScratchName.h"
#include "main/settings/SettingsSection.h"
#include "platform/Bundle.h"
#include "platform/FileLocations.h"
#include "platform/KeyCodes.h"
#include "platform/Preferences.h"

namespace cv::ExplorerAndNewMenuChecks {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view savedKey = "explorerWindowsSaved";
// These two names serve both the table entry and the rows, so a lookup by name finds the check
// that adds them.
const std::string onName =
    "Explorer-style Finder windows: on sets extensions, path bar, status bar and List view";
const std::string offName = "Explorer-style Finder windows: off puts the old settings back";
// Only the start of the name: "on" or "off" is appended from the switch when the row or its name
// is built.
const std::string registrationName = "Right-click › New: macOS uses this app's Finder extension, switched ";

using ValueList = std::vector<std::optional<mac::PrefValue>>;

// Reads the present values in the order of settings(), an absent one as an empty optional. Entry i
// therefore belongs to setting i, which the comparisons and the write-back rely on.
ValueList valueList() {
    ValueList values;
    for (const auto& setting : ExplorerWindows::settings())
        values.push_back(ExplorerWindows::value(setting.domain, setting.key));
    return values;
}

// The global domain has an accessor of its own, so its name is told apart from an ordinary
// domain's here.
mac::Preferences domainNamed(std::string_view name) {
    return name == mac::Preferences::globalDomain ? mac::Preferences::global()
                                                  : mac::Preferences::domain(name);
}

}  // namespace

std::vector<LayoutCheck> explorerWindows() {
    // Everything to be restored is read before the first write; a read any later would take the
    // made-up values for the user's.
    const ValueList before = valueList();
    auto standard = mac::Preferences::standard();
    const auto saved = standard.value(savedKey);

    const bool wasOn = ExplorerWindows::isOn();
    // Switched on over a user's own settings, each unlike File Explorer's, it must replace every
    // one; switched off again, it must put each back.
    const auto& settings = ExplorerWindows::settings();
    // The saved key goes first, so that switching on starts with no earlier record under it. The
    // copy in `saved` brings it back at the end.
    standard.remove(savedKey);
    ValueList own, explorer;
    for (const auto& setting : settings) {
        // The made-up value has the same type as the one switching on writes: text for a text
        // setting, a flag for the others.
        const bool isText = setting.onValue.asText() != nullptr;
        const mac::PrefValue mine = isText ? mac::PrefValue("clmv") : mac::PrefValue(false);
        domainNamed(setting.domain).set(setting.key, mine);
        own.push_back(mine);
        explorer.push_back(setting.onValue);
    }
    ExplorerWindows::set(true, false);
    // The whole lists must match, so a single setting that is missing or keeps its old value fails
    // the row.
    const bool nowOn = valueList() == explorer;
    ExplorerWindows::set(false, false);
    // Compared with the made-up values, not with `before`: those are what stood there when the
    // switch went on.
    const bool restored = valueList() == own;

    // Every value goes back as it was before, an absent one removed again.
    for (size_t i = 0; i < settings.size(); ++i) {
        // `before` was filled from the same settings list, so the same index gives this key's
        // earlier value.
        auto domain = domainNamed(settings[i].domain);
        if (before[i])
            domain.set(settings[i].key, *before[i]);
        else
            domain.remove(settings[i].key);
    }
    // Finder's and the global domain are both synchronized once all keys are written back.
    domainNamed(mac::Preferences::finderDomain).synchronize();
    mac::Preferences::global().synchronize();
    if (saved)
        standard.set(savedKey, *saved);
    else
        standard.remove(savedKey);

    // isOn() is asked here, after the write-back, so "was on, now on" shows that the user's state
    // survived. The two words only inform; the result rests on the list comparisons.
    return {
        {onName, nowOn, ""},
        {offName, restored,
         std::string("was ") + (wasOn ? "on" : "off") + ", now " + (ExplorerWindows::isOn() ? "on" : "off")}};
}

// Two conditions: the fix's detail text mentions the shortcut, and the Finder section of the
// settings holds the Explorer windows fix. The second is looked up only when the first holds.
LayoutCheck finderKeysListed() {
    bool passed = Fix(Fix::finderKeys).detail().find("Ctrl+Shift+C") != std::string::npos;
    if (passed) {
        const auto fixes = SettingsSection(SettingsSection::finder).fixes();
        passed = std::find(fixes.begin(), fixes.end(), Fix::explorerWindows) != fixes.end();
    }
    return {"Explorer keys: Ctrl+Shift+C is listed", passed, ""};
}

LayoutCheck extensionInside() {
    const auto path = NewItem::ourExtensionPath();
    // With an error code exists() answers false on a file system error instead of throwing, so the
    // row fails and the run goes on.
    std::error_code ec;
    return {"Right-click › New: the Finder extension is inside the app", path && fs::exists(*path, ec),
            path ? path->string() : "no PlugIns folder"};
}

bool bundleInApplications() {
    // The closing slash makes the prefix end at a folder boundary: "/Applications/X.app" matches,
    // "/Applications Old/X.app" does not.
    const std::string applications = mac::FileLocations::systemApplications().string() + "/";
    return mac::Bundle::main().bundlePath().string().starts_with(applications);
}

LayoutCheck registration(bool switchedOn, const std::vector<std::string>& registered,
                         std::optional<bool> enabled, const std::optional<fs::path>& ownPath) {
    const std::string own = ownPath ? ownPath->string() : "";
    // An empty `enabled` equals neither true nor false, so an unknown state fails whichever way
    // the switch stands. Two registered copies fail too, even if one of them is our own.
    const bool passed = registered.size() == 1 && registered.front() == own && enabled == switchedOn;
    return {registrationName + (switchedOn ? "on" : "off"), passed,
            "registered: " + (registered.empty() ? std::string("none") : joinedTexts(registered, ", ")) +
                "; on: " + (enabled ? (*enabled ? "true" : "false") : "unknown")};
}

LayoutCheck newDocumentsRow(const std::vector<std::optional<fs::path>>& made,
                            const std::vector<std::string>& missingBlanks) {
    const std::vector<std::string> expected = {"New Text Document.txt", "New Text Document (2).txt",
                                               "New Rich Text Document.rtf"};
    // The sizes are compared before the loop, so made[i] is within range; the loop ends at the
    // first wrong name or failed creation.
    bool passed = missingBlanks.empty() && made.size() == expected.size();
    for (size_t i = 0; passed && i < expected.size(); ++i)
        passed = made[i] && made[i]->filename() == expected[i];
    // The detail is also written for a failed row, so a short list or a creation that answered
    // nothing gives "-" here.
    auto name = [&made](size_t i) {
        return i < made.size() && made[i] ? made[i]->filename().string() : std::string("-");
    };
    return {"Right-click › New: Windows' names, numbered when taken, from blank documents", passed,
            missingBlanks.empty() ? name(0) + ", " + name(1) : "missing " + DetailText::list(missingBlanks)};
}

// Makes the documents for real, then hands the answered paths to newDocumentsRow() for judgement.
LayoutCheck newDocuments(NewItem& newItem) {
    const fs::path folder = mac::FileLocations::temporary() / ScratchName::with("CVNewItemCheck-");
    std::error_code ec;
    // An error here isn't thrown.
    fs::create_directories(folder, ec);
    std::vector<std::optional<fs::path>> made;
    // Text is made twice in the same folder, so the second finds its name taken and must become
    // "New Text Document (2).txt". The order matches the expected names in newDocumentsRow().
    for (NewItem::Kind kind : {NewItem::Kind::text, NewItem::Kind::text, NewItem::Kind::richText})
        made.push_back(newItem.create(kind, folder, true));
    // Blanks are looked up for four types though only text and rich text are created above; one
    // missing blank is enough to fail the row.
    std::vector<std::string> missing;
    for (std::string_view type : {"rtf", "docx", "xlsx", "pptx"})
        if (!mac::Bundle::main().pathForResource("NewItem-Blank", type))
            missing.push_back("NewItem-Blank." + std::string(type));
    // The folder can go before the row is built, because judging needs only the file names within
    // the paths.
    fs::remove_all(folder, ec);
    return newDocumentsRow(made, missing);
}

LayoutCheck newMenuShortcut() {
    // Both must hold: the default is exactly N with Control and Option, and that action is the
    // only one listed under the fix.
    const bool passed =
        ShortcutAction(ShortcutAction::newItem).defaultShortcut() ==
            Shortcut(mac::KeyCode::n, Flag::control | Flag::option) &&
        ShortcutAction::under(Fix::newItem) == std::vector<ShortcutAction>{ShortcutAction::newItem};
    return {"Right-click › New: ⌃⌥N opens the New menu in Finder (and can be changed)", passed,
            Shortcuts::text(ShortcutAction::newItem)};
}

// The lambdas hold `app` by reference and read it when a check runs or its names are asked for, so
// `app` must outlive `checks`.
void add(FeatureChecks& checks, RunningApp& app) {
    addCheckTable(
        checks,
        {
            {68,
             {onName, offName},
             [](const FeatureChecks::Add& add) {
                 // One run gives both rows, so they share an entry; asking for either name runs
                 // the whole switch and adds both.
                 for (const auto& row : explorerWindows())
                     addRow(add, row);
             }},
            checkRow(70, "Explorer keys: Ctrl+Shift+C is listed", finderKeysListed),
            checkRow(71, "Right-click › New: the Finder extension is inside the app", extensionInside),
            {72,
             {registrationName + "on"},
             [&app](const FeatureChecks::Add& add) {
                 // A copy run from outside the Applications folder is not the one macOS registers.
                 if (!bundleInApplications())
                     return;
                 // The switch, the registered paths and the enabled state are read at run time, so
                 // the row tells the state of that moment.
                 auto& tool = app.newItem.registration();
                 addRow(add,
                        registration(app.core.switches.isSwitchedOn(Fix::newItem), tool.registeredPaths(),
                                     tool.extensionEnabled(), NewItem::ourExtensionPath()));
             },
             [&app] {
                 // These names replace the fixed "on" name above. Outside the Applications folder
                 // the list is empty, so the row is neither declared nor picked by name, in step
                 // with the run function that adds nothing there.
                 if (!bundleInApplications())
                     return std::vector<std::string>{};
                 return std::vector<std::string>{
                     registrationName + (app.core.switches.isSwitchedOn(Fix::newItem) ? "on" : "off")};
             }},
            checkRow(73, "Right-click › New: Windows' names, numbered when taken, from blank documents",
                     [&app] { return newDocuments(app.newItem); }),
            checkRow(74, "Right-click › New: ⌃⌥N opens the New menu in Finder (and can be changed)",
                     newMenuShortcut),
        });
}

}  // namespace cv::ExplorerAndNewMenuChecks
