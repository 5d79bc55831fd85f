/*
 * Chooses the picture for an application, file, folder, the Bin or a volume by trying sources from
 * the most specific to the most general. Each public function asks the theme for one or more
 * names, some also try the icon file inside a bundle, and all end in a coloured square. A null
 * surface from a helper means "try the next source", so the order of the tests is the order of
 * preference. forItem sorts paths by kind and passes them to forBundle or forContentType. The
 * theme belongs to the desktop's workspace; without a desktop, named icons are skipped while
 * bundle files and squares are drawn directly.
 */
#include "platform/sim/WorkspaceIcons.h"

#include <array>
#include <filesystem>
#include <string_view>
#include <utility>

#include "platform/Bundle.h"
#include "platform/UniformType.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/apps/AppPainting.h"

namespace mac::sim::WorkspaceIcons {

namespace {

namespace fs = std::filesystem;

// The theme's names for each content type, best first.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> workspaceIconTypeNames = {{
    {"public.folder", "folder"},
    {"public.plain-text", "text-plain text-x-generic"},
    {"public.comma-separated-values-text", "text-csv x-office-spreadsheet text-x-generic"},
    {"public.rtf", "text-rtf application-rtf x-office-document"},
    {"net.daringfireball.markdown", "text-markdown text-x-markdown"},
    {"org.openxmlformats.wordprocessingml.document",
     "application-vnd.openxmlformats-officedocument.wordprocessingml.document x-office-document"},
    {"org.openxmlformats.spreadsheetml.sheet",
     "application-vnd.openxmlformats-officedocument.spreadsheetml.sheet x-office-spreadsheet"},
    {"org.openxmlformats.presentationml.presentation",
     "application-vnd.openxmlformats-officedocument.presentationml.presentation x-office-presentation"},
    {"com.adobe.pdf", "application-pdf"},
    {"public.png", "image-png image-x-generic"},
    {"public.html", "text-html"},
    {"public.json", "application-json text-x-generic"},
    {"com.apple.application-bundle", "application-x-executable"},
    {"public.data", "unknown application-octet-stream"},
}};

// Cuts at single spaces and keeps the order, which is the order of preference: "text-csv
// text-x-generic" gives those two names. An empty string gives an empty list.
std::vector<std::string> splitNames(std::string_view names) {
    std::vector<std::string> out;
    while (!names.empty()) {
        const size_t space = names.find(' ');
        out.emplace_back(names.substr(0, space));
        // After the last name there is no space, so the view is emptied to end the loop; adding
        // one to npos would wrap to zero and start again from the same text.
        names = space == std::string_view::npos ? std::string_view() : names.substr(space + 1);
    }
    return out;
}

// The match is exact, without regard to one type conforming to another. A type not in the table
// gets generic document names, so the list is not empty.
std::vector<std::string> namesForType(const std::string& contentType) {
    for (const auto& [type, names] : workspaceIconTypeNames)
        if (type == contentType)
            return splitNames(names);
    return splitNames("unknown application-octet-stream text-x-generic");
}

// Asks whether a desktop exists before touching the shared one. Callers must accept null and draw
// without the theme.
IconTheme* workspaceTheme() {
    return Desktop::exists() ? &Desktop::shared().workspace().iconTheme() : nullptr;
}

// The square that stands in for missing art, from the theme's cache when there is a workspace.
IconSurface standInSquare(uint32_t rgb, int pixels) {
    IconTheme* theme = workspaceTheme();
    return theme ? theme->square(rgb, pixels) : IconArt::square(rgb, pixels);
}

// Null both when there is no workspace and when the theme gives no surface; callers treat the two
// alike and move on to their next choice.
IconSurface themed(const std::vector<std::string>& names, int pixels) {
    IconTheme* theme = workspaceTheme();
    return theme ? theme->surface(names, pixels) : nullptr;
}

// The colour of the square that stands in for a kind's art.
uint32_t standInColour(const std::string& key) {
    return AppPainting::colourFor(key);
}

