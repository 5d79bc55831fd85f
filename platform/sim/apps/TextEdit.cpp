/*
 * Edits plain text documents in windows of the simulated desktop. documents_ holds, by window
 * number, each document's text view, path and file identity, and panel_ holds the one open panel
 * or save sheet that may show at a time. A key goes to the panel first, then to the menu
 * shortcuts, then to the key window's view, whose changed callback asks for the redraw. Saves go
 * through writeDocument(), after followFile() has caught up with a moved file. The accessibility
 * methods read and change this same state, and windowClosed() drops what belonged to a window.
 */
#include "platform/sim/apps/TextEdit.h"
#include "platform/KeyCodes.h"
#include "platform/Utf8.h"

#include <cairo.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/FileLocations.h"
#include "platform/sim/CaretBlink.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimRoot.h"
#include "platform/sim/apps/AppPainting.h"
#include "platform/ui/Appearance.h"

namespace mac::sim {

namespace {

// Flags are cut down to these four before they are compared, so that tests such as mods == 0 are
// not upset by any other flag bit.
constexpr uint64_t kTextEditMods =
    EventFlag::shift | EventFlag::control | EventFlag::option | EventFlag::command;
constexpr Size kDocumentSize{600, 450};
constexpr Size kSheetSize{480, 260};
constexpr Size kGoToSize{440, 120};

std::string fileURL(const std::string& path) {
    std::string out = "file://";
    for (char c : path) {
        if (c == ' ')
            out += "%20";
        else
            out += c;
    }
    return out;
}

std::string pathFrom(const std::string& pathOrURL) {
    if (pathOrURL.rfind("file://", 0) != 0)
        return pathOrURL;
    std::string rest = pathOrURL.substr(7), out;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size()) {
            out += static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += rest[i];
        }
    }
    return out;
}

// "~" and "~/Notes" start at the home folder; the slash after the tilde is kept, so the pieces
// join cleanly. A name such as "~x" is left as it is.
std::string expandTilde(const std::string& p) {
    if (p == "~" || p.rfind("~/", 0) == 0)
        return FileLocations::home().string() + p.substr(1);
    return p;
}

// Edits a one-line field: Command+A selects it all, typing replaces a selection, Backspace
// deletes. Answers whether the key was a field key.
bool editField(std::string& field, bool& selected, const Event& e, uint64_t mods) {
    if (e.keyCode() == mac::KeyCode::a && mods == EventFlag::command) {
        selected = true;
        return true;
    }
    // With everything selected Backspace empties the field, otherwise it takes one character off
    // the end; the field has no caret of its own.
    if (e.keyCode() == mac::KeyCode::backspace && mods == 0) {
        if (selected)
            field.clear();
        else
            removeLastCharacter(field);
        selected = false;
        return true;
    }
    // Refuses control characters and Delete, so that Tab or an arrow does not end up as text. The
    // first byte is compared as unsigned, because a UTF-8 byte above 0x7F may be negative as a
    // char and would then look like a control character.
    const std::string& t = e.text();
    if ((mods & (EventFlag::command | EventFlag::control)) || t.empty() ||
        static_cast<unsigned char>(t[0]) < 0x20 || t == "\x7F")
        return false;
    if (selected)
        field.clear();
    selected = false;
    field += t;
    return true;
}

// A button of the save sheet in the content area of a document window `width` points wide.
Rect sheetButtonFrame(double width, uint32_t button) {
    // Painting, clicks and accessibility frames all come from here, so they agree. In a document
    // 600 wide the sheet starts at x = 60: Delete is at 80, Cancel at 360 and Save from 440 to
    // 520, all at y = 220.
    const double x = (width - kSheetSize.width) / 2, y = kSheetSize.height - 40;
    switch (button) {
        case TextEdit::deleteButton:
            return {x + 20, y, 70, 24};
        case TextEdit::cancelButton:
            return {x + kSheetSize.width - 180, y, 70, 24};
        case TextEdit::saveButton:
            return {x + kSheetSize.width - 100, y, 80, 24};
        default:
            return {};
    }
}

const char* sheetButtonTitle(uint32_t button) {
    return button == TextEdit::deleteButton ? "Delete" : button == TextEdit::cancelButton ? "Cancel" : "Save";
}

// Where to look for a file that was renamed or moved: the home folder, at most this many items.
constexpr size_t kMostItemsFollowed = 50000;

}  // namespace

TextEdit::TextEdit() : SimApp(bundleID, "TextEdit") {}

namespace {

// The document font: what the painter draws with and what clicks are measured against.
void useTextEditFont(cairo_t* cr) {
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 13);
}

// The advance, unlike the ink width, counts trailing spaces, which the caret and the selection
// need.
double textEditAdvance(cairo_t* cr, std::u16string_view text) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, toUtf8(text).c_str(), &e);
    return e.x_advance;
}

// The document's colours: dark text on white, or light text on a dark page in Dark Mode.
struct TextEditInk {
    uint32_t page, text, caret, selection, inactiveSelection;
};

// Asked for afresh at each painting, so a change of appearance shows with the next redraw.
TextEditInk textEditInk() {
    if (AppearanceCenter::system() == Appearance::darkAqua)
        return {0x1E1E1E, 0xDFDFDF, 0xFFFFFF, 0x3F638B, 0x464646};
    return {0xFFFFFF, 0x1A1A1A, 0x000000, 0xB3D7FF, 0xDCDCDC};
}

// The baseline of a line in the content area.
double textEditBaseline(const TextView& v, int64_t line) {
    // The baseline lies 12 points below the top of its row; the painter takes 12 off again for
    // selections and the caret.
    return TextView::inset + 12 - v.scrollY() + double(line) * TextView::lineHeight;
}

}  // namespace

