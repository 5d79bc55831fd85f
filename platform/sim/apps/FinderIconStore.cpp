/*
 * Saves and loads a folder's icon positions as a JSON file named after a hash of the folder's
 * path. Both directions find the file through `fileFor`, and the document repeats the folder's
 * path so that `load` can tell whose positions it holds. Unusable content never raises an error in
 * `load`: it yields fewer positions or none.
 */
#include "platform/sim/apps/FinderIconStore.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "platform/AtomicFile.h"

namespace mac::sim {

namespace {

// A stable name for a folder's file: the 64-bit FNV-1a hash of its path in hexadecimal.
std::string hashName(const std::string& text) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    // Sixteen hexadecimal digits and the terminating zero; the padding in the format keeps each
    // name the same length.
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

}  // namespace

// Normalising works on the text alone, so "/a/./b" and "/a/b" share a file, while symbolic links
// are not followed.
std::filesystem::path FinderIconStore::fileFor(const std::filesystem::path& folder) const {
    return root_ / (hashName(folder.lexically_normal().string()) + ".json");
}

std::map<std::string, Point> FinderIconStore::load(const std::filesystem::path& folder) const {
    std::map<std::string, Point> out;
    std::ifstream in(fileFor(folder), std::ios::binary);
    if (!in)
        return out;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // With exceptions switched off, malformed text gives a discarded value, which fails the
    // `is_object` test below.
    nlohmann::json doc = nlohmann::json::parse(bytes, nullptr, false);
    // A file of another folder (a hash collision) or a damaged one counts as none.
    if (!doc.is_object() || !doc.contains("folder") || !doc["folder"].is_string() ||
        doc["folder"].get<std::string>() != folder.lexically_normal().string() || !doc.contains("icons") ||
        !doc["icons"].is_object())
        return out;
    for (const auto& [key, value] : doc["icons"].items()) {
        // A bad entry is skipped on its own, and the other icons keep their positions.
        if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number())
            continue;
        double x = value[0].get<double>(), y = value[1].get<double>();
        if (std::isfinite(x) && std::isfinite(y))
            out.emplace(key, Point{x, y});
    }
    return out;
}

bool FinderIconStore::save(const std::filesystem::path& folder,
                           const std::map<std::string, Point>& positions) const {
    // Starting from an explicit object makes an empty map store as {} instead of null, which
    // `load` would reject.
    nlohmann::json icons = nlohmann::json::object();
    for (const auto& [key, p] : positions)
        icons[key] = {p.x, p.y};
    nlohmann::json doc = {{"folder", folder.lexically_normal().string()}, {"icons", icons}};
    std::error_code ec;
    std::filesystem::create_directories(root_, ec);
    // Names are arbitrary bytes; invalid UTF-8 is replaced rather than refused.
    return writeFileAtomically(fileFor(folder),
                               doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace mac::sim
