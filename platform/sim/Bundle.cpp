/*
 * Reads an application bundle from a folder on disk. The constructor parses Contents/Info.plist
 * once into two maps, and the key lookups answer from those maps without opening the file again,
 * while the resource and plug-in lookups check the disk at each call. One process-wide main bundle
 * is made on first use or replaced by setMainBundlePath, both under the same lock. writeBundleInfo
 * produces the file that readInfo parses, but a Bundle that already exists keeps what it read.
 */
#include "platform/Bundle.h"

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/sim/PlistCodec.h"
#include "platform/sim/SimHome.h"

namespace mac {

namespace fs = std::filesystem;

// The text and Boolean values of the information dictionary; values of other types are left out.
struct Bundle::Info {
    // The transparent comparator lets find() take a string_view key without building a string
    // first.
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
    // An empty file, or one over 16 MiB, ends like a missing one: no dictionary, so that later key
    // lookups find nothing.
    if (data.empty() || data.size() > 16 * 1024 * 1024)
        return nullptr;
    // Read with the preferences' checked reader, which never hands the library damaged bytes.
    const auto root = sim::decodePlist(data);
    const auto* dictionary = root ? root->asDictionary() : nullptr;
    if (!dictionary)
        return nullptr;
    auto info = std::make_unique<Bundle::Info>();
    for (const auto& [key, value] : *dictionary) {
        if (const auto* text = value.asText())
            info->strings.emplace(key, *text);
        else if (const auto on = value.asBool())
            info->booleans.emplace(key, *on);
    }
    return info;
}

const Bundle& Bundle::main() {
    auto& main = mainBundle();
    std::lock_guard lock(main.lock);
    // The default comes from the home that is current at the first call; a later change of home
    // does not move it, only setMainBundlePath does.
    if (!main.bundle)
        main.bundle = std::make_unique<Bundle>(sim::currentHome().appBundle());
    return *main.bundle;
}

// The dictionary is read through path_, since the parameter has been moved from, so path_ has to
// be initialised before info_.
Bundle::Bundle(fs::path path) : path_(std::move(path)), info_(readInfo(path_)) {}
// This and the moves are defaulted here because Info is a complete type only in this file.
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
    // A name with a slash could lead out of the MacOS folder, so it is refused. Whether the
    // executable exists is not checked.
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
    // Name "icon" with type "png" becomes "icon.png", and an empty type leaves the name alone.
    // Only a plain file name directly inside the resources folder passes.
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
    // Moving the pointer leaves the old Bundle at its address, so references that main() returned
    // stay valid.
    if (main.bundle)
        main.retired.push_back(std::move(main.bundle));
    main.bundle = std::make_unique<Bundle>(bundle);
}

bool writeBundleInfo(const fs::path& bundle, const std::map<std::string, std::string>& values,
                     const std::map<std::string, bool>& booleans) {
    PrefValue::Dictionary dict;
    for (const auto& [key, value] : values)
        dict.insert_or_assign(key, PrefValue(value));
    // Booleans go in second, so a key present in both maps ends up as the Boolean.
    for (const auto& [key, value] : booleans)
        dict.insert_or_assign(key, PrefValue(value));
    const auto text = sim::encodePlist(PrefValue(std::move(dict)), sim::PlistFormat::xml);
    if (!text)
        return false;
    // The folder's error is not looked at; the result of the write below is what the caller gets.
    std::error_code ec;
    fs::create_directories(infoPath(bundle).parent_path(), ec);
    return writeFileAtomically(infoPath(bundle), *text);
}

}  // namespace sim

}  // namespace mac