// Draws just the lines near the visible part. The offset of the first is looked up once and then
// carried along from line to line, so a long document costs no more than what shows.
void TextEdit::paintDocument(cairo_t* cr, uint32_t window, const TextView& v, double height) const {
    useTextEditFont(cr);
    const std::u16string& text = v.text();
    const TextRange sel = v.selection();
    const bool active = desktop().activeWindow() == window;
    const TextEditInk ink = textEditInk();
    const int64_t first =
        std::max<int64_t>(0, int64_t((v.scrollY() - TextView::inset) / TextView::lineHeight) - 1);
    const int64_t last = std::min<int64_t>(v.lines() - 1, first + int64_t(height / TextView::lineHeight) + 2);
    int64_t start = v.lineStartOf(first);
    for (int64_t line = first; line <= last; ++line) {
        const int64_t length = v.lineLength(line);
        const std::u16string_view content = std::u16string_view(text).substr(size_t(start), size_t(length));
        const double y = textEditBaseline(v, line);
        // The selection in the accent colour, grey while the window is not the active one; a
        // selected line break shows as a little room after the line.
        const int64_t selFrom = std::max(sel.location, start);
        // The line's stretch includes its line break, hence the + 1. For a line at offset 10 of
        // length 3, a selection from 11 to 14 takes in the break at 13, so it is drawn to the end
        // of the text and 6 points further.
        const int64_t selTo = std::min(sel.location + sel.length, start + length + 1);
        if (sel.length > 0 && selFrom < selTo) {
            const double x0 =
                TextView::inset + textEditAdvance(cr, content.substr(0, size_t(selFrom - start)));
            const double x1 =
                selTo > start + length
                    ? TextView::inset + textEditAdvance(cr, content) + 6
                    : TextView::inset + textEditAdvance(cr, content.substr(0, size_t(selTo - start)));
            AppPainting::setColour(cr, active ? ink.selection : ink.inactiveSelection);
            cairo_rectangle(cr, x0, y - 12, x1 - x0, TextView::lineHeight);
            cairo_fill(cr);
        }
        AppPainting::setColour(cr, ink.text);
        cairo_move_to(cr, TextView::inset, y);
        cairo_show_text(cr, toUtf8(content).c_str());
        // The insertion point, in the active window only.
        if (sel.length == 0 && active && v.caret() >= start && v.caret() <= start + length) {
            // Rounded and moved by half a point, so that a line one unit wide fills one pixel
            // column instead of smearing over two at plain scale.
            const double x = std::round(TextView::inset +
                                        textEditAdvance(cr, content.substr(0, size_t(v.caret() - start)))) +
                             0.5;
            // The rectangle is the one the stroke below covers: from 12 above the baseline to 4
            // below it.
            if (caretShown(cr, x - 0.5, y - 12, 1, 16)) {
                AppPainting::setColour(cr, ink.caret);
                cairo_set_line_width(cr, 1);
                cairo_move_to(cr, x, y - 12);
                cairo_line_to(cr, x, y + 4);
                cairo_stroke(cr);
            }
        }
        // Steps over the line break, which lineLength() leaves out.
        start += length + 1;
    }
}

