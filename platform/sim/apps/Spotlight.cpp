/*
 * Searches installed applications and the home folder each time the field's text changes, and
 * shows the matches as rows under the field. `SystemPanel` owns the window and the text and calls
 * `fieldChanged()`, which rebuilds the results, puts the choice back to the first and fits the
 * window's height to them. Keys and clicks then end in `open()` with a row index. `paint()` and
 * `mouseEvent()` work out the rows from the same constants, so these must change together.
 */
#include "platform/sim/apps/Spotlight.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/FileLocations.h"
#include "platform/KeyCodes.h"
#include "platform/Workspace.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/WorkspaceIcons.h"
#include "platform/sim/apps/AppPainting.h"

namespace mac::sim {

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kSpotlightMods =
    EventFlag::shift | EventFlag::control | EventFlag::option | EventFlag::command;
// The home is searched up to this many items, so that a big home never stalls the screen.
constexpr size_t kSpotlightMostItems = 20000;
constexpr double kListInset = 6;

// Applied to the query and to the names alike, so that case does not matter in a match. The bytes
// pass as unsigned char because `std::tolower` is undefined for negative values.
std::string spotlightLowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

}  // namespace

// The style's height is that of the field alone. `fieldFrame()` measures from the style, so the
// field keeps its place at the top when results make the window taller.
Spotlight::Spotlight()
    : SystemPanel("com.apple.Spotlight", "Spotlight",
                  {"Spotlight", {680, fieldHeight}, 101, false, true, SystemPanel::Focus::keyOnly, false}) {}

void Spotlight::fieldChanged() {
    results_.clear();
    chosen_ = 0;
    const std::string query = spotlightLowered(fieldText());
    // An empty query would be found in every name, so it is kept out and leaves no results.
    if (!query.empty()) {
        // Applications first, then the home's files and folders, each by name.
        std::vector<Result> apps, items;
        for (const auto& [id, app] : desktop().workspace().installedApps())
            if (spotlightLowered(app.name).find(query) != std::string::npos)
                apps.push_back({app.name, "Application", app.path, id, false});
        std::error_code ec;
        const fs::path home = FileLocations::home();
        // Counts every entry the walk visits, hidden ones and those that do not match included, so
        // the limit bounds the work and not the number of matches.
        size_t seen = 0;
        for (fs::recursive_directory_iterator it(home, fs::directory_options::skip_permission_denied, ec),
             end;
             it != end && seen < kSpotlightMostItems; it.increment(ec), ++seen) {
            if (ec)
                break;
            const std::string name = it->path().filename().string();
            // Hidden items and the Library are not searched, as Spotlight leaves them out; a
            // package (an application, a bundle) is one item, its insides unseen.
            if (name.starts_with(".") || (it.depth() == 0 && name == "Library")) {
                // Holds only for the next step of the walk, so it is asked for at each such
                // folder. Depth 0 means directly in the home: a folder named Library further down
                // is searched.
                it.disable_recursion_pending();
                continue;
            }
            const std::string extension = it->path().extension().string();
            // Done before the name is compared, so a package that does not match is not entered
            // either.
            if (extension == ".app" || extension == ".appex" || extension == ".bundle")
                it.disable_recursion_pending();
            if (spotlightLowered(name).find(query) == std::string::npos || it->is_symlink(ec))
                continue;
            // Where it is, from the home folder: "~/Documents".
            const fs::path where = it->path().parent_path().lexically_relative(home);
            // An item directly in the home has "." as its relative folder and shows "~". The empty
            // bundle identifier is what tells `open()` and `paint()` that this is a file or
            // folder.
            items.push_back({name, where == "." ? "~" : "~/" + where.string(), it->path().string(), "",
                             it->is_directory(ec)});
        }
        auto byName = [](const Result& a, const Result& b) {
            return spotlightLowered(a.name) < spotlightLowered(b.name);
        };
        std::sort(apps.begin(), apps.end(), byName);
        std::sort(items.begin(), items.end(), byName);
        // Each group is sorted before the cut, so the first names survive it: 3 applications and
        // 12 items leave the 3 applications and the first 5 items.
        results_ = std::move(apps);
        results_.insert(results_.end(), items.begin(), items.end());
        if (results_.size() > mostResults)
            results_.resize(mostResults);
    }
    // Three results give 56 + 12 + 108 = 176; none leaves the bare field at 56.
    setHeight(fieldHeight + (results_.empty() ? 0 : 2 * kListInset + rowHeight * double(results_.size())));
}

