/*
 * Runs the simulated Dock: it works out the tiles, sizes its window to them, paints them, and
 * answers clicks and accessibility requests. items rebuilds the list of tiles from the desktop's
 * present state at each call, and nothing keeps it between calls. Painting, hit testing, pressing
 * and accessibility all go through it, so a tile's index is good only until the applications or
 * windows change. restart must find the Dock's window before any of this has an effect. Tile
 * frames are in desktop coordinates, so paint takes off the window's origin.
 */
#include "platform/sim/apps/Dock.h"

#include <algorithm>
#include <filesystem>

#include "platform/DockTile.h"
#include "platform/Preferences.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/SystemUI.h"
#include "platform/sim/WorkspaceIcons.h"
#include "platform/sim/apps/AppPainting.h"
#include "platform/sim/apps/Finder.h"
#include "platform/sim/apps/TextEdit.h"

namespace mac::sim {

namespace {
// Accessibility element 0 is the list itself, so the tiles are numbered from 1.
constexpr uint32_t dockItemBase = 1;
}

Dock::Dock() : SimApp(bundleID, "Dock", ActivationPolicy::prohibited) {}

Dock& Dock::start(Desktop& desktop) {
    // The Dock has a fixed process ID, so a second call finds the running one and returns it
    // instead of adding another.
    if (auto* running = dynamic_cast<Dock*>(desktop.app(Desktop::dockPid)))
        return *running;
    return static_cast<Dock&>(desktop.addApp(std::make_unique<Dock>(), Desktop::dockPid));
}

void Dock::didFinishLaunching() {
    restart();
}

void Dock::restart() {
    ++restarts;
    Preferences prefs = Preferences::domain(Preferences::dockDomain);
    // Synchronising comes before the read so that a change to the Dock's settings made elsewhere
    // is picked up by a restart.
    prefs.synchronize();
    std::string side = prefs.text("orientation").value_or("bottom");
    // Any value other than left or right, or none at all, puts the Dock at the bottom.
    orientation_ = side == "left" || side == "right" ? side : "bottom";
    desktop().setDockSide(orientation_ == "left"    ? Desktop::DockSide::left
                          : orientation_ == "right" ? Desktop::DockSide::right
                                                    : Desktop::DockSide::bottom);
    auto& ws = desktop().windowServer();
    window_ = 0;
    // The Dock's process can own other windows, such as Mission Control's overlays, so the right
    // one is known by its layer. Without one, window_ stays 0 and the Dock is neither given a
    // painter nor laid out.
    for (uint32_t n : ws.windowsOf(pid()))
        if (const SimWindow* w = ws.window(n); w && w->spec.layer == WindowLayer::dock)
            window_ = n;
    if (!window_)
        return;
    SimWindow* w = ws.window(window_);
    w->spec.axRole = "AXList";
    ws.setContentPainter(window_,
                         [this](cairo_t* cr, double width, double height) { paint(cr, width, height); });
    // The Dock's translucent panel shows what lies beneath it blurred.
    w->spec.backdrop = [this] {
        // The window is looked up at each call because layOut changes its size. The rectangle
        // starts at (0, 0), as it is in the window's own coordinates.
        const SimWindow* dw = desktop().windowServer().window(window_);
        return dw ? std::vector<Rect>{{0, 0, dw->frame.width(), dw->frame.height()}} : std::vector<Rect>{};
    };
    layOut();
}

void Dock::desktopChanged() {
    layOut();
}

void Dock::layOut() {
    // Only the number of tiles is used here. Their frames were worked out from the old window
    // frame, and the next call to items places them in the new one.
    if (window_ && desktop().windowServer().window(window_))
        desktop().windowServer().setFrame(window_, frameFor(items().size()));
}

// Gives the window's frame for a number of tiles, centred along its edge of the first screen. On a
// screen 1440 wide, a length of 600 starts at 720 - 300 = 420.
Rect Dock::frameFor(size_t count) const {
    const auto& screens = desktop().screens();
    Rect screen = screens.empty() ? Rect{0, 0, 1440, 900} : screens.front().frame;
    // Each tile takes an icon and a gap, with one more gap and 10 points for the ends. The minimum
    // of 120 keeps a nearly empty Dock visible.
    double length = std::max(120.0, count * (iconSize + gap) + gap + 10);
    double thickness = Desktop::dockHeight;
    if (orientation_ == "left")
        return {screen.minX(), screen.midY() - length / 2, thickness, length};
    if (orientation_ == "right")
        return {screen.maxX() - thickness, screen.midY() - length / 2, thickness, length};
    return {screen.midX() - length / 2, screen.maxY() - thickness, length, thickness};
}

// Builds the tiles in the order they are shown: Finder, kept applications, other running
// applications, kept folders, minimised windows and the Bin. Each group is appended after the
// last, and the frames are set at the end, when the count is known.
std::vector<Dock::Item> Dock::items() const {
    std::vector<Item> out;
    auto& d = desktop();
    auto add = [&](const std::string& id) {
        // An application can be both kept and running, so the first tile for an identifier stays
        // and later ones are skipped.
        if (std::any_of(out.begin(), out.end(), [&](const Item& i) { return i.bundleIdentifier == id; }))
            return;
        Item item;
        item.bundleIdentifier = id;
        if (const InstalledApp* a = d.workspace().installed(id)) {
            item.name = a->name;
            item.path = a->path;
        }
        for (const auto& app : d.apps())
            if (app->bundleIdentifier() == id) {
                item.pid = app->pid();
                if (item.name.empty())
                    item.name = app->name();
            }
        // A kept application that is neither installed nor running gets no tile.
        if (item.path.empty() && item.pid == 0)
            return;
        out.push_back(item);
    };
    add(Finder::bundleID);
    for (const auto& id : keptApplications)
        add(id);
    // Accessory and background processes get no tile of their own, and one without an identifier
    // could not be told from others.
    for (const auto& app : d.apps())
        if (app->activationPolicy() == ActivationPolicy::regular && !app->bundleIdentifier().empty())
            add(app->bundleIdentifier());
    for (const auto& folder : keptFolders) {
        Item item;
        item.kind = Item::folder;
        item.path = folder;
        item.name = std::filesystem::path(folder).filename().string();
        out.push_back(item);
    }
    for (const auto& app : d.apps())
        for (uint32_t n : app->windows())
            if (const SimWindow* w = d.windowServer().window(n); w && w->minimised) {
                Item item;
                item.kind = Item::minimisedWindow;
                item.bundleIdentifier = app->bundleIdentifier();
                item.name = w->spec.title;
                item.pid = app->pid();
                item.window = n;
                out.push_back(item);
            }
    if (showsBin) {
        Item item;
        item.kind = Item::bin;
        item.name = "Bin";
        item.path = (currentHome().root() / ".Trash").string();
        out.push_back(item);
    }
    const SimWindow* dw = d.windowServer().window(window_);
    Rect frame = dw ? dw->frame : frameFor(out.size());
    bool vertical = orientation_ != "bottom";
    // This is the room left once the icons and the gaps between them are placed. In a window sized
    // by frameFor above its minimum it is two gaps and 10, so the first icon starts one gap and 5
    // points in.
    double along = (vertical ? frame.height() : frame.width()) - out.size() * (iconSize + gap) + gap;
    double start = along / 2;
    for (size_t i = 0; i < out.size(); ++i) {
        double offset = start + i * (iconSize + gap);
        out[i].frame = vertical ? Rect{frame.minX() + 11, frame.minY() + offset, iconSize, iconSize}
                                : Rect{frame.minX() + offset, frame.minY() + 10, iconSize, iconSize};
    }
    return out;
}

// Acts on the tile at an index, for clicks and for accessibility alike. An index past the end does
// nothing.
void Dock::press(size_t index) {
    // The list is a copy, so `item` stays good while the calls below change the applications and
    // windows.
    auto list = items();
    if (index >= list.size())
        return;
    const Item& item = list[index];
    auto& d = desktop();
    if (item.kind == Item::folder || item.kind == Item::bin)
        return;
    if (item.kind == Item::minimisedWindow) {
        // The window is brought back before its application is activated, so that it is already on
        // screen when the application comes to the front.
        d.windowServer().setMinimised(item.window, false);
        d.activate(item.pid);
        return;
    }
    if (item.pid) {
        d.activate(item.pid);
        // Reopening an application without windows: Finder opens a window on the home folder,
        // TextEdit a new document.
        if (auto* finder = dynamic_cast<Finder*>(d.app(item.pid)); finder && finder->browserWindows().empty())
            finder->openFolder(currentHome().root());
        if (auto* textEdit = dynamic_cast<TextEdit*>(d.app(item.pid));
            textEdit && textEdit->windows().empty())
            textEdit->newDocument();
        return;
    }
    if (const InstalledApp* a = d.workspace().installed(item.bundleIdentifier))
        d.workspace().open(*a, {});
    // A newly opened application may add a tile, so the window is sized again.
    layOut();
}

void Dock::mouseEvent(uint32_t window, Point local, const Event& event) {
    // Mission Control's overlays are the Dock's windows too.
    if (event.type() == EventType::leftMouseDown && desktop().systemUI().isMissionControlWindow(window)) {
        desktop().systemUI().missionControlClick(event.location());
        return;
    }
    // Tiles act when the button is released, while Mission Control's windows above act when it is
    // pressed.
    if (window != window_ || event.type() != EventType::leftMouseUp)
        return;
    auto list = items();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].frame.contains(event.location())) {
            // The index comes from the list just built, and press builds its own; nothing changes
            // in between, so both mean the same tile.
            press(i);
            return;
        }
}