// Turns a point in the content area into an offset in the text, by measuring with the same font
// the painter uses. Both must change together, or clicks land beside the characters.
int64_t TextEdit::positionAt(const TextView& v, Point content) const {
    // A surface of one pixel, never shown: cairo needs a context to measure text.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    useTextEditFont(cr);
    // Points above the first line or below the last count as on that line, which lets a drag run
    // out of the window.
    const int64_t line = std::clamp<int64_t>(
        int64_t(std::floor((content.y - TextView::inset + v.scrollY()) / TextView::lineHeight)), 0,
        v.lines() - 1);
    const int64_t start = v.lineStartOf(line), length = v.lineLength(line);
    const std::u16string_view text = std::u16string_view(v.text()).substr(size_t(start), size_t(length));
    // The boundary nearest the click: past a character's middle the click goes after it.
    int64_t column = 0;
    double before = 0;
    while (column < length) {
        int64_t next = column + 1;
        // The two halves of a surrogate pair are taken together, so the answer never falls between
        // them; a first half at the line's end is taken alone.
        if (next < length && text[size_t(column)] >= 0xD800 && text[size_t(column)] < 0xDC00)
            ++next;  // a character outside the basic plane is one step
        const double after = textEditAdvance(cr, text.substr(0, size_t(next)));
        // The halfway point decides. With boundaries at 0, 8 and 15, a click at 3 is before 4 and
        // gives column 0, and one at 5 is past it but before 11.5 and gives column 1.
        if (content.x - TextView::inset < (before + after) / 2)
            break;
        before = after;
        column = next;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return start + column;
}

void TextEdit::mouseEvent(uint32_t window, Point local, const Event& event) {
    auto it = documents_.find(window);
    const Point content{local.x, local.y - WindowServer::titleBarHeight};
    if (panel_ && panel_->window == window) {
        // The sheet holds the window: a button acts when a press on it is released over it.
        if (event.type() == EventType::leftMouseDown) {
            // Remembers 0 when the press misses the buttons, so the release that follows does
            // nothing.
            sheetPress_ = sheetButtonAt(window, content);
        } else if (event.type() == EventType::leftMouseUp) {
            // Taken and cleared in one step, so a press counts for one release, wherever that
            // release falls.
            const uint32_t pressed = std::exchange(sheetPress_, 0);
            if (pressed && sheetButtonAt(window, content) == pressed)
                pressSheetButton(pressed);
        }
        // Returns for every mouse event on this window, button or not: the text under a sheet
        // cannot be clicked.
        return;
    }
    if (it == documents_.end())
        return;
    TextView& v = it->second.view;
    // The window may have been resized since the view was last used, and the view's height has to
    // be right before positions are worked out.
    syncView(window, v);
    switch (event.type()) {
        case EventType::leftMouseDown:
            // A press on the title bar is not a click in the text.
            if (content.y < 0)
                return;
            // A click count below 1 is taken as a single click.
            v.press(positionAt(v, content),
                    int(std::max<int64_t>(1, event.integerValue(EventField::mouseClickState))),
                    event.flags() & EventFlag::shift);
            break;
        case EventType::leftMouseDragged:
            v.dragTo(positionAt(v, content));
            break;
        default:
            break;
    }
}

void TextEdit::paintSaveSheet(cairo_t* cr, double width, uint32_t window) const {
    if (!panel_ || panel_->window != window || panel_->kind != FilePanel::Kind::save)
        return;
    using namespace AppPainting;
    // The sheet hangs from the title bar, centred: its name field, its folder and its buttons;
    // the Go to Folder sheet over it while that shows.
    const double x = (width - kSheetSize.width) / 2;
    // Light grey with white fields, or dark grey with darker fields in Dark Mode.
    const bool dark = systemDark();
    const SystemInk& ink = systemInk();
    const uint32_t sheet = dark ? ink.sheet : 0xECECEC, words = dark ? ink.label : 0x333333,
                   field = dark ? ink.field : 0xFFFFFF, typed = ink.fieldText;
    // These positions are repeated in panelFrame() for accessibility, the name field for one: 90
    // points into the sheet here, 150 left of the window's middle there. Move both together.
    fillRect(cr, x, 0, kSheetSize.width, kSheetSize.height, sheet);
    text(cr, "Save As:", x + 20, 32, 80, 12, words);
    fillRect(cr, x + kSheetSize.width / 2 - 150, 20, 300, 24, field);
    text(cr, panel_->name, x + kSheetSize.width / 2 - 144, 32, 288, 12, typed);
    text(cr, "Where: " + std::filesystem::path(panel_->directory).filename().string(), x + 20, 70,
         kSheetSize.width - 40, 12, words);
    auto button = [&](uint32_t which, double inset, uint32_t fill, uint32_t words) {
        const Rect r = sheetButtonFrame(width, which);
        fillRect(cr, r.minX(), r.minY(), r.width(), r.height(), fill);
        text(cr, sheetButtonTitle(which), r.minX() + inset, r.minY() + 12, 60, 12, words);
    };
    // The question and the Delete button belong to a sheet that came up because the window was
    // closing, not to a plain Save.
    if (panel_->closing) {
        text(cr, "Do you want to keep this new document?", x + 20, 100, kSheetSize.width - 40, 12, typed);
        button(deleteButton, 10, field, dark ? 0xFF6B6B : 0xB00020);
    }
    button(cancelButton, 8, field, typed);
    button(saveButton, 20, ink.accent, 0xFFFFFF);
    // Drawn last, so that it covers the upper part of the save sheet.
    if (panel_->goToShowing) {
        const double gx = (width - kGoToSize.width) / 2;
        fillRect(cr, gx, 0, kGoToSize.width, kGoToSize.height, dark ? ink.menu : 0xF6F6F6);
        fillRect(cr, gx + 20, 40, kGoToSize.width - 40, 24, field);
        text(cr, panel_->goToField, gx + 26, 52, kGoToSize.width - 52, 12, typed);
    }
}

uint32_t TextEdit::openWindowFor(const std::string& title, const std::string& path, std::string_view text) {
    Desktop& d = desktop();
    Rect area = d.screens().empty() ? Rect{0, 0, 1440, 900} : d.visibleFrame(d.screens().front());
    // Each window opens 22 points further right and down, and the ninth starts over at 0 after an
    // offset of 154.
    double offset = 22.0 * (cascade_++ % 8);
    WindowSpec spec;
    spec.title = title;
    spec.frame = {area.minX() + 120 + offset, area.minY() + 40 + offset, kDocumentSize.width,
                  kDocumentSize.height};
    spec.minSize = minimumSize;
    spec.document = path.empty() ? std::string() : fileURL(path);
    spec.painterFillsContent = true;
    uint32_t n = openWindow(spec);
    // The window comes first, since its number is the key; an empty path marks the document as
    // untitled.
    Document& doc = documents_[n];
    doc.path = path;
    doc.view = TextView(text);
    syncView(n, doc.view);
    // The document reports its own changes, whatever made them, so that its window redraws.
    doc.view.changed = [this, n] { desktop().windowServer().contentChanged(n); };
    // The painter holds the window's number and looks the document up each time. A reference would
    // dangle once windowClosed() has erased the entry; as it is, the painter then draws the bare
    // page.
    d.windowServer().setContentPainter(n, [this, n](cairo_t* cr, double w, double h) {
        AppPainting::setColour(cr, textEditInk().page);
        cairo_paint(cr);
        auto it = documents_.find(n);
        if (it == documents_.end())
            return;
        paintDocument(cr, n, it->second.view, h);
        // After the text, so that the sheet lies over it.
        paintSaveSheet(cr, w, n);
    });
    if (d.frontmostPid() == pid())
        d.activate(pid());
    return n;
}

bool TextEdit::writeDocument(const std::string& path, const std::string& text) {
    // Documents are saved inside the simulated Mac only, and a save replaces the file (written
    // beside it, then renamed over it): a link in its place, symbolic or hard, is replaced too
    // and never carries the text to a file outside.
    if (!SimRoot::current().holdsItem(path))
        return false;
    struct stat st {};
    // A new file gets 0644, while a file already there keeps its permission bits, so 0600 stays
    // 0600. lstat looks at the item itself: a symbolic link is not a regular file, so its target's
    // mode is not taken over.
    auto mode = std::filesystem::perms(0644);
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        mode = std::filesystem::perms(st.st_mode & 0777);
    return mac::writeFileAtomically(path, text, mode);
}

// Opens a document from a path or a file URL. False means that no window was opened: the path lies
// outside the simulated Mac, is not a regular file or cannot be read.
bool TextEdit::openDocument(const std::string& pathOrURL) {
    std::string path = pathFrom(pathOrURL);
    // A path that is already open brings its window forward, so that two views do not overwrite
    // each other's saves. The comparison is by the text of the path.
    for (auto& [n, doc] : documents_)
        if (doc.path == path) {
            setKeyWindow(n);
            desktop().windowServer().raise(n);
            return true;
        }
    // Only files of the simulated Mac open; a file elsewhere on the machine is as good as missing.
    auto resolved = SimRoot::current().resolve(path);
    std::error_code ec;
    if (!resolved || !std::filesystem::is_regular_file(*resolved, ec))
        return false;
    std::ifstream in(*resolved, std::ios::binary);
    if (!in)
        return false;
    std::stringstream content;
    content << in.rdbuf();
    // Reading uses the resolved location, but the document keeps the path it was asked for, which
    // is what saves and titles go by.
    const uint32_t n = openWindowFor(std::filesystem::path(path).filename().string(), path, content.str());
    documents_[n].file = identityOf(path);
    return true;
}

// Device and inode name a file whatever it is called, so they survive a rename on the same volume.
// Links are followed. A missing item, or one that is no regular file, has no identity.
std::optional<TextEdit::FileIdentity> TextEdit::identityOf(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileIdentity{uint64_t(info.st_dev), uint64_t(info.st_ino)};
}

// Catches up with a file that was renamed or moved while open. It does nothing for an untitled
// document, for one without a known identity, or while the path still leads to the same file. A
// different file put at the old path counts as moved too, since its identity differs.
void TextEdit::followFile(uint32_t window, Document& doc) {
    if (doc.path.empty() || !doc.file || identityOf(doc.path) == doc.file)
        return;
    // The file is no longer where the document had it: look for it in the home folder, as the
    // file system's own identity names it whatever its name and folder.
    namespace fs = std::filesystem;
    std::error_code ec;
    std::optional<fs::path> found;
    size_t seen = 0;
    // Stops at the first match, at an error, or once the limit of items is reached; folders count
    // towards the limit as well.
    for (fs::recursive_directory_iterator
             it(FileLocations::home(), fs::directory_options::skip_permission_denied, ec),
         end;
         it != end && !found && seen < kMostItemsFollowed; it.increment(ec), ++seen) {
        if (ec)
            break;
        // Symbolic links are passed over, because identityOf() follows them and would take a link
        // to the file for the file itself.
        if (!it->is_symlink(ec) && it->is_regular_file(ec) && identityOf(it->path().string()) == doc.file)
            found = it->path();
    }
    if (!found || !SimRoot::current().holdsItem(*found)) {
        // Gone for good: from now on the document keeps to its path, so that its text is kept.
        doc.file.reset();
        return;
    }
    // The title and the window's document URL must follow the path, or they would still name the
    // old place.
    doc.path = found->string();
    auto& ws = desktop().windowServer();
    ws.setTitle(window, found->filename().string());
    if (SimWindow* w = ws.window(window))
        w->spec.document = fileURL(doc.path);
}

// Follows the file before writing, so that a renamed document is saved under its new name instead
// of coming back under the old one.
bool TextEdit::save(uint32_t window, Document& doc) {
    followFile(window, doc);
    if (!writeDocument(doc.path, doc.view.utf8()))
        return false;
    // A save renames a fresh file into place, so the inode is new. Were the old identity kept, the
    // next followFile() would take the document for moved and go searching.
    doc.file = identityOf(doc.path);
    return true;
}

// For a document whose file is still in place this costs one stat; the search of the home folder
// runs just for those that are gone.
void TextEdit::desktopChanged() {
    for (auto& [n, doc] : documents_)
        followFile(n, doc);
}

void TextEdit::itemsMoved() {
    desktopChanged();
}

// The first is "Untitled", the next "Untitled 2". The count goes up and is not lowered when a
// document closes.
uint32_t TextEdit::newDocument() {
    ++untitled_;
    return openWindowFor(untitled_ == 1 ? "Untitled" : "Untitled " + std::to_string(untitled_), "", "");
}

// Null for a window that holds no document. The view's height is brought up to date first, so
// callers can scroll at once.
TextView* TextEdit::view(uint32_t window) {
    auto it = documents_.find(window);
    if (it == documents_.end())
        return nullptr;
    syncView(window, it->second.view);
    return &it->second.view;
}

std::string TextEdit::path(uint32_t window) const {
    auto it = documents_.find(window);
    return it == documents_.end() ? std::string() : it->second.path;
}

// Takes the view as an argument, not from documents_, so that axAttribute() can bring its own copy
// up to date. If the window is gone the height stays as it was.
void TextEdit::syncView(uint32_t window, TextView& view) const {
    if (const SimWindow* w = desktop().windowServer().window(window))
        view.setVisibleHeight(std::max(0.0, w->frame.height() - WindowServer::titleBarHeight));
}

// Null when no window is key or when the key window is the open panel, so each caller has to
// check.
TextEdit::Document* TextEdit::keyDocument() {
    auto it = documents_.find(keyWindow());
    if (it == documents_.end())
        return nullptr;
    syncView(it->first, it->second.view);
    return &it->second;
}

void TextEdit::showOpenPanel() {
    // One panel at a time for the whole application; a second request is dropped.
    if (panel_)
        return;
    Desktop& d = desktop();
    Rect area = d.screens().empty() ? Rect{0, 0, 1440, 900} : d.visibleFrame(d.screens().front());
    WindowSpec spec;
    spec.title = "Open";
    spec.frame = {area.midX() - 350, area.minY() + 80, 700, 440};
    spec.canFullScreen = false;
    spec.axSubrole = "AXDialog";
    spec.identifier = "open-panel";
    FilePanel p;
    p.kind = FilePanel::Kind::open;
    p.directory = FileLocations::documents().string();
    panel_ = p;
    // The open panel is a window of its own, unlike the save sheet, whose panel_->window is the
    // document's window.
    panel_->window = openWindow(spec);
    d.activate(pid());
}

// No window is opened: the sheet is drawn by the document's painter, and panel_ alone says that it
// shows. Does nothing while another panel is up, so callers that need the sheet must check for it.
void TextEdit::showSavePanel(uint32_t documentWindow) {
    if (panel_ || !documents_.count(documentWindow))
        return;
    FilePanel p;
    p.kind = FilePanel::Kind::save;
    p.window = documentWindow;
    p.directory = FileLocations::documents().string();
    // "Untitled 2" suggests "Untitled 2.txt". The name starts selected, so the first character
    // typed replaces it.
    p.name = desktop().windowServer().window(documentWindow)->spec.title + ".txt";
    p.nameSelected = true;
    panel_ = p;
    setKeyWindow(documentWindow);
}

void TextEdit::finishPanel(bool accept) {
    if (!panel_)
        return;
    // Copied and cleared before anything else, so that closing the window below finds no panel and
    // the redraw no longer shows the sheet.
    FilePanel p = *panel_;
    panel_.reset();
    auto& ws = desktop().windowServer();
    if (p.kind == FilePanel::Kind::open) {
        ws.close(p.window);
        return;
    }
    auto it = documents_.find(p.window);
    // Cancelling, or accepting an empty name, takes the sheet away and leaves the document open
    // and untitled.
    if (!accept || it == documents_.end() || p.name.empty()) {
        ws.contentChanged(p.window);
        return;
    }
    std::string target = (std::filesystem::path(expandTilde(p.directory)) / p.name).string();
    // A failed write leaves the window open even if the sheet came from closing it, so the text is
    // still there.
    if (!writeDocument(target, it->second.view.utf8())) {
        ws.contentChanged(p.window);
        return;
    }
    it->second.path = target;
    // Read after the write, since the file's identity exists only from then on.
    it->second.file = identityOf(target);
    ws.setTitle(p.window, p.name);
    if (SimWindow* w = ws.window(p.window))
        w->spec.document = fileURL(target);
    // Reached after a successful write alone.
    if (p.closing)
        ws.close(p.window);
}

void TextEdit::closeButton(uint32_t window) {
    closeDocument(window);
}

// Closes a window by what it holds: a document with a path is saved without asking, an untitled
// one with text gets the save sheet and stays until that is answered, and an empty untitled one
// just closes.
void TextEdit::closeDocument(uint32_t window) {
    auto& ws = desktop().windowServer();
    auto it = documents_.find(window);
    if (it == documents_.end()) {
        // The open panel has to go through finishPanel(), which clears panel_ along with the
        // window.
        if (panel_ && panel_->window == window && panel_->kind == FilePanel::Kind::open)
            finishPanel(false);
        else
            ws.close(window);
        return;
    }
    if (panel_ && panel_->window == window)
        return;  // the sheet answers first
    Document& doc = it->second;
    if (!doc.path.empty()) {
        save(window, doc);
    } else if (!doc.view.text().empty()) {
        showSavePanel(window);
        // The sheet may not have come up, if the open panel was showing. The check keeps the
        // closing mark off that other panel.
        if (panel_ && panel_->window == window)
            panel_->closing = true;
        ws.contentChanged(window);
        return;
    }
    ws.close(window);
}

// Shared by willTerminate(), which fills it, and didFinishLaunching(), which empties it.
std::filesystem::path TextEdit::autosaveFolder() {
    return FileLocations::library() / "Containers" / "com.apple.TextEdit" / "Data" / "Library" /
           "Autosave Information";
}

void TextEdit::willTerminate() {
    // A quit never asks: documents with a file are saved to it, new ones with text are kept
    // for the next launch.
    std::error_code ec;
    const std::filesystem::path folder = autosaveFolder();
    for (auto& [n, doc] : documents_) {
        if (!doc.path.empty()) {
            save(n, doc);
            continue;
        }
        if (doc.view.text().empty())
            continue;
        // Made just when there is text to keep, so a quit with nothing unsaved leaves no folder
        // behind.
        std::filesystem::create_directories(folder, ec);
        const SimWindow* w = desktop().windowServer().window(n);
        // The title becomes the file's name, which is how a document gets its title back at the
        // next launch.
        const std::string title = w ? w->spec.title : "Untitled";
        writeDocument((folder / (title + ".txt")).string(), doc.view.utf8());
    }
}

void TextEdit::didFinishLaunching() {
    // New documents kept at the last quit come back, still untitled.
    std::error_code ec;
    const std::filesystem::path folder = autosaveFolder();
    if (!SimRoot::current().holdsItem(folder.string()) || !std::filesystem::is_directory(folder, ec))
        return;
    // The names are gathered first, because the loop below removes files from the folder and opens
    // windows; a directory should not change while it is being walked.
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) && entry.path().extension() == ".txt")
            kept.push_back(entry.path());
    // A directory's own order is unspecified. Names are compared byte by byte, so "Untitled 2.txt"
    // comes before "Untitled.txt": a space sorts before a dot.
    std::sort(kept.begin(), kept.end());
    for (const auto& file : kept) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        // Restored documents count as new ones: after two of them the next new document is
        // "Untitled 3".
        ++untitled_;
        openWindowFor(file.stem().string(), "", content.str());
        // Removed once its text is in a window, or it would come back again at each launch. The
        // empty path above keeps the document untitled.
        std::filesystem::remove(file, ec);
    }
}