void Spotlight::open(size_t index) {
    // Return with nothing found comes here as index 0 of an empty list.
    if (index >= results_.size())
        return;
    // A copy, since it is still needed after `close()` and must not depend on `results_` by then.
    const Result chosen = results_[index];
    close();
    if (!chosen.bundleIdentifier.empty()) {
        // Looked up again by identifier, as the application may have gone since the search; then
        // nothing opens.
        if (const InstalledApp* app = desktop().workspace().installed(chosen.bundleIdentifier))
            desktop().workspace().open(*app, {});
        return;
    }
    Workspace::openFiles({chosen.path});
}

void Spotlight::keyEvent(const Event& event) {
    if (event.type() == EventType::keyDown && (event.flags() & kSpotlightMods) == 0 && isShowing()) {
        switch (event.keyCode()) {
            case mac::KeyCode::down:
                // Written as a sum because `size() - 1` would wrap around for an empty list.
                if (chosen_ + 1 < results_.size())
                    ++chosen_;
                redraw();
                return;
            case mac::KeyCode::up:
                if (chosen_ > 0)
                    --chosen_;
                redraw();
                return;
            case mac::KeyCode::returnKey:
            case mac::KeyCode::enter:
                open(chosen_);
                return;
            default:
                break;
        }
    }
    SystemPanel::keyEvent(event);
}

void Spotlight::mouseEvent(uint32_t window, Point local, const Event& event) {
    // Clicks above the first row stop here, which also keeps a negative number out of the
    // conversion to `size_t` below. At y = 100 the row is (100 - 56 - 6) / 36, cut down to 1.
    if (event.type() != EventType::leftMouseDown || local.y < fieldHeight + kListInset)
        return;
    const size_t row = size_t((local.y - fieldHeight - kListInset) / rowHeight);
    if (row < results_.size())
        open(row);
}

void Spotlight::paint(cairo_t* cr, double width, double height) const {
    using namespace AppPainting;
    SystemPanel::paint(cr, width, height);
    if (results_.empty())
        return;
    const SystemInk& ink = systemInk();
    fillRect(cr, 0, fieldHeight, width, 1, ink.separator);
    for (size_t i = 0; i < results_.size(); ++i) {
        const Result& r = results_[i];
        // Row 0 spans 62 to 98 and row 1 spans 98 to 134, the same bounds that `mouseEvent()`
        // divides by.
        const double y = fieldHeight + kListInset + rowHeight * double(i);
        const bool chosen = i == chosen_;
        if (chosen) {
            setColour(cr, ink.accent);
            roundedRect(cr, kListInset, y, width - 2 * kListInset, rowHeight, 6);
            cairo_fill(cr);
        }
        const int pixels = IconArt::devicePixels(cr, 24);
        IconSurface art;
        if (const InstalledApp* app =
                r.bundleIdentifier.empty() ? nullptr : desktop().workspace().installed(r.bundleIdentifier))
            art = WorkspaceIcons::forApplication(*app, pixels);
        else
            art = WorkspaceIcons::forItem(r.path, r.isFolder, pixels);
        IconArt::paint(cr, art, 18, y + (rowHeight - 24) / 2, 24);
        text(cr, r.name, 52, y + rowHeight / 2, width - 260, 14, chosen ? 0xFFFFFF : ink.label);
        text(cr, r.detail, width - 200, y + rowHeight / 2, 180, 11, chosen ? 0xFFFFFF : ink.secondary);
    }
}

}  // namespace mac::sim
