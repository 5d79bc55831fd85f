/*
 * Merges what Accessibility and the window server know into one list, ordered by rank, with the
 * focused window moved to the top. `current` takes one snapshot of the on-screen windows, and the
 * collectors then append to a shared `candidates`. Window numbers already accounted for go into
 * the shared `taken`, which keeps a window from being listed twice. The order of the collectors
 * matters: windows on other Spaces are what Accessibility left over, and windowless applications
 * are those without a candidate so far. Sorting comes after all of them, since each one ranks its
 * entries but does not place them.
 */
#include "main/windows/WindowList.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "main/core/app/BreakTable.h"
#include "main/core/app/Coordinates.h"
#include "platform/Preferences.h"
#include "platform/Screens.h"
#include "platform/WindowList.h"
#include "platform/ui/Window.h"

namespace cv {

namespace {

struct OnScreenRecord {
    int32_t pid = 0;
    mac::Rect frame;
    uint32_t id = 0;
    // The window's title, when the window server tells it (other applications' titles only with
    // Screen Recording).
    std::optional<std::string> name;
};

// Where an entry sorts: its band (on screen, other Space, off screen, windowless), then its
// front-to-back index or its application's place, then the order in which it was found.
// Keeping the three apart means no count of entries can push one band or place into the next.
enum class Band { onScreen, otherSpace, offScreen, windowless };

// Ranks compare part by part: {onScreen, 7, 30} comes before {otherSpace, 0, 2}, because the band
// decides first. The last part is the size of the list before the entry is added, so no two ranks
// are equal.
struct Candidate {
    SwitchableWindow window;
    std::tuple<Band, size_t, size_t> rank;
};

// An application missing from the order gets the order's length and so sorts after those in it:
// with {501, 77}, process 77 gives 1 and process 900 gives 2.
size_t placeOf(int32_t pid, const std::vector<int32_t>& appOrder) {
    auto it = std::find(appOrder.begin(), appOrder.end(), pid);
    return static_cast<size_t>(it - appOrder.begin());
}

std::vector<OnScreenRecord> onScreenRecords() {
    std::vector<OnScreenRecord> records;
    // The window server lists on-screen windows front to back. That order is kept, so an index
    // into the records serves as the window's depth. Layers other than the normal one, such as
    // menus, are dropped.
    for (const mac::WindowInfo& info : mac::copyWindowList(mac::WindowListOption::onScreenOnly |
                                                           mac::WindowListOption::excludeDesktopElements)) {
        if (info.layer == mac::WindowLayer::normal)
            records.push_back({info.ownerPid, info.bounds, info.number, std::move(info.name)});
    }
    return records;
}

std::optional<size_t> indexOf(const std::vector<OnScreenRecord>& records, uint32_t id) {
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].id == id)
            return i;
    return std::nullopt;
}

// Empty both for a failed read and for a value of another type, so one missing attribute does not
// spoil the others read in the same message.
template <class T>
std::optional<T> valueOf(const mac::AXResult<mac::AXValue>& r) {
    if (!r)
        return std::nullopt;
    if (const T* v = std::get_if<T>(&*r))
        return *v;
    return std::nullopt;
}

// What the list learns of the frontmost application while it reads its windows, so that its
// focused window and full-screen state cost no messages of their own.
struct Front {
    // Stays 0 when no application, or this one, is in front.
    int32_t pid = 0;
    // Tells "asked, but no focused window came back" apart from "never asked". In the second case
    // the callers have to ask for themselves.
    bool scanned = false;
    std::optional<mac::AXElement> focused;
    std::optional<bool> fullScreen;
};

bool isRegular(const mac::RunningApplication& app) {
    return app.activationPolicy() == mac::ApplicationActivationPolicy::regular;
}

