/*
 * Offers document types in a "New" submenu for a folder's background and sends the chosen kind and
 * folder to the application. One table serves both ends: the menu takes its titles from it, and a
 * click turns the title back into a kind. The folder is read at the click, not kept from when the
 * menu was built.
 */
#include "finder-extension/CVFinderSync.h"

#include "platform/Log.h"
#include "platform/ServiceConnection.h"
#include "platform/Workspace.h"

namespace {

const mac::Logger& log() {
    static const mac::Logger logger("com.corvalen.mac.FinderExtension", "menu");
    return logger;
}

}  // namespace

// Titles must stay distinct, because a click is matched by title and the first match wins.
const std::vector<CVFinderSync::Entry>& CVFinderSync::entries() {
    static const std::vector<Entry> table = {
        {"Text Document", "text", ""},
        {"Rich Text Document", "richText", ""},
        {"Microsoft Word Document", "word", "com.microsoft.Word"},
        {"Microsoft Excel Worksheet", "excel", "com.microsoft.Excel"},
        {"Microsoft PowerPoint Presentation", "powerPoint", "com.microsoft.Powerpoint"},
    };
    return table;
}

CVFinderSync::CVFinderSync() {
    // Watching "/" makes Finder ask for menus in every folder.
    mac::FinderSyncController::defaultController().setDirectoryURLs({"/"});
    log().log("started, watching /");
}

void CVFinderSync::beginObservingDirectory(const std::filesystem::path& folder) {
    log().log("showing %{private}s", {folder.string()});
}

std::shared_ptr<mac::Menu> CVFinderSync::menu(mac::FinderSyncMenuKind kind) {
    const auto& target = mac::FinderSyncController::defaultController().targetedURL();
    log().log("menu kind %lu for %{private}s",
              {std::to_string(static_cast<int>(kind)), target ? target->string() : std::string("nil")});
    if (kind != mac::FinderSyncMenuKind::contextualMenuForContainer)
        return nullptr;

    auto submenu = std::make_shared<mac::Menu>("New");
    // The action holds a bare pointer to this object, which must therefore outlive the menu.
    auto act = [this](mac::MenuItem& item) { choose(item); };
    // Which applications are installed is asked anew for every menu.
    for (const Entry& entry : entries()) {
        // An empty neededApp skips the lookup, so the two text entries are always listed.
        if (*entry.neededApp && !mac::Workspace::urlForApplication(entry.neededApp))
            continue;
        submenu->addItem(entry.title, act, "");
    }
    submenu->addSeparator();
    submenu->addItem("More…", act, "");

    auto menu = std::make_shared<mac::Menu>("");
    menu->addItem("New", nullptr, "").setSubmenu(submenu);
    return menu;
}

std::string CVFinderSync::kindForTitle(const std::string& title) {
    for (const Entry& entry : entries())
        if (title == entry.title)
            return entry.kind;
    // "More…" has no row in the table and ends up here.
    return "more";
}

void CVFinderSync::choose(const mac::MenuItem& item) {
    const auto& target = mac::FinderSyncController::defaultController().targetedURL();
    if (!target)
        return;
    std::string path = target->string();
    // "/a/b//" becomes "/a/b", while the size check keeps the root as "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // No kind contains "|", so the first one ends the kind even if the path has others.
    std::string message = kindForTitle(item.title()) + "|" + path;
    // Over the application's own service, which learns from the system who sent it.
    mac::ServiceClient::send(messageName, message);
}