std::vector<Menu> TextEdit::menus() {
    std::vector<Menu> base = SimApp::menus();
    // Wraps a TextView method as a menu action. The key document is looked up when the item is
    // chosen, not when the menus are built, as another window may be key by then.
    auto withDoc = [this](void (TextView::*f)()) {
        return [this, f] {
            if (Document* doc = keyDocument())
                (doc->view.*f)();
        };
    };
    Menu file{"File",
              {{"New", "n", MenuItemModifier::none, true, [this] { newDocument(); }},
               {"Open…", "o", MenuItemModifier::none, true, [this] { showOpenPanel(); }},
               {"Close", "w", MenuItemModifier::none, keyWindow() != 0,
                [this] {
                    if (keyWindow())
                        closeDocument(keyWindow());
                }},
               {"Save…", "s", MenuItemModifier::none, keyDocument() != nullptr, [this] {
                    Document* doc = keyDocument();
                    if (!doc)
                        return;
                    // An untitled document needs a name first; any other is written straight to
                    // its file.
                    if (doc->path.empty())
                        showSavePanel(keyWindow());
                    else
                        save(keyWindow(), *doc);
                }}}};
    Menu edit{"Edit",
              {{"Undo", "z", MenuItemModifier::none, true, withDoc(&TextView::undo)},
               {"Redo", "z", MenuItemModifier::shift, true, withDoc(&TextView::redo)},
               {"Cut", "x", MenuItemModifier::none, true, withDoc(&TextView::cut)},
               {"Copy", "c", MenuItemModifier::none, true,
                [this] {
                    if (Document* doc = keyDocument())
                        doc->view.copy();
                }},
               {"Paste", "v", MenuItemModifier::none, true, withDoc(&TextView::paste)},
               {"Select All", "a", MenuItemModifier::none, true, withDoc(&TextView::selectAll)}}};
    const SimWindow* key = desktop().windowServer().window(keyWindow());
    // The title is fixed as the menus are built, while the action reads the window's state again
    // and flips it.
    bool full = key && key->fullScreen;
    Menu view{"View",
              {{full ? "Exit Full Screen" : "Enter Full Screen", "f", MenuItemModifier::control,
                key != nullptr, [this] {
                    if (const SimWindow* w = desktop().windowServer().window(keyWindow()))
                        desktop().windowServer().setFullScreen(w->number, !w->fullScreen);
                }}}};
    Menu format{"Format", {}};
    // Goes in after the first two menus of SimApp::menus(), which therefore has to supply at least
    // two.
    base.insert(base.begin() + 2, {file, edit, format, view});
    return base;
}