// The on-screen windows of an application that did not answer in time, as the window server
// knows them: by their titles when it tells them, else by the application's name.
void collectUnansweredWindows(const mac::RunningApplication& app, const std::vector<OnScreenRecord>& records,
                              std::set<uint32_t>& taken, std::vector<Candidate>& out) {
    // The index in the records becomes the depth, so these windows keep their true place among
    // those of applications that did answer.
    for (size_t i = 0; i < records.size(); ++i) {
        const OnScreenRecord& r = records[i];
        if (r.pid != app.processIdentifier() || taken.count(r.id) || r.frame.width() < 100 ||
            r.frame.height() < 60)
            continue;
        taken.insert(r.id);
        const std::string title =
            r.name && !r.name->empty() ? *r.name : app.localizedName().value_or("Window");
        // No window element is to be had here, so the entry carries the application's element and
        // the window server's number.
        SwitchableWindow w{
            mac::AXElement::application(r.pid), r.id, app, title, false, nullptr, false, false};
        w.unanswered = true;
        out.push_back({std::move(w), {Band::onScreen, i, out.size()}});
    }
}

// The windows of one application read through Accessibility: one message for the list (with the
// focused window) and one for the attributes of each window. An application that does not
// answer in time keeps its on-screen windows in the list, as the window server knows them.
void collectAccessibilityWindows(const mac::RunningApplication& app, size_t place,
                                 const std::vector<OnScreenRecord>& records, std::set<uint32_t>& taken,
                                 std::vector<Candidate>& out, Front& front) {
    mac::AXElement appElement = mac::AXElement::application(app.processIdentifier());
    // Set before the first message goes out, so an application that hangs cannot hold up the list
    // for longer than the timeout.
    appElement.setMessagingTimeout(WindowList::messagingTimeout);
    const bool isFront = app.processIdentifier() == front.pid;
    auto both = appElement.attributes({"AXWindows", "AXFocusedWindow"});
    if (isFront) {
        // Set even when the read failed, which spares a silent application a second round of
        // questions later.
        front.scanned = true;
        if (both)
            front.focused = valueOf<mac::AXElement>((*both)[1]);
    }
    // Just this error falls back to the window server. After any other the application adds no
    // window here, and it may still be listed as windowless.
    if (!both && both.error() == mac::AXError::cannotComplete) {
        collectUnansweredWindows(app, records, taken, out);
        return;
    }
    auto elements = both ? valueOf<std::vector<mac::AXElement>>((*both)[0]) : std::nullopt;
    if (!elements)
        return;
    static const std::vector<std::string_view> names = {"AXMinimized", "AXSubrole", "AXPosition",
                                                        "AXSize",      "AXTitle",   "AXFullScreen"};
    for (const mac::AXElement& element : *elements) {
        element.setMessagingTimeout(WindowList::messagingTimeout);
        auto values = element.attributes(names);
        if (!values)
            continue;
        const auto& v = *values;
        // Recorded before the filters below, so a focused window that does not make the list still
        // tells whether the front is full screen.
        if (isFront && front.focused && element == *front.focused)
            front.fullScreen = valueOf<bool>(v[5]).value_or(false);
        const bool minimised = valueOf<bool>(v[0]).value_or(false);
        auto subrole = valueOf<std::string>(v[1]);
        // The subrole is demanded of windows that are not minimised; a minimised one is kept
        // whatever it reports.
        if (!minimised && subrole != "AXStandardWindow")
            continue;
        auto position = valueOf<mac::Point>(v[2]);
        // Without a position the size is not looked at, so the one test below covers both.
        auto size = position ? valueOf<mac::Size>(v[3]) : std::nullopt;
        if (!size)
            continue;
        const mac::Rect frame{*position, *size};
        if (frame.width() < 100 || frame.height() < 60)
            continue;
        std::string title = valueOf<std::string>(v[4]).value_or("");
        if (title.empty())
            title = app.localizedName().value_or("Window");

        std::optional<uint32_t> number;
        // A number of 0 counts as none and leads to the match by place below.
        if (auto n = element.windowNumber(); n && *n != 0)
            number = *n;
        // The default for minimised windows and for those not found on screen. They sort by their
        // application's place, as they have no depth.
        std::tuple<Band, size_t, size_t> rank{Band::offScreen, place, out.size()};
        if (number) {
            // Marked even for a minimised or off-screen window, or the pass over other Spaces
            // would list it a second time.
            taken.insert(*number);
            if (auto index = indexOf(records, *number); index && !minimised)
                rank = {Band::onScreen, *index, out.size()};
        } else if (!minimised) {
            // The element withholds its number: the on-screen window of the same application in
            // nearly the same place is taken to be it (heights are not compared).
            for (size_t i = 0; i < records.size(); ++i) {
                // Skipping taken records lets two windows in the same place claim one record each,
                // the front one first.
                const OnScreenRecord& r = records[i];
                if (r.pid != app.processIdentifier() || taken.count(r.id))
                    continue;
                // Each difference must be under 3 points: a window at x 100 matches a record at
                // 102, but not one at 103.
                if (std::abs(r.frame.minX() - frame.minX()) < 3 &&
                    std::abs(r.frame.minY() - frame.minY()) < 3 &&
                    std::abs(r.frame.width() - frame.width()) < 3) {
                    number = r.id;
                    taken.insert(r.id);
                    rank = {Band::onScreen, i, out.size()};
                    break;
                }
            }
        }
        out.push_back(
            {SwitchableWindow{element, number, app, title, minimised, nullptr, false, false}, rank});
    }
}

