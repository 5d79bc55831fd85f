#include "main/selftest/BackupChecks.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "main/core/keys/EventFlags.h"
#include "main/core/keys/HeldInput.h"
#include "main/core/keys/PostedEvents.h"
#include "main/core/shortcuts/Shortcuts.h"
#include "main/selftest/CheckRow.h"
#include "main/selftest/DetailText.h"
#include "main/selftest/ProgressPanel.h"
#include "main/selftest/RunningApp.h"
#include "main/settings/SettingsBackup.h"
#include "main/taskmanager/PerformanceSampler.h"
#include "main/taskmanager/ProcessSampler.h"
#include "main/taskmanager/StartupItems.h"
#include "platform/Bundle.h"
#include "platform/Events.h"
#include "platform/FileLocations.h"
#include "platform/KeyCodes.h"
#include "platform/MachineStatistics.h"
#include "platform/Preferences.h"
#include "platform/ProcessStatistics.h"
#include "platform/RunLoop.h"
#include "platform/Utf8.h"

namespace cv {

namespace {

namespace fs = std::filesystem;
using Row = CheckRow::Row;

constexpr const char* sourceSuite = "com.corvalen.backup-check-a";
constexpr const char* targetSuite = "com.corvalen.backup-check-b";

// Checks 40 and 41 share the exported text; check 41 reads it only when check 40 ran.
struct BackupScratch {
    std::optional<std::string> exported;
};

void exportAndImport(const Row& row, BackupScratch& scratch) {
    scratch.exported.reset();
    auto source = mac::Preferences::suite(sourceSuite);
    auto target = mac::Preferences::suite(targetSuite);
    if (!source || !target)
        return;
    mac::Preferences::removePersistentDomain(sourceSuite);
    mac::Preferences::removePersistentDomain(targetSuite);
    source->set(Fix(Fix::altTab).rawValue(), false);
    source->set("keepOnTop", true);
    source->set("dockPreviewSize", "large");
    source->set("excludedApps", mac::PrefValue::List{mac::PrefValue("com.example.game")});
    source->set("usageTotals", mac::PrefValue::Dictionary{{"altTab", mac::PrefValue(5)}});

    scratch.exported = mac::repairedUtf8(SettingsBackup::data(*source, mac::mainLoop().now()));
    // A member that a later version may write is left out, and the import says so.
    std::string withUnknown = *scratch.exported;
    if (const size_t open = withUnknown.find('{'); open != std::string::npos)
        withUnknown.insert(open + 1, "\"laterSetting\": 1, ");
    const auto contents = SettingsBackup::read(withUnknown);
    const bool skipped = contents && contents->skipped == std::vector<SettingsBackup::Contents::Skipped>{
                                                              {"laterSetting", "not a setting Corvalen has"}};
    const bool applied = skipped && !SettingsBackup::apply(*contents, *target);
    const auto excluded = target->value("excludedApps");
    const bool passed = applied && target->boolean("altTab") == false &&
                        target->boolean("keepOnTop") == true && target->text("dockPreviewSize") == "large" &&
                        excluded &&
                        *excluded == mac::PrefValue(mac::PrefValue::List{mac::PrefValue("com.example.game")});
    const size_t fixes = contents ? contents->fixes.size() : 0;
    const size_t options = contents ? contents->options.size() : 0;
    row(passed, DetailText::whole(static_cast<int64_t>(fixes)) + " fixes, " +
                    DetailText::whole(static_cast<int64_t>(options)) + " options");
}

void noUsageCounts(const Row& row, BackupScratch& scratch) {
    if (!scratch.exported)
        return;
    const bool passed =
        scratch.exported->find("usageTotals") == std::string::npos && !SettingsBackup::read(R"({"hello":1})");
    scratch.exported.reset();
    mac::Preferences::removePersistentDomain(sourceSuite);
    mac::Preferences::removePersistentDomain(targetSuite);
    row(passed, "");
}

void everyShortcutFound(const Row& row, RunningApp& app) {
    size_t found = 0;
    std::set<Shortcut> defaults;
    for (ShortcutAction action : ShortcutAction::allCases) {
        const Shortcut shortcut = action.defaultShortcut();
        defaults.insert(shortcut);
        if (app.core.shortcuts.action(shortcut.code, shortcut.mods) == action ||
            !Shortcuts::isDefault(action))
            ++found;
    }
    const size_t count = ShortcutAction::allCases.size();
    row(found == count && defaults.size() == count, DetailText::whole(static_cast<int64_t>(found)) + " of " +
                                                        DetailText::whole(static_cast<int64_t>(count)));
}

void shownLikeMacOS(const Row& row) {
    namespace K = mac::KeyCode;
    using namespace mac::EventFlag;
    const bool passed = Shortcut{K::left, control | option}.display() == "⌃⌥←" &&
                        Shortcut{K::escape, control | shift}.display() == "⌃⇧Esc" &&
                        Shortcut{K::t, command | shift | option | control}.display().starts_with("⌃⌥⇧⌘");
    row(passed, Shortcut{K::t, control | option}.display());
}

void macShortcutWarning(const Row& row) {
    const auto& table = Shortcuts::macOSShortcuts();
    const auto quit = table.find(Shortcut{mac::KeyCode::q, mac::EventFlag::command});
    row(quit != table.end() && quit->second == "Quit", "");
}

void processGroups(const Row& row) {
    ProcessSampler sampler(mac::ProcessStatistics::system(),
                           mac::MachineStatistics::system().activeProcessorCount());
    sampler.sample(mac::mainLoop().now().sinceEpoch);
    const auto groups = sampler.sample(mac::mainLoop().now().sinceEpoch);
    const int32_t ownPid = static_cast<int32_t>(getpid());
    const auto own = std::find_if(groups.begin(), groups.end(), [&](const ProcessGroup& group) {
        return std::find(group.pids.begin(), group.pids.end(), ownPid) != group.pids.end();
    });
    const bool ownFound = own != groups.end();
    row(groups.size() >= 6 && ownFound && own->memory > 1'000'000,
        DetailText::whole(static_cast<int64_t>(groups.size())) + " rows; Corvalen " +
            (ownFound ? TaskManager::bytes(own->memory) : "missing"));
}

void measured(const Row& row) {
    PerformanceSampler sampler(mac::MachineStatistics::system());
    sampler.sample();
    // A plain sleep: the rates are measured against the real monotonic clock.
    usleep(300'000);
    const auto reading = sampler.sample();
    const bool passed = reading.cpu >= 0 && reading.cpu <= 100 && reading.memoryUsed > 0 &&
                        reading.memoryUsed < sampler.totalMemory() && sampler.diskBytes() &&
                        sampler.networkBytes();
    char cpu[32];
    std::snprintf(cpu, sizeof cpu, "%.0f", reading.cpu);
    row(passed, "CPU " + std::string(cpu) + "%, memory " + TaskManager::bytes(reading.memoryUsed) + " of " +
                    TaskManager::bytes(sampler.totalMemory()));
}

// A folder only this process's user can enter, made new for the check, so nothing planted in a
// shared temporary folder is read, overwritten or removed.
std::optional<fs::path> scratchFolder() {
    const fs::path temporary = mac::FileLocations::temporary();
    if (temporary.empty())
        return std::nullopt;
    fs::path folder = mac::FileLocations::makePrivateFolder(temporary, "CVStartupCheck-");
    if (folder.empty())
        return std::nullopt;
    return folder;
}

void startupItems(const Row& row) {
    std::optional<StartupItem> item;
    if (const auto folder = scratchFolder()) {
        const fs::path file = *folder / "qn-startup-check.plist";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>Label</key>
	<string>com.example.helper</string>
	<key>ProgramArguments</key>
	<array>
		<string>/Applications/Example.app/Contents/MacOS/helper</string>
	</array>
</dict>
</plist>
)";
        item = StartupItems::parse(file.string(), false);
        std::error_code ec;
        fs::remove_all(*folder, ec);
    }
    const bool passed =
        item && item->label == "com.example.helper" && item->appPath == "/Applications/Example.app" &&
        StartupItems::cleanPublisher("Developer ID Application: Dropbox, Inc. (G7HH3F8CAK)") ==
            "Dropbox, Inc.";
    row(passed,
        DetailText::whole(static_cast<int64_t>(StartupItems::list().size())) + " startup items on this Mac");
}

void timeLeft(const Row& row) {
    row(ProgressPanel::describe(200) == "About 4 min left" &&
            ProgressPanel::describe(40) == "Under a minute left" &&
            ProgressPanel::describe(5) == "Almost done",
        "");
}

void realKeysPaused(const Row& row, RunningApp& app) {
    if (app.core.selfTest.running)
        return;
    mac::EventSource* own = ownEventSource();
    if (!own)
        return;
    const mac::Event user = mac::Event::keyboard(nullptr, mac::KeyCode::a, true);
    const mac::Event test = mac::Event::keyboard(own, mac::KeyCode::a, true);
    InputLock& lock = app.selfTest.inputLock();
    const mac::Date now = mac::mainLoop().now();
    lock.start(now, mac::EventSource::flagsState(mac::EventSourceState::combinedSession));
    const bool userBlocked = lock.blocks(mac::EventType::keyDown, user, now);
    const bool testBlocked = lock.blocks(mac::EventType::keyDown, test, now);
    lock.stop();
    // ⌥ held down as the run starts: letting it go gets through (it would stay held otherwise),
    // pressing it again does not.
    auto option = [](uint64_t flags) {
        mac::Event event = mac::Event::keyboard(nullptr, mac::KeyCode::leftOption, true);
        event.setType(mac::EventType::flagsChanged);
        event.setFlags(flags);
        return event;
    };
    lock.start(now, Flag::option);
    const bool releaseBlocked = lock.blocks(mac::EventType::flagsChanged, option(0), now);
    const bool pressBlocked = lock.blocks(mac::EventType::flagsChanged, option(Flag::option), now);
    lock.stop();
    // The left button held down as the run starts: a key pressed meanwhile is blocked, letting
    // the button go gets through. A lock of its own, over input that holds the button.
    HeldInput heldButton;
    heldButton.buttonChanged(0, true);
    InputLock buttonLock(app.core.selfTest, heldButton, [](const std::string&) {});
    buttonLock.start(now, 0);
    const bool keyWhileHeldBlocked = buttonLock.blocks(mac::EventType::keyDown, user, now);
    const mac::Event up =
        mac::Event::mouse(nullptr, mac::EventType::leftMouseUp, {10, 10}, mac::MouseButton::left);
    const bool buttonUpBlocked = buttonLock.blocks(mac::EventType::leftMouseUp, up, now);
    buttonLock.stop();
    row(userBlocked && !testBlocked && !releaseBlocked && pressBlocked && keyWhileHeldBlocked &&
            !buttonUpBlocked && !lock.isOn(),
        "a key blocked " + DetailText::boolean(userBlocked) + ", the test's " +
            DetailText::boolean(testBlocked) + "; a held ⌥ let go blocked " +
            DetailText::boolean(releaseBlocked) + ", pressed again " + DetailText::boolean(pressBlocked) +
            "; a key while a held button is down blocked " + DetailText::boolean(keyWhileHeldBlocked) +
            ", the button let go blocked " + DetailText::boolean(buttonUpBlocked));
}

void onlyTheVersion(const Row& row, RunningApp& app) {
    const auto parameters = app.updater.controller().delegate().feedParameters(false);
    std::vector<std::string> keys;
    std::string detail;
    for (const auto& parameter : parameters) {
        keys.push_back(parameter.key);
        detail += (detail.empty() ? "" : "&") + parameter.key + "=" + parameter.value;
    }
    const auto profiling = mac::Bundle::main().infoBoolean(UpdateController::systemProfilingKey);
    row(profiling == false && keys == std::vector<std::string>{"v"}, detail);
}

}  // namespace

namespace BackupChecks {

void add(FeatureChecks& checks, RunningApp& app) {
    auto backup = std::make_shared<BackupScratch>();
    addCheckRows(
        checks,
        {
            {40, "Export & Backup: settings export and import the same",
             [backup](const Row& row) { exportAndImport(row, *backup); }},
            {41, "Export & Backup: no usage counts in the file",
             [backup](const Row& row) { noUsageCounts(row, *backup); }},
            {42, "Custom shortcuts: every shortcut is found, with no two the same",
             [&app](const Row& row) { everyShortcutFound(row, app); }},
            {43, "Custom shortcuts: shown the way macOS shows them", shownLikeMacOS},
            {44, "Custom shortcuts: a Mac shortcut like ⌘Q gets a warning", macShortcutWarning},
            {45, "Task Manager: lists processes grouped by app, with memory", processGroups},
            {46, "Task Manager: a helper inside an app counts as that app",
             [](const Row& row) {
                 row(ProcessSampler::appBundle(
                         "/Applications/Google "
                         "Chrome.app/Contents/Frameworks/Helper.app/Contents/MacOS/Helper") ==
                             "/Applications/Google Chrome.app" &&
                         !ProcessSampler::appBundle("/usr/sbin/cfprefsd"),
                     "");
             }},
            {47, "Task Manager: CPU, memory, disk and network can be measured", measured},
            {48, "Task Manager: startup items are read, with a readable publisher", startupItems},
            {49, "Self-test: time left is shown in plain words", timeLeft},
            {50, "Self-test: real keys are paused, the test's own get through",
             [&app](const Row& row) { realKeysPaused(row, app); }, true},
            {51, "Update check sends only the version", [&app](const Row& row) { onlyTheVersion(row, app); }},
        });
}

}  // namespace BackupChecks

}  // namespace cv
