#pragma once

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/sim/SimApp.h"
#include "platform/sim/apps/FinderBrowser.h"
#include "platform/sim/apps/FinderDesktop.h"
#include "platform/sim/apps/FinderIconStore.h"

namespace mac::sim {

class FinderSyncHost;

// A one-line text field as Finder shows it while renaming an item or in Go to Folder: the text
// and a selection in bytes (anchor and caret).
struct FinderTextField {
    std::string text;
    size_t anchor = 0;
    size_t caret = 0;

    size_t selectionStart() const { return std::min(anchor, caret); }
    size_t selectionLength() const { return anchor > caret ? anchor - caret : caret - anchor; }
    void selectAll() {
        anchor = 0;
        caret = text.size();
    }
    // A key-down with its typed text and modifier flags; false when the field did not use it.
    bool keyDown(uint16_t keyCode, uint64_t modifiers, const std::string& typed);
};

// One item of a context menu: a title and an action, or a submenu, or a separator.
struct FinderMenuItem {
    std::string title;
    std::function<void()> action;
    std::vector<FinderMenuItem> submenu;
    bool separator = false;
    bool enabled = true;
};

// Finder's preferences, read when it starts.
struct FinderSettings {
    bool showPathbar = false;
    bool showStatusBar = false;
    FinderViewStyle preferredView = FinderViewStyle::icon;
    bool foldersFirst = false;
    bool foldersFirstOnDesktop = false;
    // Every file name's extension shown (the global "AppleShowAllExtensions").
    bool showAllExtensions = false;
    // Names of the recent folders ("FXRecentFolders"), newest first.
    std::vector<std::string> recentFolders;
};

// The simulated Finder over the real files of the simulated home. It always runs, with or
// without windows: one browser window per opened folder, titled by the folder's display name;
// the desktop's icons; info and inspector windows; Go to Folder; renaming in place; a context
// menu with the items of enabled Finder Sync extensions. Keys are the Mac's own: plain Backspace
// does nothing.
class Finder : public SimApp {
  public:
    static constexpr const char* bundleID = "com.apple.finder";
    static constexpr double toolbarBottom = 52;  // the content starts here, below the toolbar
    static constexpr double sidebarWidth = 150;
    static constexpr double barHeight = 22;  // path bar and status bar
    static constexpr Size iconCell{100, 90};
    static constexpr double listRowHeight = 22;
    static constexpr double listHeaderHeight = 24;

    Finder();
    ~Finder() override;

    // Opens Finder's desktop and starts watching the folders it shows. Called once the
    // application is registered with the desktop.
    void start();
    const FinderSettings& settings() const { return settings_; }

    // Browser windows. `openFolder` brings forward the window that shows the folder or opens a
    // new one; `reveal` shows the items' folder with exactly those items selected.
    uint32_t openFolder(const std::filesystem::path& folder);
    uint32_t reveal(const std::vector<std::filesystem::path>& items);
    FinderBrowser* browser(uint32_t window);
    const FinderBrowser* browser(uint32_t window) const;
    std::vector<uint32_t> browserWindows() const;
    // The key browser window, else the frontmost browser window; 0 for none.
    uint32_t frontBrowser() const;
    // Every window Finder counts as its own (browser, info, inspector, dialogs), front to back;
    // the desktop is not one of them.
    std::vector<uint32_t> standardWindows() const;

    // The desktop.
    FinderDesktop& desktopIcons() { return *desktopIcons_; }
    uint32_t desktopWindow() const { return desktopWindow_; }
    // Reads every shown folder again (also done when a watched folder changes).
    void refresh();
    // Shows the desktop's icons again after a change from scripting; a new arrangement is also
    // written to Finder's preferences.
    void desktopChanged(bool arrangementChanged);
    // Where the desktop's icon positions are kept between runs.
    FinderIconStore iconStore() const;

    // Renaming in place: the item being renamed and its field.
    bool isRenaming() const { return rename_.has_value(); }
    const FinderTextField* renameField() const { return rename_ ? &rename_->field : nullptr; }
    // Go to Folder.
    bool goToFolderShowing() const { return goTo_.has_value(); }
    const FinderTextField* goToField() const { return goTo_ ? &goTo_->field : nullptr; }
    uint32_t goToWindow() const { return goTo_ ? goTo_->window : 0; }
    // The question asked before deleting at once; its window (the browser it is a sheet of, or
    // its own dialog window).
    bool confirmShowing() const { return confirm_.has_value(); }
    uint32_t confirmWindow() const { return confirm_ ? confirm_->window : 0; }
    std::string confirmText() const;
    // Info windows (one per item) and the inspector (one for the selection).
    std::vector<uint32_t> infoWindows() const;
    uint32_t inspectorWindow() const { return inspector_; }
    // The context menu while it shows, and its window.
    const std::vector<FinderMenuItem>* contextMenu() const { return menu_ ? &menu_->items : nullptr; }
    uint32_t contextMenuWindow() const { return menu_ ? menu_->window : 0; }
    // The window of the submenu open beside the context menu; 0 when none is open.
    uint32_t contextSubmenuWindow() const { return menu_ ? menu_->submenuWindow : 0; }
    // Chooses a context menu item by its path of titles ("New", "Text Document").
    bool chooseMenuItem(const std::vector<std::string>& titles);
    void closeContextMenu();
    // Opens the submenu of the context menu's item at `index` beside it.
    void openSubmenu(size_t index);
    // The rename field at a place of the picture being painted.
    void paintRenameField(cairo_t* cr, double x, double y, double width, double height, double size) const;
    // The pointer over, or a press or release in, the context menu or its submenu.
    void menuMouse(uint32_t window, Point local, const Event& event);

