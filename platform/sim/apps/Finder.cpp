/*
 * Runs the simulated Mac's file browser: the desktop with its icons, folder windows, info windows,
 * dialogs and the context menu, and the commands that copy, move, rename and delete real files
 * under the simulated home. start() builds the desktop and its window; after that keyEvent() and
 * mouseEvent() turn input into commands. A command finds its files through targetSelection() and
 * targetFolder(), which depend on the key window, and ends by reloading the views and asking the
 * window server to repaint. Four optional states, menu_, confirm_, rename_ and goTo_, take the
 * keyboard while they are set. Changes made by other programs arrive through an inotify descriptor
 * on the run loop and lead to the same refresh().
 */
#include "platform/sim/apps/Finder.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <system_error>
#include <utility>

#include "platform/Bookmark.h"
#include "platform/FileLocations.h"
#include "platform/FileManager.h"
#include "platform/KeyCodes.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/Sound.h"
#include "platform/Workspace.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/HidSystem.h"
#include "platform/sim/KeyLayout.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimRoot.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/WorkspaceIcons.h"
#include "platform/sim/apps/AppPainting.h"
#include "platform/sim/apps/FinderClipboard.h"
#include "platform/sim/apps/FinderSyncHost.h"

namespace mac::sim {

namespace fs = std::filesystem;
using namespace AppPainting;

namespace {

namespace Key = mac::KeyCode;

// Flags outside these four are masked away before shortcuts are compared, because the comparisons
// use == and one further bit would make Command-N fail to match.
constexpr uint64_t modifierMask =
    EventFlag::shift | EventFlag::control | EventFlag::option | EventFlag::command;
constexpr uint64_t cmd = EventFlag::command, opt = EventFlag::option, shift = EventFlag::shift;

// Asked for on each call instead of being kept, so a caller gets the root of whatever
// currentHome() is at that moment.
fs::path homeFolder() {
    return currentHome().root();
}

// "~/Documents" loses its first two characters and "Documents" is joined to the home. The slash
// has to go as well, since joining an absolute path replaces the left side. A form such as "~name"
// is not expanded and stays a relative path.
fs::path expandTilde(const std::string& text) {
    if (text == "~")
        return homeFolder();
    if (text.rfind("~/", 0) == 0)
        return homeFolder() / text.substr(2);
    return fs::path(text);
}

// Narrows the half-open range [b, e) from both ends. Text made of spaces alone ends with b equal
// to e and gives an empty string. The casts matter because isspace is undefined for negative char
// values, which UTF-8 bytes can be.
std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

using CopyStatus = mac::FileManager::CopyResult::Status;

// Moves a file or folder, across file systems when a rename cannot: then it is copied (links as
// links) and the original removed. A folder is never moved into itself.
CopyStatus moveItem(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec)
        return CopyStatus::copied;
    // Whatever made the rename fail leads here, not just a move between file systems, so from now
    // on the copy's status decides the outcome.
    const CopyStatus copied = mac::FileManager::copyItem(from, to).status;
    // The original is removed only after the copy reports success. A failed copy, or a folder
    // headed into itself, leaves the source where it was.
    if (copied == CopyStatus::copied)
        fs::remove_all(from, ec);
    return copied;
}

}  // namespace

// ---- URLs --------------------------------------------------------------------------------

std::string fileURL(const fs::path& path, bool isFolder) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    // Works on bytes, not characters, so a UTF-8 letter of two bytes becomes two escapes: "é"
    // turns into "%C3%A9". The unsigned type keeps the shift and the table index below from going
    // negative.
    for (unsigned char ch : path.string()) {
        if (std::isalnum(ch) || ch == '/' || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            // The high four bits give the first digit and the low four the second: a space, 0x20,
            // is written as "%20".
            out += hex[ch >> 4];
            out += hex[ch & 15];
        }
    }
    // A folder's URL ends in a slash, and the root already has one. browserChanged() compares
    // these strings to notice a change of folder, so a folder has to be spelled the same way each
    // time.
    if (isFolder && out.back() != '/')
        out += '/';
    return out;
}

std::optional<fs::path> pathFromFileURL(const std::string& url) {
    std::string rest;
    if (url.rfind("file://localhost/", 0) == 0)
        rest = url.substr(16);
    else if (url.rfind("file:///", 0) == 0)
        rest = url.substr(7);
    else
        return std::nullopt;
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        // An escape needs two hexadecimal digits within the string. A lone "%" or a cut-off "%4"
        // at the end is copied as it stands, which also keeps stoi from meeting text that it would
        // throw on.
        if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
            path += static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16));
            // Skips the two digits; the loop's own increment passes the percent sign.
            i += 2;
        } else {
            path += rest[i];
        }
    }
    // With the slash left on, filename() of a folder such as "/a/b/" would be empty and the folder
    // would have no name to paste or rename by. The root keeps its slash.
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return fs::path(path);
}

// ---- Text field --------------------------------------------------------------------------

bool FinderTextField::keyDown(uint16_t keyCode, uint64_t modifiers, const std::string& typed) {
    // The result says whether the field took the key, not whether the text changed; keyEvent()
    // repaints when it is true. Caret and anchor are byte offsets into the UTF-8 text, with the
    // selection lying between them.
    const uint64_t mods = modifiers & modifierMask;
    // Inserting, replacing and deleting share this step. In "abcd", a selection that starts at 1
    // and is 2 long, replaced by "X", gives "aXd" with caret and anchor both at 2. The start is
    // read first because the text changes before the two ends are set.
    auto replaceSelection = [&](const std::string& s) {
        size_t start = selectionStart();
        text.replace(start, selectionLength(), s);
        anchor = caret = start + s.size();
    };
    if (mods == cmd && keyCode == Key::a) {
        selectAll();
        return true;
    }
    if (keyCode == Key::backspace && (mods & ~shift) == 0) {
        // With nothing selected, Backspace first selects the character before the caret and then
        // deletes it like any selection. At the start of the text there is nothing to select, and
        // the key is still taken.
        if (selectionLength() == 0 && caret > 0) {
            size_t from = caret - 1;
            // Bytes of the form 10xxxxxx continue a UTF-8 character, so the anchor walks back to
            // the byte that begins it. Deleting a two-byte "é" therefore removes both bytes and
            // leaves no broken half.
            while (from > 0 && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80)
                --from;
            anchor = from;
        }
        replaceSelection("");
        return true;
    }
    if (keyCode == Key::left || keyCode == Key::right) {
        bool toLeft = keyCode == Key::left;
        size_t to;
        if (mods & cmd)
            to = toLeft ? 0 : text.size();
        else if (selectionLength() > 0 && !(mods & shift))
            to = toLeft ? selectionStart() : selectionStart() + selectionLength();
        else
            to = toLeft ? (caret > 0 ? caret - 1 : 0) : std::min(text.size(), caret + 1);
        caret = to;
        // Shift leaves the anchor where it was, so the selection follows the caret. Without Shift
        // both ends meet at the new place and nothing stays selected.
        if (!(mods & shift))
            anchor = caret;
        return true;
    }
    // Control characters, below 0x20 or equal to 0x7F, are not text. The cast makes the first byte
    // of a non-ASCII character count as 0x80 or more instead of negative. Option is let through,
    // as it is part of typing some characters, while Command and Control combinations are left to
    // the caller.
    if ((mods & (cmd | EventFlag::control)) == 0 && !typed.empty() &&
        static_cast<unsigned char>(typed[0]) >= 0x20 && typed[0] != 0x7F) {
        replaceSelection(typed);
        return true;
    }
    return false;
}

// ---- Finder ------------------------------------------------------------------------------

Finder::Finder() : SimApp(bundleID, "Finder"), syncHost_(std::make_unique<FinderSyncHost>()) {
    // start() and openBrowser() take their view and sorting choices from settings_, so it is
    // filled before either can run.
    readSettings();
}

// The timer and the descriptor source hold callbacks with a plain pointer to this object, so they
// are ended here first. The source goes before the descriptor is closed; otherwise the run loop
// could still be polling a number that the system may hand out again.
Finder::~Finder() {
    if (menu_ && menu_->hoverTimer)
        menu_->hoverTimer->invalidate();
    syncHost_->stopAll();
    watchSource_.reset();
    if (inotify_ >= 0)
        ::close(inotify_);
}

// A missing preference, or one that does not read as the wanted type, falls back to a default:
// bars hidden, icon view, folders mixed with files. An unknown view code also becomes the icon
// view.
void Finder::readSettings() {
    Preferences prefs = Preferences::domain(Preferences::finderDomain);
    prefs.synchronize();
    settings_.showPathbar = prefs.boolean("ShowPathbar").value_or(false);
    settings_.showStatusBar = prefs.boolean("ShowStatusBar").value_or(false);
    settings_.preferredView = viewStyleFromCode(prefs.text("FXPreferredViewStyle").value_or("icnv"))
                                  .value_or(FinderViewStyle::icon);
    settings_.foldersFirst = prefs.boolean("_FXSortFoldersFirst").value_or(false);
    settings_.foldersFirstOnDesktop = prefs.boolean("_FXSortFoldersFirstOnDesktop").value_or(false);
    settings_.showAllExtensions = Preferences::global().boolean("AppleShowAllExtensions").value_or(false);
    // Cleared first so that reading the settings again does not append the names a second time.
    // Entries without a text "name" are passed over.
    settings_.recentFolders.clear();
    if (auto recent = prefs.value("FXRecentFolders"))
        if (const auto* list = recent->asList())
            for (const auto& entry : *list)
                if (const auto* d = entry.asDictionary())
                    if (auto it = d->find("name"); it != d->end() && it->second.asText())
                        settings_.recentFolders.push_back(*it->second.asText());
}

// Runs once; an existing desktop window makes a second call return. The icons get their view
// settings, area, volumes and saved positions before refresh(), and the window opens last, so its
// first painting finds them in place.
void Finder::start() {
    if (desktopWindow_)
        return;
    desktopIcons_ = std::make_unique<FinderDesktop>(homeFolder() / "Desktop");
    Preferences prefs = Preferences::domain(Preferences::finderDomain);
    // Each saved value is looked up and checked by itself, so a missing or mistyped one leaves
    // that single setting at the icon object's default and does not disturb the others.
    if (auto view = prefs.value("DesktopViewSettings"))
        if (const auto* d = view->asDictionary()) {
            if (auto g = d->find("GroupBy"); g != d->end() && g->second.asText())
                desktopIcons_->setGroupBy(*g->second.asText());
            if (auto ivs = d->find("IconViewSettings"); ivs != d->end())
                if (const auto* iv = ivs->second.asDictionary()) {
                    if (auto s = iv->find("iconSize"); s != iv->end() && s->second.asNumber())
                        desktopIcons_->setIconSize(*s->second.asNumber());
                    if (auto s = iv->find("gridSpacing"); s != iv->end() && s->second.asNumber())
                        desktopIcons_->setGridSpacing(*s->second.asNumber());
                    if (auto s = iv->find("arrangeBy"); s != iv->end() && s->second.asText())
                        if (auto a = arrangementFromPreferenceName(*s->second.asText()))
                            desktopIcons_->setArrangement(*a);
                }
        }
    desktopIcons_->setFoldersFirst(settings_.foldersFirstOnDesktop);
    const auto& screens = desktop().screens();
    if (!screens.empty()) {
        const SimScreen& main = screens.front();
        // The area is counted from the screen's own corner. For a screen at (100, 50) whose
        // visible part begins at (100, 74), the area starts at (0, 24).
        Rect visible = desktop().visibleFrame(main);
        desktopIcons_->setArea({visible.minX() - main.frame.minX(), visible.minY() - main.frame.minY(),
                                visible.width(), visible.height()});
    }
    std::vector<FinderDesktop::Volume> volumes;
    for (const auto& v : desktop().workspace().volumes())
        volumes.push_back({v.name, v.path});
    desktopIcons_->setVolumes(std::move(volumes));
    // The loaded positions double as the record of what is on disk. saveDesktopPositions()
    // compares against them, so the call after refresh() writes a file only if the layout now
    // differs.
    savedPositions_ = iconStore().load(desktopIcons_->folder());
    desktopIcons_->restorePositions(savedPositions_);
    desktopIcons_->refresh();
    saveDesktopPositions();
    auto& center = desktop().workspace().notificationCenter();
    mountObserver_ =
        center.addObserver(Workspace::didMount, [this](const Notification&) { volumesChanged(); });
    unmountObserver_ =
        center.addObserver(Workspace::didUnmount, [this](const Notification&) { volumesChanged(); });

    WindowSpec spec;
    spec.title = "";
    // Covers the whole first screen, menu bar and Dock included; the icons are kept within the
    // visible part by the area set above. Without a screen a fixed size stands in.
    spec.frame = screens.empty() ? Rect{0, 0, 1440, 900} : screens.front().frame;
    spec.layer = WindowLayer::desktopIcon;
    spec.axRole = "AXScrollArea";
    spec.titled = false;
    spec.desktopElement = true;
    spec.canFullScreen = false;
    spec.painter = [this](cairo_t* cr, double w, double h) { paintDesktop(cr, w, h); };
    desktopWindow_ = desktop().windowServer().open(pid(), name(), spec);
    // From here keys and commands go to the desktop until another window takes over, and
    // windowClosed() hands them back to it when the last one goes.
    setKeyWindow(desktopWindow_);
    watchFolders();
    syncHost_->sync();
}

