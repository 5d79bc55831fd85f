/*
 * Runs one window with a sidebar of panes and, beside it, the chosen pane's list of switches. A
 * deep link or a sidebar click sets the pane; entries() then reads each switch's state from where
 * it is kept (the desktop's permissions, the Finder consent, the preferences or the keyboard
 * layouts), and rows() gives each switch its place. Painting and clicks both go through rows(), so
 * a switch is hit where it is drawn. setAllowed() writes a change back and asks for a redraw; no
 * switch state is held here, so the list cannot go stale.
 */
#include "platform/sim/apps/SystemSettings.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/Bundle.h"
#include "platform/Preferences.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/KeyLayout.h"
#include "platform/sim/WorkspaceIcons.h"
#include "platform/sim/apps/AppPainting.h"
#include "platform/sim/apps/FinderScripting.h"

namespace mac::sim {

namespace {

constexpr double kSidebarWidth = 210;
constexpr double kRowHeight = 44;
// Painting uses this as it stands, since the painter's origin lies below the title bar; rows()
// adds the title bar's height, since it answers in window coordinates.
constexpr double kListTop = 150;  // below the title bar
constexpr Size kSwitchSize{38, 22};

struct PaneText {
    SystemSettings::Pane pane;
    const char* anchor;  // the deep link's anchor
    const char* title;
    const char* explanation;
};

// The anchor is looked for anywhere in a deep link, so no anchor may be part of another. The first
// entry is also what textOf() falls back to.
constexpr PaneText kPanes[] = {
    {SystemSettings::Pane::accessibility, "Privacy_Accessibility", "Accessibility",
     "Allow the applications below to control your computer."},
    {SystemSettings::Pane::screenRecording, "Privacy_ScreenCapture", "Screen Recording",
     "Allow the applications below to record the contents of your screen."},
    {SystemSettings::Pane::automation, "Privacy_Automation", "Automation",
     "Allow the applications below to control other applications."},
    {SystemSettings::Pane::desktopAndDock, "Desktop-Settings.extension", "Desktop & Dock", "Windows"},
    {SystemSettings::Pane::keyboard, "Keyboard-Settings.extension", "Keyboard",
     "Input source: the keyboard layout you type with."},
};

// The tiling switches of the Desktop & Dock pane: their text and their settings keys.
struct TilingSwitch {
    const char* title;
    const char* key;
};
// A row's index in the Desktop & Dock pane is its index here: entries() lists the switches in this
// order and setAllowed() takes the key by row number.
constexpr TilingSwitch kTilingSwitches[] = {
    {"Drag windows to screen edges to tile", "EnableTilingByEdgeDrag"},
    {"Drag windows to menu bar to fill screen", "EnableTopTilingByEdgeDrag"},
};

const PaneText& textOf(SystemSettings::Pane pane) {
    for (const auto& t : kPanes)
        if (t.pane == pane)
            return t;
    return kPanes[0];
}

}  // namespace

// Also called by openDocument() to open the window again after it was closed, so it must not reset
// the pane or the recorded links.
void SystemSettings::didFinishLaunching() {
    WindowSpec spec;
    spec.title = "Privacy & Security";
    spec.frame = {200, 120, 715, 520};
    spec.canFullScreen = false;
    spec.painter = [this](cairo_t* cr, double w, double h) { paint(cr, w, h); };
    window_ = openWindow(spec);
}

// Takes a link such as
// "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility": the part after
// the colon is recorded and the anchor picks the Accessibility pane. A link with the scheme but no
// known anchor is still recorded and answered with true, and the pane stays as it was.
bool SystemSettings::openDocument(const std::string& url) {
    constexpr std::string_view scheme = "x-apple.systempreferences:";
    if (url.rfind(scheme, 0) != 0)
        return false;
    panes.push_back(url.substr(scheme.size()));
    // The window may have been closed since launch. It has to be open again before showPane(),
    // which sets the title and asks for a redraw through window_.
    if (!desktop().windowServer().window(window_))
        didFinishLaunching();
    for (const auto& t : kPanes)
        if (url.find(t.anchor) != std::string::npos)
            showPane(t.pane);
    desktop().activate(pid());
    return true;
}

// Starts the pane at its top, since an offset from the previous list means nothing in this one.
// The three privacy panes share one window title.
void SystemSettings::showPane(Pane pane) {
    pane_ = pane;
    scrollY_ = 0;
    desktop().windowServer().setTitle(window_, pane == Pane::desktopAndDock ? "Desktop & Dock"
                                               : pane == Pane::keyboard     ? "Keyboard"
                                                                            : "Privacy & Security");
    desktop().windowServer().contentChanged(window_);
}

// Each privacy pane has at most one row, the host application. The flags for having asked keep it
// listed with its switch off: asked but not trusted gives one row that is off, neither gives an
// empty list.
std::vector<std::pair<std::string, bool>> SystemSettings::entries() const {
    Permissions& p = desktop().permissions();
    const std::string host = desktop().hostApp().name();
    std::vector<std::pair<std::string, bool>> out;
    auto add = [&](std::string name, bool allowed) { out.emplace_back(std::move(name), allowed); };
    switch (pane_) {
        case Pane::accessibility:
            if (p.accessibilityAsked || p.accessibilityPrompted || p.accessibilityTrusted)
                add(host, p.accessibilityTrusted);
            break;
        case Pane::screenRecording:
            if (p.screenRecordingRequested || p.screenRecording)
                add(host, p.screenRecording);
            break;
        case Pane::automation: {
            const auto consent = FinderScripting::shared().consent;
            if (consent != FinderScripting::Consent::notDetermined)
                add(host + " → Finder", consent == FinderScripting::Consent::allowed);
            break;
        }
        case Pane::desktopAndDock: {
            const Preferences windows = Preferences::domain(Preferences::windowManagerDomain);
            // A key that was never written counts as on.
            for (const TilingSwitch& t : kTilingSwitches)
                add(t.title, windows.boolean(t.key).value_or(true));
            break;
        }
        case Pane::keyboard:
            // The switch follows the layout in use, not the stored preference, so turning one on
            // turns the former one off at the next reading.
            for (const KeyLayout::Layout& layout : KeyLayout::layouts())
                add(layout.name, KeyLayout::current() == layout.identifier);
            break;
    }
    return out;
}

// The frames include the title bar and the scroll offset, as mouse positions do. In a window 715
// wide the pane is 505 wide and a switch starts at 210 + 505 - 40 - 38 = 637; in its row of 44 it
// sits (44 - 22) / 2 = 11 below the row's top.
std::vector<SystemSettings::Row> SystemSettings::rows() const {
    std::vector<Row> out;
    // The switches keep to the pane's right edge, however wide the window is.
    const SimWindow* window = desktop().windowServer().window(window_);
    const double w = (window ? window->frame.width() : 715) - kSidebarWidth, scroll = scrollOffset();
    for (auto& [name, allowed] : entries()) {
        // out.size() is the index of the row about to be added, so this has to be worked out
        // before the push.
        const double y = WindowServer::titleBarHeight + kListTop + out.size() * kRowHeight - scroll;
        out.push_back({std::move(name),
                       allowed,
                       {kSidebarWidth + w - 40 - kSwitchSize.width, y + (kRowHeight - kSwitchSize.height) / 2,
                        kSwitchSize.width, kSwitchSize.height}});
    }
    return out;
}

// The privacy panes have a single row, so there the pane alone says what to change; the other two
// use the row as an index into their tables. Those two return early because they change settings,
// not permissions, and permissionsChanged() is not for them.
bool SystemSettings::setAllowed(size_t row, bool allowed) {
    if (row >= rows().size())
        return false;
    Permissions& p = desktop().permissions();
    switch (pane_) {
        case Pane::accessibility:
            p.accessibilityTrusted = allowed;
            break;
        case Pane::screenRecording:
            p.screenRecording = allowed;
            break;
        case Pane::automation:
            FinderScripting::shared().consent =
                allowed ? FinderScripting::Consent::allowed : FinderScripting::Consent::denied;
            break;
        case Pane::desktopAndDock:
            Preferences::domain(Preferences::windowManagerDomain).set(kTilingSwitches[row].key, allowed);
            desktop().windowServer().contentChanged(window_);
            return true;
        case Pane::keyboard:
            // One layout is always in use: turning one on chooses it, the one in use stays on.
            if (allowed) {
                // Rows follow the order of KeyLayout::layouts(), as entries() lists them. The
                // choice is both stored in the preferences and put to use.
                const std::string chosen = KeyLayout::layouts()[row].identifier;
                Preferences::domain(KeyLayout::preferencesDomain).set(KeyLayout::preferencesKey, chosen);
                KeyLayout::select(chosen);
            }
            desktop().windowServer().contentChanged(window_);
            return true;
    }
    desktop().windowServer().contentChanged(window_);
    desktop().permissionsChanged();
    return true;
}

// How far the pane can move before its end reaches the window's bottom edge. An empty list counts
// as one row, for the line of text shown in its place: one row gives 140 + 44 + 40 = 224 points,
// and a taller window leaves 0 to scroll.
double SystemSettings::maxScroll() const {
    const SimWindow* w = desktop().windowServer().window(window_);
    if (!w)
        return 0;
    // The pane's height: its list below the title and explanation, and a margin.
    const double height = kListTop - 10 + std::max<double>(1, double(entries().size())) * kRowHeight + 40;
    return std::max(0.0, height - (w->frame.height() - WindowServer::titleBarHeight));
}

// Clamped at each reading, since the window can grow or the list shrink after scrollY_ was stored.
double SystemSettings::scrollOffset() const {
    return std::clamp(scrollY_, 0.0, maxScroll());
}

void SystemSettings::scrollTo(double y) {
    const double before = scrollOffset();
    scrollY_ = std::clamp(y, 0.0, maxScroll());
    // Compared with the clamped offset, so pushing against either end asks for no redraw.
    if (scrollY_ != before)
        desktop().windowServer().contentChanged(window_);
}

void SystemSettings::scrollEvent(uint32_t window, Point local, const Event& event) {
    if (window != window_ || local.x < kSidebarWidth)
        return;
    // A positive delta shows what is above, as the content follows the fingers.
    double points = event.doubleValue(EventField::scrollPointDeltaAxis1);
    // A wheel without point deltas reports lines, taken as 16 points each: 2 lines up at offset 50
    // lead to 18.
    if (points == 0)
        points = double(event.integerValue(EventField::scrollDeltaAxis1)) * 16;
    scrollTo(scrollOffset() - points);
}

// Window coordinates, title bar included. The place comes from the value of the Pane enumerator,
// not from the order of kPanes: Automation, with value 2, starts 56 + 64 = 120 below the title
// bar.
Rect SystemSettings::sidebarItemFrame(Pane pane) const {
    // The privacy panes under their heading, then Desktop & Dock on its own below a gap.
    const double gap = pane == Pane::desktopAndDock ? 20 : 0;
    const double y = WindowServer::titleBarHeight + 56 + static_cast<int>(pane) * 32 + gap;
    return {10, y, kSidebarWidth - 20, 28};
}

void SystemSettings::mouseEvent(uint32_t window, Point local, const Event& event) {
    if (window != window_ || event.type() != EventType::leftMouseDown)
        return;
    // The sidebar does not scroll, so its frames are compared with the click directly; a click
    // that picks a pane goes no further.
    for (const auto& t : kPanes)
        if (sidebarItemFrame(t.pane).contains(local)) {
            showPane(t.pane);
            return;
        }
    const auto list = rows();
    for (size_t i = 0; i < list.size(); ++i) {
        const Rect s = list[i].switchFrame;
        // The target reaches 4 points past the switch on each side, making 46 by 30 out of 38 by
        // 22.
        if (Rect{s.minX() - 4, s.minY() - 4, s.width() + 8, s.height() + 8}.contains(local)) {
            setAllowed(i, !list[i].allowed);
            return;
        }
    }
}

void SystemSettings::paint(cairo_t* cr, double w, double h) const {
    using namespace AppPainting;
    const double top = WindowServer::titleBarHeight;
    // The system's light or dark appearance: sidebar, pane, grouped list, words.
    const bool dark = systemDark();
    const uint32_t words = dark ? 0xE6E6E6 : 0x1D1D1F, quiet = dark ? 0x98989D : 0x6E6E73,
                   group = dark ? 0x2C2C2E : 0xFFFFFF;
    fillRect(cr, 0, 0, kSidebarWidth, h, dark ? 0x29292C : 0xE9E7EC);
    fillRect(cr, kSidebarWidth, 0, w - kSidebarWidth, h, dark ? 0x1E1E1E : 0xF5F5F7);
    text(cr, "Privacy & Security", 18, 34, kSidebarWidth - 30, 12, quiet, false, true);
    for (const auto& t : kPanes) {
        Rect r = sidebarItemFrame(t.pane);
        // From window coordinates to the painter's, whose origin is below the title bar.
        r.origin.y -= top;
        if (t.pane == pane_) {
            roundedRect(cr, r.minX(), r.minY(), r.width(), r.height(), 6);
            setColour(cr, 0x0A64D8);
            cairo_fill(cr);
        }
        text(cr, t.title, r.minX() + 12, r.midY(), r.width() - 20, 13, t.pane == pane_ ? 0xFFFFFF : words);
    }
    // The pane beside the sidebar scrolls.
    cairo_save(cr);
    // The clip keeps scrolled rows off the sidebar. It is set before the translation, so it stays
    // put while the content moves.
    cairo_rectangle(cr, kSidebarWidth, 0, w - kSidebarWidth, h);
    cairo_clip(cr);
    const double scroll = scrollOffset();
    cairo_translate(cr, 0, -scroll);
    const PaneText& pane = textOf(pane_);
    const double x = kSidebarWidth + 28;
    text(cr, pane.title, x, 40, w - x - 20, 22, words, false, true);
    text(cr, pane.explanation, x, 80, w - x - 20, 13, dark ? 0xB4B4B9 : 0x515154);
    const auto list = rows();
    const double listTop = kListTop - 10;
    // The group reaches 10 points above the first row and 10 below the last; maxScroll() counts
    // the same heights, so a change here belongs there too.
    const double listHeight = std::max<double>(1, list.size()) * kRowHeight + 20;
    roundedRect(cr, x - 8, listTop, w - x - 20, listHeight, 10);
    setColour(cr, group);
    cairo_fill(cr);
    if (list.empty())
        text(cr, "No applications have asked.", x + 8, listTop + listHeight / 2, w - x - 40, 13, 0x8E8E93);
    for (size_t i = 0; i < list.size(); ++i) {
        const Row& row = list[i];
        const double midY = kListTop + i * kRowHeight + kRowHeight / 2;
        // Applications have an icon; settings are text alone.
        const bool setting = pane_ == Pane::desktopAndDock || pane_ == Pane::keyboard;
        const double textX = setting ? x + 8 : x + 42;
        if (!setting) {
            // The applications asking are Corvalen, with the icon its bundle carries.
            IconArt::paint(cr,
                           WorkspaceIcons::forBundle(Bundle::main().bundlePath().string(),
                                                     IconArt::devicePixels(cr, 26)),
                           x + 4, midY - 13, 26);
        }
        text(cr, row.name, textX, midY, w - textX - 120, 13, words);
        Rect s = row.switchFrame;
        // The frame has the scroll taken off and the title bar added; the context is already moved
        // by the scroll, so both are undone. The first switch lands at 150 + 11 = 161, its middle
        // at 172, level with the row's midY.
        s.origin.y += scroll - top;
        roundedRect(cr, s.minX(), s.minY(), s.width(), s.height(), s.height() / 2);
        setColour(cr, row.allowed ? 0x34C759 : dark ? 0x48484A : 0xD1D1D6);
        cairo_fill(cr);
        // The knob's centre is half the height in from the end: 11 points, with a radius of 9 that
        // leaves a rim of 2.
        const double knobX = row.allowed ? s.maxX() - s.height() / 2 : s.minX() + s.height() / 2;
        cairo_arc(cr, knobX, s.midY(), s.height() / 2 - 2, 0, 2 * M_PI);
        setColour(cr, 0xFFFFFF);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

}  // namespace mac::sim