    // The folder and selection that Finder's commands act on: the key browser window's, else the
    // desktop's.
    std::filesystem::path targetFolder() const;
    std::vector<std::filesystem::path> targetSelection() const;

    // Opens an item as a double click does: a folder in the window, a file with its application.
    void open(const std::filesystem::path& item, uint32_t window);
    // How files are opened; by default they are handed to the workspace.
    std::function<bool(const std::filesystem::path&)> openFile;
    // Files handed on to be opened, in order.
    std::vector<std::filesystem::path> openedFiles;

    // Quitting: how long Finder takes to quit, and whether it refuses.
    double quitDelay = 0;
    bool refusesQuit = false;

    // Input.
    void keyEvent(const Event& event) override;
    void mouseEvent(uint32_t window, Point local, const Event& event) override;
    // The wheel and the trackpad scroll a browser window's items.
    void scrollEvent(uint32_t window, Point local, const Event& event) override;
    void windowClosed(uint32_t window) override;
    void keyWindowLeft(uint32_t window) override;
    void didFinishLaunching() override { start(); }
    bool openDocument(const std::string& path) override;
    bool shouldTerminate() override;
    std::vector<Menu> menus() override;

    // Accessibility: browser windows with a sidebar and a content area of items that carry their
    // file URLs, the rename field, the Go to Folder and delete sheets, the desktop as a scroll
    // area of icons, and the context menu.
    std::vector<uint32_t> axChildren(uint32_t window, uint32_t element) const override;
    AXResult<AXValue> axAttribute(uint32_t window, uint32_t element, std::string_view name) const override;
    bool axIsSettable(uint32_t window, uint32_t element, std::string_view name) const override;
    AXError axSetAttribute(uint32_t window, uint32_t element, std::string_view name,
                           const AXValue& value) override;
    AXError axPerformAction(uint32_t window, uint32_t element, std::string_view action) override;
    uint32_t axElementAt(uint32_t window, Point local) const override;
    uint32_t axFocusedElement() const override;

    // Geometry of a browser window's content, in the window's own points (title bar included).
    Rect contentArea(uint32_t window) const;
    Rect sidebarArea(uint32_t window) const;
    // The rectangle of an item in a browser window, window points; empty when not shown.
    Rect itemFrame(uint32_t window, size_t index) const;
    // The part of the content area that shows items (below a list's header), window points.
    Rect itemsArea(uint32_t window) const;
    // Whether an item lies wholly in the items area, as scrolled.
    bool itemShown(uint32_t window, size_t index) const;
    // How far a browser window's items can scroll, and how far they are scrolled.
    double maxScroll(uint32_t window) const;
    double scrollOffset(uint32_t window) const;
    // The index of the item under a point of a browser window, nothing for the background.
    std::optional<size_t> itemAt(uint32_t window, Point local) const;
    // The sidebar's lines: the "Favorites" heading and its folders, then the "Locations"
    // heading and the disk. A heading has no folder; frames are window points.
    struct SidebarLine {
        std::string title;
        std::optional<std::filesystem::path> folder;
        Rect frame;
    };
    std::vector<SidebarLine> sidebarLines() const;
    // The lines that lead somewhere, in order (the sidebar's rows).
    std::vector<SidebarLine> sidebarPlaces() const;

    FinderSyncHost& syncHost() { return *syncHost_; }

  private:
    struct Rename {
        uint32_t window = 0;  // 0: on the desktop
        std::filesystem::path item;
        FinderTextField field;
    };
    struct GoTo {
        uint32_t window = 0;  // the browser it is a sheet of, or its own dialog window
        bool ownWindow = false;
        FinderTextField field;
    };
    struct Confirm {
        uint32_t window = 0;
        bool ownWindow = false;
        std::vector<std::filesystem::path> items;
        // An alert with one OK button in place of the question, when set.
        std::string alert;
    };
    struct ContextMenu {
        uint32_t window = 0;
        std::vector<FinderMenuItem> items;
        // The item whose submenu shows, in a window of its own beside the menu.
        std::optional<size_t> openSubmenu = std::nullopt;
        uint32_t submenuWindow = 0;
        // The rows under the pointer in the menu and in its submenu, highlighted.
        std::optional<size_t> hovered = std::nullopt;
        std::optional<size_t> submenuHovered = std::nullopt;
        // Opens the hovered row's submenu after a short rest of the pointer.
        TimerRef hoverTimer;
    };
    struct Info {
        std::vector<std::filesystem::path> items;
        // An alert with one OK button in place of the question, when set.
        std::string alert;
    };