// Answers whether the key is used up. panel_ must be set, as keyEvent() checks. The Go to Folder
// sheet comes first, so Escape and Return close that sheet and not the panel beneath it.
bool TextEdit::panelKey(const Event& e, uint64_t mods) {
    FilePanel& p = *panel_;
    if (p.goToShowing) {
        if (e.keyCode() == mac::KeyCode::escape && mods == 0) {
            p.goToShowing = false;
        } else if ((e.keyCode() == mac::KeyCode::returnKey || e.keyCode() == mac::KeyCode::enter) &&
                   mods == 0) {
            std::string target = expandTilde(p.goToField);
            std::error_code ec;
            // The folder changes if the typed path exists in the simulated Mac; otherwise the
            // sheet closes and the former folder stays.
            auto folder = SimRoot::current().resolve(target);
            if (folder && std::filesystem::is_directory(*folder, ec))
                p.directory = target;
            p.goToShowing = false;
        } else if (!editField(p.goToField, p.goToSelected, e, mods)) {
            // Keys without Command stop here, so that they do not type into the document behind
            // the sheet; with Command they go on to the menu shortcuts.
            return !(mods & EventFlag::command);
        }
        return true;
    }
    // Starts with the current folder, selected, so that typing replaces it and Return keeps it.
    if (e.keyCode() == mac::KeyCode::g && mods == (EventFlag::command | EventFlag::shift)) {
        p.goToShowing = true;
        p.goToField = p.directory;
        p.goToSelected = true;
        return true;
    }
    if (p.kind == FilePanel::Kind::open && mods == 0 && (e.text() == "/" || e.text() == "~")) {
        p.goToShowing = true;
        // The typed character opens the path. It is left unselected, so the next one is added
        // after it and does not replace it.
        p.goToField = e.text();
        p.goToSelected = false;
        return true;
    }
    if (e.keyCode() == mac::KeyCode::escape && mods == 0) {
        // p refers into panel_, which this call empties, so nothing may touch p afterwards; the
        // same holds for the two branches below.
        finishPanel(false);
        return true;
    }
    // The keyboard's way to the Delete button, available just when the sheet shows that button.
    if (p.closing && e.keyCode() == mac::KeyCode::backspace && mods == EventFlag::command) {
        deleteClosingDocument();
        return true;
    }
    if ((e.keyCode() == mac::KeyCode::returnKey || e.keyCode() == mac::KeyCode::enter) && mods == 0) {
        finishPanel(true);
        return true;
    }
    if (p.kind == FilePanel::Kind::save && editField(p.name, p.nameSelected, e, mods))
        return true;
    return !(mods & EventFlag::command);
}

