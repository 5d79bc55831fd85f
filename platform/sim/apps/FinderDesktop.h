#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"

namespace mac::sim {

// How Finder arranges the desktop: by hand, snapped to its grid, or sorted by a criterion.
enum class DesktopArrangement {
    notArranged,
    snapToGrid,
    byName,
    byModificationDate,
    byCreationDate,
    bySize,
    byKind,
    byLabel
};

// The arrangement as scripting names it ("not arranged", "snap to grid", "arranged by name"...)
// and as the preferences store it ("none", "grid", "name", ...); nothing for other texts.
std::string scriptName(DesktopArrangement a);
std::optional<DesktopArrangement> arrangementFromScriptName(const std::string& text);
std::string preferenceName(DesktopArrangement a);
std::optional<DesktopArrangement> arrangementFromPreferenceName(const std::string& text);

// The icons Finder shows on the desktop for the items of the Desktop folder and the mounted
// volumes, in desktop
// coordinates (top left of the main screen, y down). Each icon's position is the point that
// scripting reports and accepts. Finder places a new item in the first free cell of its grid
// counted from the top-right corner, down a column and then leftward; while it sorts the desktop
// itself, every icon keeps its place in the sorted order and positions set from outside do not
// stick.
class FinderDesktop {
  public:
    struct Icon {
        std::string name;
        bool isFolder = false;
        Point position;
        bool selected = false;
        // The root of a mounted volume; empty for an item of the Desktop folder.
        std::filesystem::path volume;

        bool isVolume() const { return !volume.empty(); }
    };
    struct Volume {
        std::string name;
        std::filesystem::path root;
    };

    explicit FinderDesktop(std::filesystem::path folder) : folder_(std::move(folder)) {}

    const std::filesystem::path& folder() const { return folder_; }

    // The part of the main screen the icons may use, in desktop coordinates.
    void setArea(Rect area);
    Rect area() const { return area_; }
    void setIconSize(double size);
    double iconSize() const { return iconSize_; }
    void setGridSpacing(double spacing);
    double gridSpacing() const { return gridSpacing_; }
    void setFoldersFirst(bool on);
    // Stacks group the desktop's files ("None" or empty: no Stacks).
    void setGroupBy(std::string groupBy);
    bool stacksOn() const { return !groupBy_.empty() && groupBy_ != "None"; }
    void setArrangement(DesktopArrangement a);
    DesktopArrangement arrangement() const { return arrangement_; }
    bool sortedByFinder() const {
        return arrangement_ != DesktopArrangement::notArranged &&
               arrangement_ != DesktopArrangement::snapToGrid;
    }

    // One grid cell: the icon size plus the spacing, as wide as tall less twelve points.
    Size cell() const { return {iconSize_ + gridSpacing_ + 6, iconSize_ + gridSpacing_ - 6}; }

    // The mounted volumes to show besides the folder's items; taken up by the next `refresh`.
    void setVolumes(std::vector<Volume> volumes) { volumes_ = std::move(volumes); }
    // Positions kept from an earlier run, by name (volumes under "disk:" and their name): the
    // next `refresh` puts icons it has not shown yet there instead of into a free cell.
    void restorePositions(std::map<std::string, Point> positions) { restored_ = std::move(positions); }
    // Every icon's position under the same keys.
    std::map<std::string, Point> positions() const;

    // Reads the folder again: icons of removed items go, new items get Finder's next free cell
    // (or their place in the order while Finder sorts). Answers whether anything changed.
    bool refresh();

    // The icons in Finder's listing order (by name).
    const std::vector<Icon>& icons() const { return icons_; }
    const Icon* icon(const std::string& name) const;
    // Where an icon's item lies: the volume's root, or the item in the folder.
    std::filesystem::path path(const Icon& icon) const {
        return icon.isVolume() ? icon.volume : folder_ / icon.name;
    }
    // Moves an icon (dragging, scripting). Snapped to the grid when the desktop snaps; put back
    // into the order when Finder sorts. False when there is no such icon.
    bool setPosition(const std::string& name, Point position);
    // The rectangle an icon and its label cover.
    Rect frame(const Icon& icon) const;
    // The icon under a point, nothing when the point is on the bare desktop.
    const Icon* iconAt(Point p) const;
    // Selects exactly this icon (none with an empty name).
    void select(const std::string& name);
    std::vector<std::string> selection() const;
    std::vector<std::filesystem::path> selectedPaths() const;

  private:
    struct Grid {
        double left = 0, top = 0;
        int rows = 1, columns = 1;
    };
    Grid grid() const;
    Point cellPosition(const Grid& g, int column, int row) const;
    // The cell nearest to a point, as (column, row).
    std::pair<int, int> nearestCell(const Grid& g, Point p) const;
    void layOutSorted();
    void placeNew(std::vector<size_t> fresh);
    void sortIcons();

    std::filesystem::path folder_;
    Rect area_{0, 24, 1440, 806};
    double iconSize_ = 64;
    double gridSpacing_ = 54;
    bool foldersFirst_ = false;
    std::string groupBy_ = "None";
    DesktopArrangement arrangement_ = DesktopArrangement::notArranged;
    std::vector<Icon> icons_;
    std::vector<Volume> volumes_;
    std::map<std::string, Point> restored_;
};

}  // namespace mac::sim