// Takes a plain path or a file URL. A folder is opened, a file is shown selected in its parent
// folder, and a path that does not exist gives false. A folder that openFolder() refuses also
// gives false, through its zero window number.
bool Finder::openDocument(const std::string& path) {
    fs::path p = path;
    if (auto fromURL = pathFromFileURL(path))
        p = *fromURL;
    std::error_code ec;
    if (fs::is_directory(p, ec))
        return openFolder(p) != 0;
    if (fs::exists(p, ec))
        return reveal({p}) != 0;
    return false;
}

// False means "not now", both for a refusal and for a delayed quit. In the delayed case the timer
// below removes the application itself, so the caller must not read false as a quit that was
// cancelled.
bool Finder::shouldTerminate() {
    if (refusesQuit)
        return false;
    if (quitDelay > 0) {
        // A slow quit: Finder goes away a while after it was asked.
        Desktop* d = &desktop();
        int32_t self = pid();
        // The callback holds the desktop's address and the process number, not this object, which
        // may be gone when the delay ends. The address is compared with the current desktop before
        // it is used, so one that has been replaced meanwhile is not touched.
        RunLoop::main().asyncAfter(quitDelay, [d, self] {
            if (&Desktop::shared() == d)
                d->removeApp(self);
        });
        return false;
    }
    return true;
}

std::vector<Menu> Finder::menus() {
    // Built anew on each call, so the enabled flags match the selection and key window of that
    // moment.
    std::vector<Menu> out = SimApp::menus();
    Menu file{
        "File",
        {{"New Finder Window", "n", MenuItemModifier::none, true, [this] { openBrowser(homeFolder()); }},
         {"New Folder", "n", MenuItemModifier::shift, true, [this] { newFolder(); }},
         {"Open", "", MenuItemModifier::none, !targetSelection().empty(),
          [this] {
              // The loop runs over a copy of the selection, because opening a folder navigates the
              // browser that the selection came from.
              for (const auto& p : targetSelection())
                  open(p, browser(keyWindow()) ? keyWindow() : 0);
          }},
         {"Close Window", "w", MenuItemModifier::none, keyWindow() != 0 && keyWindow() != desktopWindow_,
          [this] { desktop().windowServer().close(keyWindow()); }},
         {"Get Info", "i", MenuItemModifier::none, true, [this] { openInfoWindows(); }},
         {"Move to Bin", "\x7F", MenuItemModifier::none, !targetSelection().empty(),
          [this] { moveToBin(targetSelection()); }}}};
    Menu go{"Go", {{"Go to Folder…", "g", MenuItemModifier::shift, true, [this] { showGoTo(); }}}};
    // The minimum keeps the insertion within the list when the base class supplies fewer menus.
    // With none, File lands at 0 and Go at 1; with two or more, they land at 2 and 3.
    out.insert(out.begin() + std::min<size_t>(2, out.size()), file);
    out.insert(out.begin() + std::min<size_t>(3, out.size()), go);
    return out;
}

// ---- Windows -----------------------------------------------------------------------------

uint32_t Finder::openBrowser(const fs::path& folder) {
    auto b = std::make_unique<FinderBrowser>(folder, settings_.foldersFirst);
    b->view = settings_.preferredView;
    WindowSpec spec;
    spec.title = b->title();
    // New windows step down and right by 22 points and start over after eight: the third opens 44
    // points in, at (224, 164), and the ninth lies where the first did.
    double offset = 22.0 * (cascade_++ % 8);
    spec.frame = {180 + offset, 120 + offset, 820, 480};
    spec.minSize = {400, 240};
    spec.document = fileURL(b->folder(), true);
    spec.painterFillsContent = true;
    uint32_t number = openWindow(spec);
    browsers_[number] = std::move(b);
    // The painter needs the window's number, which exists only after the window is opened, so it
    // is set here and not in the spec. The browser is stored first, since paintBrowser() looks it
    // up by that number.
    desktop().windowServer().setContentPainter(
        number, [this, number](cairo_t* cr, double w, double h) { paintBrowser(number, cr, w, h); });
    watchFolders();
    syncHost_->observe(folder);
    rememberRecent(browsers_[number]->folder());
    return number;
}

// Rewrites the recent list with this folder in front. A folder for which no bookmark can be made
// is not recorded.
void Finder::rememberRecent(const fs::path& folder) {
    auto bookmark = Bookmark::create(folder.string());
    if (!bookmark)
        return;
    Preferences prefs = Preferences::domain(Preferences::finderDomain);
    PrefValue::List recent;
    recent.push_back(PrefValue(PrefValue::Dictionary{{"name", PrefValue(FinderNames::displayName(folder))},
                                                     {"file-bookmark", PrefValue(*bookmark)}}));
    if (auto old = prefs.value("FXRecentFolders"); old && old->asList())
        for (const auto& entry : *old->asList()) {
            const auto* fields = entry.asDictionary();
            // The new entry already holds one place, so at most nine older ones follow. Entries
            // that are not dictionaries are dropped on the way.
            if (!fields || recent.size() >= 10)
                continue;
            auto it = fields->find("file-bookmark");
            // Two entries are the same folder when their bookmark data match, whatever their
            // names. Skipping the old one moves a revisited folder to the front without listing it
            // twice.
            if (it != fields->end() && it->second.asData() && *it->second.asData() == *bookmark)
                continue;
            recent.push_back(entry);
        }
    prefs.set("FXRecentFolders", PrefValue(recent));
}

uint32_t Finder::openFolder(const fs::path& folder) {
    // Nothing outside the simulated Mac is shown; a Mac beeps at a folder it cannot open.
    if (!SimRoot::current().resolve(folder)) {
        beep();
        return 0;
    }
    // A temporary browser is made only to put the path in the form folder() returns, so that the
    // comparison below does not miss an open window because the path was written differently.
    fs::path normal = FinderBrowser(folder, false).folder();
    for (auto& [number, b] : browsers_) {
        if (b->folder() == normal) {
            // A folder that already has a window gets that one brought forward, so opening it
            // twice gives the same number back.
            desktop().windowServer().raise(number);
            setKeyWindow(number);
            desktop().activate(pid());
            return number;
        }
    }
    uint32_t number = openBrowser(normal);
    desktop().activate(pid());
    return number;
}

// The first item decides which folder opens, and items lying elsewhere are left out of the
// selection. Returns 0 for an empty list or a refused folder.
uint32_t Finder::reveal(const std::vector<fs::path>& items) {
    if (items.empty())
        return 0;
    fs::path folder = items.front().parent_path();
    uint32_t window = openFolder(folder);
    if (FinderBrowser* b = browser(window)) {
        // The window may have been open already with an older listing, so it is read again before
        // files are selected by name.
        b->reload();
        std::vector<std::string> names;
        for (const auto& p : items)
            if (p.parent_path() == b->folder())
                names.push_back(p.filename().string());
        b->select(names);
        browserChanged(window);
    }
    return window;
}

// A null result is the usual test for "not a browser window": the desktop, info windows, dialogs
// and 0 all give it. The browser belongs to browsers_, so the pointer ends when windowClosed()
// erases the entry.
FinderBrowser* Finder::browser(uint32_t window) {
    auto it = browsers_.find(window);
    return it == browsers_.end() ? nullptr : it->second.get();
}

const FinderBrowser* Finder::browser(uint32_t window) const {
    auto it = browsers_.find(window);
    return it == browsers_.end() ? nullptr : it->second.get();
}

std::vector<uint32_t> Finder::browserWindows() const {
    std::vector<uint32_t> out;
    for (uint32_t n : windows())
        if (browsers_.count(n))
            out.push_back(n);
    return out;
}

// Prefers the key window; otherwise takes the first browser in the order of windows(), or 0 if
// there is none.
uint32_t Finder::frontBrowser() const {
    if (browsers_.count(keyWindow()))
        return keyWindow();
    auto list = browserWindows();
    return list.empty() ? 0 : list.front();
}

std::vector<uint32_t> Finder::standardWindows() const {
    std::vector<uint32_t> out;
    for (uint32_t n : windows())
        if (n != desktopWindow_ && (!menu_ || n != menu_->window))
            out.push_back(n);
    return out;
}

std::vector<uint32_t> Finder::infoWindows() const {
    std::vector<uint32_t> out;
    // The inspector is listed in infos_ too, because openInfoWindow() makes it, and has to be told
    // apart by its number.
    for (uint32_t n : windows())
        if (infos_.count(n) && n != inspector_)
            out.push_back(n);
    return out;
}

// To be called after a browser's folder, selection or scroll offset has changed. It brings the
// title, document URL, picture and folder watches into line with the browser's state.
void Finder::browserChanged(uint32_t window) {
    FinderBrowser* b = browser(window);
    if (!b)
        return;
    desktop().windowServer().setTitle(window, b->title());
    if (SimWindow* w = desktop().windowServer().window(window)) {
        std::string document = fileURL(b->folder(), true);
        // The window's document still names the folder shown last time. A difference means
        // navigation and not just a new selection, so the recent list is not rewritten at each
        // click.
        if (w->spec.document != document) {
            syncHost_->observe(b->folder());
            rememberRecent(b->folder());
        }
        w->spec.document = document;
    }
    desktop().windowServer().contentChanged(window);
    watchFolders();
}

// Drops whatever was tied to the window, so no rename, dialog or menu outlives the place where it
// is shown. A rename on the desktop carries window 0 and is not ended by another window closing.
void Finder::windowClosed(uint32_t window) {
    browsers_.erase(window);
    infos_.erase(window);
    if (inspector_ == window)
        inspector_ = 0;
    if (rename_ && rename_->window == window)
        rename_.reset();
    if (goTo_ && goTo_->window == window)
        goTo_.reset();
    if (confirm_ && confirm_->window == window)
        confirm_.reset();
    if (menu_ && menu_->window == window)
        menu_.reset();
    SimApp::windowClosed(window);
    // Without this, commands would have no key window after the last one closes. The watches are
    // brought up to date afterwards, when the closed browser is already out of browsers_ and its
    // folder no longer counts as wanted.
    if (keyWindow() == 0 && desktopWindow_)
        setKeyWindow(desktopWindow_);
    watchFolders();
}

