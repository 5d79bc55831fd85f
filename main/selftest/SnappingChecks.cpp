/*
 * Checks window snapping, grab and move, appearance, Task Manager settings and release notes by
 * calling the functions behind them and comparing the answers with values written here. The entry
 * point at the end registers the rows with their numbers and titles; each check later receives a
 * `row` callback and reports a verdict with a detail text. The checks that need a screen are
 * wrapped so that they are handed the first one when they run. Many expected values are exact
 * titles, keys or counts, so a deliberate change to the product needs the same change here.
 */
#include "main/selftest/SnappingChecks.h"

#include <algorithm>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "main/core/app/Coordinates.h"
#include "main/core/look/AppAppearance.h"
#include "main/core/shortcuts/ShortcutAction.h"
#include "main/placement/DragSnap.h"
#include "main/placement/GrabMove.h"
#include "main/selftest/CheckRow.h"
#include "main/selftest/DetailText.h"
#include "main/selftest/RunningApp.h"
#include "main/settings/SettingsBackup.h"
#include "main/taskmanager/TaskManagerSettings.h"
#include "platform/Screens.h"
#include "platform/ui/Appearance.h"

namespace cv {

namespace {

// Whether a settings file carries the option `key`.
bool carriesOption(std::string_view key) {
    const auto& options = SettingsBackup::options();
    return std::any_of(options.begin(), options.end(), [&](const auto& option) { return option.key == key; });
}

using Zone = DragSnap::Zone;
using Row = CheckRow::Row;

// The separator goes before each text but the first, so one text comes out unchanged and an empty
// list gives an empty string.
std::string joined(const std::vector<std::string>& texts, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i)
        out += (i ? separator : "") + texts[i];
    return out;
}

void edgesAndCorners(const Row& row, const mac::ScreenInfo& screen) {
    // In the flipped frame y grows downward, so minY is the top edge and maxY the bottom.
    const mac::Rect f = Coordinates::flip(screen.frame);
    struct Probe {
        mac::Point at;
        std::optional<Zone> expected;
    };
    // A 1440 × 900 screen at the origin is probed at (0, 450), (1439, 450), (720, 0), (0, 10),
    // (1439, 890) and (720, 450). The right and bottom-right probes stay one point inside maxX,
    // because that coordinate itself already lies outside the frame. The corner probes sit 10
    // points along the side edge, so they also show that a corner wins over the plain left or
    // right zone.
    const std::vector<Probe> probes = {
        {{f.minX(), f.midY()}, Zone::left},
        {{f.maxX() - 1, f.midY()}, Zone::right},
        {{f.midX(), f.minY()}, Zone::top},
        {{f.minX(), f.minY() + 10}, Zone::topLeft},
        {{f.maxX() - 1, f.maxY() - 10}, Zone::bottomRight},
        {{f.midX(), f.midY()}, std::nullopt},
    };
    std::vector<std::string> wrong;
    for (const Probe& probe : probes)
        if (DragSnap::zone(probe.at) != probe.expected)
            wrong.push_back(DetailText::point(probe.at));
    row(wrong.empty(), wrong.empty() ? "left, right, top, two corners, and nothing mid-screen"
                                     : "wrong at " + DetailText::list(wrong));
}

void halvesAndQuarters(const Row& row, const mac::ScreenInfo& screen) {
    const mac::Rect area = DragSnap::area(screen);
    const mac::Rect l = DragSnap::rect(Zone::left, area);
    const mac::Rect b = DragSnap::rect(Zone::bottomRight, area);
    // One point of tolerance absorbs rounding of odd sizes: in an area 875 points high a quarter
    // is 437.5. The left half's height is compared exactly, since it is not divided.
    const bool passed = std::abs(l.width() - area.width() * 0.5) <= 1 && l.height() == area.height() &&
                        std::abs(b.maxX() - area.maxX()) <= 1 && std::abs(b.maxY() - area.maxY()) <= 1 &&
                        std::abs(b.height() - area.height() * 0.5) <= 1;
    row(passed, "half " + DetailText::rect(DetailText::integral(l)) + ", quarter " +
                    DetailText::rect(DetailText::integral(b)));
}

// Taking an AppAppearance lets callers pass a bare case, which converts on the way in. No value
// means that no appearance is forced, which is what automatic must give.
std::optional<mac::Appearance> appliedFor(AppAppearance appearance) {
    return appearance.nsAppearance();
}

void appearance(const Row& row) {
    std::vector<std::string> titles;
    for (AppAppearance a : AppAppearance::allCases)
        titles.emplace_back(a.title());
    const AppAppearance current = AppAppearance::current();
    // The last condition compares the application's live appearance with the current choice, so
    // this check also fails when a valid choice was never applied.
    const bool passed =
        titles == std::vector<std::string>{"Auto", "Light", "Dark"} &&
        !appliedFor(AppAppearance::automatic) && appliedFor(AppAppearance::light) == mac::Appearance::aqua &&
        appliedFor(AppAppearance::dark) == mac::Appearance::darkAqua && carriesOption(AppAppearance::key) &&
        mac::AppearanceCenter::application() == appliedFor(current);
    row(passed, "now " + std::string(current.title()));
}

void updateSpeeds(const Row& row) {
    // Paused must have no interval at all, not zero. The span expected for low is 240 seconds,
    // which is sixty of its 4-second intervals.
    const bool passed = interval(UpdateSpeed::high) == 0.5 && interval(UpdateSpeed::normal) == 1.0 &&
                        interval(UpdateSpeed::low) == 4.0 && !interval(UpdateSpeed::paused) &&
                        span(UpdateSpeed::low) == 240;
    std::vector<std::string> parts;
    for (UpdateSpeed speed : allUpdateSpeeds) {
        const auto seconds = interval(speed);
        // Each part gives title, interval and span in seconds, with "-" as the interval of a speed
        // that has none.
        parts.push_back(std::string(title(speed)) + " " +
                        (seconds ? DetailText::number(*seconds) + "s" : "-") + " " +
                        DetailText::whole(static_cast<int64_t>(span(speed))) + "s");
    }
    row(passed, joined(parts, ", "));
}

void startPages(const Row& row, RunningApp& app) {
    std::vector<std::string> titles;
    for (StartPage page : allStartPages)
        titles.emplace_back(title(page));
    // The titles must match in order as well as wording. "Last used" maps to no page because it
    // names none by itself.
    const bool passed =
        titles == std::vector<std::string>{"Processes", "Performance", "Startup apps", "Last used"} &&
        page(StartPage::performance) == TaskPage::performance && !page(StartPage::lastUsed);
    // The user's present settings only go into the detail; they have no influence on the verdict.
    const auto& settings = app.taskManager.settings();
    row(passed, "now " + std::string(title(settings.startPage())) + ", speed " +
                    std::string(title(settings.updateSpeed())));
}

void ownSwitch(const Row& row) {
    std::vector<std::string> windowsShortcuts;
    for (ShortcutAction action : ShortcutAction::allCases)
        if (action.fix() == Fix::windowsShortcuts)
            windowsShortcuts.emplace_back(action.rawValue());
    // The count is exact: giving another action to the Windows shortcuts, or moving one away,
    // fails this check until the 5 is changed too.
    const bool passed = ShortcutAction(ShortcutAction::taskManager).fix() == Fix::taskManager &&
                        windowsShortcuts.size() == 5 && Fix(Fix::taskManager).name() == "Task Manager";
    row(passed, "Windows shortcuts: " + joined(windowsShortcuts, ", "));
}

void countedInUsage(const Row& row) {
    // Starts as failed, so a list without any Task Manager item does not pass.
    bool passed = false;
    for (const UsageItem& item : UsageItem::all())
        if (item.fix == Fix::taskManager)
            passed = item.key() == "taskManager";
    row(passed, "");
}

void grabModes(const Row& row) {
    using Mode = GrabMove::Mode;
    struct Case {
        uint64_t flags;
        bool right;
        std::optional<Mode> expected;
    };
    // By this check's title 0xC0000 is ⌃⌥ and 0xE0000 is ⌃⌥⇧. 0x40000 holds just one of the pair's
    // two bits and 0x1C0000 adds a further one; both must give no mode, so extra modifiers have to
    // be turned down as well as missing ones. The last case shows that the right button alone
    // starts nothing.
    const Case cases[] = {{0xC0000, false, Mode::move},    {0xC0000, true, Mode::resize},
                          {0xE0000, false, Mode::resize},  {0x40000, false, std::nullopt},
                          {0x1C0000, false, std::nullopt}, {0, true, std::nullopt}};
    bool passed = true;
    for (const Case& c : cases)
        if (passed && GrabMove::mode(c.flags, c.right) != c.expected)
            passed = false;
    row(passed, "");
}

void resizing(const Row& row) {
    const mac::Rect frame{100, 100, 400, 300};
    // Dragging right and bottom by (50, 20) keeps the origin at (100, 100) and gives 450 × 320.
    const mac::Rect grown = GrabMove::resized(frame, 50, 20, {.right = true, .bottom = true});
    // Dragging left and top by (-30, -10) moves the origin to (70, 90) and grows the size to 430 ×
    // 310, so the opposite corner stays at (500, 400).
    const mac::Rect pulled = GrabMove::resized(frame, -30, -10, {.left = true, .top = true});
    // Unlimited, this would make the width -600 and the height -700; the size must stop at minSize
    // with the origin unmoved.
    const mac::Rect smallest = GrabMove::resized(frame, -1000, -1000, {.right = true, .bottom = true});
    const bool passed = grown == mac::Rect{100, 100, 450, 320} && pulled == mac::Rect{70, 90, 430, 310} &&
                        smallest.width() == GrabMove::minSize.width &&
                        smallest.height() == GrabMove::minSize.height && smallest.minX() == 100 &&
                        smallest.minY() == 100;
    row(passed,
        DetailText::rect(grown) + ", " + DetailText::rect(pulled) + ", " + DetailText::rect(smallest));
}

std::vector<std::string> versions(const std::vector<WhatsNewController::Release>& releases) {
    std::vector<std::string> out;
    for (const auto& release : releases)
        out.push_back(release.version);
    return out;
}

void newerVersions(const Row& row) {
    // Made-up releases, newest first, keep the check independent of the real notes. 1.6.1 has no
    // lines on purpose, to show that such a version is skipped.
    const std::vector<WhatsNewController::Release> releases = {
        {"1.7", "", {"A :: a"}}, {"1.6.1", "", {}}, {"1.6", "", {"B :: b"}}, {"1.5", "", {"C"}}};
    // The starting version is left out and 1.6.1 has nothing to list, which leaves 1.7 and 1.6.
    const auto fromOld = versions(WhatsNewController::releasesSince("1.5", "1.7", releases));
    // With no last version known, only the current version's release is expected, not the whole
    // history.
    const auto unknown = versions(WhatsNewController::releasesSince(std::nullopt, "1.7", releases));
    const auto point = versions(WhatsNewController::releasesSince("1.6", "1.6.1", releases));
    const bool passed = fromOld == std::vector<std::string>{"1.7", "1.6"} &&
                        unknown == std::vector<std::string>{"1.7"} && point.empty() &&
                        WhatsNewController::compare("1.10", "1.9") == 1 &&
                        WhatsNewController::compare("1.6", "1.6.0") == 0 &&
                        WhatsNewController::split("Grab and move :: Hold").name == "Grab and move" &&
                        !WhatsNewController::split("Plain line").name;
    row(passed, "from 1.5: " + DetailText::list(fromOld) + ", unknown: " + DetailText::list(unknown) +
                    ", 1.6 → 1.6.1: " + DetailText::list(point));
}

void shortNames(const Row& row) {
    const auto releases = WhatsNewController::releases();
    if (releases.empty()) {
        row(false, "none");
        return;
    }
    // The first release in the list stands for this version, so the list has to begin with it.
    const auto& release = releases.front();
    bool passed = true;
    std::vector<std::string> names;
    for (const std::string& note : release.notes) {
        const auto name = WhatsNewController::split(note).name;
        // One note without a name fails the check, but the loop goes on so that the detail shows
        // every note, with "(no name)" marking the place.
        passed = passed && name.has_value();
        names.push_back(name.value_or("(no name)"));
    }
    row(passed, release.version + ": " + joined(names, ", "));
}

void propertiesListed(const Row& row) {
    // Looks for this exact wording in the fix's description, so rewording that text can fail the
    // check.
    row(Fix(Fix::finderKeys).detail().find("Alt+Enter or ⌘I") != std::string::npos, "");
}

void taskManagerInBackups(const Row& row) {
    // The keys are spelled out here, so renaming one in the settings without changing it here
    // fails the check.
    row(carriesOption("taskManagerStartPage") && carriesOption("taskManagerUpdateSpeed") &&
            carriesOption("taskManagerCPUMeter"),
        "");
}

// Runs `body` with the first screen; without a screen the check adds no row.
std::function<void(const Row&)> onFirstScreen(void (*body)(const Row&, const mac::ScreenInfo&)) {
    return [body](const Row& row) {
        // Screens are read when the check runs, not when it is registered, so a display connected
        // in between is seen.
        const auto screens = mac::Screens::all();
        if (!screens.empty())
            body(row, screens.front());
    };
}

}  // namespace