void TextEdit::deleteClosingDocument() {
    if (!panel_ || !panel_->closing)
        return;
    // The new document goes unsaved.
    const uint32_t window = panel_->window;
    panel_.reset();
    desktop().windowServer().close(window);
}

// Answers 0 for no button. The buttons are dead while the Go to Folder sheet lies over them, and
// Delete counts only when it is drawn.
uint32_t TextEdit::sheetButtonAt(uint32_t window, Point content) const {
    const SimWindow* w = desktop().windowServer().window(window);
    if (!w || !panel_ || panel_->window != window || panel_->kind != FilePanel::Kind::save ||
        panel_->goToShowing)
        return 0;
    for (uint32_t button : {saveButton, cancelButton, deleteButton})
        if ((button != deleteButton || panel_->closing) &&
            sheetButtonFrame(w->frame.width(), button).contains(content))
            return button;
    return 0;
}

// Clicks and accessibility presses both end here, so they do the same thing.
void TextEdit::pressSheetButton(uint32_t button) {
    if (button == saveButton)
        finishPanel(true);
    else if (button == cancelButton)
        finishPanel(false);
    else if (button == deleteButton)
        deleteClosingDocument();
}

void TextEdit::keyEvent(const Event& event) {
    if (event.type() != EventType::keyDown)
        return;
    uint64_t mods = event.flags() & kTextEditMods;
    // The order matters: the panel must see Return, Escape and Command+A before the menus and the
    // document can. A panel on another window does not hold up this one.
    if (panel_ && keyWindow() == panel_->window && panelKey(event, mods))
        return;
    if (performKeyEquivalent(event))
        return;
    // Reached by keys that neither the panel nor a shortcut took; without a key document they are
    // dropped.
    if (Document* doc = keyDocument())
        doc->view.keyDown(event.keyCode(), mods, event.text());
}