void Finder::keyWindowLeft(uint32_t window) {
    SimApp::keyWindowLeft(window);
    // With no window left on screen, the desktop takes the keys.
    if (keyWindow() == 0 && desktopWindow_)
        setKeyWindow(desktopWindow_);
}

void Finder::refresh() {
    // The desktop is repainted only if its listing reports a change; the browsers below are
    // reloaded and repainted each time.
    if (desktopIcons_ && desktopIcons_->refresh() && desktopWindow_)
        desktop().windowServer().contentChanged(desktopWindow_);
    saveDesktopPositions();
    for (auto& [number, b] : browsers_) {
        std::error_code ec;
        if (!fs::is_directory(b->folder(), ec)) {
            // The folder went away: Finder shows its nearest existing parent.
            fs::path p = b->folder();
            // The root has no relative part, so the climb ends there at the latest even if nothing
            // on the way exists. For "/a/b/c" with only "/a" left, it stops at "/a".
            while (p.has_relative_path() && !fs::is_directory(p, ec))
                p = p.parent_path();
            b->go(p);
        } else {
            b->reload();
        }
        desktop().windowServer().setTitle(number, b->title());
        desktop().windowServer().contentChanged(number);
    }
}

FinderIconStore Finder::iconStore() const {
    return FinderIconStore(homeFolder() / "Library" / "Application Support" / "com.apple.finder" /
                           "Icon Positions");
}

void Finder::saveDesktopPositions() {
    if (!desktopIcons_)
        return;
    auto now = desktopIcons_->positions();
    // Makes the call cheap enough to follow any change of the desktop: equal positions write
    // nothing.
    if (now == savedPositions_)
        return;
    // Kept in memory even when the write fails, so a full disk is not retried on every change.
    iconStore().save(desktopIcons_->folder(), now);
    savedPositions_ = std::move(now);
}

void Finder::volumesChanged() {
    if (!desktopIcons_)
        return;
    std::vector<FinderDesktop::Volume> volumes;
    for (const auto& v : desktop().workspace().volumes())
        volumes.push_back({v.name, v.path});
    desktopIcons_->setVolumes(std::move(volumes));
    refresh();
}

// True for the mount point itself and not for a path inside it. The cast is needed because this
// const method uses the non-const desktop().
bool Finder::isVolumeRoot(const fs::path& path) const {
    for (const auto& v : const_cast<Finder*>(this)->desktop().workspace().volumes())
        if (v.path == path)
            return true;
    return false;
}

std::vector<fs::path> Finder::withoutVolumes(std::vector<fs::path> items) const {
    items.erase(
        std::remove_if(items.begin(), items.end(), [this](const fs::path& p) { return isVolumeRoot(p); }),
        items.end());
    return items;
}

std::vector<fs::path> Finder::insideRoot(std::vector<fs::path> items) const {
    SimRoot root = SimRoot::current();
    size_t before = items.size();
    std::erase_if(items, [&](const fs::path& p) { return !root.holdsItem(p); });
    // One beep covers the whole batch, however many items were refused, and the command goes on
    // with the rest.
    if (items.size() != before)
        beep();
    return items;
}

// The flag tells a changed sort order, which is also stored as a preference, from a moved icon,
// which concerns the position file alone.
void Finder::desktopChanged(bool arrangementChanged) {
    if (desktopWindow_)
        desktop().windowServer().contentChanged(desktopWindow_);
    saveDesktopPositions();
    if (!arrangementChanged || !desktopIcons_)
        return;
    Preferences prefs = Preferences::domain(Preferences::finderDomain);
    PrefValue::Dictionary view;
    // The stored dictionaries are copied and a single key is replaced in them, so the neighbours
    // that start() reads, such as "iconSize" and "GroupBy", survive the write.
    if (auto v = prefs.value("DesktopViewSettings"); v && v->asDictionary())
        view = *v->asDictionary();
    PrefValue::Dictionary icons;
    if (auto it = view.find("IconViewSettings"); it != view.end() && it->second.asDictionary())
        icons = *it->second.asDictionary();
    icons.insert_or_assign("arrangeBy", PrefValue(preferenceName(desktopIcons_->arrangement())));
    view.insert_or_assign("IconViewSettings", PrefValue(icons));
    prefs.set("DesktopViewSettings", PrefValue(view));
}

// ---- Watching folders --------------------------------------------------------------------

void Finder::watchFolders() {
    // The descriptor is made on first need. If that fails it stays negative, so the next call
    // tries again. It is non-blocking because folderEvent() reads until nothing is left, and a
    // blocking read would then hang the run loop.
    if (inotify_ < 0) {
        inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotify_ < 0)
            return;
        watchSource_ = RunLoop::main().addFdSource(inotify_, [this] { folderEvent(); });
    }
    std::vector<fs::path> wanted;
    if (desktopIcons_)
        wanted.push_back(desktopIcons_->folder());
    for (auto& [n, b] : browsers_)
        wanted.push_back(b->folder());
    // The system's folder holds the extension registry, which Finder follows as it changes.
    std::error_code ec;
    if (fs::is_directory(currentHome().system(), ec))
        wanted.push_back(currentHome().system());
    // Watches whose folder is no longer shown are removed first. When two windows show one folder
    // and one closes, the folder is still in the wanted list and its single watch stays.
    for (auto it = watches_.begin(); it != watches_.end();) {
        if (std::find(wanted.begin(), wanted.end(), it->second) == wanted.end()) {
            inotify_rm_watch(inotify_, it->first);
            it = watches_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& folder : wanted) {
        // Also catches repeats within the wanted list, as when a browser shows the desktop's
        // folder: the first pass adds the watch and the second finds it.
        bool known = false;
        for (auto& [wd, p] : watches_)
            known |= p == folder;
        if (known)
            continue;
        // Waiting for a written file to be closed gives one event when the writing ends instead of
        // one for each write. The two SELF events tell that the folder itself was deleted or
        // moved, which refresh() answers by going to a parent.
        int wd = inotify_add_watch(inotify_, folder.c_str(),
                                   IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                       IN_DELETE_SELF | IN_MOVE_SELF);
        // A folder that cannot be watched is not recorded, so the next call tries it again.
        if (wd >= 0)
            watches_[wd] = folder;
    }
}

void Finder::folderEvent() {
    // The events are read only to empty the queue, which would otherwise keep the descriptor
    // readable and call this again at once. What they say does not matter, because everything
    // shown is listed anew; many events in one go cost one refresh.
    char buffer[4096];
    while (::read(inotify_, buffer, sizeof buffer) > 0) {
    }
    syncHost_->sync();
    refresh();
}

// ---- Geometry ----------------------------------------------------------------------------

Rect Finder::sidebarArea(uint32_t window) const {
    const SimWindow* w = const_cast<Finder*>(this)->desktop().windowServer().window(window);
    if (!w)
        return {};
    // In window points, counted from the window's top with its title bar. The visible bars are
    // taken off the bottom, and contentArea() borrows the resulting height, so both columns end on
    // the same line.
    double bottom = w->frame.height() - (settings_.showPathbar ? barHeight : 0) -
                    (settings_.showStatusBar ? barHeight : 0);
    return {0, toolbarBottom, sidebarWidth, bottom - toolbarBottom};
}

Rect Finder::contentArea(uint32_t window) const {
    const SimWindow* w = const_cast<Finder*>(this)->desktop().windowServer().window(window);
    if (!w)
        return {};
    Rect side = sidebarArea(window);
    return {sidebarWidth, toolbarBottom, w->frame.width() - sidebarWidth, side.height()};
}

Rect Finder::itemsArea(uint32_t window) const {
    const FinderBrowser* b = browser(window);
    Rect area = contentArea(window);
    // The list's column header stays in place while the rows scroll, so it is cut from the top of
    // the area. The height stops at zero for a window too low to show a row.
    if (b && b->view == FinderViewStyle::list)
        return {area.minX(), area.minY() + listHeaderHeight, area.width(),
                std::max(0.0, area.height() - listHeaderHeight)};
    return area;
}

double Finder::maxScroll(uint32_t window) const {
    const FinderBrowser* b = browser(window);
    if (!b || b->items().empty())
        return 0;
    const Rect area = itemsArea(window);
    double height;
    if (b->view == FinderViewStyle::list) {
        height = double(b->items().size()) * listRowHeight;
    } else {
        // The column count has to be worked out as in itemFrame(), or the range would not fit the
        // rows as placed. At least one column is assumed, which also avoids dividing by zero in a
        // narrow window.
        const size_t columns = size_t(std::max(1, static_cast<int>((area.width() - 20) / iconCell.width)));
        // Rounds the rows up: 7 items in 3 columns give (7 + 2) / 3 = 3 rows. The 20 points are
        // the margins of 10 above and below the grid.
        height = 20 + double((b->items().size() + columns - 1) / columns) * iconCell.height;
    }
    return std::max(0.0, height - area.height());
}

// The stored offset can lie beyond the end after the window grew or files went away. It is clamped
// when read, so painting, hit tests and scrolling work from the same valid value without each
// resize having to correct it.
double Finder::scrollOffset(uint32_t window) const {
    const FinderBrowser* b = browser(window);
    return b ? std::clamp(b->scrollY, 0.0, maxScroll(window)) : 0;
}

// The one place where an index becomes a position; painting, hit tests and revealItem() all use
// it, so they agree. The scroll offset is already subtracted, and the frame may lie outside the
// visible area. An unknown window or index gives an empty rectangle.
Rect Finder::itemFrame(uint32_t window, size_t index) const {
    const FinderBrowser* b = browser(window);
    if (!b || index >= b->items().size())
        return {};
    Rect area = itemsArea(window);
    const double scroll = scrollOffset(window);
    if (b->view == FinderViewStyle::list)
        return {area.minX(), area.minY() + index * listRowHeight - scroll, area.width(), listRowHeight};
    int columns = std::max(1, static_cast<int>((area.width() - 20) / iconCell.width));
    // Items run along the rows: with 3 columns, index 5 lands in column 2 of row 1, both counted
    // from zero.
    int column = static_cast<int>(index) % columns, row = static_cast<int>(index) / columns;
    return {area.minX() + 10 + column * iconCell.width, area.minY() + 10 + row * iconCell.height - scroll,
            iconCell.width, iconCell.height};
}

bool Finder::itemShown(uint32_t window, size_t index) const {
    const Rect r = itemFrame(window, index), area = itemsArea(window);
    // The half point on either side allows for rounding, so a row that exactly fills the edge
    // still counts as wholly shown. An index out of range gives an empty frame and therefore
    // false.
    return !r.isEmpty() && r.minY() >= area.minY() - 0.5 && r.maxY() <= area.maxY() + 0.5;
}

void Finder::revealItem(uint32_t window, size_t index) {
    FinderBrowser* b = browser(window);
    const Rect r = itemFrame(window, index), area = itemsArea(window);
    if (!b || r.isEmpty())
        return;
    // The least scroll that shows the whole item, with the icon grid's margin about it, so that
    // the first and the last row show the grid's edge too.
    const double margin = b->view == FinderViewStyle::list ? 0 : 10;
    double scroll = scrollOffset(window);
    // For an icon whose top is at 95 in an area that begins at 100, with the margin of 10, the
    // offset shrinks by 100 - 85 = 15. An item already in full view changes nothing.
    if (r.minY() - margin < area.minY())
        scroll -= area.minY() - (r.minY() - margin);
    else if (r.maxY() + margin > area.maxY())
        scroll += r.maxY() + margin - area.maxY();
    b->scrollY = std::clamp(scroll, 0.0, maxScroll(window));
}