    void readSettings();
    uint32_t openBrowser(const std::filesystem::path& folder);
    void browserChanged(uint32_t window);
    // Puts a folder a window shows at the head of Finder's recent folders ("FXRecentFolders":
    // name and file bookmark, at most ten), as Finder does.
    static void rememberRecent(const std::filesystem::path& folder);
    void paintBrowser(uint32_t window, cairo_t* cr, double w, double h) const;
    void paintDesktop(cairo_t* cr, double w, double h) const;
    bool command(uint16_t keyCode, uint64_t mods);
    void selectInTarget(const std::vector<std::string>& names);
    void startRename(const std::filesystem::path& item);
    void commitRename();
    void showGoTo();
    void commitGoTo();
    void closeGoTo();
    void askDelete(const std::vector<std::filesystem::path>& items);
    void answerDelete(bool confirmed);
    // Shows a message with one OK button, as a sheet on the key browser window or as a dialog.
    void showAlert(const std::string& message);
    void moveToBin(const std::vector<std::filesystem::path>& items);
    void newFolder();
    void copyItems();
    void pasteItems(bool move);
    void copyPaths();
    void toggleInspector();
    void openInfoWindows();
    uint32_t openInfoWindow(const std::vector<std::filesystem::path>& items, const std::string& title);
    // Scrolls a browser window as little as shows the whole of an item.
    void revealItem(uint32_t window, size_t index);
    void showContextMenu(uint32_t window, Point at, bool onItem);
    void paintMenu(cairo_t* cr, double w, double h, const std::vector<FinderMenuItem>& items,
                   std::optional<size_t> highlighted);
    void watchFolders();
    void folderEvent();
    void volumesChanged();
    bool isVolumeRoot(const std::filesystem::path& path) const;
    std::vector<std::filesystem::path> withoutVolumes(std::vector<std::filesystem::path> items) const;
    // The items that lie inside the simulated Mac's root; a beep when any does not.
    std::vector<std::filesystem::path> insideRoot(std::vector<std::filesystem::path> items) const;
    void saveDesktopPositions();

    FinderSettings settings_;
    std::unique_ptr<FinderDesktop> desktopIcons_;
    uint32_t desktopWindow_ = 0;
    std::map<uint32_t, std::unique_ptr<FinderBrowser>> browsers_;
    std::map<uint32_t, Info> infos_;
    uint32_t inspector_ = 0;
    std::optional<Rename> rename_;
    std::optional<GoTo> goTo_;
    std::optional<Confirm> confirm_;
    std::optional<ContextMenu> menu_;
    // Held weakly by the key handler given to the HID system for the open menu's Escape.
    std::shared_ptr<bool> menuKeys_;
    int cascade_ = 0;
    // Dragging a desktop icon.
    std::string dragIcon_;
    Point dragStart_;
    // Dragging a browser window's selected items onto a folder: the items, where the press was
    // (screen points), and whether the pointer went far enough to make it a drag.
    struct ItemDrag {
        std::vector<std::filesystem::path> items;
        Point start;
        bool moved = false;
    };
    std::optional<ItemDrag> itemDrag_;
    // The folder a drag released at a screen point drops into: a folder's icon or row, else the
    // folder a browser window shows, else the Desktop. Nothing over another application's window
    // or over one of the dragged items' own icon or row (the drag then ends where it began).
    std::optional<std::filesystem::path> dropFolderAt(
        Point global, const std::vector<std::filesystem::path>& dragged) const;
    // Moves dragged items into a folder (copies them to another volume); a folder dropped into
    // itself or one of its subfolders is refused with an alert, and then nothing is moved.
    void dropItems(std::vector<std::filesystem::path> items, const std::filesystem::path& folder);
    // Watching the shown folders for changes.
    int inotify_ = -1;
    std::shared_ptr<void> watchSource_;
    std::map<int, std::filesystem::path> watches_;
    std::unique_ptr<FinderSyncHost> syncHost_;
    // The desktop positions last written to the icon store.
    std::map<std::string, Point> savedPositions_;
    NotificationObserver mountObserver_, unmountObserver_;
};

// Percent-encoded file URLs of paths and back.
std::string fileURL(const std::filesystem::path& path, bool isFolder = false);
std::optional<std::filesystem::path> pathFromFileURL(const std::string& url);

}  // namespace mac::sim