// The icon file a bundle names in its information, drawn; null when it names none or the file
// cannot be drawn.
IconSurface bundlesOwnIcon(const std::string& bundlePath, int pixels) {
    auto file = Bundle(bundlePath).infoString("CFBundleIconFile");
    // The name must be a plain file name. A slash, "." or ".." is turned down so that the path
    // built below names an entry directly in the bundle's Resources folder.
    if (!file || file->empty() || file->find('/') != std::string::npos || *file == "." || *file == "..")
        return nullptr;
    const fs::path art = fs::path(bundlePath) / "Contents" / "Resources" / *file;
    IconTheme* theme = workspaceTheme();
    // The theme draws the file when there is a workspace; otherwise it is rendered directly, so a
    // bundle's own icon does not depend on a desktop.
    return theme ? theme->fileSurface(art, pixels) : IconArt::renderFile(art, pixels);
}

}  // namespace

// The name given for the theme comes before the bundle's own file, then the generic executable
// icon, and last a square in the application's own colour.
IconSurface forApplication(const InstalledApp& app, int pixels) {
    if (!app.iconName.empty())
        if (IconSurface s = themed({app.iconName}, pixels))
            return s;
    // An application without a theme icon shows the one its bundle names, if it names one.
    if (IconSurface s = bundlesOwnIcon(app.path, pixels))
        return s;
    if (IconSurface s = themed({"application-x-executable"}, pixels))
        return s;
    return standInSquare(app.iconColour, pixels);
}

IconSurface forBundle(const std::string& bundlePath, int pixels) {
    std::string p = bundlePath;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (Desktop::exists())
        if (const InstalledApp* a = Desktop::shared().workspace().installedAt(p))
            return forApplication(*a, pixels);
    // A bundle that names its own icon file among its resources shows that picture.
    if (IconSurface s = bundlesOwnIcon(p, pixels))
        return s;
    if (IconSurface s = themed({"application-x-executable"}, pixels))
        return s;
    // The colour depends on the file name alone, so a bundle keeps its colour when it is moved to
    // another folder.
    return standInSquare(standInColour(fs::path(p).filename().string()), pixels);
}

IconSurface forContentType(const std::string& contentType, int pixels) {
    if (IconSurface s = themed(namesForType(contentType), pixels))
        return s;
    // Folders have a fixed colour; other types get one derived from their identifier.
    return standInSquare(contentType == "public.folder" ? 0x5AA9F0 : standInColour(contentType), pixels);
}

// The disk is not consulted to tell folders from files: the caller says which it is. A name ending
// in ".app" is treated as a bundle before that flag is looked at.
IconSurface forItem(const std::string& path, bool isFolder, int pixels) {
    std::string p = path;
    // Without this, "/a/Foo.app/" would miss the ".app" test, and a special folder written with a
    // trailing slash would not compare equal to its path.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (p.ends_with(".app"))
        return forBundle(p, pixels);
    if (isFolder) {
        if (Desktop::exists()) {
            const SimHome& home = currentHome();
            const fs::path folder(p);
            // Compared as written, without resolving links, so a link to the desktop folder gets
            // the plain folder icon.
            const std::pair<fs::path, const char*> special[] = {{home.root(), "user-home"},
                                                                {home.desktop(), "user-desktop"},
                                                                {home.documents(), "folder-documents"},
                                                                {home.downloads(), "folder-download"},
                                                                {home.root() / ".Trash", "user-trash"}};
            for (const auto& [where, name] : special)
                if (folder == where)
                    if (IconSurface s = themed({name, "folder"}, pixels))
                        return s;
        }
        return forContentType("public.folder", pixels);
    }
    const std::string name = fs::path(p).filename().string();
    // The last dot decides: "a.tar.gz" is looked up as "gz". A name with no dot, such as "README",
    // or only a leading one, such as ".profile", counts as plain data.
    const size_t dot = name.rfind('.');
    const auto type = dot == std::string::npos || dot == 0 ? std::optional<std::string>("public.data")
                                                           : UniformType::forExtension(name.substr(dot + 1));
    // An extension with no known type is drawn as plain data too.
    return forContentType(type.value_or("public.data"), pixels);
}

IconSurface forBin(bool full, int pixels) {
    // A theme without a picture of the full Bin shows the empty one instead, before the grey
    // square is used.
    if (IconSurface s = themed({full ? "user-trash-full" : "user-trash", "user-trash"}, pixels))
        return s;
    return standInSquare(0x8E8E93, pixels);
}

IconSurface forVolume(int pixels) {
    // The removable drive picture is preferred, with the hard disk as second choice.
    if (IconSurface s = themed({"drive-removable-media", "drive-harddisk"}, pixels))
        return s;
    return standInSquare(0xA0A0A8, pixels);
}

}  // namespace mac::sim::WorkspaceIcons