void Finder::scrollEvent(uint32_t window, Point, const Event& event) {
    FinderBrowser* b = browser(window);
    if (!b)
        return;
    // A positive delta shows what is above, as the content follows the fingers.
    double points = event.doubleValue(EventField::scrollPointDeltaAxis1);
    // Devices that report no point distance give whole lines instead, and one line then moves the
    // content by one list row.
    if (points == 0)
        points = double(event.integerValue(EventField::scrollDeltaAxis1)) * listRowHeight;
    const double before = scrollOffset(window);
    // From an offset of 30, a delta of +50 would lead to -20 and stops at 0. Pushing on at either
    // end changes nothing and so causes no repaint.
    b->scrollY = std::clamp(before - points, 0.0, maxScroll(window));
    if (b->scrollY != before)
        desktop().windowServer().contentChanged(window);
}

std::optional<size_t> Finder::itemAt(uint32_t window, Point local) const {
    const FinderBrowser* b = browser(window);
    if (!b)
        return std::nullopt;
    const Rect area = itemsArea(window);
    // Rows that have scrolled under the header still have frames there, so the point is tested
    // against the visible area first. Otherwise a click on the header could pick a hidden item.
    if (!area.contains(local))
        return std::nullopt;
    for (size_t i = 0; i < b->items().size(); ++i) {
        Rect r = itemFrame(window, i);
        // Frames go down the window as the index rises, so items above the view are skipped and
        // the first one below it ends the search. paintBrowser() uses the same two tests.
        if (r.maxY() <= area.minY())
            continue;
        if (r.minY() >= area.maxY())
            break;
        if (b->view == FinderViewStyle::list) {
            // Only the name column counts in a list, as in Finder.
            r.size.width = std::min(r.width(), 300.0);
        }
        if (r.contains(local))
            return i;
    }
    return std::nullopt;
}

std::vector<Finder::SidebarLine> Finder::sidebarLines() const {
    const fs::path home = homeFolder();
    std::vector<SidebarLine> lines;
    // Lays the sidebar out from the top with a running y: headings take 20 points and places 22.
    // "Downloads", the third place, thus starts 4 + 20 + 44 = 68 points below the toolbar. The
    // painter and the mouse both read these frames, so a drawn line and its clickable area
    // coincide.
    double y = toolbarBottom + 4;
    auto heading = [&](const char* title) {
        lines.push_back({title, std::nullopt, {0, y, sidebarWidth, 20}});
        y += 20;
    };
    auto place = [&](const fs::path& folder, std::string title) {
        lines.push_back({std::move(title), folder, {0, y, sidebarWidth, 22}});
        y += 22;
    };
    heading("Favorites");
    for (const fs::path& folder :
         {home / "Desktop", home / "Documents", home / "Downloads", home, home / "Applications"})
        place(folder, FinderNames::displayName(folder));
    y += 8;
    heading("Locations");
    place(SimRoot::current().mapped("/"), FinderNames::diskName);
    return lines;
}

std::vector<Finder::SidebarLine> Finder::sidebarPlaces() const {
    std::vector<SidebarLine> places = sidebarLines();
    // Headings are the lines without a folder. They are removed after the layout, so the places
    // keep the frames they are drawn at, and callers may dereference the folder.
    std::erase_if(places, [](const SidebarLine& l) { return !l.folder; });
    return places;
}

// ---- Painting ----------------------------------------------------------------------------

void Finder::paintBrowser(uint32_t window, cairo_t* cr, double w, double h) const {
    // The window's frame leaves this fill to the painter, whatever follows.
    const SystemInk& ink = systemInk();
    fillRect(cr, 0, 0, w, h, ink.window);
    const FinderBrowser* b = browser(window);
    if (!b)
        return;
    const double top =
        toolbarBottom - WindowServer::titleBarHeight;  // content painter starts below the title bar
    fillRect(cr, 0, 0, w, top, ink.toolbar);
    text(cr, (b->canGoBack() ? "‹ " : "  ") + std::string(b->canGoForward() ? "›  " : "   ") + b->title(), 12,
         top / 2, w - 24, 12, systemDark() ? ink.label : 0x333333, false, true);
    // The path bar and status bar share the bottom of the window, path bar on top; a hidden one
    // takes no room.
    double bars = (settings_.showPathbar ? barHeight : 0) + (settings_.showStatusBar ? barHeight : 0);
    fillRect(cr, 0, top, sidebarWidth, h - top - bars, ink.sidebar);
    // The content painter starts below the title bar; the lines' frames are window points.
    for (const SidebarLine& line : sidebarLines()) {
        const double y = line.frame.midY() - WindowServer::titleBarHeight;
        if (line.folder)
            text(cr, line.title, 16, y, sidebarWidth - 24, 11, ink.label);
        else
            text(cr, line.title, 10, y, sidebarWidth - 20, 10, ink.secondary, false, true);
    }
    const double dy = -WindowServer::titleBarHeight;
    Rect area = contentArea(window);
    if (b->view == FinderViewStyle::list) {
        fillRect(cr, area.minX(), area.minY() + dy, area.width(), listHeaderHeight, ink.header);
        text(cr, "Name", area.minX() + 28, area.minY() + dy + listHeaderHeight / 2, 200, 11,
             systemDark() ? ink.secondary : 0x666666, false, true);
    }
    // The items scroll under the list's header, clipped to where they show.
    const Rect items = itemsArea(window);
    cairo_save(cr);
    cairo_rectangle(cr, items.minX(), items.minY() + dy, items.width(), items.height());
    cairo_clip(cr);
    for (size_t i = 0; i < b->items().size(); ++i) {
        // Item frames are in window points, so dy is added to each y below before drawing.
        Rect r = itemFrame(window, i);
        if (r.maxY() <= items.minY())
            continue;
        if (r.minY() >= items.maxY())
            break;
        const auto& item = b->items()[i];
        bool selected =
            std::find(b->selection().begin(), b->selection().end(), item.name) != b->selection().end();
        // What is drawn may differ from the file's name, for instance in its extension. Selection
        // and renaming therefore compare item.name and not this label.
        std::string label = FinderNames::shownName(item.name, item.isFolder, settings_.showAllExtensions);
        const bool renaming = rename_ && rename_->window == window && rename_->item.filename() == item.name;
        const std::string itemPath = (b->folder() / item.name).string();
        if (b->view == FinderViewStyle::list) {
            if (selected)
                fillRect(cr, r.minX(), r.minY() + dy, r.width(), r.height(), ink.accent);
            IconArt::paint(cr,
                           WorkspaceIcons::forItem(itemPath, item.isFolder, IconArt::devicePixels(cr, 16)),
                           r.minX() + 7, r.minY() + dy + 3, 16);
            if (renaming)
                paintRenameField(cr, r.minX() + 25, r.minY() + dy + 1, r.width() - 30, r.height() - 2, 12);
            else
                text(cr, label, r.minX() + 28, r.midY() + dy, r.width() - 36, 12,
                     selected ? 0xFFFFFF : ink.label);
        } else {
            if (selected) {
                setColour(cr, ink.accent, systemDark() ? 0.45 : 0.25);
                roundedRect(cr, r.minX() + 4, r.minY() + dy + 2, r.width() - 8, r.height() - 4, 6);
                cairo_fill(cr);
            }
            IconArt::paint(cr,
                           WorkspaceIcons::forItem(itemPath, item.isFolder, IconArt::devicePixels(cr, 48)),
                           r.midX() - 24, r.minY() + dy + 8, 48);
            if (renaming)
                paintRenameField(cr, r.minX() + 4, r.minY() + dy + 61, r.width() - 8, 18, 11);
            else
                text(cr, label, r.minX() + 4, r.minY() + dy + 70, r.width() - 8, 11, ink.label, true);
        }
    }
    cairo_restore(cr);
    double barY = h - bars;
    if (settings_.showPathbar) {
        fillRect(cr, 0, barY, w, barHeight, ink.bar);
        // The folder as the Mac names it: the disk, Users, the person's home, then the folders
        // inside it; the machine's own folders above the home never show.
        std::string path;
        // The relative path begins with ".." when the folder lies outside the home. Inside it,
        // "Documents/Work" becomes the parts Users, the home's name, Documents and Work. For the
        // home itself the relative path is ".", which the loop below leaves out.
        const fs::path inHome = b->folder().lexically_relative(homeFolder());
        const bool inside = !inHome.empty() && *inHome.begin() != "..";
        fs::path shown = inside ? fs::path("Users") / homeFolder().filename() / inHome : b->folder();
        for (const auto& part : shown)
            if (!part.empty() && part != "/" && part != ".")
                path += (path.empty() ? "" : " › ") + part.string();
        text(cr, FinderNames::diskName + std::string(path.empty() ? "" : " › ") + path, 8,
             barY + barHeight / 2, w - 16, 11, ink.secondary);
        barY += barHeight;
    }
    if (settings_.showStatusBar) {
        fillRect(cr, 0, barY, w, barHeight, ink.bar);
        text(cr, std::to_string(b->items().size()) + " items", 0, barY + barHeight / 2, w, 11, ink.secondary,
             true);
    }
    // A dialog opened from a browser is drawn by that browser as a sheet. One with a window of its
    // own is drawn by the painter that showGoTo() or askDelete() gave that window, hence the test
    // here and in the next block.
    if (goTo_ && !goTo_->ownWindow && goTo_->window == window) {
        setColour(cr, ink.sheet);
        roundedRect(cr, w / 2 - 200, 0, 400, 90, 8);
        cairo_fill_preserve(cr);
        setColour(cr, ink.sheetLine);
        cairo_stroke(cr);
        text(cr, "Go to Folder", w / 2 - 190, 18, 380, 12, ink.label, false, true);
        fillRect(cr, w / 2 - 190, 34, 380, 24, ink.field);
        text(cr, goTo_->field.text, w / 2 - 184, 46, 370, 12, ink.label);
    }
    if (confirm_ && !confirm_->ownWindow && confirm_->window == window) {
        setColour(cr, ink.sheet);
        roundedRect(cr, w / 2 - 200, 0, 400, 110, 8);
        cairo_fill_preserve(cr);
        setColour(cr, ink.sheetLine);
        cairo_stroke(cr);
        text(cr, confirmText(), w / 2 - 190, 30, 380, 12, ink.label, false, true);
        text(cr, confirm_->alert.empty() ? "Cancel    Delete" : "OK", w / 2 - 190, 80, 380, 12, ink.link);
    }
}

void Finder::paintDesktop(cairo_t* cr, double, double) const {
    if (!desktopIcons_)
        return;
    for (const auto& icon : desktopIcons_->icons()) {
        Rect f = desktopIcons_->frame(icon);
        double size = desktopIcons_->iconSize();
        if (icon.selected) {
            setColour(cr, 0x000000, 0.25);
            roundedRect(cr, f.minX(), f.minY(), f.width(), f.height(), 6);
            cairo_fill(cr);
        }
        // The icon's position is the middle of its art across. At size 64 the picture is 52 wide
        // and starts at x - 26; upward it sits two points above centre, nearer the top of the
        // cell.
        const double side = size - 12;
        const int pixels = IconArt::devicePixels(cr, side);
        const IconSurface art = icon.isVolume() ? WorkspaceIcons::forVolume(pixels)
                                                : WorkspaceIcons::forItem(desktopIcons_->path(icon).string(),
                                                                          icon.isFolder, pixels);
        IconArt::paint(cr, art, icon.position.x - size / 2 + 6, icon.position.y - size / 2 + 4, side);
        std::string label =
            icon.isVolume() ? icon.name
                            : FinderNames::shownName(icon.name, icon.isFolder, settings_.showAllExtensions);
        // Window 0 marks a rename that belongs to the desktop.
        if (rename_ && rename_->window == 0 && rename_->item.filename() == icon.name)
            paintRenameField(cr, f.minX(), f.maxY() - 19, f.width(), 18, 11);
        else
            text(cr, label, f.minX(), f.maxY() - 10, f.width(), 11, 0xFFFFFF, true, true);
    }
}

