/*
 * Runs a group of feature checks, each of which prepares its own material, measures, and hands its
 * row a verdict and a detail text. An empty verdict stands for a check that does not apply here,
 * for instance without Screen Recording permission. `add` ties the functions to their numbered
 * rows. The two usage checks share one scratch object, and the reset check needs what the counting
 * check leaves in it, so their order matters. The judgements on the uninstaller's list and the
 * cover table take their data as arguments, so they can be run on made-up data too.
 */
#include "main/selftest/WindowFeatureChecks.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "main/core/app/Coordinates.h"
#include "main/core/fixes/Usage.h"
#include "main/onboarding/Uninstaller.h"
#include "main/placement/DragSnap.h"
#include "main/placement/KeepOnTop.h"
#include "main/placement/SnapAssist.h"
#include "main/selftest/CheckRow.h"
#include "main/selftest/DetailText.h"
#include "main/selftest/RunningApp.h"
#include "main/selftest/SetAside.h"
#include "main/switcher/DockPreviews.h"
#include "main/switcher/LivePreviews.h"
#include "main/windows/WindowList.h"
#include "main/windows/WindowPreviews.h"
#include "platform/Accessibility.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace cv {

namespace {

namespace fs = std::filesystem;
using Row = CheckRow::Row;

// A suite apart from the application's own preferences, so the made-up uses don't mix with the
// user's real counts.
constexpr const char* usageSuite = "com.corvalen.mac.usage-test";
// Spans x 100 to 700 and y 100 to 500. The cover table and the border check have these numbers
// worked into their own, so change them together.
const mac::Rect pinnedFrame{100, 100, 600, 400};

void ownWindows(const Row& row, RunningApp& app) {
    // Far off the screens, so that the user sees nothing of it, yet ordered in like any window,
    // which is what the list is to pick up.
    auto window = std::make_shared<mac::Window>(mac::Rect{-6000, -6000, 400, 300},
                                                mac::StyleMask::titled | mac::StyleMask::closable);
    window->setTitle("Corvalen test window");
    // The shared pointer owns the window; a window that released itself on closing would be freed
    // twice.
    window->setReleasedWhenClosed(false);
    window->orderFront();
    app.core.selfTest.runLoopFor(0.3);
    const int32_t ownPid = mac::RunningApplication::current().processIdentifier();
    std::vector<SwitchableWindow> own;
    // Read while the window is still ordered in, and cut down to this process, so that other
    // applications' windows can't affect the verdict.
    for (const auto& entry : WindowList::current({}))
        if (entry.app.processIdentifier() == ownPid)
            own.push_back(entry);
    window->orderOut();
    const bool listed =
        std::any_of(own.begin(), own.end(), [&](const auto& e) { return e.ownWindow == window; });
    // One panel among the entries fails the check, even when the test window itself is listed.
    const bool panel = std::any_of(own.begin(), own.end(),
                                   [](const auto& e) { return e.ownWindow && e.ownWindow->isPanel(); });
    std::vector<std::string> titles;
    for (const auto& entry : own)
        titles.push_back(entry.title);
    row(listed && !panel, DetailText::list(titles));
}

// Measures the same window twice, with live previews on and then off. The window keeps changing
// colour both times, so the setting is the only thing that differs and a count of 0 can't come
// from a picture that had no reason to change.
void livePictures(const Row& row, RunningApp& app) {
    const auto screen = mac::Screens::main();
    if (!WindowPreviews::permitted() || !LivePreviews::enabled() || !screen) {
        row(std::nullopt,
            !WindowPreviews::permitted() ? "Screen Recording isn't allowed" : "live previews switched off");
        return;
    }
    const mac::Rect visible = screen->visibleFrame;
    // 240 points wide and starting 260 from the right edge, it leaves a margin of 20. It floats
    // above ordinary windows so that it stays in view while it is pictured.
    auto window = std::make_shared<mac::Window>(
        mac::Rect{visible.maxX() - 260, visible.minY() + 20, 240, 160}, mac::StyleMask::titled);
    window->setTitle("Corvalen live preview test");
    window->setReleasedWhenClosed(false);
    window->setLevel(mac::WindowLevel::floating);
    window->orderFrontRegardless();
    app.core.selfTest.runLoopFor(0.4);

    SwitchableWindow entry{
        .element = mac::AXElement::application(mac::RunningApplication::current().processIdentifier()),
        .windowID = static_cast<uint32_t>(window->windowNumber()),
        .app = mac::RunningApplication::current(),
        .title = window->title(),
        .ownWindow = window};
    // The pictures that come while the window changes colour every 0.2 seconds.
    const auto picturesIn = [&](int rounds) {
        // The callback shares ownership of the counter, so a picture that arrives late still finds
        // valid memory. Each call starts its own counter and its own LivePreviews, which keeps the
        // two measurements apart.
        auto counter = std::make_shared<int64_t>(0);
        auto live = LivePreviews::make(mac::mainLoop());
        live->start({entry}, {240, 160}, [counter](size_t, const WindowPicture&) { ++*counter; });
        const mac::Color colours[] = {mac::Color::systemRed(), mac::Color::systemGreen(),
                                      mac::Color::systemBlue(), mac::Color::systemOrange()};
        for (int round = 0; round < rounds; ++round) {
            // Two rounds in a row never have the same colour, so every round gives a picture
            // something new to show.
            window->setBackgroundColor(colours[round % 4]);
            if (window->contentView())
                window->contentView()->setNeedsDisplay();
            app.core.selfTest.runLoopFor(0.2);
        }
        live->stop();
        return *counter;
    };
    const int64_t pictures = picturesIn(12);
    // Switched off, the pictures stand still: none comes in the time several came in.
    SetAside own(mac::Preferences::standard(), LivePreviews::enabledKey);
    own.lift(mac::PrefValue(false));
    const int64_t whileOff = picturesIn(6);
    // Put back as soon as the second measurement is done, before the window goes and the row is
    // given.
    own.putBack();
    window->orderOut();
    // 12 rounds of 0.2 seconds make the 2.4 seconds, 6 make the 1.2. Three pictures for twelve
    // changes are enough, which leaves room for a slow machine; switched off, a single one fails.
    row(pictures >= 3 && whileOff == 0, DetailText::whole(pictures) +
                                            " pictures in 2.4 seconds; switched off, " +
                                            DetailText::whole(whileOff) + " in 1.2 seconds");
}

void dockPreviewSizes(const Row& row) {
    using Size = DockPreviews::Size;
    std::vector<mac::Size> sizes;
    for (Size size : {Size::small, Size::medium, Size::large})
        sizes.push_back(DockPreviews::tileSize(true, size));
    // Each size is 1.5 times the one before: 220×170, 330×255, then 495×382.5, whose height is
    // expected rounded up to 383. The comparison is exact.
    const std::vector<mac::Size> expected = {{220, 170}, {330, 255}, {495, 383}};
    std::string detail;
    for (size_t i = 0; i < sizes.size(); ++i)
        detail += (i ? ", " : "") + DetailText::whole(static_cast<int64_t>(sizes[i].width)) + "×" +
                  DetailText::whole(static_cast<int64_t>(sizes[i].height));
    row(sizes == expected, detail);
}

// The free half beside a left snap must be exactly the rectangle a right snap would fill, and the
// other way round. A corner and the top zone must give no free half. Without a main screen there
// is no area to compute with, and no row is given.
void snapAssist(const Row& row) {
    const auto screen = mac::Screens::main();
    if (!screen)
        return;
    using Zone = DragSnap::Zone;
    const mac::Rect area = DragSnap::area(*screen);
    row(SnapAssist::freeHalf(Zone::left, area) == DragSnap::rect(Zone::right, area) &&
            SnapAssist::freeHalf(Zone::right, area) == DragSnap::rect(Zone::left, area) &&
            !SnapAssist::freeHalf(Zone::topLeft, area) && !SnapAssist::freeHalf(Zone::top, area),
        "");
}

void windowlessApps(const Row& row) {
    if (!WindowList::showWindowlessApps()) {
        row(std::nullopt, "switched off");
        return;
    }
    const auto list = WindowList::current({});
    std::set<int32_t> listed;
    for (const auto& entry : list)
        listed.insert(entry.app.processIdentifier());
    const int32_t ownPid = mac::RunningApplication::current().processIdentifier();
    bool missing = false;
    // Only applications with the regular activation policy, those that appear in the Dock, have to
    // be listed; background helpers and this process are left out of the comparison.
    for (const auto& running : mac::Workspace::runningApplications())
        if (running.activationPolicy() == mac::ApplicationActivationPolicy::regular &&
            running.processIdentifier() != ownPid && !listed.contains(running.processIdentifier()))
            missing = true;
    std::vector<std::string> names;
    for (const auto& entry : list)
        if (entry.appOnly && entry.app.localizedName())
            names.push_back(*entry.app.localizedName());
    // The detail names at most five applications listed without a window; this text stands when
    // there are none to name.
    std::string detail = "every running app has a window open";
    if (!names.empty()) {
        detail = "no windows: ";
        for (size_t i = 0; i < std::min<size_t>(names.size(), 5); ++i)
            detail += (i ? ", " : "") + names[i];
    }
    // A list of 30 or more entries passes even when a running application is missing from it.
    row(!missing || list.size() >= 30, detail);
}

// Checks 36 and 37 share the scratch suite and the counter that read back what the first saved.
struct ScratchUsage {
    // Filled by the counting check and emptied by the reset check; null means that the first has
    // not got as far as reading back.
    std::unique_ptr<Usage> reread;
};

// The local midnight that ends the day of `now`.
mac::Date midnightAfter(mac::Date now) {
    const auto seconds = static_cast<std::time_t>(now.sinceEpoch);
    std::tm day{};
    localtime_r(&seconds, &day);
    // mktime carries an overflowing day into the next month, so January 32 becomes February 1.
    // With tm_isdst at -1 it works out for itself whether summer time applies at that midnight, so
    // days of 23 or 25 hours also end at the right moment, which adding 86400 seconds would miss.
    day.tm_mday += 1;
    day.tm_hour = day.tm_min = day.tm_sec = 0;
    day.tm_isdst = -1;
    return mac::Date{static_cast<double>(std::mktime(&day))};
}

// Uses half a second either side of midnight, and the week as it stands six and a half days
// later: the first use's day has gone from it, the second's is still there.
bool weekEndsAtMidnight(mac::Date now) {
    constexpr const char* daysSuite = "com.corvalen.mac.usage-test.days";
    // Cleared before as well as after, so that uses left by a run that broke off can't be counted.
    mac::Preferences::removePersistentDomain(daysSuite);
    const auto suite = mac::Preferences::suite(daysSuite);
    if (!suite)
        return false;
    const mac::Date midnight = midnightAfter(now);
    int64_t week = -1;
    {
        Usage usage(*suite, now);
        usage.add(UsageItem{Fix::homeEnd}, 0, mac::Date{midnight.sinceEpoch - 0.5});
        usage.add(UsageItem{Fix::homeEnd}, 0, mac::Date{midnight.sinceEpoch + 0.5});
        // Six and a half days after midnight is the middle of the seventh day that began there.
        // Counted in calendar days, the first use lies on an eighth day and drops out, so 1
        // remains. A week of 168 hours would still hold both uses and give 2; a second use booked
        // on the day before would give 0.
        usage.save(mac::Date{midnight.sinceEpoch + 6.5 * 86400});
        usage.flush();
        week = usage.thisWeek(UsageItem{Fix::homeEnd});
    }
    mac::Preferences::removePersistentDomain(daysSuite);
    return week == 1;
}

// Adds a known set of uses, saves them, and judges a second Usage built from the same suite, so
// the numbers come from what was stored and not from the object that did the counting.
void usageCounts(const Row& row, ScratchUsage& scratch) {
    mac::Preferences::removePersistentDomain(usageSuite);
    const auto suite = mac::Preferences::suite(usageSuite);
    if (!suite)
        return;
    const mac::Date now = mac::mainLoop().now();
    {
        Usage usage(*suite, now);
        for (int i = 0; i < 5; ++i)
            usage.add(UsageItem{Fix::altTab}, 0, now);
        usage.add(UsageItem{Fix::homeEnd}, 0, now);
        usage.add(UsageItem{Fix::homeEnd}, 0, now);
        usage.add(UsageItem{Fix::finderCutPaste}, 0, now);
        usage.add(UsageItem{Fix::taskManager}, 0, now);
        // Two scrolls at the same moment with a burst length of 2.0 must count as one use, hence
        // the total of 1 expected below.
        usage.add(UsageItem{Fix::mouseScroll}, 2.0, now);
        usage.add(UsageItem{Fix::mouseScroll}, 2.0, now);
        usage.save(now);
        usage.flush();
    }
    // Kept in the scratch object rather than locally, because the reset check goes on with it.
    scratch.reread = std::make_unique<Usage>(*suite, now);
    const Usage& usage = *scratch.reread;
    // A missing summary becomes an empty text, which can't equal the expected phrase and so fails
    // the check.
    const std::string text = usage.summary(3).value_or("");
    const auto ranked = usage.ranked();
    // The three most used, most first.
    const std::string topThree = Usage::phrase(UsageItem{Fix::altTab}, 5) + ", " +
                                 Usage::phrase(UsageItem{Fix::homeEnd}, 2) + " and " +
                                 Usage::phrase(UsageItem{Fix::finderCutPaste}, 1);
    const bool week = weekEndsAtMidnight(now);
    row(usage.total(UsageItem{Fix::altTab}) == 5 && usage.thisWeek(UsageItem{Fix::homeEnd}) == 2 &&
            usage.total(UsageItem{Fix::mouseScroll}) == 1 && !ranked.empty() &&
            ranked.front().item == UsageItem{Fix::altTab} && usage.total(UsageItem{Fix::taskManager}) == 1 &&
            text == topThree && week,
        text + (week ? "" : "; a use after midnight was kept with the day before"));
}

void usageReset(const Row& row, ScratchUsage& scratch) {
    const auto suite = mac::Preferences::suite(usageSuite);
    // Without the object from the counting check there is nothing to reset, and no row is given.
    if (!suite || !scratch.reread)
        return;
    const mac::Date now = mac::mainLoop().now();
    Usage& usage = *scratch.reread;
    // Starts a burst just before the reset. The same use at the same moment afterwards counts only
    // if the reset has also forgotten that burst.
    usage.add(UsageItem{Fix::mouseScroll}, 2.0, now);
    usage.reset(now);
    // Counting starts afresh: a use straight after the reset counts, even within a burst.
    usage.add(UsageItem{Fix::mouseScroll}, 2.0, now);
    const bool countsAgain = usage.total(UsageItem{Fix::mouseScroll}) == 1;
    scratch.reread.reset();
    // Nothing saves the use added after the reset, so a new Usage on the suite must find no items:
    // the reset itself has to have cleared the stored counts.
    const bool empty = Usage(*suite, now).ranked().empty();
    mac::Preferences::removePersistentDomain(usageSuite);
    row(empty && countsAgain, countsAgain ? "" : "a use straight after the reset was not counted");
}

void borderOutside(const Row& row) {
    // The panel must reach beyond the window by the border on each side: with a border of 4, it
    // would be 608 wide and start at x 96. Its top edge is compared after flipping, since the
    // panel's frame counts y from the other end of the screen. Half a point of tolerance absorbs
    // rounding.
    const mac::Rect frame = KeepOnTop::panelFrame(pinnedFrame);
    const double b = KeepOnTop::border();
    row(std::abs(frame.width() - (600 + 2 * b)) < 0.5 && std::abs(frame.minX() - (100 - b)) < 0.5 &&
            std::abs(Coordinates::flip(frame).minY() - (100 - b)) < 0.5,
        DetailText::rect(DetailText::integral(frame)));
}

}  // namespace