void TextEdit::scrollEvent(uint32_t window, Point local, const Event& event) {
    TextView* v = view(window);
    if (!v)
        return;
    double points = event.doubleValue(EventField::scrollPointDeltaAxis1);
    // A wheel that reports whole lines moves the text by as many lines. Positive deltas go towards
    // the top.
    if (points == 0)
        points = event.integerValue(EventField::scrollDeltaAxis1) * TextView::lineHeight;
    v->setScrollY(v->scrollY() - points);
}

void TextEdit::windowClosed(uint32_t window) {
    // A painter still running for this window finds no document and draws an empty page. The panel
    // goes too, whether it was the closed window itself or a sheet on it.
    documents_.erase(window);
    if (panel_ && panel_->window == window)
        panel_.reset();
    SimApp::windowClosed(window);
}

// Screen coordinates, top left origin, matching what paintSaveSheet() draws. For a window at x =
// 200 and 600 wide the middle is 500, so the save sheet starts at 260 and its Save button at 200 +
// 440 = 640. An unknown element or a closed window gives an empty frame.
Rect TextEdit::panelFrame(uint32_t window, uint32_t element) const {
    const SimWindow* w = desktop().windowServer().window(window);
    if (!w)
        return {};
    Rect f = w->frame;
    double top = f.minY() + WindowServer::titleBarHeight;
    if (element == savePanel)
        return {f.midX() - kSheetSize.width / 2, top, kSheetSize.width, kSheetSize.height};
    if (element == goToSheet || element == pathField) {
        Rect sheet{f.midX() - kGoToSize.width / 2, top, kGoToSize.width, kGoToSize.height};
        if (element == pathField)
            return {sheet.minX() + 20, sheet.minY() + 40, sheet.width() - 40, 24};
        return sheet;
    }
    if (element == saveNameField)
        return {f.midX() - 150, top + 20, 300, 24};
    if (element == saveButton || element == cancelButton || element == deleteButton) {
        const Rect r = sheetButtonFrame(f.width(), element);
        return {f.minX() + r.minX(), top + r.minY(), r.width(), r.height()};
    }
    if (element == scrollArea || element == textArea)
        return {f.minX(), top, f.width(), f.height() - WindowServer::titleBarHeight};
    // Lies within the text area's frame, over its right edge, so axElementAt() has to test for it
    // first.
    if (element == scrollBar)
        return {f.maxX() - 15, top, 15, f.height() - WindowServer::titleBarHeight};
    return {};
}

// Element 0 is the window. The Go to Folder sheet hangs from the window in an open panel, but from
// the save sheet when that is what shows, so it appears once in the tree.
std::vector<uint32_t> TextEdit::axChildren(uint32_t window, uint32_t element) const {
    bool isDoc = documents_.count(window) > 0;
    bool panelHere = panel_ && panel_->window == window;
    std::vector<uint32_t> out;
    switch (element) {
        case 0:
            if (isDoc)
                out.push_back(scrollArea);
            if (panelHere && panel_->kind == FilePanel::Kind::save)
                out.push_back(savePanel);
            if (panelHere && panel_->kind == FilePanel::Kind::open && panel_->goToShowing)
                out.push_back(goToSheet);
            break;
        case scrollArea:
            out = {textArea, scrollBar};
            break;
        case savePanel:
            out.push_back(saveNameField);
            out.push_back(saveButton);
            out.push_back(cancelButton);
            if (panel_ && panel_->closing)
                out.push_back(deleteButton);
            if (panel_ && panel_->goToShowing)
                out.push_back(goToSheet);
            break;
        case goToSheet:
            out.push_back(pathField);
            break;
        default:
            break;
    }
    return out;
}

