/*
 * Runs the open and save panels as modal windows made of plain text fields and buttons. build lays
 * out the name, location and button rows; the confirm button passes both texts to accept, and the
 * modal loop ends with ok only if accept takes them. runModal then stores the chosen folder in the
 * preferences, which the next panel without a directory starts from. OpenPanel reuses the layout
 * but reads the location as a list of paths. ModalScript answers either panel by filling the same
 * fields and clicking the same button.
 */
#include "platform/ui/SavePanel.h"

#include <filesystem>
#include <sstream>

#include "platform/FileLocations.h"
#include "platform/Preferences.h"
#include "platform/sim/ui/ModalScript.h"
#include "platform/ui/Button.h"
#include "platform/ui/StackView.h"

namespace mac {

namespace fs = std::filesystem;

SavePanel::SavePanel() = default;

// An empty list allows everything. Otherwise the last extension is compared without its dot and
// with case: "a.tar.gz" counts as "gz", and "PNG" does not match "png".
bool SavePanel::hasExtension(const std::string& path) const {
    if (allowedExtensions.empty())
        return true;
    std::string ext = fs::path(path).extension().string();
    if (!ext.empty())
        ext.erase(0, 1);
    for (auto& allowed : allowedExtensions)
        if (ext == allowed)
            return true;
    return false;
}

namespace {

// Where the application's open and save panels were last confirmed, as the platform keeps it in
// the application's preferences.
constexpr const char* lastFolderKey = "NSNavLastRootDirectory";

// The folder a panel opens at when the application names none: the last one used while it
// still exists, else Documents.
std::string proposedFolder() {
    std::error_code ec;
    // The error_code form makes a folder that has vanished or can't be read fall through to
    // Documents instead of throwing.
    if (auto last = Preferences::standard().text(lastFolderKey); last && fs::is_directory(*last, ec))
        return *last;
    return FileLocations::documents().string();
}

void rememberFolder(const fs::path& chosen) {
    std::error_code ec;
    // A file about to be saved need not exist yet, so it is not a directory and its parent is
    // kept: "/a/b.txt" gives "/a". A chosen folder is kept itself.
    const fs::path folder = fs::is_directory(chosen, ec) ? chosen : chosen.parent_path();
    if (!folder.empty())
        Preferences::standard().set(lastFolderKey, folder.string());
}

}  // namespace

void SavePanel::build() {
    whereField_ = TextField::field(directory.empty() ? proposedFolder() : directory);
    whereField_->setAccessibilityIdentifier("panelLocation");
    whereField_->setFixedWidth(360);
    nameField_ = TextField::field(nameFieldStringValue);
    nameField_->setAccessibilityIdentifier("panelName");
    nameField_->setFixedWidth(360);
    auto cancel = Button::push("Cancel", [](Control&) { AppWindows::stopModal(PanelResponse::cancel); });
    cancel->setKeyEquivalent("\x1b");
    // The handler holds a bare this, so the panel must outlive its window's use. A refused answer
    // beeps and leaves the loop running with the typed text in place.
    auto confirm = Button::push(prompt, [this](Control&) {
        if (accept(whereField_->stringValue(), nameField_->stringValue()))
            AppWindows::stopModal(PanelResponse::ok);
        else
            AppWindows::beep();
    });
    confirm->setKeyEquivalent("\r");
    auto buttons = StackView::make(LayoutAxis::horizontal, {make<View>(), cancel, confirm});
    buttons->setFixedWidth(360);
    std::vector<std::shared_ptr<View>> rows;
    if (!message.empty())
        rows.push_back(TextField::label(message));
    rows.push_back(nameField_);
    rows.push_back(whereField_);
    rows.push_back(buttons);
    auto column = StackView::make(LayoutAxis::vertical, rows);
    column->setAlignment(StackAlignment::leading);
    column->setSpacing(10);
    column->setEdgeInsets({20, 20, 20, 20});
    // Measured only after rows, spacing and insets are set, since the window takes its size from
    // this.
    Size size = column->fittingSize();
    window_ = std::make_shared<Window>(Rect{0, 0, size.width, size.height}, StyleMask::titled, true);
    window_->setTitle(title);
    window_->setContentView(column);
}

// Requires a single path component as the name and an existing folder, so "/tmp" and "a.txt" give
// "/tmp/a.txt", while "../a.txt" is refused for its slash. path_ changes only on success.
bool SavePanel::accept(const std::string& where, const std::string& name) {
    std::error_code ec;
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return false;
    if (!fs::is_directory(where, ec))
        return false;
    std::string full = (fs::path(where) / name).string();
    if (!hasExtension(full))
        return false;
    path_ = full;
    return true;
}

// Builds on first use. runModal builds again and replaces window_, so a reference taken before it
// must not be used afterwards.
Window& SavePanel::window() {
    if (!window_)
        build();
    return *window_;
}

int SavePanel::runModal() {
    // Built afresh for each run, so that changes to the title, message, prompt or directory show.
    build();
    const int response = AppWindows::runModal(*window_);
    // path_ keeps its value from an earlier run, so the response has to be checked as well.
    if (response == PanelResponse::ok && !path_.empty())
        rememberFolder(path_);
    return response;
}

OpenPanel::OpenPanel() {
    prompt = "Open";
}

void OpenPanel::build() {
    SavePanel::build();
    // Hidden rather than left out: ModalScript needs to find both fields, and tells an open panel
    // by the hidden one.
    nameField_->setHidden(true);
}

// All or nothing: one unsuitable line refuses the whole list, and paths_ stays as it was. Blank
// lines are skipped, so "/a\n\n/b\n" is two paths.
bool OpenPanel::accept(const std::string& where, const std::string&) {
    std::vector<std::string> chosen;
    std::istringstream lines(where);
    std::string line;
    std::error_code ec;
    while (std::getline(lines, line)) {
        if (line.empty())
            continue;
        bool isDirectory = fs::is_directory(line, ec);
        bool isFile = fs::is_regular_file(line, ec);
        // An application bundle is a directory, so this comes before the general rules, which
        // would refuse it whenever canChooseDirectories is off.
        if (applicationsOnly) {
            if (!isDirectory || fs::path(line).extension() != ".app")
                return false;
            chosen.push_back(line);
            continue;
        }
        // Only files are held to the allowed extensions. A path that doesn't exist is neither kind
        // and is refused.
        if ((isDirectory && !canChooseDirectories) || (isFile && (!canChooseFiles || !hasExtension(line))) ||
            (!isDirectory && !isFile))
            return false;
        chosen.push_back(line);
    }
    if (chosen.empty() || (chosen.size() > 1 && !allowsMultipleSelection))
        return false;
    paths_ = chosen;
    // Also sets the single path, from which runModal takes the folder to remember.
    path_ = chosen.front();
    return true;
}

namespace sim {

void ModalScript::choosePaths(std::vector<std::string> paths) {
    answerWindow([paths](Window& window) {
        std::string joined;
        for (auto& p : paths)
            joined += p + "\n";
        // A save panel takes a folder and a name; an open panel a list of paths.
        TextField* where = nullptr;
        TextField* name = nullptr;
        for (View* v : allViews(window.contentView()))
            if (auto* f = dynamic_cast<TextField*>(v)) {
                if (f->accessibilityIdentifier() == "panelLocation")
                    where = f;
                if (f->accessibilityIdentifier() == "panelName")
                    name = f;
            }
        // A window without both fields is not one of these panels; nothing is filled or clicked.
        if (!where || !name)
            return;
        // For a visible name field "/tmp/a.txt" is split into "/tmp" and "a.txt", the two parts
        // that SavePanel::accept joins again.
        if (!name->isHidden() && paths.size() == 1) {
            fs::path p(paths.front());
            where->setStringValue(p.parent_path().string());
            name->setStringValue(p.filename().string());
        } else {
            where->setStringValue(joined);
        }
        // The confirm button is found by its Return key because its title varies with prompt. The
        // fields must be filled first, as the click reads them at once.
        for (View* v : allViews(window.contentView()))
            if (auto* b = dynamic_cast<Button*>(v); b && b->keyEquivalent() == "\r")
                b->performClick();
    });
}

void ModalScript::cancelPanel() {
    pressButton("Cancel");
}

}  // namespace sim

}  // namespace mac