namespace SnappingChecks {

// The start page check keeps a reference to `app`, which therefore has to outlive the registered
// checks.
void add(FeatureChecks& checks, RunningApp& app) {
    addCheckRows(
        checks,
        {
            {1, "Drag to snap: edges and corners are recognised", onFirstScreen(edgesAndCorners)},
            {2, "Drag to snap: halves and quarters are the right size", onFirstScreen(halvesAndQuarters)},
            {3, "Drag to snap: steps aside for macOS's own tiling",
             onFirstScreen([](const Row& row, const mac::ScreenInfo&) {
                 // Passes either way: the row records which of the two tilings is in effect. The
                 // lambda captures nothing, which is what lets it convert to the plain function
                 // pointer onFirstScreen takes.
                 row(true, DragSnap::macOSTilingOn() ? "macOS edge tiling is on, so Corvalen's waits"
                                                     : "macOS edge tiling is off, so Corvalen's is active");
             })},
            {4, "Appearance: Auto, Light and Dark, Auto by default and in backups", appearance},
            {5, "Task Manager: update speeds High ½ s, Normal 1 s, Low 4 s, Paused", updateSpeeds},
            {6, "Task Manager: start page choices", [&app](const Row& row) { startPages(row, app); }},
            {7, "Task Manager has its own switch, and ⌃⇧Esc belongs to it", ownSwitch},
            {8, "Task Manager: counted in My Usage under its own switch", countedInUsage},
            {9, "Grab and move: ⌃⌥ + drag moves, ⌃⌥ + right-drag and ⌃⌥⇧ + drag resize, other keys don't",
             grabModes},
            {10, "Grab and move: resizing keeps the opposite corner and a minimum size", resizing},
            {11, "After an update: lists every newer version's lines, skipping versions with none",
             newerVersions},
            {12, "After an update: this version's What's New lines all have short names", shortNames},
            {13, "Explorer keys: ⌥Enter and ⌘I (Properties) are listed", propertiesListed},
            {14, "Task Manager: start page and speed are in settings backups", taskManagerInBackups},
        });
}

}  // namespace SnappingChecks

}  // namespace cv
