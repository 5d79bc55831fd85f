/*
 * Turns one line of JSON text into a list of folders or a tree of menu entries. Both entry points
 * parse the line with `objectOf` and look up the member they need; `menu` then hands its list to
 * `readItems`, which calls itself for submenus. The first fault ends the reading, fills `error`
 * and gives no result, so nothing read up to then gets out. Nothing is kept between calls.
 */
#include "platform/sim/apps/FinderSyncReply.h"

#include <nlohmann/json.hpp>

namespace mac::sim {

using nlohmann::json;

namespace {

// The object a line holds, or nothing when it is not JSON or not an object.
std::optional<json> objectOf(std::string_view line, std::string& error) {
    // With exceptions turned off, bad text gives a discarded value, which has to be tested for
    // before the value is used.
    json value = json::parse(line, nullptr, false);
    if (value.is_discarded()) {
        error = "not JSON";
        return std::nullopt;
    }
    if (!value.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    return value;
}

// The member `name` of `object` when it is there; nullptr when it is not.
const json* member(const json& object, const char* name) {
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// The outermost list has depth 0, so with `maxDepth` 4 a list at depth 5 refuses the whole line,
// even when it is empty.
bool readItems(const json& items, int depth, std::vector<FinderSyncMenuEntry>& out, std::string& error) {
    if (!items.is_array()) {
        error = "\"items\" is not a list";
        return false;
    }
    if (depth > FinderSyncReply::maxDepth) {
        error = "menus nest too deep";
        return false;
    }
    for (const auto& item : items) {
        if (!item.is_object()) {
            error = "an item is not an object";
            return false;
        }
        FinderSyncMenuEntry entry;
        // An item with "separator" false counts as an ordinary item and needs a title; for a true
        // separator the other members are not looked at.
        if (const json* separator = member(item, "separator")) {
            if (!separator->is_boolean()) {
                error = "\"separator\" is not true or false";
                return false;
            }
            entry.separator = separator->get<bool>();
        }
        if (!entry.separator) {
            const json* title = member(item, "title");
            if (!title || !title->is_string()) {
                error = title ? "\"title\" is not a text" : "an item has no \"title\"";
                return false;
            }
            entry.title = title->get<std::string>();
            if (const json* tag = member(item, "tag")) {
                if (!tag->is_string()) {
                    error = "\"tag\" is not a text";
                    return false;
                }
                entry.tag = tag->get<std::string>();
            }
            if (const json* submenu = member(item, "items")) {
                // Set even for an empty list, so an item with an empty submenu can be told from
                // one with none.
                entry.hasSubmenu = true;
                if (!readItems(*submenu, depth + 1, entry.submenu, error))
                    return false;
            }
        }
        // Items past the limit are still checked, so a malformed 65th item refuses the line. Each
        // submenu has a limit of its own.
        if (out.size() < FinderSyncReply::maxItems)
            out.push_back(std::move(entry));
    }
    return true;
}

}  // namespace

std::optional<std::vector<std::filesystem::path>> FinderSyncReply::greeting(std::string_view line,
                                                                            std::string& error) {
    auto hello = objectOf(line, error);
    if (!hello)
        return std::nullopt;
    const json* directories = member(*hello, "directories");
    if (!directories || !directories->is_array()) {
        error = directories ? "\"directories\" is not a list" : "no \"directories\"";
        return std::nullopt;
    }
    std::vector<std::filesystem::path> out;
    for (const auto& d : *directories) {
        if (!d.is_string()) {
            error = "a directory is not a text";
            return std::nullopt;
        }
        out.emplace_back(d.get<std::string>());
    }
    return out;
}

std::optional<std::vector<FinderSyncMenuEntry>> FinderSyncReply::menu(std::string_view line,
                                                                      std::string& error) {
    auto reply = objectOf(line, error);
    if (!reply)
        return std::nullopt;
    const json* items = member(*reply, "items");
    if (!items) {
        error = "no \"items\"";
        return std::nullopt;
    }
    std::vector<FinderSyncMenuEntry> out;
    if (!readItems(*items, 0, out, error))
        return std::nullopt;
    return out;
}

}  // namespace mac::sim