// ---- Keys --------------------------------------------------------------------------------

void Finder::keyEvent(const Event& event) {
    if (event.type() != EventType::keyDown)
        return;
    const uint16_t key = event.keyCode();
    const uint64_t mods = event.flags() & modifierMask;
    std::string typed = event.text();
    // Some events carry no text of their own; the key layout then supplies the character for the
    // key and the Shift state.
    if (typed.empty())
        typed = KeyLayout::text(key, mods & shift);

    // The order of these blocks is the order of precedence: menu, question, rename, go-to field,
    // then commands. Each block returns even for a key it ignores, so a shortcut pressed while a
    // question is open does not act on the files behind it.
    if (menu_) {
        if (key == Key::escape)
            closeContextMenu();
        return;
    }
    if (confirm_) {
        if (key == Key::escape)
            answerDelete(false);
        else if (key == Key::returnKey || key == Key::enter)
            answerDelete(true);
        return;
    }
    if (rename_) {
        if ((key == Key::returnKey || key == Key::enter) && mods == 0)
            commitRename();
        else if (key == Key::escape) {
            // The number is copied out first, because the reset destroys the object that holds it.
            // Escape leaves the file's name as it was.
            uint32_t w = rename_->window;
            rename_.reset();
            w ? browserChanged(w) : desktop().windowServer().contentChanged(desktopWindow_);
        } else if (rename_->field.keyDown(key, mods, typed)) {
            desktop().windowServer().contentChanged(rename_->window ? rename_->window : desktopWindow_);
        }
        return;
    }
    if (goTo_) {
        if ((key == Key::returnKey || key == Key::enter) && mods == 0)
            commitGoTo();
        else if (key == Key::escape)
            closeGoTo();
        else if (goTo_->field.keyDown(key, mods, typed) && goTo_->window)
            desktop().windowServer().contentChanged(goTo_->window);
        return;
    }
    command(key, mods);
}

// True means that the key is one of Finder's shortcuts, even if there was nothing for it to do.
// Browser-only shortcuts fall through to false when the desktop or a dialog is in front.
bool Finder::command(uint16_t key, uint64_t mods) {
    // A number other than 0 means that the key window is itself a browser. With an info window in
    // front, frontBrowser() names some other window, the two differ, and no browser is changed
    // behind the user's back.
    const uint32_t window = frontBrowser() == keyWindow() ? keyWindow() : 0;
    FinderBrowser* b = browser(window);
    auto& ws = desktop().windowServer();

    if (mods == cmd && key == Key::n) {
        openBrowser(homeFolder());
        return true;
    }
    if (mods == cmd && key == Key::w) {
        // The desktop has no close command, so Command-W leaves it alone.
        if (keyWindow() && keyWindow() != desktopWindow_)
            ws.close(keyWindow());
        return true;
    }
    if (mods == (cmd | shift) && key == Key::g) {
        showGoTo();
        return true;
    }
    if (mods == (cmd | shift) && key == Key::n) {
        newFolder();
        return true;
    }
    if (mods == cmd && key == Key::c) {
        copyItems();
        return true;
    }
    if (mods == cmd && key == Key::v) {
        pasteItems(false);
        return true;
    }
    if (mods == (cmd | opt) && key == Key::v) {
        pasteItems(true);
        return true;
    }
    if (mods == (cmd | opt) && key == Key::c) {
        copyPaths();
        return true;
    }
    if (mods == (cmd | opt) && key == Key::i) {
        toggleInspector();
        return true;
    }
    if (mods == cmd && key == Key::i) {
        openInfoWindows();
        return true;
    }
    if (mods == cmd && key == Key::a) {
        if (b) {
            std::vector<std::string> all;
            for (const auto& e : b->items())
                all.push_back(e.name);
            b->select(all);
            browserChanged(window);
        }
        return true;
    }
    if (mods == (cmd | opt) && key == Key::a) {
        if (b) {
            b->clearSelection();
            browserChanged(window);
        } else if (desktopIcons_) {
            // An empty name matches no icon and so clears the desktop's selection.
            desktopIcons_->select("");
            ws.contentChanged(desktopWindow_);
        }
        return true;
    }
    if (mods == cmd && key == Key::backspace) {
        moveToBin(targetSelection());
        return true;
    }
    if (mods == (cmd | opt) && key == Key::backspace) {
        // Deletes without passing through the Bin, so it only asks here; answerDelete() does the
        // removing. Volumes are taken out before the question, so its count covers what can really
        // go.
        auto items = withoutVolumes(targetSelection());
        if (!items.empty())
            askDelete(items);
        return true;
    }
    if (mods == 0 && (key == Key::returnKey || key == Key::enter)) {
        auto items = targetSelection();
        if (items.size() == 1)
            startRename(items.front());
        return true;
    }
    if (b && mods == cmd && key == Key::leftBracket) {
        if (b->back())
            browserChanged(window);
        return true;
    }
    if (b && mods == cmd && key == Key::rightBracket) {
        if (b->forward())
            browserChanged(window);
        return true;
    }
    // Shift is masked out here, so Command-Up and Shift-Command-Up do the same; Command-Down below
    // is treated alike.
    if (b && (mods & ~shift) == cmd && key == Key::up) {
        // The enclosing folder stops at the simulated Mac's root.
        SimRoot root = SimRoot::current();
        if (root.isRoot(b->folder()) || !root.resolve(b->folder().parent_path()))
            beep();
        else if (b->up())
            browserChanged(window);
        return true;
    }
    if ((mods & ~shift) == cmd && key == Key::down) {
        for (const auto& item : targetSelection())
            open(item, window);
        return true;
    }
    if (b && mods == 0 && (key == Key::down || key == Key::up || key == Key::left || key == Key::right)) {
        // Arrow keys move the selection through the items.
        const auto& items = b->items();
        if (items.empty())
            return true;
        // Moves from the last name in the selection; with nothing selected the first item is
        // taken.
        size_t at = 0;
        bool any = !b->selection().empty();
        if (any)
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i].name == b->selection().back())
                    at = i;
        bool forwardStep = key == Key::down || key == Key::right;
        // Stops at both ends instead of wrapping. With 5 items, Down on index 4 stays at 4. The
        // test for zero matters because the index is unsigned, and 0 - 1 would be a huge number.
        size_t next = !any ? 0 : forwardStep ? std::min(items.size() - 1, at + 1) : (at > 0 ? at - 1 : 0);
        b->select({items[next].name});
        // Scrolls before browserChanged() asks for the repaint, so the new selection is in view
        // when it is drawn.
        revealItem(window, next);
        browserChanged(window);
        return true;
    }
    // Everything else, plain Backspace among it, does nothing in Finder.
    return false;
}

// ---- Commands ----------------------------------------------------------------------------

fs::path Finder::targetFolder() const {
    // The folder that new folders and pastes go to. When the key window is not a browser, an info
    // window for example, the desktop's folder is meant; targetSelection() below follows the same
    // rule, so both speak of the same place.
    if (const FinderBrowser* b = browser(keyWindow()))
        return b->folder();
    return desktopIcons_ ? desktopIcons_->folder() : homeFolder() / "Desktop";
}

std::vector<fs::path> Finder::targetSelection() const {
    if (const FinderBrowser* b = browser(keyWindow()))
        return b->selectedPaths();
    return desktopIcons_ ? desktopIcons_->selectedPaths() : std::vector<fs::path>{};
}

void Finder::selectInTarget(const std::vector<std::string>& names) {
    if (FinderBrowser* b = browser(keyWindow())) {
        // The files have usually just been made, and names can be selected only once they are in
        // the listing, hence the reload first.
        b->reload();
        b->select(names);
        browserChanged(keyWindow());
    } else if (desktopIcons_) {
        desktopIcons_->refresh();
        // The desktop selects by a single name, so only the first of several is marked there.
        desktopIcons_->select(names.empty() ? "" : names.front());
        desktop().windowServer().contentChanged(desktopWindow_);
        saveDesktopPositions();
    }
}

void Finder::open(const fs::path& item, uint32_t window) {
    std::error_code ec;
    if (!SimRoot::current().resolve(item)) {
        beep();
        return;
    }
    if (fs::is_directory(item, ec)) {
        // A folder opens in place in the browser given. With window 0, or one that is not a
        // browser, openFolder() finds or makes a window for it.
        if (FinderBrowser* b = browser(window)) {
            b->go(item);
            browserChanged(window);
        } else {
            openFolder(item);
        }
        return;
    }
    // Recorded before the file is handed on, whichever way it goes. A function set in openFile
    // takes the place of the workspace.
    openedFiles.push_back(item);
    if (openFile)
        openFile(item);
    else
        Workspace::openFiles({item.string()});
}

void Finder::startRename(const fs::path& item) {
    // A volume's name is not a file name in its folder; renaming it is left out.
    if (isVolumeRoot(item))
        return;
    Rename r;
    // Zero stands for the desktop here and in the painting and key handling of the field.
    r.window = browser(keyWindow()) ? keyWindow() : 0;
    r.item = item;
    std::error_code ec;
    r.field.text = item.filename().string();
    // Selects from the start up to the stem's end, so in "report.txt" typing replaces "report" and
    // keeps the extension. Whether the item is a folder is passed along, as a folder's dot need
    // not begin an extension.
    r.field.anchor = 0;
    r.field.caret = FinderNames::stemLength(r.field.text, fs::is_directory(item, ec));
    rename_ = r;
    desktop().windowServer().contentChanged(r.window ? r.window : desktopWindow_);
}

void Finder::commitRename() {
    // Needs an open rename. It is copied and cleared before any work, so the repaints that follow
    // show the label again and not the field.
    Rename r = *rename_;
    rename_.reset();
    std::string name = r.field.text;
    // A slash would turn the name into a path into another folder, and "." and ".." are not names
    // a file can have. Such an entry, like an unchanged one, ends the edit without touching the
    // file.
    bool valid = !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
    std::error_code ec;
    if (valid && name != r.item.filename().string()) {
        fs::path to = r.item.parent_path() / name;
        // Both the old and the new path have to lie inside the simulated Mac before the disk is
        // changed.
        if (!SimRoot::current().holdsItem(r.item) || !SimRoot::current().holdsItem(to)) {
            beep();
            refresh();
            return;
        }
        // On POSIX systems a rename replaces an existing file without asking, so a name already in
        // use is left alone and the item keeps its own.
        if (!fs::exists(to, ec))
            fs::rename(r.item, to, ec);
        if (!ec && fs::exists(to, ec)) {
            if (r.window) {
                if (FinderBrowser* b = browser(r.window)) {
                    b->reload();
                    b->select({name});
                }
            } else if (desktopIcons_) {
                desktopIcons_->refresh();
                desktopIcons_->select(name);
            }
        }
    }
    refresh();
    desktop().itemsMoved();
}