bool intersectsAny(const mac::Rect& r, const std::vector<mac::Rect>& screens) {
    return std::any_of(screens.begin(), screens.end(), [&](const mac::Rect& s) { return r.intersects(s); });
}

// Finds windows that fill a screen by size and left edge, each within 2 points. The top edge is
// not compared.
bool matchesAScreen(const mac::Rect& r, const std::vector<mac::Rect>& screens) {
    return std::any_of(screens.begin(), screens.end(), [&](const mac::Rect& s) {
        return std::abs(r.width() - s.width()) < 2 && std::abs(r.height() - s.height()) < 2 &&
               std::abs(r.minX() - s.minX()) < 2;
    });
}

void collectOtherSpaceWindows(const std::vector<int32_t>& appOrder, bool frontFullScreen,
                              std::set<uint32_t>& taken, std::vector<Candidate>& out) {
    std::vector<mac::Rect> screens;
    // Screen frames are flipped into the window server's coordinates, whose origin is at the top
    // left. Without this the comparisons with `bounds` would go wrong on screens of different
    // heights or positions.
    for (const mac::ScreenInfo& s : mac::Screens::all())
        screens.push_back(Coordinates::flip(s.frame));
    const int32_t self = getpid();
    // Asks for windows that are not on screen as well, so the filters have to remove what is on
    // screen, listed already, of this process or fully transparent.
    for (const mac::WindowInfo& info : mac::copyWindowList(mac::WindowListOption::excludeDesktopElements)) {
        // A window known to have no title is left out; one whose title is withheld (no Screen
        // Recording permission) is listed under its application's name.
        if (info.layer != mac::WindowLayer::normal || info.isOnScreen || taken.count(info.number) ||
            info.ownerPid == self || (info.name && info.name->empty()) || info.alpha <= 0)
            continue;
        const mac::Rect& r = info.bounds;
        if (r.width() < 100 || r.height() < 100 || !intersectsAny(r, screens))
            continue;
        auto app = mac::RunningApplication::withPid(info.ownerPid);
        // The windows of a hidden application are off screen too, but not because they are on
        // another Space.
        if (!app || !isRegular(*app) || app->isHidden())
            continue;
        // Seen from a full-screen Space, ordinary desktop windows are off screen, so any size
        // passes. Otherwise a window must fill a screen: on one of 1440×900 at the origin, a
        // window of 1440×900 at x 0 passes and one of 1200×800 does not.
        if (!frontFullScreen && !matchesAScreen(r, screens))
            continue;
        // A minimised window shows in the list as an off-screen window of the same title; with
        // the title withheld, as one of a minimised window of the application that withheld its
        // number.
        const bool minimisedTwin = std::any_of(out.begin(), out.end(), [&](const Candidate& c) {
            return c.window.minimised && c.window.app.processIdentifier() == info.ownerPid &&
                   (info.name ? c.window.title == *info.name : !c.window.windowID);
        });
        if (minimisedTwin)
            continue;
        taken.insert(info.number);
        out.push_back({SwitchableWindow{mac::AXElement::application(info.ownerPid), info.number, *app,
                                        info.name ? *info.name : app->localizedName().value_or("Window"),
                                        false, nullptr, false, true},
                       {Band::otherSpace, placeOf(info.ownerPid, appOrder), out.size()}});
    }
}

