#include <signal.h>

#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/FinderSync.h"

// The simulated Finder runs each enabled extension as a child process and speaks one JSON object
// per line with it (platform/sim/apps/FinderSyncHost.h): the extension greets with the folders it
// watches, answers "menu" with its items, and is told of "choose" and "observe". Items are named
// by their index path ("2" or "0.1"), which "choose" sends back.

namespace mac {

namespace {

using nlohmann::json;

constexpr size_t maxLine = 1 << 20;
constexpr int maxDepth = 4;

json describe(const Menu& menu, const std::string& prefix, int depth) {
    json items = json::array();
    for (size_t i = 0; i < menu.numberOfItems(); ++i) {
        const MenuItem& item = *menu.item(i);
        if (item.isHidden())
            continue;
        if (item.isSeparatorItem()) {
            items.push_back({{"separator", true}});
            continue;
        }
        std::string tag = prefix.empty() ? std::to_string(i) : prefix + "." + std::to_string(i);
        json entry = {{"title", item.title()}, {"tag", tag}};
        if (item.submenu() && depth < maxDepth)
            entry["items"] = describe(*item.submenu(), tag, depth + 1);
        items.push_back(std::move(entry));
    }
    return items;
}

// The item an index path names, or nothing when the path does not fit the menu.
MenuItem* itemAt(const Menu& menu, const std::string& tag) {
    const Menu* level = &menu;
    MenuItem* found = nullptr;
    size_t start = 0;
    while (start <= tag.size()) {
        size_t dot = tag.find('.', start);
        std::string piece = tag.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (piece.empty() || piece.size() > 4 || piece.find_first_not_of("0123456789") != std::string::npos)
            return nullptr;
        if (!level)
            return nullptr;
        found = level->item(static_cast<size_t>(std::stoul(piece)));
        if (!found)
            return nullptr;
        level = found->submenu().get();
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return found;
}

std::optional<std::filesystem::path> textPath(const json& message, const char* key) {
    auto it = message.find(key);
    if (it == message.end() || !it->is_string())
        return std::nullopt;
    std::string text = it->get<std::string>();
    if (text.empty() || text.front() != '/')
        return std::nullopt;
    return std::filesystem::path(text);
}

void reply(const json& message) {
    std::cout << message.dump(-1, ' ', false, json::error_handler_t::replace) << '\n' << std::flush;
}

}  // namespace

FinderSyncController& FinderSyncController::defaultController() {
    static FinderSyncController controller;
    return controller;
}

void FinderSyncController::setDirectoryURLs(std::vector<std::filesystem::path> folders) {
    directories_ = std::move(folders);
}

int finderSyncMain(const std::function<std::unique_ptr<FinderSync>()>& makePrincipal) {
    // Finder closing the pipe ends the extension quietly.
    ::signal(SIGPIPE, SIG_IGN);
    auto principal = makePrincipal();
    if (!principal)
        return 1;
    auto& controller = FinderSyncController::defaultController();
    json directories = json::array();
    for (const auto& d : controller.directoryURLs())
        directories.push_back(d.string());
    reply({{"directories", directories}});

    std::shared_ptr<Menu> lastMenu;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.size() > maxLine)
            continue;
        json message = json::parse(line, nullptr, false);
        if (!message.is_object() || !message["op"].is_string())
            continue;
        const std::string op = message["op"];
        if (op == "observe") {
            if (auto folder = textPath(message, "folder"))
                principal->beginObservingDirectory(*folder);
        } else if (op == "menu") {
            int kind = message["kind"].is_number_integer() ? message["kind"].get<int>() : -1;
            controller.setTargetedURL(textPath(message, "target"));
            lastMenu =
                kind >= 0 && kind <= 3 ? principal->menu(static_cast<FinderSyncMenuKind>(kind)) : nullptr;
            reply({{"items", lastMenu ? describe(*lastMenu, "", 0) : json::array()}});
        } else if (op == "choose") {
            MenuItem* item = lastMenu && message["tag"].is_string() && message["title"].is_string()
                                 ? itemAt(*lastMenu, message["tag"].get<std::string>())
                                 : nullptr;
            const bool chosen = item && item->title() == message["title"].get<std::string>();
            if (chosen) {
                controller.setTargetedURL(textPath(message, "target"));
                // Finder sends the item's action to the extension; an extension has no windows
                // for the standard actions of a responder chain.
                if (item->isEnabled() && !item->isHidden() && item->action()) {
                    MenuItem::Action action = item->action();
                    action(*item);
                }
            }
            // Finder waits for the item's work to be done before it goes on.
            reply({{"chosen", chosen}});
        }
    }
    return 0;
}

}  // namespace mac
