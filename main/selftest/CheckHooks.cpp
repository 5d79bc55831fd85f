/*
 * Maps a hook's name to one look inside the running application and reports the result as lines of
 * text in the topic's log file. The feature, layout, window list and pin reports are built and
 * written before their method returns. The preview and scroll hooks instead finish in main-loop
 * timers, so what those timers need is held by shared pointers rather than by the method. Three
 * hooks first ask refusedWhileExploring and stop there if the UI explorer is running. Only the
 * feature check changes settings, so it brackets its work with a journal opened before the checks
 * and restored after them.
 */
#include "main/selftest/CheckHooks.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "main/core/fixes/ExcludedApps.h"
#include "main/core/fixes/Pause.h"
#include "main/core/shortcuts/Shortcuts.h"
#include "main/finder/ExplorerWindows.h"
#include "main/placement/DragSnap.h"
#include "main/placement/PinnedWindow.h"
#include "main/selftest/CheckTable.h"
#include "main/selftest/DetailText.h"
#include "main/selftest/RestoreJournal.h"
#include "main/selftest/RunningApp.h"
#include "main/switcher/SwitcherLayoutChecks.h"
#include "main/windows/WindowList.h"
#include "platform/Events.h"
#include "platform/LogFiles.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/Workspace.h"

namespace cv {

namespace {

// Laid out as resultLine lays out a row, so a refusal reads as one skipped check.
constexpr std::string_view explorerRunning = "SKIP  not run: the UI explorer is running";

std::string now() {
    return DetailText::date(mac::mainLoop().now());
}

const char* boolean(bool value) {
    return value ? "true" : "false";
}

std::string appName(const mac::RunningApplication& app) {
    return app.localizedName().value_or("?");
}

std::string windowNumber(const std::optional<uint32_t>& id) {
    return id ? std::to_string(*id) : "none";
}

// The lines of "Corvalen-previews.log" for the pictures delivered so far.
std::vector<std::string> previewLines(const std::string& header, const std::vector<SwitchableWindow>& windows,
                                      const std::map<size_t, std::pair<int, int>>& sizes) {
    std::vector<std::string> lines = {header};
    for (size_t i = 0; i < windows.size(); ++i) {
        // Sizes are keyed by the window's index in this same list. A window whose picture did not
        // come, or came empty, has no entry and reads "NONE"; one of 400 by 250 pixels reads
        // "400x250".
        const auto it = sizes.find(i);
        lines.push_back(std::to_string(i) + ". " + appName(windows[i].app) + " | id " +
                        windowNumber(windows[i].windowID) + " | minimised " + boolean(windows[i].minimised) +
                        " | picture " +
                        (it == sizes.end()
                             ? std::string("NONE")
                             : std::to_string(it->second.first) + "x" + std::to_string(it->second.second)));
    }
    return lines;
}

}  // namespace

void CheckHooks::handleHook(std::string_view name, const mac::DistributedNotification&) {
    // A name that matches no branch does nothing. "keepontop" only toggles the front window's pin;
    // its effect is read with "keepontopcheck".
    if (name == "featurecheck")
        featureCheck();
    else if (name == "alttabcheck")
        altTabCheck();
    else if (name == "previewcheck")
        previewCheck();
    else if (name == "windowlist")
        windowList();
    else if (name == "keepontop")
        app_.keepOnTop.toggleFrontWindow();
    else if (name == "keepontopcheck")
        keepOnTopCheck();
    else if (name == "keepontopscroll")
        keepOnTopScroll();
}

std::string CheckHooks::joinedLines(const std::vector<std::string>& lines) {
    return joinedTexts(lines, "\n");
}

std::string CheckHooks::resultLine(const LayoutCheck& row) {
    // An empty `passed` means the check did not run. The name "Snap", a true `passed` and the
    // detail "left half" give "PASS  Snap  (left half)"; without a detail the parentheses go too.
    const char* word = !row.passed ? "SKIP" : (*row.passed ? "PASS" : "FAIL");
    return std::string(word) + "  " + row.name + (row.detail.empty() ? "" : "  (" + row.detail + ")");
}

std::string CheckHooks::windowLine(size_t index, const SwitchableWindow& window) {
    return std::to_string(index) + ". " + appName(window.app) + " | " + window.title + " | minimised " +
           boolean(window.minimised) + " | id " + windowNumber(window.windowID) + " | own " +
           boolean(window.ownWindow != nullptr);
}

std::string CheckHooks::integralFrame(const mac::Rect& frame) {
    // The edges are rounded outwards and the size is taken from them, not rounded by itself. An x
    // of 10.9 with width 20.2 ends at 31.1, which gives 10.0 and a width of 22.0; rounding the
    // width alone would give 21 and leave the right edge outside.
    const double left = std::floor(frame.minX()), top = std::floor(frame.minY());
    const double right = std::ceil(frame.maxX()), bottom = std::ceil(frame.maxY());
    char text[160];
    std::snprintf(text, sizeof text, "(%.1f, %.1f, %.1f, %.1f)", left, top, right - left, bottom - top);
    return text;
}

bool CheckHooks::refusedWhileExploring(std::string_view topic, const std::string& header) {
    if (!app_.core.selfTest.exploring)
        return false;
    // Ends in "DONE" as a finished feature check does, so a script looking for that mark finds it
    // after a refusal too.
    mac::LogFiles::writeText(topic, joinedLines({header, std::string(explorerRunning), "DONE"}));
    return true;
}

std::vector<std::pair<std::string_view, std::string_view>> CheckHooks::journalledKeys() {
    const std::string_view app = mac::Preferences::appDomain;
    // Static because the returned pairs are only views: they point into these strings, which must
    // outlive the call. A local vector would leave every shortcut key dangling.
    static const std::vector<std::string> shortcutKeys = [] {
        std::vector<std::string> keys;
        for (ShortcutAction action : ShortcutAction::allCases)
            keys.push_back(Shortcuts::key(action));
        return keys;
    }();
    // A setting that a feature check newly changes belongs in this list, or a crash during the
    // check would leave it changed.
    std::vector<std::pair<std::string_view, std::string_view>> keys = {
        {app, Pause::storedKey},
        {app, ExcludedApps::key},
        {app, "explorerWindowsSaved"},
        {mac::Preferences::windowManagerDomain, DragSnap::macOSTilingKey},
    };
    // The checks run as a self-test's do, with every shortcut at its default and the fixes on.
    for (const auto& key : shortcutKeys)
        keys.emplace_back(app, key);
    for (Fix fix : Fix::allCases)
        keys.emplace_back(app, fix.rawValue());
    for (const auto& setting : ExplorerWindows::settings())
        keys.emplace_back(setting.domain, setting.key);
    return keys;
}

void CheckHooks::featureCheck() {
    const std::string header = "Feature check, " + now();
    if (refusedWhileExploring("features", header))
        return;
    // Outside a run the checks' real changes are journalled, so that a crash before they are put
    // back is mended at the next launch; inside a run the run's own journal holds them.
    RestoreJournal journal;
    // Inside a run beginKeys is not even called. When it fails outside one, the checks still run,
    // but there is then nothing for the journal to restore below.
    const bool journalled = !app_.core.selfTest.running && journal.beginKeys(journalledKeys());
    // The user's own set-up (exclusions, a pause, a fix switched off, a changed shortcut, the
    // Mac's edge tiling) is lifted for the checks as for a run, and put back after them.
    std::vector<LayoutCheck> rows;
    SelfTestState& state = app_.core.selfTest;
    if (state.running) {
        rows = app_.selfTest.featureChecks().run();
    } else {
        // `checking` is set before the set-up is lifted and cleared only after it is back, so it
        // covers the whole time in which the settings are not the user's own. The rows are read
        // straight afterwards, so the checks must have finished when the call returns.
        state.checking = true;
        app_.selfTest.withUserSetupLifted([&] { rows = app_.selfTest.featureChecks().run(); });
        state.checking = false;
    }
    // Each check puts back what it changed; the journal then puts back the keys exactly as they
    // were, so that a list emptied again is absent again where it was absent.
    if (journalled)
        journal.restore();
    // The file comes after the journal's restore, so once "DONE" can be read the settings are
    // already back.
    std::vector<std::string> lines = {header};
    for (const auto& row : rows)
        lines.push_back(resultLine(row));
    lines.emplace_back("DONE");
    mac::LogFiles::writeText("features", joinedLines(lines));
}

void CheckHooks::altTabCheck() {
    // Does not ask refusedWhileExploring, so it answers while the UI explorer runs as well.
    std::vector<std::string> lines = {"Alt-Tab layout check, " + now()};
    for (const auto& row : SwitcherLayoutChecks::run(app_.switcher))
        lines.push_back(resultLine(row));
    lines.emplace_back("DONE");
    mac::LogFiles::writeText("alttab", joinedLines(lines));
}

void CheckHooks::windowList() {
    std::vector<std::string> lines = {"Window list, " + now()};
    const auto windows = WindowList::current({});
    for (size_t i = 0; i < windows.size(); ++i)
        lines.push_back(windowLine(i, windows[i]));
    // This report has no "DONE" line; with no windows it is the header alone.
    mac::LogFiles::writeText("windows", joinedLines(lines));
}

void CheckHooks::previewCheck() {
    // Built before the wait, so the time and the two preview states are those of the hook's
    // arrival, not of the writing 3 seconds later. A refusal carries them too.
    const std::string header = "Preview check, " + now() + ", permitted " +
                               boolean(WindowPreviews::permitted()) + ", enabled " +
                               boolean(WindowPreviews::enabled());
    if (refusedWhileExploring("previews", header))
        return;
    struct Collected {
        std::vector<SwitchableWindow> windows;
        std::map<size_t, std::pair<int, int>> sizes;
        bool written = false;
    };
    // Shared by the picture callback and the timer, which both outlive this method; the last of
    // them to go frees it. Both work on the main thread, so `written` needs no lock.
    auto collected = std::make_shared<Collected>();
    // The picture indexes refer to this list, so it must stay unchanged until the file is written.
    collected->windows = WindowList::current({});
    // A later picture of the same window replaces an earlier one (a cached picture may come
    // first); pictures after the file was written are ignored.
    app_.previews.capture(collected->windows, {400, 300},
                          [collected](size_t index, const WindowPicture& picture) {
                              // An empty picture is dropped here, so it cannot wipe out the size
                              // of one that came earlier.
                              if (collected->written || !picture)
                                  return;
                              collected->sizes[index] = {picture->pixelWidth(), picture->pixelHeight()};
                          });
    // The wait is fixed and does not end early when all pictures are in.
    mac::mainLoop().asyncAfter(3.0, [collected, header] {
        collected->written = true;
        mac::LogFiles::writeText("previews",
                                 joinedLines(previewLines(header, collected->windows, collected->sizes)));
    });
}

void CheckHooks::keepOnTopCheck() {
    const auto& pins = app_.keepOnTop.pins();
    // Without pins the file still says "pinned: 0" and "DONE", which tells an empty result from a
    // hook that did not run.
    std::vector<std::string> lines = {"Keep on top, " + now(), "pinned: " + std::to_string(pins.size())};
    for (const auto& pin : pins)
        lines.push_back("window " + std::to_string(pin->windowID) + " (" + appName(pin->app) + "): frame " +
                        integralFrame(pin->frame()) + ", visible " + boolean(pin->isVisible()) +
                        ", copy showing " + boolean(pin->showingCopy()) + ", pictures " +
                        std::to_string(pin->framesDelivered()) +
                        "\n    in front: " + KeepOnTop::describeWindowsAbove(pin->windowID));
    lines.emplace_back("DONE");
    mac::LogFiles::writeText("keepontop", joinedLines(lines));
}

void CheckHooks::keepOnTopScroll() {
    // Asked before the pins are looked at, so a refusal is written even when nothing is pinned.
    if (refusedWhileExploring("keepontop-scroll", "Keep on top scroll, " + now()))
        return;
    if (app_.keepOnTop.pins().empty())
        return;
    // Held by the timers: the file is written for this pin even if it is unpinned meanwhile.
    std::shared_ptr<PinnedWindow> pin = app_.keepOnTop.pins().front();
    // Starting halfway leaves room to scroll; at the end of the content the position could not
    // move further and a working scroll would look like none.
    KeepOnTop::setScrollPosition(pin->element, 0.5);
    // Read back rather than taken as 0.5, since the element may settle elsewhere or give no
    // position, which is written as "?".
    const auto before = KeepOnTop::scrollPosition(pin->element);
    // Without an event source, so the events carry no marker and count as the user's.
    const mac::Rect frame = pin->frame();
    // Scroll events go to what lies under the pointer, so the pointer moves over the pin first.
    // The point is 40 points below the middle, which is inside only if the pin is more than 80
    // points high.
    mac::postEvent(mac::Event::mouse(nullptr, mac::EventType::mouseMoved, {frame.midX(), frame.midY() + 40},
                                     mac::MouseButton::left));
    // Gives the pointer's move time to arrive before the scrolls that depend on it.
    mac::mainLoop().asyncAfter(0.3, [pin, before] {
        for (int i = 0; i < 4; ++i)
            mac::postEvent(mac::Event::scrollWheel(nullptr, mac::ScrollUnit::line, -5));
        // The four events of 5 lines make 20 lines in all. The position is read only after this
        // second wait, so that the scrolling has had time to reach the window.
        mac::mainLoop().asyncAfter(0.8, [pin, before] {
            const auto after = KeepOnTop::scrollPosition(pin->element);
            auto value = [](const std::optional<double>& v) {
                return v ? DetailText::number(*v) : std::string("?");
            };
            const auto front = mac::Workspace::frontmostApplication();
            mac::LogFiles::writeText(
                "keepontop-scroll",
                "scroll: before " + value(before) + ", after " + value(after) + ", copy showing " +
                    boolean(pin->showingCopy()) + ", scrolls passed " + std::to_string(pin->scrollsPassed()) +
                    ", front app " + (front ? appName(*front) : std::string("?")) + "\nDONE");
        });
    });
}

}  // namespace cv