void collectWindowlessApps(const std::vector<mac::RunningApplication>& apps,
                           const std::vector<int32_t>& appOrder, int32_t self, std::vector<Candidate>& out) {
    // Built from the candidates so far, so this pass has to follow the two that collect other
    // applications' windows. An application with a window on another Space is not windowless.
    std::set<int32_t> withWindows;
    for (const Candidate& c : out)
        withWindows.insert(c.window.app.processIdentifier());
    for (const mac::RunningApplication& app : apps) {
        const int32_t pid = app.processIdentifier();
        if (pid == self || !isRegular(app) || withWindows.count(pid))
            continue;
        out.push_back({SwitchableWindow{mac::AXElement::application(pid), std::nullopt, app,
                                        app.localizedName().value_or("App"), false, nullptr, true, false},
                       {Band::windowless, placeOf(pid, appOrder), out.size()}});
    }
}

void collectOwnWindows(const std::vector<int32_t>& appOrder, const std::vector<OnScreenRecord>& records,
                       std::vector<Candidate>& out) {
    const mac::RunningApplication self = mac::RunningApplication::current();
    const mac::AXElement selfElement = mac::AXElement::application(self.processIdentifier());
    const size_t place = placeOf(self.processIdentifier(), appOrder);
    const auto windows = mac::AppWindows::all();
    for (size_t j = 0; j < windows.size(); ++j) {
        const auto& w = windows[j];
        // A minimised window is not visible, so it is let in by the second test.
        if (!w->hasStyle(mac::StyleMask::titled) || w->isPanel() || !(w->isVisible() || w->isMiniaturized()))
            continue;
        if (w->frame().width() < 100 || w->frame().height() < 60)
            continue;
        const auto number = static_cast<uint32_t>(w->windowNumber());
        std::tuple<Band, size_t, size_t> rank{Band::offScreen, place, out.size()};
        // Own windows take their depth from the same snapshot as the others, so the two kinds mix
        // correctly when sorted.
        if (auto index = indexOf(records, number))
            rank = {Band::onScreen, *index, out.size()};
        const bool minimised = w->isMiniaturized();
        out.push_back(
            {SwitchableWindow{selfElement, minimised ? std::nullopt : std::optional<uint32_t>(number), self,
                              w->title().empty() ? "Corvalen" : w->title(), minimised, w, false, false},
             rank});
    }
}

// Moves the focused window of the front application to the top.
void focusedFirst(std::vector<SwitchableWindow>& list, const Front& known) {
    // Asked again, because reading the windows takes time and another application may have come to
    // the front meanwhile.
    auto front = mac::Workspace::frontmostApplication();
    std::vector<SwitchableWindow>::iterator found = list.end();
    // The answer gathered during the scan is used as long as the same application is still in
    // front. Having found no focused window then leaves the order as it is.
    if (front && front->processIdentifier() == known.pid && known.scanned) {
        if (!known.focused)
            return;
        found = std::find_if(list.begin(), list.end(),
                             [&](const SwitchableWindow& w) { return w.element == *known.focused; });
    } else if (!front || front->processIdentifier() == getpid()) {
        // This application's own windows share one element, so they are told apart by the window
        // object. The main window stands in when none has the keyboard.
        mac::Window* focused = mac::AppWindows::keyWindow();
        if (!focused)
            focused = mac::AppWindows::mainWindow();
        if (!focused)
            return;
        found = std::find_if(list.begin(), list.end(),
                             [&](const SwitchableWindow& w) { return w.ownWindow.get() == focused; });
    } else {
        // Reached when the front application was not scanned, for example because it is not a
        // regular one, or when the front has changed since.
        mac::AXElement app = mac::AXElement::application(front->processIdentifier());
        app.setMessagingTimeout(WindowList::messagingTimeout);
        auto focused = app.get<mac::AXElement>("AXFocusedWindow");
        if (!focused)
            return;
        found = std::find_if(list.begin(), list.end(),
                             [&](const SwitchableWindow& w) { return w.element == *focused; });
    }
    // Moves one entry and keeps the order of the rest: with C focused, A B C D becomes C A B D.
    if (found != list.end())
        std::rotate(list.begin(), found, found + 1);
}

}  // namespace