void Finder::newFolder() {
    fs::path folder = targetFolder();
    if (!SimRoot::current().resolve(folder)) {
        beep();
        return;
    }
    std::string name = FinderNames::unusedName(folder, "untitled folder");
    std::error_code ec;
    // Also returns when the folder was not created although no error was set, so nothing is
    // selected or renamed that this call did not make.
    if (!fs::create_directory(folder / name, ec))
        return;
    // The selection comes first because it reloads the listing: the rename field is drawn in place
    // of the item's label and needs the new item to be there.
    selectInTarget({name});
    startRename(folder / name);
}

void Finder::moveToBin(const std::vector<fs::path>& selected) {
    // A volume never goes to the Bin: its root is not an item that can be moved.
    std::vector<fs::path> items = insideRoot(withoutVolumes(selected));
    if (items.empty())
        return;
    fs::path bin = homeFolder() / ".Trash";
    std::error_code ec;
    fs::create_directories(bin, ec);
    for (const auto& item : items) {
        // Asked for each item after the previous one has moved, so two items with the same name,
        // or one already in the Bin, get different names there instead of one replacing the other.
        std::string name = FinderNames::unusedName(bin, item.filename().string());
        moveItem(item, bin / name);
    }
    refresh();
    desktop().itemsMoved();
}

void Finder::askDelete(const std::vector<fs::path>& items) {
    Confirm c;
    c.items = items;
    // The question has two shapes: a sheet in the key window when that is a browser, or else a
    // dialog window of its own. Either way this returns at once, and the reply comes later through
    // answerDelete().
    if (uint32_t w = browser(keyWindow()) ? keyWindow() : 0) {
        c.window = w;
        confirm_ = c;
        desktop().windowServer().contentChanged(w);
        return;
    }
    WindowSpec spec;
    spec.title = "";
    spec.frame = {520, 300, 420, 150};
    spec.canFullScreen = false;
    spec.axSubrole = "AXDialog";
    // Set before the window opens, because the painter takes its text from confirm_. The window's
    // number is added afterwards, when it is known.
    confirm_ = c;
    confirm_->ownWindow = true;
    spec.painter = [this](cairo_t* cr, double w, double) {
        text(cr, confirmText(), 12, 30, w - 24, 12, systemInk().label, false, true);
    };
    confirm_->window = openWindow(spec);
}

void Finder::showAlert(const std::string& message) {
    // An open question is not overwritten by an alert; the message is then dropped.
    if (confirm_)
        return;
    // Borrows the delete question with an empty item list, so answering it removes nothing. The
    // message also makes confirmText() and the sheet's button switch to their alert form.
    askDelete({});
    confirm_->alert = message;
    desktop().windowServer().contentChanged(confirm_->window);
}

std::string Finder::confirmText() const {
    if (!confirm_)
        return {};
    if (!confirm_->alert.empty())
        return confirm_->alert;
    if (confirm_->items.size() == 1)
        return "Are you sure you want to delete \u201c" + confirm_->items.front().filename().string() +
               "\u201d?";
    return "Are you sure you want to delete these " + std::to_string(confirm_->items.size()) + " items?";
}

void Finder::answerDelete(bool confirmed) {
    // Needs an open question. The copy keeps the items and window number after the reset, which
    // comes before the close so that windowClosed() finds no question left to clear.
    Confirm c = *confirm_;
    confirm_.reset();
    if (c.ownWindow)
        desktop().windowServer().close(c.window);
    else
        desktop().windowServer().contentChanged(c.window);
    if (confirmed) {
        std::error_code ec;
        // The items are checked against the simulated Mac once more at the moment of deletion, as
        // links may have changed since the question was put. remove_all deletes a link itself and
        // not what it points to.
        for (const auto& item : insideRoot(c.items))
            fs::remove_all(item, ec);
    }
    refresh();
}

void Finder::copyItems() {
    auto items = targetSelection();
    if (items.empty())
        return;
    std::vector<std::string> urls;
    std::string names;
    std::error_code ec;
    for (const auto& p : items) {
        // The folder flag puts the closing slash on the URL; pathFromFileURL() takes it off again
        // when pasting.
        urls.push_back(fileURL(p, fs::is_directory(p, ec)));
        names += (names.empty() ? "" : "\r") + p.filename().string();
    }
    FinderClipboard::writeFiles(urls, names);
}

void Finder::pasteItems(bool move) {
    fs::path folder = targetFolder();
    SimRoot root = SimRoot::current();
    if (!root.resolve(folder)) {
        beep();
        return;
    }
    std::vector<std::string> pasted;
    for (const auto& url : FinderClipboard::readFiles()) {
        auto from = pathFromFileURL(url);
        std::error_code ec;
        // Entries that are not local files, or that have gone since they were copied, are passed
        // over without a beep.
        if (!from || !fs::exists(*from, ec))
            continue;
        // Files from outside the simulated Mac are not brought in (a copy follows links, so
        // what a link leads to must be inside too).
        if (!root.holdsItem(*from) || !root.resolve(*from)) {
            beep();
            continue;
        }
        CopyStatus status = CopyStatus::copied;
        // A volume's root cannot be moved, so for it a requested move becomes a copy.
        if (move && !isVolumeRoot(*from)) {
            // Moving a file to where it already lies would only give it a new unused name, so it
            // is left as it is.
            if (from->parent_path() == folder)
                continue;
            std::string name = FinderNames::unusedName(folder, from->filename().string());
            status = moveItem(*from, folder / name);
            if (status == CopyStatus::copied)
                pasted.push_back(name);
        } else {
            std::string base = from->filename().string();
            // A copy beside its original gets " copy" before the extension: "report.txt" has a
            // stem of 6 characters and becomes "report copy.txt". unusedName() then deals with an
            // earlier copy of that name.
            if (from->parent_path() == folder) {
                size_t stem = FinderNames::stemLength(base, fs::is_directory(*from, ec));
                base = base.substr(0, stem) + " copy" + base.substr(stem);
            }
            std::string name = FinderNames::unusedName(folder, base);
            status = mac::FileManager::copyItem(*from, folder / name).status;
            if (status == CopyStatus::copied)
                pasted.push_back(name);
        }
        // Ends the whole paste at this item. Those already pasted stay, and the refresh shows them
        // before the alert goes up.
        if (status == CopyStatus::intoItself) {
            refresh();
            showAlert("The folder \u201c" + from->filename().string() + "\u201d can\u2019t be " +
                      (move ? "moved" : "copied") + " into itself.");
            return;
        }
    }
    refresh();
    if (!pasted.empty())
        selectInTarget(pasted);
    if (move)
        desktop().itemsMoved();
}

void Finder::copyPaths() {
    auto items = targetSelection();
    if (items.empty())
        return;
    std::string text;
    for (const auto& p : items)
        text += (text.empty() ? "" : "\n") + p.string();
    FinderClipboard::writeText(text);
}

uint32_t Finder::openInfoWindow(const std::vector<fs::path>& items, const std::string& title) {
    WindowSpec spec;
    spec.title = title;
    // Info windows step left and down by the number already open and start over after six: the
    // third opens at (940, 138).
    spec.frame = {1000 - 30.0 * static_cast<double>(infos_.size() % 6), 90 + 24.0 * (infos_.size() % 6), 265,
                  420};
    spec.canFullScreen = false;
    // Title and items are captured by value, as the window outlives this call. The sizes are read
    // at each painting, so they follow the files.
    spec.painter = [title, items](cairo_t* cr, double w, double) {
        const SystemInk& ink = systemInk();
        fillRect(cr, 0, 0, w, 600, systemDark() ? ink.toolbar : 0xF2F2F2);
        text(cr, title, 12, 18, w - 24, 12, ink.label, false, true);
        double y = 44;
        for (const auto& p : items) {
            std::error_code ec;
            // Only regular files have a size here; folders show 0, and so does a file that cannot
            // be read, for which file_size would return the largest possible number.
            auto size = fs::is_regular_file(p, ec) ? fs::file_size(p, ec) : 0;
            text(cr, p.filename().string() + "  " + std::to_string(ec ? 0 : size) + " bytes", 12, y, w - 24,
                 11, systemDark() ? ink.secondary : 0x444444);
            y += 18;
        }
    };
    uint32_t number = openWindow(spec);
    infos_[number] = {items};
    return number;
}

void Finder::openInfoWindows() {
    auto items = targetSelection();
    // With nothing selected, the info is about the folder in view.
    if (items.empty())
        items.push_back(targetFolder());
    for (const auto& p : items)
        openInfoWindow({p}, p.filename().string() + " Info");
}

void Finder::toggleInspector() {
    if (inspector_) {
        // Closing leads to windowClosed(), which sets inspector_ back to 0, so the next call opens
        // a new one.
        desktop().windowServer().close(inspector_);
        return;
    }
    auto items = targetSelection();
    if (items.empty())
        items.push_back(targetFolder());
    // Unlike openInfoWindows(), which opens one window per item, the inspector puts the whole
    // selection in one: three items give "3 items Info".
    std::string title = items.size() == 1 ? items.front().filename().string() + " Info"
                                          : std::to_string(items.size()) + " items Info";
    uint32_t previousKey = keyWindow();
    inspector_ = openInfoWindow(items, title);
    // The inspector floats beside the windows and leaves the keys where they were.
    if (previousKey)
        setKeyWindow(previousKey);
}

void Finder::showGoTo() {
    GoTo g;
    if (uint32_t w = browser(keyWindow()) ? keyWindow() : 0) {
        g.window = w;
        goTo_ = g;
        desktop().windowServer().contentChanged(w);
        return;
    }
    WindowSpec spec;
    spec.title = "Go to Folder";
    spec.frame = {520, 200, 440, 110};
    spec.canFullScreen = false;
    spec.axSubrole = "AXDialog";
    // Set before the window opens, since the painter reads the field's text from it. The painter
    // still checks goTo_, because closeGoTo() clears it before the window is gone.
    goTo_ = g;
    goTo_->ownWindow = true;
    spec.painter = [this](cairo_t* cr, double w, double) {
        fillRect(cr, 8, 12, w - 16, 24, systemInk().field);
        text(cr, goTo_ ? goTo_->field.text : "", 14, 24, w - 28, 12, systemInk().label);
    };
    goTo_->window = openWindow(spec);
    desktop().activate(pid());
}

void Finder::closeGoTo() {
    GoTo g = *goTo_;
    // Cleared first, so that windowClosed() has nothing left to clear and a sheet's repaint no
    // longer draws it.
    goTo_.reset();
    if (g.ownWindow)
        desktop().windowServer().close(g.window);
    else
        desktop().windowServer().contentChanged(g.window);
}

void Finder::commitGoTo() {
    // A copy, because closeGoTo() below destroys the original while its window number is still
    // needed.
    GoTo g = *goTo_;
    std::string typed = trimmed(g.field.text);
    // "/" and other absolute paths name the simulated Mac's own folders, never the machine's.
    const fs::path asTyped = expandTilde(typed);
    fs::path target = typed.empty() ? fs::path() : SimRoot::current().mapped(asTyped);
    std::error_code ec;
    if (typed.empty() || !target.is_absolute() || !fs::exists(target, ec)) {
        // Finder keeps the field open when the folder cannot be found; one of the machine's
        // own folders is refused with a beep.
        if (!typed.empty() && asTyped.is_absolute() && fs::exists(asTyped, ec))
            beep();
        return;
    }
    // The path exists but, with links followed, leads out of the simulated Mac. The field stays
    // open for another try.
    if (!SimRoot::current().resolve(target)) {
        // Outside the simulated Mac: a folder it cannot open.
        beep();
        return;
    }
    closeGoTo();
    // When a file is named, its parent folder is shown with the file selected.
    fs::path folder = fs::is_directory(target, ec) ? target : target.parent_path();
    // A go-to dialog's own window has been closed by now, so 0 sends the folder to openFolder(). A
    // sheet's browser navigates in place.
    uint32_t window = g.ownWindow ? 0 : g.window;
    if (FinderBrowser* b = browser(window)) {
        b->go(folder);
        if (folder != target)
            b->select({target.filename().string()});
        browserChanged(window);
    } else {
        window = openFolder(folder);
        if (FinderBrowser* nb = browser(window); nb && folder != target) {
            nb->select({target.filename().string()});
            browserChanged(window);
        }
    }
}

