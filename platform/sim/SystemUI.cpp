/*
 * Handles the system-wide keys and panels of the simulated Mac. Key events go through handleKey,
 * which shows or closes a panel, takes a screenshot, locks the screen or toggles Mission Control;
 * the panels are applications that ensureProcess adds to the Desktop on first use. Mouse presses
 * go to pressed, which tells an open Spotlight or emoji panel about a press elsewhere. Mission
 * Control is a set of overlay windows, and its painting and its clicks both take their tiles from
 * missionControlTiles, so what is drawn is what is hit.
 */
#include "platform/sim/SystemUI.h"
#include "platform/KeyCodes.h"

#include <algorithm>
#include <cmath>

#include "platform/sim/Desktop.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/apps/AppPainting.h"
#include "platform/sim/apps/AreaCapture.h"
#include "platform/sim/apps/CharacterPalette.h"
#include "platform/sim/apps/LockScreen.h"
#include "platform/sim/apps/Spotlight.h"
#include "platform/sim/apps/SystemApps.h"

namespace mac::sim {

namespace {

// Flag bits other than these four are dropped before a shortcut is compared. The four must match
// exactly, so Shift-Command-Space does not open Spotlight.
constexpr uint64_t kMods = EventFlag::shift | EventFlag::control | EventFlag::option | EventFlag::command;
// Mission Control's margins around the windows it lays out, and the room for a title below each.
constexpr double kMissionMargin = 60, kMissionTop = 90, kMissionTitle = 28;

}  // namespace

// Both closures hold this and are not removed here, so the object must live for as long as the
// desktop's input delivers events.
SystemUI::SystemUI(Desktop& desktop) : desktop_(desktop) {
    desktop_.hid().addSystemKeyHandler([this](const Event& e) { return handleKey(e); });
    desktop_.hid().addMouseObserver([this](const Event& e) { pressed(e); });
}

void SystemUI::pressed(const Event& event) {
    const EventType t = event.type();
    if (t != EventType::leftMouseDown && t != EventType::rightMouseDown && t != EventType::otherMouseDown)
        return;
    // A press anywhere outside a panel that only holds the key focus closes it.
    const uint32_t under = desktop_.windowServer().windowAt(event.location());
    // process gives nullptr for a panel that was never opened and the cast passes that on, so such
    // a panel is skipped.
    for (const char* owner : {spotlightOwner, emojiOwner})
        if (auto* panel = dynamic_cast<SystemPanel*>(process(owner));
            panel && panel->isShowing() && panel->window() != under)
            panel->pressedElsewhere();
}

// Returns true for a key the system takes and false for the rest. Escape without modifiers is
// taken only while Mission Control shows.
bool SystemUI::handleKey(const Event& e) {
    uint64_t mods = e.flags() & kMods;
    uint16_t key = e.keyCode();
    using F = uint64_t;
    constexpr F cmd = EventFlag::command, opt = EventFlag::option, ctrl = EventFlag::control,
                shift = EventFlag::shift;
    if (key == mac::KeyCode::escape && mods == (opt | cmd)) {
        showForceQuit();
        return true;
    }
    if (key == mac::KeyCode::space && mods == cmd) {
        toggleSpotlight();
        return true;
    }
    if (key == mac::KeyCode::space && mods == (ctrl | cmd)) {
        toggleEmojiPicker();
        return true;
    }
    if ((key == mac::KeyCode::three || key == mac::KeyCode::four || key == mac::KeyCode::five) &&
        (mods == (shift | cmd) || mods == (shift | ctrl | cmd))) {
        screenshot(key == mac::KeyCode::three ? 3 : key == mac::KeyCode::four ? 4 : 5, (mods & ctrl) != 0);
        return true;
    }
    if (key == mac::KeyCode::q && mods == (ctrl | cmd)) {
        lockScreen();
        return true;
    }
    if ((key == mac::KeyCode::up && mods == ctrl) ||
        (key == mac::KeyCode::missionControl && (mods & ~ctrl) == 0)) {
        toggleMissionControl();
        return true;
    }
    if (key == mac::KeyCode::escape && mods == 0 && missionControlShowing()) {
        toggleMissionControl();
        return true;
    }
    return false;
}

SimApp* SystemUI::process(const std::string& name) const {
    for (const auto& a : desktop_.apps())
        if (a->name() == name)
            return a.get();
    return nullptr;
}

// Finds the process by name, so the application made for a name must report that same name, or
// each call would add another one. A name without a branch of its own gets an AreaCapture; a new
// owner needs its branch before that, since the callers cast the result without a check.
SimApp& SystemUI::ensureProcess(const std::string& name) {
    if (SimApp* a = process(name))
        return *a;
    std::unique_ptr<SimApp> made;
    if (name == forceQuitOwner)
        made = std::make_unique<ForceQuitPanel>();
    else if (name == spotlightOwner)
        made = std::make_unique<Spotlight>();
    else if (name == emojiOwner)
        made = std::make_unique<CharacterPalette>();
    else if (name == lockScreenOwner)
        made = std::make_unique<LockScreen>();
    else
        made = std::make_unique<AreaCapture>();
    return desktop_.addApp(std::move(made));
}

void SystemUI::showForceQuit() {
    static_cast<SystemPanel&>(ensureProcess(forceQuitOwner)).show();
}

void SystemUI::toggleSpotlight() {
    auto& p = static_cast<SystemPanel&>(ensureProcess(spotlightOwner));
    if (p.isShowing())
        p.close();
    else
        p.show();
}

void SystemUI::toggleEmojiPicker() {
    auto& p = static_cast<SystemPanel&>(ensureProcess(emojiOwner));
    if (p.isShowing())
        p.close();
    else
        p.show();
}

void SystemUI::lockScreen() {
    static_cast<LockScreen&>(ensureProcess(lockScreenOwner)).lock();
}

// Key 3 only raises the counter and key 4 starts an area capture, the one case that uses
// toClipboard. Key 5 shows the Screenshot tool if it runs and otherwise launches it; when it is
// not installed nothing happens.
void SystemUI::screenshot(int key, bool toClipboard) {
    if (key == 3) {
        ++screenshotsTaken;
        return;
    }
    if (key == 4) {
        static_cast<AreaCapture&>(ensureProcess(areaCaptureOwner)).begin(toClipboard);
        return;
    }
    for (const auto& a : desktop_.apps())
        if (a->bundleIdentifier() == ScreenshotTool::bundleID) {
            static_cast<ScreenshotTool&>(*a).show();
            return;
        }
    if (const InstalledApp* a = desktop_.workspace().installed(ScreenshotTool::bundleID))
        desktop_.workspace().open(*a, {});
}

void SystemUI::toggleMissionControl() {
    auto& ws = desktop_.windowServer();
    // A list with windows in it means that Mission Control is showing, so it must be emptied once
    // they are closed, or the next toggle would close again instead of opening.
    if (!missionControlWindows_.empty()) {
        for (uint32_t n : missionControlWindows_)
            ws.close(n);
        missionControlWindows_.clear();
        return;
    }
    // Mission Control belongs to the Dock: one overlay per screen over everything else.
    for (const SimScreen& s : desktop_.screens()) {
        WindowSpec spec;
        spec.title = "Mission Control";
        spec.frame = s.frame;
        spec.layer = 1000;
        spec.titled = false;
        spec.canFullScreen = false;
        spec.allSpaces = true;
        spec.axSubrole = "AXSystemDialog";
        // The painter outlives this loop, so it keeps the display's number and looks the screen up
        // at each paint. A screen that is gone paints nothing.
        const uint32_t display = s.displayID;
        spec.painter = [this, display](cairo_t* cr, double, double) {
            if (const SimScreen* screen = desktop_.screen(display))
                paintMissionControl(cr, *screen);
        };
        missionControlWindows_.push_back(ws.open(Desktop::dockPid, "Dock", spec));
    }
}

bool SystemUI::isMissionControlWindow(uint32_t window) const {
    return std::find(missionControlWindows_.begin(), missionControlWindows_.end(), window) !=
           missionControlWindows_.end();
}

std::vector<SystemUI::Tile> SystemUI::missionControlTiles(const SimScreen& screen) const {
    // The screen's standard windows on its current Space, front to back, laid out in a grid of
    // near-square cells, each shrunk to fit its cell and never grown.
    auto& ws = desktop_.windowServer();
    std::vector<const SimWindow*> shown;
    for (const SimWindow* w : ws.ordered())
        if (w->spec.layer == WindowLayer::normal && ws.isOnScreen(*w) && !w->spec.desktopElement &&
            ws.displayFor(w->frame) == screen.displayID && !isMissionControlWindow(w->number))
            shown.push_back(w);
    std::vector<Tile> tiles;
    if (shown.empty())
        return tiles;
    const Rect area{screen.frame.minX() + kMissionMargin, screen.frame.minY() + kMissionTop,
                    screen.frame.width() - 2 * kMissionMargin,
                    screen.frame.height() - kMissionTop - kMissionMargin};
    // Five windows on a 1440 by 900 screen at the origin leave an area of 1320 by 750, so 3
    // columns and 2 rows with cells of 440 by 375. A window of 800 by 600 gets fit = min(1,
    // 400/800, 307/600) = 0.5 and becomes 400 by 300. In the first cell its centre is (280,
    // 263.5), which puts its corner at (80, 114).
    const size_t columns = size_t(std::ceil(std::sqrt(double(shown.size()))));
    const size_t rows = (shown.size() + columns - 1) / columns;
    const double cellW = area.width() / double(columns), cellH = area.height() / double(rows);
    for (size_t i = 0; i < shown.size(); ++i) {
        const SimWindow& w = *shown[i];
        const double fit =
            std::min({1.0, (cellW - 40) / w.frame.width(), (cellH - 40 - kMissionTitle) / w.frame.height()});
        const double width = w.frame.width() * fit, height = w.frame.height() * fit;
        const double cx = area.minX() + cellW * (double(i % columns) + 0.5);
        // Raised by half the title's room, so that the window and the title below it are centred
        // together.
        const double cy = area.minY() + cellH * (double(i / columns) + 0.5) - kMissionTitle / 2;
        tiles.push_back({w.number, {std::round(cx - width / 2), std::round(cy - height / 2), width, height}});
    }
    return tiles;
}

void SystemUI::paintMissionControl(cairo_t* cr, const SimScreen& screen) const {
    using namespace AppPainting;
    const double w = screen.frame.width(), h = screen.frame.height();
    DesktopRenderer::wallpaperPainter(static_cast<int>(screen.displayID))(cr, w, h);
    fillRect(cr, 0, 0, w, h, 0x000000, systemDark() ? 0.45 : 0.3);
    const auto tiles = missionControlTiles(screen);
    if (tiles.empty())
        text(cr, "No Windows", 0, h / 2, w, 17, 0xFFFFFF, true);
    for (const Tile& tile : tiles) {
        const SimWindow* win = desktop_.windowServer().window(tile.window);
        if (!win)
            continue;
        // Tiles are in desktop coordinates while the painter draws from its own screen's corner,
        // so the screen's origin is taken off. The scale applies to the window only: it is undone
        // before the title is drawn, which keeps all titles the same size.
        const double x = tile.frame.minX() - screen.frame.minX(), y = tile.frame.minY() - screen.frame.minY();
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, tile.frame.width() / win->frame.width(), tile.frame.height() / win->frame.height());
        DesktopRenderer::drawWindow(cr, *win, false);
        cairo_restore(cr);
        text(cr, win->spec.title.empty() ? win->ownerName : win->spec.title, x - 20,
             y + tile.frame.height() + 16, tile.frame.width() + 40, 12, 0xFFFFFF, true);
    }
}

// Must be called while Mission Control shows, since the toggle would otherwise open it. The tile
// is found before the overlays close, from the layout the user clicked on. A click between tiles
// just closes Mission Control.
void SystemUI::missionControlClick(Point at) {
    std::optional<uint32_t> chosen;
    for (const SimScreen& s : desktop_.screens())
        for (const Tile& tile : missionControlTiles(s))
            if (tile.frame.contains(at) && !chosen)
                chosen = tile.window;
    toggleMissionControl();
    if (!chosen)
        return;
    auto& ws = desktop_.windowServer();
    // The window or its application may be gone by now, and then nothing more happens. raise comes
    // last, so the chosen window ends up in front whatever activating does to the order.
    if (const SimWindow* w = ws.window(*chosen))
        if (SimApp* app = desktop_.app(w->ownerPid)) {
            app->setKeyWindow(w->number);
            desktop_.activate(app->pid());
            ws.raise(w->number);
        }
}

}  // namespace mac::sim