std::vector<SwitchableWindow> WindowList::current(const std::vector<int32_t>& appOrder) {
    // Read once, before any Accessibility message. The on-screen ranks are indexes into this
    // snapshot and could not be compared if it were taken again midway.
    const std::vector<OnScreenRecord> records = onScreenRecords();
    std::set<uint32_t> taken;
    std::vector<Candidate> candidates;
    const int32_t self = getpid();
    Front front;
    if (auto app = mac::Workspace::frontmostApplication(); app && app->processIdentifier() != self)
        front.pid = app->processIdentifier();
    const std::vector<mac::RunningApplication> apps = mac::Workspace::runningApplications();
    for (const mac::RunningApplication& app : apps) {
        if (app.processIdentifier() == self || !isRegular(app))
            continue;
        collectAccessibilityWindows(app, placeOf(app.processIdentifier(), appOrder), records, taken,
                                    candidates, front);
    }
    bool frontFullScreen = false;
    // Uses the state noted during the scan, or asks the focused window itself when it was not
    // among the windows read. A scan that found no focused window leaves this false, and without a
    // scan the question is put afresh.
    if (front.pid != 0 && front.scanned && front.focused)
        frontFullScreen =
            front.fullScreen ? *front.fullScreen : front.focused->get<bool>("AXFullScreen").value_or(false);
    else if (front.pid != 0 && !front.scanned)
        frontFullScreen = frontIsFullScreen();
    collectOtherSpaceWindows(appOrder, frontFullScreen, taken, candidates);
    // The comparison works as an exclusive or: the setting holds while `isBroken` is false and is
    // reversed when it is true.
    if (showWindowlessApps() != BreakTable::isBroken(FeatureBreak::windowlessAppsSetting))
        collectWindowlessApps(apps, appOrder, self, candidates);
    collectOwnWindows(appOrder, records, candidates);

    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.rank < b.rank; });
    std::vector<SwitchableWindow> list;
    list.reserve(candidates.size());
    for (Candidate& c : candidates)
        list.push_back(std::move(c.window));
    // Comes after the sort, which would otherwise put the focused window back in its ranked place.
    focusedFirst(list, front);
    return list;
}

// Takes up to two messages, one for the focused window and one for its state. Anything that cannot
// be read counts as not full screen.
bool WindowList::frontIsFullScreen() {
    auto front = mac::Workspace::frontmostApplication();
    if (!front || front->processIdentifier() == getpid())
        return false;
    mac::AXElement app = mac::AXElement::application(front->processIdentifier());
    app.setMessagingTimeout(messagingTimeout);
    auto focused = app.get<mac::AXElement>("AXFocusedWindow");
    if (!focused)
        return false;
    return focused->get<bool>("AXFullScreen").value_or(false);
}

bool WindowList::showWindowlessApps() {
    // Counts as on until a value has been stored.
    return mac::Preferences::standard().boolean(windowlessKey).value_or(true);
}

void WindowList::setShowWindowlessApps(bool on) {
    mac::Preferences::standard().set(windowlessKey, mac::PrefValue(on));
}

}  // namespace cv