// ---- Mouse -------------------------------------------------------------------------------

void Finder::mouseEvent(uint32_t window, Point local, const Event& event) {
    // Two kinds of coordinates are in use: local points count from the window's corner, while
    // event.location() is on the whole desktop and is what drags and the desktop's icons use.
    const EventType type = event.type();
    if (menu_ && (window == menu_->window || (menu_->submenuWindow && window == menu_->submenuWindow))) {
        menuMouse(window, local, event);
        return;
    }
    // A press outside closes the menu and then carries on as an ordinary press, so one click both
    // dismisses the menu and selects.
    if (menu_ && (type == EventType::leftMouseDown || type == EventType::rightMouseDown))
        closeContextMenu();
    if (type == EventType::mouseMoved)
        return;
    if (window == desktopWindow_ && desktopIcons_) {
        const FinderDesktop::Icon* icon = desktopIcons_->iconAt(event.location());
        if (type == EventType::leftMouseDown) {
            if (rename_)
                commitRename();
            setKeyWindow(desktopWindow_);
            desktopIcons_->select(icon ? icon->name : "");
            dragIcon_ = icon ? icon->name : "";
            dragStart_ = event.location();
            desktop().windowServer().contentChanged(desktopWindow_);
        } else if (type == EventType::leftMouseUp && !dragIcon_.empty()) {
            Point p = event.location();
            double dx = p.x - dragStart_.x, dy = p.y - dragStart_.y;
            // Takes the name and empties dragIcon_ in one step, so a release without a new press
            // does nothing.
            const std::string name = std::exchange(dragIcon_, std::string());
            const auto* moved = desktopIcons_->icon(name);
            // Movements of up to 3 points count as a click with an unsteady hand. The icon is
            // looked up again, as its file may have gone during the drag.
            if (moved && (std::abs(dx) > 3 || std::abs(dy) > 3)) {
                // Released over a folder or a browser window, the item goes there; anywhere else
                // on the desktop only its icon moves.
                const fs::path item = desktopIcons_->path(*moved);
                const auto into = moved->isVolume() ? std::nullopt : dropFolderAt(p, {item});
                // A drop on the desktop's own folder is no move of the file and falls through to
                // moving the icon.
                if (into && *into != desktopIcons_->folder()) {
                    dropItems({item}, *into);
                    return;
                }
                // Adds the distance dragged instead of taking the pointer's position, so the icon
                // does not jump: at (100, 100), pressed at (110, 105) and released at (160, 105),
                // it ends at (150, 100).
                desktopIcons_->setPosition(name, {moved->position.x + dx, moved->position.y + dy});
            }
            desktopChanged(false);
        } else if (type == EventType::rightMouseDown) {
            setKeyWindow(desktopWindow_);
            if (icon)
                desktopIcons_->select(icon->name);
            showContextMenu(desktopWindow_, event.location(), icon != nullptr);
        }
        return;
    }
    FinderBrowser* b = browser(window);
    if (!b)
        return;
    if (type == EventType::leftMouseDragged || type == EventType::leftMouseUp) {
        // Set only by a left press on an item, so dragging from the sidebar or empty space has no
        // effect.
        if (!itemDrag_)
            return;
        const Point p = event.location();
        // Once past 3 points the drag counts as moved, even if the pointer comes back to where it
        // began.
        if (std::abs(p.x - itemDrag_->start.x) > 3 || std::abs(p.y - itemDrag_->start.y) > 3)
            itemDrag_->moved = true;
        if (type == EventType::leftMouseUp) {
            // Taken out of the member and cleared before the drop, which refreshes the browsers
            // and may raise an alert.
            const ItemDrag drag = std::move(*itemDrag_);
            itemDrag_.reset();
            if (drag.moved)
                if (const auto into = dropFolderAt(p, drag.items))
                    dropItems(drag.items, *into);
        }
        return;
    }
    if (type == EventType::leftMouseDown || type == EventType::rightMouseDown) {
        itemDrag_.reset();
        // Done before itemAt(): committing reloads and may reorder the listing, and an index found
        // earlier could then name another item.
        if (rename_)
            commitRename();
        setKeyWindow(window);
        auto index = itemAt(window, local);
        if (index) {
            const std::string& name = b->items()[*index].name;
            std::vector<std::string> sel = b->selection();
            bool already = std::find(sel.begin(), sel.end(), name) != sel.end();
            if (event.flags() & (cmd | shift)) {
                if (already)
                    std::erase(sel, name);
                else
                    sel.push_back(name);
                b->select(sel);
            } else if (!already || type == EventType::leftMouseDown) {
                // A right press on an item that is already selected keeps the whole selection, so
                // the menu applies to all of it. On another item it selects that one alone.
                if (!(type == EventType::rightMouseDown && already))
                    b->select({name});
            }
            if (type == EventType::leftMouseDown && event.integerValue(EventField::mouseClickState) >= 2)
                open(b->folder() / name, window);
            else if (type == EventType::leftMouseDown)
                itemDrag_ = ItemDrag{b->selectedPaths(), event.location()};
        } else if (contentArea(window).contains(local)) {
            // A right press on empty space leaves the selection as it was.
            if (type == EventType::leftMouseDown)
                b->clearSelection();
        } else if (sidebarArea(window).contains(local) && type == EventType::leftMouseDown) {
            for (const SidebarLine& line : sidebarPlaces())
                if (line.frame.contains(local)) {
                    if (SimRoot::current().resolve(*line.folder))
                        b->go(*line.folder);
                    else
                        beep();
                }
        }
        browserChanged(window);
        if (type == EventType::rightMouseDown && contentArea(window).contains(local)) {
            const SimWindow* w = desktop().windowServer().window(window);
            Point global{w->frame.minX() + local.x, w->frame.minY() + local.y};
            // Comes last, when the key window and selection are settled, because the menu's
            // actions look them up. The menu is placed in desktop coordinates, hence the sum
            // above.
            showContextMenu(window, global, index.has_value());
        }
    }
}

// ---- Dragging items ----------------------------------------------------------------------

namespace {

// Whether `inner` is `outer` or lies inside it, by their parts.
bool finderDropWithin(const fs::path& inner, const fs::path& outer) {
    // Compares whole path parts, so "/a/bc" is not within "/a/b", as a comparison of text would
    // have it. Reaching the end of outer means that all its parts matched; a path counts as within
    // itself.
    auto [end, unused] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return end == outer.end();
}

// A path with its folder's links resolved; its last part is taken as it is.
fs::path finderDropResolved(const fs::path& item) {
    std::error_code ec;
    // The last part is not resolved because moving a link moves the link and not its target. If
    // the parent cannot be resolved, it is used as written.
    const fs::path parent = fs::weakly_canonical(item.parent_path(), ec);
    return (ec ? item.parent_path() : parent) / item.filename();
}

}  // namespace

std::optional<fs::path> Finder::dropFolderAt(Point global, const std::vector<fs::path>& dragged) const {
    const auto& ws = const_cast<Finder*>(this)->desktop().windowServer();
    // Only the window under the pointer counts, and it must be Finder's own. nullopt means that
    // there is nowhere to drop.
    const SimWindow* w = ws.window(ws.windowAt(global));
    if (!w || w->ownerPid != pid())
        return std::nullopt;
    auto isDragged = [&](const fs::path& p) {
        return std::find(dragged.begin(), dragged.end(), p) != dragged.end();
    };
    if (w->number == desktopWindow_ && desktopIcons_) {
        const FinderDesktop::Icon* icon = desktopIcons_->iconAt(global);
        if (!icon)
            return desktopIcons_->folder();
        const fs::path path = desktopIcons_->path(*icon);
        // Over a file the desktop's folder is the target, as over bare desktop. Over one of the
        // dragged icons there is none.
        if (isDragged(path) || !icon->isFolder)
            return isDragged(path) ? std::nullopt : std::optional<fs::path>(desktopIcons_->folder());
        return path;
    }
    const FinderBrowser* b = browser(w->number);
    if (!b)
        return std::nullopt;
    const Point local{global.x - w->frame.minX(), global.y - w->frame.minY()};
    // A folder's row takes the drop itself; a file's row falls through to the folder that the
    // window shows.
    if (const auto index = itemAt(w->number, local)) {
        const auto& entry = b->items()[*index];
        const fs::path path = b->folder() / entry.name;
        if (isDragged(path))
            return std::nullopt;
        if (entry.isFolder)
            return path;
    }
    // The sidebar and the bars are outside the content area and take no drop.
    return contentArea(w->number).contains(local) ? std::optional<fs::path>(b->folder()) : std::nullopt;
}

void Finder::dropItems(std::vector<fs::path> items, const fs::path& folder) {
    SimRoot root = SimRoot::current();
    if (!root.resolve(folder)) {
        beep();
        return;
    }
    items = insideRoot(withoutVolumes(std::move(items)));
    // The folder is dropped into through its links, so a link into a dragged folder counts too.
    std::error_code ec;
    fs::path into = fs::weakly_canonical(folder, ec);
    if (ec)
        into = folder;
    // Every item is checked before any moves, so a refused drop leaves everything in place.
    for (const auto& item : items) {
        // True when the destination is the item or lies below it, as when "/h/A" is dropped on
        // "/h/A/B". Moving it there would cut the folder off from its own parent.
        if (finderDropWithin(into, finderDropResolved(item))) {
            showAlert("The folder \u201c" + item.filename().string() +
                      "\u201d can\u2019t be moved into itself.");
            return;
        }
    }
    // Within a volume the items move; onto another volume they are copied, as Finder does.
    auto volumeOf = [&](const fs::path& p) {
        // A path under no listed volume counts as being on the home's, so two such paths compare
        // equal and the item is moved.
        fs::path found = homeFolder();
        for (const auto& v : desktop().workspace().volumes())
            if (finderDropWithin(p, v.path))
                found = v.path;
        return found;
    };
    for (const auto& item : items) {
        // An item already in the folder is passed over; otherwise unusedName() would find its own
        // name taken and rename it.
        if (finderDropResolved(item).parent_path() == into)
            continue;
        const std::string name = FinderNames::unusedName(folder, item.filename().string());
        if (volumeOf(item) == volumeOf(folder))
            moveItem(item, folder / name);
        else
            mac::FileManager::copyItem(item, folder / name);
    }
    refresh();
    desktop().itemsMoved();
}

// ---- Context menu ------------------------------------------------------------------------

namespace {

// The window of a context menu or of one of its submenus.
WindowSpec menuSpec(Rect frame) {
    WindowSpec spec;
    spec.title = "";
    spec.layer = WindowLayer::popUpMenu;
    spec.axRole = "AXMenu";
    spec.titled = false;
    spec.canFullScreen = false;
    spec.frame = frame;
    return spec;
}

}  // namespace