bool Dock::binHasItems() const {
    // With an error code the calls do not throw: a missing folder is simply not a directory, and
    // the Bin counts as empty.
    std::error_code ec;
    const std::filesystem::path bin = currentHome().root() / ".Trash";
    return std::filesystem::is_directory(bin, ec) && !std::filesystem::is_empty(bin, ec);
}

// Paints the panel and then each tile. A tile shows, by preference, the picture its application
// has set, then for a minimised window the window itself, and otherwise an icon.
void Dock::paint(cairo_t* cr, double w, double h) const {
    using namespace AppPainting;
    // The panel is light or dark with the system's appearance, as the windows are.
    const SystemInk& ink = systemInk();
    setColour(cr, ink.dock, ink.dockAlpha);
    roundedRect(cr, 2, 2, w - 4, h - 4, 18);
    cairo_fill(cr);
    // The light table has a rim of 0 and skips this; the dark one draws a thin white outline, set
    // in by half a point to stay within the panel.
    if (ink.dockRimAlpha > 0) {
        setColour(cr, 0xFFFFFF, ink.dockRimAlpha);
        roundedRect(cr, 2.5, 2.5, w - 5, h - 5, 17.5);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    const SimWindow* dw = desktop().windowServer().window(window_);
    if (!dw)
        return;
    for (const Item& item : items()) {
        double x = item.frame.minX() - dw->frame.minX(), y = item.frame.minY() - dw->frame.minY();
        // Only minimised windows and the host application can have a tile picture of their own;
        // other tiles go on to the choices below.
        auto tile = item.kind == Item::minimisedWindow ? DockTile::window(item.window).content()
                    : item.pid == static_cast<int32_t>(desktop().hostApp().pid())
                        ? DockTile::application().content()
                        : std::nullopt;
        if (tile && !tile->isEmpty()) {
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tile->width, tile->height);
            unsigned char* data = cairo_image_surface_get_data(s);
            int stride = cairo_image_surface_get_stride(s);
            for (int row = 0; row < tile->height; ++row)
                for (int col = 0; col < tile->width; ++col) {
                    const uint8_t* p = &tile->pixels[(static_cast<size_t>(row) * tile->width + col) * 4];
                    // The tile's bytes are in the order red, green, blue, alpha, and cairo wants
                    // one 32-bit word with alpha on top: 10 20 30 FF in hexadecimal becomes
                    // 0xFF102030. Cairo expects colours already multiplied by alpha, and nothing
                    // is multiplied here, so the tile must supply them that way.
                    uint32_t argb =
                        (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
                    *reinterpret_cast<uint32_t*>(data + row * stride + col * 4) = argb;
                }
            // Cairo must be told that the pixels were written directly, or it may draw from an
            // earlier state of the surface.
            cairo_surface_mark_dirty(s);
            cairo_save(cr);
            cairo_translate(cr, x, y);
            // Each direction has its own scale, so a picture that is not square is stretched to
            // fill the square tile.
            cairo_scale(cr, iconSize / tile->width, iconSize / tile->height);
            cairo_set_source_surface(cr, s, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
            cairo_surface_destroy(s);
        } else if (const SimWindow* shown = item.kind == Item::minimisedWindow
                                                ? desktop().windowServer().window(item.window)
                                                : nullptr;
                   shown && !shown->frame.isEmpty()) {
            // A minimised window shows its own picture, scaled to fit the tile.
            const double fit = iconSize / std::max(shown->frame.width(), shown->frame.height());
            cairo_save(cr);
            cairo_translate(cr, x + (iconSize - shown->frame.width() * fit) / 2,
                            y + (iconSize - shown->frame.height() * fit) / 2);
            cairo_scale(cr, fit, fit);
            DesktopRenderer::drawWindow(cr, *shown, false);
            cairo_restore(cr);
        } else {
            // The icon is asked for at the size it will have in device pixels, so it stays sharp
            // on a scaled screen.
            const int pixels = IconArt::devicePixels(cr, iconSize);
            IconSurface art;
            if (item.kind == Item::bin)
                art = WorkspaceIcons::forBin(binHasItems(), pixels);
            else if (item.kind == Item::folder)
                art = WorkspaceIcons::forItem(item.path, true, pixels);
            else if (const InstalledApp* a = desktop().workspace().installed(item.bundleIdentifier))
                art = WorkspaceIcons::forApplication(*a, pixels);
            else if (!item.path.empty())
                art = WorkspaceIcons::forBundle(item.path, pixels);
            else
                art = WorkspaceIcons::forContentType("com.apple.application-bundle", pixels);
            IconArt::paint(cr, art, x, y, iconSize);
        }
        // Folders and the Bin never get the dot, and neither do minimised windows, although those
        // carry a process ID.
        if (item.kind == Item::application && item.pid) {
            setColour(cr, ink.dockRunning, 0.7);
            cairo_arc(cr, x + iconSize / 2, y + iconSize + 5, 2, 0, 6.2832);
            cairo_fill(cr);
        }
    }
}

// Elements are numbered by position, so a client that keeps a number may find another tile behind
// it once the Dock has changed.
std::vector<uint32_t> Dock::axChildren(uint32_t window, uint32_t element) const {
    std::vector<uint32_t> out;
    if (window == window_ && element == 0)
        for (size_t i = 0; i < items().size(); ++i)
            out.push_back(dockItemBase + static_cast<uint32_t>(i));
    return out;
}

AXResult<AXValue> Dock::axAttribute(uint32_t window, uint32_t element, std::string_view name) const {
    if (window != window_)
        return AXError::attributeUnsupported;
    if (element == 0)
        return name == "AXRole" ? AXResult<AXValue>(AXValue(std::string("AXList")))
                                : AXError::attributeUnsupported;
    auto list = items();
    // Element 0 was answered above, so the subtraction cannot wrap round; a number past the last
    // tile is caught by the next check.
    size_t i = element - dockItemBase;
    if (i >= list.size())
        return AXError::invalidUIElement;
    const Item& item = list[i];
    if (name == "AXRole")
        return AXValue(std::string("AXDockItem"));
    if (name == "AXSubrole")
        return AXValue(std::string(item.kind == Item::application ? "AXApplicationDockItem"
                                   : item.kind == Item::folder    ? "AXFolderDockItem"
                                   : item.kind == Item::bin       ? "AXTrashDockItem"
                                                                  : "AXMinimizedWindowDockItem"));
    if (name == "AXTitle")
        return AXValue(item.name);
    if (name == "AXURL") {
        // A minimised window has no file behind it, and a running application that is not
        // installed has no path, so both answer that there is no value.
        if (item.kind == Item::minimisedWindow || item.path.empty())
            return AXError::noValue;
        return AXValue(fileURL(item.path, true));
    }
    if (name == "AXIsApplicationRunning")
        return AXValue(item.pid != 0);
    // Position is given in desktop coordinates, as the frames from items already are.
    if (name == "AXPosition")
        return AXValue(item.frame.origin);
    if (name == "AXSize")
        return AXValue(item.frame.size);
    return AXError::attributeUnsupported;
}

AXError Dock::axPerformAction(uint32_t window, uint32_t element, std::string_view action) {
    // The list itself cannot be pressed; refusing 0 here also keeps the subtraction below from
    // wrapping to a huge index.
    if (window != window_ || element < dockItemBase)
        return AXError::actionUnsupported;
    if (action != "AXPress")
        return AXError::actionUnsupported;
    // Goes through the same path as a mouse click, so folders and the Bin do nothing here either.
    press(element - dockItemBase);
    return AXError::success;
}

uint32_t Dock::axElementAt(uint32_t window, Point local) const {
    const SimWindow* w = desktop().windowServer().window(window);
    if (window != window_ || !w)
        return 0;
    // Tile frames are in desktop coordinates, so the window's origin is added to the local point
    // before the comparison.
    Point global{w->frame.minX() + local.x, w->frame.minY() + local.y};
    auto list = items();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].frame.contains(global))
            return dockItemBase + static_cast<uint32_t>(i);
    // A point on the panel but between tiles belongs to element 0, the list.
    return 0;
}

}  // namespace mac::sim