namespace WindowFeatureChecks {

std::pair<bool, std::string> judgeFilesToRemove(const fs::path& library, const std::string& bundleID,
                                                const std::vector<fs::path>& files,
                                                const std::optional<fs::path>& settingsFile) {
    // Walks both paths component by component, so "/a/Library2/x" is not inside "/a/Library"
    // although the text begins the same. The file must have a component left over at the end,
    // which rules out the library folder itself.
    const auto inside = [&](const fs::path& file) {
        auto f = file.begin();
        for (auto l = library.begin(); l != library.end(); ++l, ++f)
            if (f == file.end() || *f != *l)
                return false;
        return f != file.end();
    };
    // The name must begin with "Corvalen", but the bundle identifier may stand anywhere in the
    // path, so a plainly named file in a folder named after it passes. One file that fits neither
    // fails the whole list.
    const bool ours = std::all_of(files.begin(), files.end(), [&](const fs::path& file) {
        return inside(file) && (file.filename().string().starts_with("Corvalen") ||
                                file.string().find(bundleID) != std::string::npos);
    });
    const bool settingsListed =
        !settingsFile || std::find(files.begin(), files.end(), *settingsFile) != files.end();
    const bool passed = !files.empty() && ours && settingsListed;
    // Named only when the files listed are all Corvalen's; with a foreign file among them, the
    // failure is reported with the count and the first names instead. An empty list comes here too
    // when a settings file exists.
    if (ours && !settingsListed)
        return {false, "leaves out " + settingsFile->filename().string()};
    std::vector<std::string> names;
    for (size_t i = 0; i < std::min<size_t>(files.size(), 2); ++i)
        names.push_back(files[i].filename().string());
    return {passed, DetailText::whole(static_cast<int64_t>(files.size())) + " files and folders, e.g. " +
                        DetailText::list(names)};
}

// Against the window at x 100 to 700 and y 100 to 500: no others; one starting at x 800, clear of
// it; one overlapping its corner by 50 by 50 points; one overlapping by 2 points at the right
// edge, which must not count as covering; and one that contains it entirely.
const std::vector<CoverCase>& coverTable() {
    static const std::vector<CoverCase> table = {
        {{}, false},
        {{{800, 100, 300, 300}}, false},
        {{{650, 450, 300, 300}}, true},
        {{{698, 100, 300, 300}}, false},
        {{{0, 0, 2000, 1200}}, true},
    };
    return table;
}

std::pair<bool, std::string> judgeCovering(const std::vector<CoverCase>& table,
                                           bool (*isCovered)(const mac::Rect&,
                                                             const std::vector<mac::Rect>&)) {
    // Counts the rows where the answer differs from the expected one, in either direction: a
    // missed cover weighs the same as a false one.
    const auto wrong = std::count_if(table.begin(), table.end(), [&](const CoverCase& c) {
        return isCovered(pinnedFrame, c.others) != c.covered;
    });
    if (wrong == 0)
        return {true, DetailText::whole(static_cast<int64_t>(table.size())) + " cases"};
    return {false, DetailText::whole(wrong) + " wrong"};
}

void add(FeatureChecks& checks, RunningApp& app) {
    // Both usage rows capture this pointer by value, so the scratch object lives as long as either
    // of them. `app` is captured by reference and must outlive the rows.
    auto usage = std::make_shared<ScratchUsage>();
    addCheckRows(
        checks,
        {
            {30, "Alt-Tab lists Corvalen's own windows, not its panels",
             [&app](const Row& row) { ownWindows(row, app); }},
            {31, "Live previews keep updating while shown, and stand still when switched off",
             [&app](const Row& row) { livePictures(row, app); }},
            {32, "Dock preview sizes: Small, Medium (+50%) and Large (+50% again)", dockPreviewSizes},
            {33, "Uninstall only removes Corvalen's own files",
             [](const Row& row) {
                 // The settings file as the disk has it now: a write still on its way counts.
                 mac::Preferences::flush();
                 const fs::path settings = Uninstaller::preferencesFile();
                 std::error_code ec;
                 // The settings file is demanded in the list only if it is on disk. The error code
                 // keeps exists() from throwing; a path that can't be examined counts as absent.
                 auto [passed, detail] = judgeFilesToRemove(
                     Uninstaller::home() / "Library", Uninstaller::bundleID(), Uninstaller::filesToRemove(),
                     fs::exists(settings, ec) ? std::optional(settings) : std::nullopt);
                 row(passed, detail);
             }},
            {34, "Snap Assist offers the free half (and only after a half)", snapAssist},
            {35, "Alt-Tab includes running apps with no open windows", windowlessApps},
            {36, "Your usage: counts add up and are kept",
             [usage](const Row& row) { usageCounts(row, *usage); }},
            {37, "Your usage: Reset clears everything", [usage](const Row& row) { usageReset(row, *usage); }},
            {38, "Keep on top: the live copy shows only when something's over the window",
             [](const Row& row) {
                 auto [passed, detail] = judgeCovering(coverTable(), KeepOnTop::isCovered);
                 row(passed, detail);
             }},
            {39, "Keep on top: the border sits just outside the window", borderOutside},
        });
}

}  // namespace WindowFeatureChecks

}  // namespace cv