void Finder::showContextMenu(uint32_t window, Point at, bool onItem) {
    // One menu at a time: this also cancels the old menu's pending timer and closes its submenu.
    closeContextMenu();
    // An open menu has the keyboard even when Finder is not in front (a right click does not
    // activate): Escape closes it and reaches no application.
    if (!menuKeys_) {
        menuKeys_ = std::make_shared<bool>(true);
        // Registered once and kept for later menus. The weak pointer ends with this object, so it
        // is tested before menu_ is reached through a pointer that might no longer be valid.
        // Returning false lets other keys go on to their application.
        desktop().hid().addSystemKeyHandler([this, alive = std::weak_ptr<bool>(menuKeys_)](const Event& e) {
            if (alive.expired() || !menu_ || e.type() != EventType::keyDown || e.keyCode() != Key::escape)
                return false;
            closeContextMenu();
            return true;
        });
    }
    // The window has to be the desktop or an open browser, which are the two that mouseEvent()
    // passes.
    fs::path folder = window == desktopWindow_ ? desktopIcons_->folder() : browser(window)->folder();
    std::vector<FinderMenuItem> items;
    if (onItem) {
        // The actions ask for the selection when a row is chosen, not when the menu opens.
        items.push_back({"Open", [this, window] {
                             for (const auto& p : targetSelection())
                                 open(p, window);
                         }});
        items.push_back({"Move to Bin", [this] { moveToBin(targetSelection()); }});
        items.push_back({"", nullptr, {}, true});
        items.push_back({"Get Info", [this] { openInfoWindows(); }});
        items.push_back({"Rename", [this] {
                             auto sel = targetSelection();
                             if (sel.size() == 1)
                                 startRename(sel.front());
                         }});
        items.push_back({"Copy", [this] { copyItems(); }});
    } else {
        items.push_back({"New Folder", [this] { newFolder(); }});
        items.push_back({"", nullptr, {}, true});
        items.push_back({"Get Info", [this] { openInfoWindows(); }});
        // Whether pasting is possible is settled when the menu opens; an empty clipboard leaves
        // the row visible but disabled.
        items.push_back(
            {"Paste Item", [this] { pasteItems(false); }, {}, false, !FinderClipboard::readFiles().empty()});
    }
    syncHost_->sync();
    auto extra = syncHost_->menuItems(onItem ? 0 : 1, folder);
    // Rows from extensions follow Finder's own, and the separator is added only when there are
    // some.
    if (!extra.empty()) {
        items.push_back({"", nullptr, {}, true});
        items.insert(items.end(), extra.begin(), extra.end());
    }
    // The menu opens below and right of the pointer, or left and above it where the screen ends.
    Rect frame{at.x + 2, at.y + 2, 220, 8 + 22.0 * items.size()};
    const auto& ws = desktop().windowServer();
    if (const SimScreen* screen = desktop().screen(ws.displayFor({at.x, at.y, 1, 1}))) {
        // On a screen 1440 wide, a press at x = 1300 would put the right edge at 1522, so the menu
        // goes to 1300 - 2 - 220 = 1078 instead. Upward it stops below the menu bar.
        if (frame.maxX() > screen->frame.maxX())
            frame.origin.x = at.x - 2 - frame.width();
        if (frame.maxY() > screen->frame.maxY())
            frame.origin.y =
                std::max(screen->frame.minY() + Desktop::menuBarHeight, at.y - 2 - frame.height());
    }
    WindowSpec spec = menuSpec(frame);
    spec.painter = [this](cairo_t* cr, double w, double h) {
        if (menu_)
            paintMenu(cr, w, h, menu_->items, menu_->hovered ? menu_->hovered : menu_->openSubmenu);
    };
    // Stored before the window opens, since the painter reads the rows from menu_; the window's
    // number follows below.
    menu_ = ContextMenu{0, std::move(items)};
    uint32_t previousKey = keyWindow();
    menu_->window = desktop().windowServer().open(pid(), name(), spec);
    // The key window is put back because targetSelection() and targetFolder() go by it. With the
    // menu as key window, the commands would act on the desktop instead of the browser that was
    // clicked.
    setKeyWindow(previousKey);
}

void Finder::paintMenu(cairo_t* cr, double w, double h, const std::vector<FinderMenuItem>& items,
                       std::optional<size_t> highlighted) {
    const SystemInk& ink = systemInk();
    setColour(cr, ink.menu);
    roundedRect(cr, 0, 0, w, h, 6);
    cairo_fill(cr);
    // Rows are 22 points high after 4 points of padding, and separators take a full row too.
    // menuMouse() and the frame heights rest on the same figures, so a change has to be made in
    // all of these places.
    double y = 4;
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (highlighted == i)
            fillRect(cr, 4, y, w - 8, 22, 0x2F6FDB);
        if (item.separator)
            fillRect(cr, 8, y + 10, w - 16, 1, ink.separator);
        else {
            const uint32_t rowInk = highlighted == i ? 0xFFFFFF : item.enabled ? ink.label : ink.disabled;
            text(cr, item.title, 14, y + 11, w - 40, 12, rowInk);
            // A submenu's mark sits at the right edge.
            if (!item.submenu.empty())
                text(cr, "›", w - 22, y + 11, 12, 12, rowInk);
        }
        y += 22;
    }
}

void Finder::openSubmenu(size_t index) {
    if (!menu_ || index >= menu_->items.size() || menu_->items[index].submenu.empty())
        return;
    // One submenu is open at a time; the earlier one goes before the new index is stored.
    if (menu_->submenuWindow)
        desktop().windowServer().close(menu_->submenuWindow);
    menu_->openSubmenu = index;
    menu_->submenuHovered.reset();
    desktop().windowServer().contentChanged(menu_->window);
    const SimWindow* parent = desktop().windowServer().window(menu_->window);
    if (!parent)
        return;
    // Beside the menu on its right, or on its left where the screen ends.
    Rect frame{parent->frame.maxX(), parent->frame.minY() + 22.0 * index, 220,
               8 + 22.0 * menu_->items[index].submenu.size()};
    // The submenu's top lies 22 points per row below the menu's top. As both have the same
    // padding, its first row lines up with the row that opened it.
    if (const SimScreen* screen = desktop().screen(desktop().windowServer().displayFor(parent->frame));
        screen && frame.maxX() > screen->frame.maxX())
        frame.origin.x = parent->frame.minX() - frame.width();
    WindowSpec spec = menuSpec(frame);
    spec.painter = [this](cairo_t* cr, double w, double h) {
        if (menu_ && menu_->openSubmenu && *menu_->openSubmenu < menu_->items.size())
            paintMenu(cr, w, h, menu_->items[*menu_->openSubmenu].submenu, menu_->submenuHovered);
    };
    uint32_t previousKey = keyWindow();
    menu_->submenuWindow = desktop().windowServer().open(pid(), name(), spec);
    setKeyWindow(previousKey);
}

void Finder::paintRenameField(cairo_t* cr, double x, double y, double width, double height,
                              double size) const {
    // The field shows where typing goes: its selection, or the insertion point while Finder's
    // window (or desktop) is the active one.
    const FinderTextField& f = rename_->field;
    const uint32_t active = desktop().activeWindow();
    // A rename on the desktop has no window number to compare, so there it is enough that Finder
    // is the front application.
    const bool lit = rename_->window ? active == rename_->window : desktop().frontmostPid() == pid();
    // The field grows about its middle to show the whole name, as an icon's label field does.
    const double needed = AppPainting::textWidth(cr, f.text, size) + 12;
    if (needed > width) {
        // Half of the extra width goes to each side: a name that needs 120 points in a field of 80
        // starts 20 points further left.
        x -= (needed - width) / 2;
        width = needed;
    }
    AppPainting::editField(cr, f.text, f.selectionStart(), f.selectionStart() + f.selectionLength(), x, y,
                           width, height, size, lit);
}

// Needs an open menu. The rows below are a reference into menu_, so they must not be used after
// the menu has been closed.
void Finder::menuMouse(uint32_t window, Point local, const Event& event) {
    const EventType type = event.type();
    const bool inSubmenu = window == menu_->submenuWindow;
    const std::vector<FinderMenuItem>& rows =
        inSubmenu && menu_->openSubmenu ? menu_->items[*menu_->openSubmenu].submenu : menu_->items;
    // Turns the height into a row: y = 50 gives 46 / 22 = 2.09, row 2. The padding at the top
    // gives a negative value and, like a separator or a point below the last row, counts as no
    // row.
    const double rowY = (local.y - 4) / 22;
    const std::optional<size_t> row = rowY >= 0 && size_t(rowY) < rows.size() && !rows[size_t(rowY)].separator
                                          ? std::optional<size_t>(size_t(rowY))
                                          : std::nullopt;
    auto& ws = desktop().windowServer();
    if (type == EventType::mouseMoved) {
        // Rows highlight under the pointer; resting on one with a submenu opens it.
        std::optional<size_t>& hovered = inSubmenu ? menu_->submenuHovered : menu_->hovered;
        // Movement within a row changes nothing, and so does not restart the timer either.
        if (hovered == row)
            return;
        hovered = row;
        ws.contentChanged(window);
        if (inSubmenu)
            return;
        // Leaving a row cancels its pending submenu, so sweeping down the menu does not open each
        // one passed.
        if (menu_->hoverTimer)
            menu_->hoverTimer->invalidate();
        if (row && !rows[*row].submenu.empty() && menu_->openSubmenu != row) {
            const size_t index = *row;
            menu_->hoverTimer = RunLoop::main().scheduleTimer(
                0.2, false,
                [this, index](Timer&) {
                    // Checked again when the timer fires, as the menu may have closed or the
                    // pointer moved on in those 0.2 seconds.
                    if (menu_ && menu_->hovered == index)
                        openSubmenu(index);
                },
                RunLoopMode::common);
        }
        return;
    }
    if (type != EventType::leftMouseUp && type != EventType::leftMouseDown)
        return;
    if (!row)
        return;
    const FinderMenuItem& item = rows[*row];
    if (!inSubmenu && !item.submenu.empty()) {
        // A press on a row with a submenu opens it at once and leaves the menu open.
        if (menu_->openSubmenu != row)
            openSubmenu(*row);
        return;
    }
    // Actions run when the button is released; the press on the row does nothing by itself.
    // Disabled rows leave the menu open.
    if (type == EventType::leftMouseUp && item.action && item.enabled) {
        // Copied first, because closing the menu destroys the row that holds it. The menu closes
        // before the action runs, so a rename started by the action gets the keys at once.
        auto action = item.action;
        closeContextMenu();
        action();
    }
}

void Finder::closeContextMenu() {
    if (!menu_)
        return;
    // The numbers are kept and menu_ is cleared before the windows close, so the painters and
    // windowClosed() find no menu. Calling this without an open menu does nothing.
    uint32_t w = menu_->window, sub = menu_->submenuWindow;
    if (menu_->hoverTimer)
        menu_->hoverTimer->invalidate();
    menu_.reset();
    if (sub)
        desktop().windowServer().close(sub);
    desktop().windowServer().close(w);
}

// Chooses a row by its titles, one for each level of the menu, without the mouse. False leaves the
// menu open: for an unknown title, a disabled row, or one without an action of its own.
bool Finder::chooseMenuItem(const std::vector<std::string>& titles) {
    if (!menu_ || titles.empty())
        return false;
    const std::vector<FinderMenuItem>* level = &menu_->items;
    const FinderMenuItem* found = nullptr;
    for (const auto& title : titles) {
        // Cleared at each level so that a match from the level above does not count. Where titles
        // repeat, the last row with that title is taken.
        found = nullptr;
        for (const auto& item : *level)
            if (!item.separator && item.title == title)
                found = &item;
        if (!found)
            return false;
        level = &found->submenu;
    }
    if (!found->action || !found->enabled)
        return false;
    // Copied before the close for the same reason as in menuMouse(): found points into the menu
    // that is about to go.
    auto action = found->action;
    closeContextMenu();
    action();
    return true;
}

}  // namespace mac::sim
