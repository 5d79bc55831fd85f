#pragma once

#include <cairo.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/sim/SimApp.h"
#include "platform/sim/apps/TextView.h"

namespace mac::sim {

// TextEdit: plain-text documents, each in a window titled by its file name with a text view in
// a scroll area. Documents save themselves: a document with a file is written to it when its
// window closes and when TextEdit quits; closing a new document with text asks whether to keep
// it, and quitting keeps it for the next launch without asking. Closing the last window leaves
// the application running. Open and save panels (the save panel as a sheet on the document window)
// take a folder path through their Go to Folder sheet (Shift+Command+G, or "/" in the open
// panel).
class TextEdit : public SimApp {
  public:
    static constexpr const char* bundleID = "com.apple.TextEdit";
    static constexpr Size minimumSize{300, 200};

    // Accessibility element numbers inside a document window and the panels.
    enum Element : uint32_t {
        scrollArea = 1,
        textArea = 2,
        scrollBar = 3,
        savePanel = 10,
        saveNameField = 11,
        goToSheet = 12,
        pathField = 13,
        saveButton = 14,
        cancelButton = 15,
        deleteButton = 16,
    };

    struct FilePanel {
        enum class Kind { open, save } kind = Kind::open;
        // The open panel's own window, or the document window the save sheet sits on.
        uint32_t window = 0;
        std::string directory;
        std::string name;
        bool nameSelected = false;
        bool goToShowing = false;
        std::string goToField;
        bool goToSelected = false;
        // The sheet asks whether to keep a new document that is being closed: Save keeps it
        // (and closes the window), Delete (Command+Backspace) closes it unsaved.
        bool closing = false;
    };

    TextEdit();

    // Opens a file (a path or a file URL) in a new window, or brings its window forward.
    bool openDocument(const std::string& path) override;
    uint32_t newDocument();

    // The text view of a document window; nothing for other windows.
    TextView* view(uint32_t window);
    // The file a document window shows; empty for an untitled one.
    std::string path(uint32_t window) const;
    const std::optional<FilePanel>& panel() const { return panel_; }
    void showOpenPanel();
    void showSavePanel(uint32_t documentWindow);

    std::vector<Menu> menus() override;
    void keyEvent(const Event& event) override;
    // A press in a document places the insertion point, or selects a word or a line; a drag
    // extends the selection.
    void mouseEvent(uint32_t window, Point local, const Event& event) override;
    void scrollEvent(uint32_t window, Point local, const Event& event) override;
    void windowClosed(uint32_t window) override;
    void closeButton(uint32_t window) override;
    void didFinishLaunching() override;
    void willTerminate() override;
    // A document follows its file when it was renamed or moved, and its title says so.
    void desktopChanged() override;
    void itemsMoved() override;
    // Closes a window as File › Close does: a document saves itself first, and a new document
    // with text asks whether to keep it.
    void closeDocument(uint32_t window);
    // Where new documents wait from a quit to the next launch.
    static std::filesystem::path autosaveFolder();

    std::vector<uint32_t> axChildren(uint32_t window, uint32_t element) const override;
    AXResult<AXValue> axAttribute(uint32_t window, uint32_t element, std::string_view name) const override;
    bool axIsSettable(uint32_t window, uint32_t element, std::string_view name) const override;
    AXError axSetAttribute(uint32_t window, uint32_t element, std::string_view name,
                           const AXValue& value) override;
    uint32_t axElementAt(uint32_t window, Point local) const override;
    uint32_t axFocusedElement() const override;
    AXError axPerformAction(uint32_t window, uint32_t element, std::string_view action) override;

  private:
    // A file as the file system knows it, whatever its name and folder.
    struct FileIdentity {
        uint64_t device = 0;
        uint64_t inode = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    struct Document {
        std::string path;
        TextView view;
        // The file's identity, taken when it was opened or saved.
        std::optional<FileIdentity> file;
    };

    Document* keyDocument();
    static std::optional<FileIdentity> identityOf(const std::string& path);
    // Finds a document's file where it went when it was renamed or moved inside the simulated
    // Mac, and retitles the window. A file that is gone leaves the document as it was.
    void followFile(uint32_t window, Document& doc);
    // Writes the document to its file (followed first); false when that fails.
    bool save(uint32_t window, Document& doc);
    // Closes a new document's window without keeping it (the sheet's Delete).
    void deleteClosingDocument();
    // The sheet's button under a point of the window's content area: one of the Element numbers
    // of its buttons, or 0.
    uint32_t sheetButtonAt(uint32_t window, Point content) const;
    void pressSheetButton(uint32_t button);
    // Writes `text` to `path` when the path lies inside the simulated Mac; false otherwise or when
    // the write fails.
    static bool writeDocument(const std::string& path, const std::string& text);
    void syncView(uint32_t window, TextView& view) const;
    uint32_t openWindowFor(const std::string& title, const std::string& path, std::string_view text);
    bool panelKey(const Event& event, uint64_t mods);
    void finishPanel(bool accept);
    Rect panelFrame(uint32_t window, uint32_t element) const;
    void paintSaveSheet(cairo_t* cr, double width, uint32_t window) const;
    void paintDocument(cairo_t* cr, uint32_t window, const TextView& view, double height) const;
    // The text position nearest a point of the content area (below the title bar).
    int64_t positionAt(const TextView& view, Point content) const;

    std::map<uint32_t, Document> documents_;
    std::optional<FilePanel> panel_;
    // The sheet's button a press began on, acting when released over it.
    uint32_t sheetPress_ = 0;
    int untitled_ = 0;
    int cascade_ = 0;
};

}  // namespace mac::sim