AXResult<AXValue> TextEdit::axAttribute(uint32_t window, uint32_t element, std::string_view name) const {
    auto doc = documents_.find(window);
    bool panelHere = panel_ && panel_->window == window;
    const bool sheetButton = element == saveButton || element == cancelButton || element == deleteButton;
    // Must match what axChildren() lists. Ids up to scrollBar belong to the document, so the order
    // of the element ids counts. Once this has passed, the text area and the scroll bar can use
    // doc unchecked.
    bool exists =
        (element <= scrollBar && doc != documents_.end()) ||
        (panelHere &&
         (((element == savePanel || element == saveNameField) && panel_->kind == FilePanel::Kind::save) ||
          ((element == goToSheet || element == pathField) && panel_->goToShowing) ||
          (sheetButton && panel_->kind == FilePanel::Kind::save &&
           (element != deleteButton || panel_->closing))));
    if (!exists)
        return AXError::invalidUIElement;
    if (name == "AXPosition")
        return AXValue(panelFrame(window, element).origin);
    if (name == "AXSize")
        return AXValue(panelFrame(window, element).size);
    if (sheetButton) {
        if (name == "AXRole")
            return AXValue(std::string("AXButton"));
        if (name == "AXTitle")
            return AXValue(std::string(sheetButtonTitle(element)));
        return AXError::attributeUnsupported;
    }
    if (element == scrollArea) {
        if (name == "AXRole")
            return AXValue(std::string("AXScrollArea"));
        return AXError::attributeUnsupported;
    }
    if (element == textArea || element == scrollBar) {
        // A copy, since bringing the height up to date changes the view and this method is const.
        TextView v = doc->second.view;
        syncView(window, v);
        if (element == scrollBar) {
            if (name == "AXRole")
                return AXValue(std::string("AXScrollBar"));
            if (name == "AXOrientation")
                return AXValue(std::string("AXVerticalOrientation"));
            if (name == "AXValue")
                return AXValue(v.scrollFraction());
            return AXError::attributeUnsupported;
        }
        if (name == "AXRole")
            return AXValue(std::string("AXTextArea"));
        if (name == "AXValue")
            return AXValue(v.utf8());
        if (name == "AXSelectedTextRange")
            return AXValue(v.selection());
        if (name == "AXSelectedText")
            return AXValue(v.selectedUtf8());
        // Counted in UTF-16 units, the same units as the view's ranges: a character outside the
        // basic plane counts as 2.
        if (name == "AXNumberOfCharacters")
            return AXValue(static_cast<int64_t>(v.text().size()));
        if (name == "AXInsertionPointLineNumber")
            return AXValue(v.caretLine());
        // A sheet on this window takes the focus away from the text.
        if (name == "AXFocused")
            return AXValue(keyWindow() == window && !panelHere);
        return AXError::attributeUnsupported;
    }
    if (element == savePanel || element == goToSheet) {
        if (name == "AXRole")
            return AXValue(std::string("AXSheet"));
        if (name == "AXIdentifier" && element == savePanel)
            return AXValue(std::string("save-panel"));
        return AXError::attributeUnsupported;
    }
    if (name == "AXRole")
        return AXValue(std::string("AXTextField"));
    if (name == "AXValue")
        return AXValue(element == pathField ? panel_->goToField : panel_->name);
    if (name == "AXIdentifier")
        return AXValue(std::string(element == pathField ? "PathTextField" : "saveAsNameTextField"));
    if (name == "AXFocused")
        return AXValue(axFocusedElement() == element);
    return AXError::attributeUnsupported;
}

// Goes by element and name alone; whether the window and the element are there is checked by
// axSetAttribute().
bool TextEdit::axIsSettable(uint32_t window, uint32_t element, std::string_view name) const {
    switch (element) {
        case textArea:
            return name == "AXValue" || name == "AXSelectedTextRange" || name == "AXSelectedText";
        case scrollBar:
            return name == "AXValue";
        case pathField:
        case saveNameField:
            return name == "AXValue" || name == "AXFocused";
        default:
            return false;
    }
}

AXError TextEdit::axSetAttribute(uint32_t window, uint32_t element, std::string_view name,
                                 const AXValue& value) {
    if (!axIsSettable(window, element, name))
        return AXError::attributeUnsupported;
    if (element == pathField || element == saveNameField) {
        if (!panel_ || panel_->window != window)
            return AXError::invalidUIElement;
        // The type is checked and nothing is stored: which field has the focus follows from the
        // panel's state, in axFocusedElement().
        if (name == "AXFocused")
            return std::holds_alternative<bool>(value) ? AXError::success : AXError::illegalArgument;
        const std::string* s = std::get_if<std::string>(&value);
        if (!s)
            return AXError::illegalArgument;
        (element == pathField ? panel_->goToField : panel_->name) = *s;
        return AXError::success;
    }
    TextView* v = view(window);
    if (!v)
        return AXError::invalidUIElement;
    if (element == scrollBar) {
        // The fraction must arrive as a double; a whole number held as another type is refused.
        const double* f = std::get_if<double>(&value);
        if (!f)
            return AXError::illegalArgument;
        v->setScrollFraction(*f);
    } else if (name == "AXSelectedTextRange") {
        const TextRange* r = std::get_if<TextRange>(&value);
        if (!r)
            return AXError::illegalArgument;
        v->setSelection(*r);
    } else {
        const std::string* s = std::get_if<std::string>(&value);
        if (!s)
            return AXError::illegalArgument;
        // AXValue replaces the whole text, while AXSelectedText goes in through insert(), as
        // UTF-16 like the view's own text.
        if (name == "AXValue")
            v->setText(*s);
        else
            v->insert(toUtf16(*s));
    }
    desktop().windowServer().contentChanged(window);
    return AXError::success;
}

uint32_t TextEdit::axElementAt(uint32_t window, Point local) const {
    if (!documents_.count(window))
        return 0;
    const SimWindow* w = desktop().windowServer().window(window);
    // The same 15 points as the scroll bar's frame: in a window 600 wide, x = 585 and beyond.
    if (w && local.x >= w->frame.width() - 15)
        return scrollBar;
    return textArea;
}

AXError TextEdit::axPerformAction(uint32_t window, uint32_t element, std::string_view action) {
    if (action != "AXPress" || (element != saveButton && element != cancelButton && element != deleteButton))
        return AXError::actionUnsupported;
    // The same conditions under which axAttribute() says that the button exists, so Delete cannot
    // be pressed on a plain Save sheet.
    if (!panel_ || panel_->window != window || panel_->kind != FilePanel::Kind::save ||
        (element == deleteButton && !panel_->closing))
        return AXError::invalidUIElement;
    pressSheetButton(element);
    return AXError::success;
}

// The topmost field wins: the path while the Go to Folder sheet shows, then the save sheet's name,
// then the document's text. An open panel without that sheet has no focused element and answers 0.
uint32_t TextEdit::axFocusedElement() const {
    if (panel_ && panel_->window == keyWindow()) {
        if (panel_->goToShowing)
            return pathField;
        return panel_->kind == FilePanel::Kind::save ? uint32_t{saveNameField} : 0;
    }
    return documents_.count(keyWindow()) ? uint32_t{textArea} : 0;
}

}  // namespace mac::sim
