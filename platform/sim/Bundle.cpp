#include "platform/Bundle.h"

#include <plist/plist.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/sim/SimHome.h"

namespace mac {

namespace fs = std::filesystem;

// The text and Boolean values of the information dictionary; values of other types are left out.
struct Bundle::Info {
    std::map<std::string, std::string, std::less<>> strings;
    std::map<std::string, bool, std::less<>> booleans;
};

namespace {

fs::path infoPath(const fs::path& bundle) {
    return bundle / "Contents" / "Info.plist";
}

struct MainBundle {
    std::mutex lock;
    std::unique_ptr<Bundle> bundle;
    // Bundles replaced by a later one stay alive: callers may still hold a reference.
    std::vector<std::unique_ptr<Bundle>> retired;
};

MainBundle& mainBundle() {
    static MainBundle main;
    return main;
}

}  // namespace

std::unique_ptr<Bundle::Info> Bundle::readInfo(const fs::path& bundle) {
    std::ifstream in(infoPath(bundle), std::ios::binary);
    if (!in)
        return nullptr;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.empty() || data.size() > 16 * 1024 * 1024)
        return nullptr;
    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
    if (!root)
        return nullptr;
    std::unique_ptr<plist_t, void (*)(plist_t*)> guard(&root, [](plist_t* p) { plist_free(*p); });
    if (plist_get_node_type(root) != PLIST_DICT)
        return nullptr;
    auto info = std::make_unique<Bundle::Info>();
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(root, &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(root, it, &key, &value);
        if (!key)
            break;
        if (value && plist_get_node_type(value) == PLIST_STRING) {
            char* text = nullptr;
            plist_get_string_val(value, &text);
            if (text)
                info->strings.emplace(key, text);
            std::free(text);
        } else if (value && plist_get_node_type(value) == PLIST_BOOLEAN) {
            uint8_t on = 0;
            plist_get_bool_val(value, &on);
            info->booleans.emplace(key, on != 0);
        }
        std::free(key);
    }
    std::free(it);
    return info;
}

const Bundle& Bundle::main() {
    auto& main = mainBundle();
    std::lock_guard lock(main.lock);
    if (!main.bundle)
        main.bundle = std::make_unique<Bundle>(sim::currentHome().appBundle());
    return *main.bundle;
}

Bundle::Bundle(fs::path path) : path_(std::move(path)), info_(readInfo(path_)) {}
Bundle::~Bundle() = default;
Bundle::Bundle(Bundle&&) noexcept = default;
Bundle& Bundle::operator=(Bundle&&) noexcept = default;

std::optional<bool> Bundle::infoBoolean(std::string_view key) const {
    if (!info_)
        return std::nullopt;
    auto it = info_->booleans.find(key);
    if (it == info_->booleans.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> Bundle::infoString(std::string_view key) const {
    if (!info_)
        return std::nullopt;
    auto it = info_->strings.find(key);
    if (it == info_->strings.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> Bundle::identifier() const {
    return infoString("CFBundleIdentifier");
}

std::optional<std::string> Bundle::shortVersion() const {
    return infoString("CFBundleShortVersionString");
}

std::optional<std::string> Bundle::version() const {
    return infoString("CFBundleVersion");
}

std::optional<fs::path> Bundle::executablePath() const {
    auto name = infoString("CFBundleExecutable");
    if (!name || name->empty() || name->find('/') != std::string::npos)
        return std::nullopt;
    return path_ / "Contents" / "MacOS" / *name;
}

fs::path Bundle::resourcesPath() const {
    return path_ / "Contents" / "Resources";
}

std::optional<fs::path> Bundle::pathForResource(std::string_view name, std::string_view type) const {
    std::string file(name);
    if (!type.empty())
        file += "." + std::string(type);
    if (file.empty() || file.find('/') != std::string::npos || file == "." || file == "..")
        return std::nullopt;
    fs::path path = resourcesPath() / file;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    return path;
}

std::optional<fs::path> Bundle::builtInPlugInsPath() const {
    fs::path path = path_ / "Contents" / "PlugIns";
    std::error_code ec;
    if (!fs::is_directory(path, ec))
        return std::nullopt;
    return path;
}

namespace sim {

void setMainBundlePath(const fs::path& bundle) {
    auto& main = mainBundle();
    std::lock_guard lock(main.lock);
    if (main.bundle)
        main.retired.push_back(std::move(main.bundle));
    main.bundle = std::make_unique<Bundle>(bundle);
}

bool writeBundleInfo(const fs::path& bundle, const std::map<std::string, std::string>& values,
                     const std::map<std::string, bool>& booleans) {
    plist_t dict = plist_new_dict();
    for (const auto& [key, value] : values)
        plist_dict_set_item(dict, key.c_str(), plist_new_string(value.c_str()));
    for (const auto& [key, value] : booleans)
        plist_dict_set_item(dict, key.c_str(), plist_new_bool(value));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(dict, &xml, &length);
    plist_free(dict);
    if (!xml)
        return false;
    std::string text(xml, length);
    plist_to_xml_free(xml);
    std::error_code ec;
    fs::create_directories(infoPath(bundle).parent_path(), ec);
    return writeFileAtomically(infoPath(bundle), text);
}

}  // namespace sim

}  // namespace mac
