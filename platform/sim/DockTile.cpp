/*
 * Keeps a picture and a display count for each Dock tile in one table shared by the whole process,
 * keyed by window number. Tile objects find their entry through that number, so two tiles made for
 * the same window see the same state. Changes are made under the table's mutex, and the Dock's
 * windows are then marked as changed.
 */
#include "platform/DockTile.h"

#include <map>
#include <mutex>

#include "platform/sim/Desktop.h"

namespace mac {

namespace {

struct Tile {
    std::optional<Image> content;
    uint64_t displays = 0;
};

struct Tiles {
    std::mutex mutex;
    std::map<uint32_t, Tile> byWindow;  // 0: the application
};

Tiles& tiles() {
    static Tiles t;
    return t;
}

void redrawDock() {
    auto& d = sim::Desktop::shared();
    for (uint32_t n : d.windowServer().windowsOf(sim::Desktop::dockPid))
        d.windowServer().contentChanged(n);
}

}  // namespace

DockTile DockTile::application() {
    return DockTile(0);
}

DockTile DockTile::window(uint32_t windowNumber) {
    return DockTile(windowNumber);
}

void DockTile::setContent(std::optional<Image> picture) const {
    {
        std::lock_guard lock(tiles().mutex);
        // With a picture set and two display() calls the count is 2; replacing the picture leaves
        // it at 2, passing nullopt puts it back to 0.
        Tile& t = tiles().byWindow[window_];
        // A new picture over the tile's own keeps the count: a live tile is redrawn that way.
        if (!t.content || !picture)
            t.displays = 0;
        t.content = std::move(picture);
    }
    // Runs after the lock is released: std::mutex is not recursive, so a redraw that read a tile
    // on this thread would deadlock.
    redrawDock();
}

bool DockTile::hasContent() const {
    std::lock_guard lock(tiles().mutex);
    auto it = tiles().byWindow.find(window_);
    // Clearing a picture leaves its entry in the map, so finding one is not enough.
    return it != tiles().byWindow.end() && it->second.content.has_value();
}

std::optional<Image> DockTile::content() const {
    std::lock_guard lock(tiles().mutex);
    auto it = tiles().byWindow.find(window_);
    return it == tiles().byWindow.end() ? std::nullopt : it->second.content;
}

void DockTile::display() const {
    {
        std::lock_guard lock(tiles().mutex);
        ++tiles().byWindow[window_].displays;
    }
    redrawDock();
}

uint64_t DockTile::displayCount() const {
    std::lock_guard lock(tiles().mutex);
    auto it = tiles().byWindow.find(window_);
    return it == tiles().byWindow.end() ? 0 : it->second.displays;
}

Size DockTile::size() const {
    return {128, 128};
}

}  // namespace mac
