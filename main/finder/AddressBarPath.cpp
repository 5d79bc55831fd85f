/*
 * Turns text typed or pasted into an address bar into paths, name suggestions and URLs. normalise
 * does the clean-up, splitTyped builds on it to part the folder from the unfinished name, and
 * completed builds on splitTyped to put a chosen name in that place. suggestions takes such a
 * folder and name start and reads the disk. The two Windows checks work on the text alone. Nothing
 * is kept between calls, and unusable input gives an empty result or the text back, not an
 * exception of its own.
 */
#include "main/finder/AddressBarPath.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "main/core/app/FileURL.h"

namespace cv::AddressBarPath {

namespace fs = std::filesystem;

namespace {

// The path of a "file:" URL in any case of the scheme, percent escapes decoded, keeping a
// trailing "/"; nothing for any other text.
std::optional<std::string> fileURLPath(std::string_view text) {
    constexpr std::string_view scheme = "file://";
    if (text.size() < scheme.size() || text.find(' ') != std::string_view::npos)
        return std::nullopt;  // a URL holds no bare spaces
    std::string url(text);
    for (size_t i = 0; i < scheme.size(); ++i)
        url[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(url[i])));
    auto path = pathOfFileURL(url);
    if (path && url.ends_with('/') && *path != "/")
        *path += '/';
    return path;
}

// Searching resumes after the inserted text, so a replacement that contains `from` is not replaced
// again. `from` must not be empty.
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

bool isDirectory(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

}  // namespace

std::string_view trimmed(std::string_view s, bool lineBreaksToo) {
    auto drop = [lineBreaksToo](char c) {
        return c == ' ' || c == '\t' || (lineBreaksToo && (c == '\n' || c == '\r' || c == '\v' || c == '\f'));
    };
    while (!s.empty() && drop(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && drop(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string normalise(std::string_view typed, std::string_view home) {
    std::string s(trimmed(typed, true));
    // Needs two characters, so a lone quote stays as text. One matching outer pair goes; quotes
    // inside remain.
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        s = s.substr(1, s.size() - 2);
    if (auto path = fileURLPath(s))
        s = *path;
    replaceAll(s, "\\ ", " ");
    if (s == "~" || s.starts_with("~/"))
        s = std::string(home) + s.substr(1);
    // Compares with the text as given, line breaks kept: a pasted "/Users/me/" in quotes or
    // followed by a line break loses its slash, while a plainly typed one keeps it. The size check
    // keeps the root "/" whole.
    if (s.size() >= 2 && s.back() == '/' && !trimmed(typed, false).ends_with('/'))
        s.pop_back();
    return s;
}

std::optional<std::pair<std::string, std::string>> splitTyped(std::string_view typed, std::string_view home) {
    std::string path = normalise(typed, home);
    if (!path.starts_with('/'))
        return std::nullopt;
    if (path.ends_with('/'))
        return std::pair{path, std::string()};
    // The path starts with "/", so rfind always finds one. For "/Do" it is at 0 and the folder
    // must be "/", as substr(0, 0) would be empty.
    size_t slash = path.rfind('/');
    std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    return std::pair{folder, path.substr(slash + 1)};
}

std::vector<std::string> suggestions(const std::string& folder, std::string_view prefix,
                                     const mac::NameOrder& naturalOrder) {
    // With nothing after the last "/" no list shows, so the folder is not read at all.
    if (prefix.empty())
        return {};
    // Names match as the user's locale matches text: case and accents aside, composed and
    // decomposed forms alike (names on disk are often decomposed).
    const std::string prefixKey = naturalOrder.comparer().matchKey(prefix);
    // A prefix can be non-empty and still have an empty key; the check also makes reading
    // prefixKey[0] below meaningful.
    if (prefixKey.empty())
        return {};
    struct Match {
        std::string name;
        bool isFolder;
    };
    std::vector<Match> matches;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return {};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return {};
        std::string name = it->path().filename().string();
        if (name.starts_with('.'))
            continue;
        // A cheap look at the bytes first: most names in a large folder share nothing with it.
        if (static_cast<unsigned char>(prefixKey[0]) < 0x80 && static_cast<unsigned char>(name[0]) < 0x80 &&
            std::tolower(static_cast<unsigned char>(name[0])) != static_cast<unsigned char>(prefixKey[0]))
            continue;
        // The full comparison, reached also by names starting with a non-ASCII byte, such as a
        // composed "É" for the prefix "e". A name whose key equals the prefix's is already typed
        // in full and offers nothing more.
        const std::string key = naturalOrder.comparer().matchKey(name);
        if (!key.starts_with(prefixKey) || key == prefixKey)
            continue;
        // Links are followed, so a link to a folder ranks as a folder. An entry whose type cannot
        // be read ranks as a file instead of ending the listing.
        std::error_code typeError;
        matches.push_back({std::move(name), it->is_directory(typeError)});
    }
    auto before = [&](const Match& a, const Match& b) {
        if (a.isFolder != b.isFolder)
            return a.isFolder;
        return naturalOrder(a.name, b.name);
    };
    const size_t keep = std::min(maxSuggestions, matches.size());
    // Sorts just the part that is returned: with 500 matches the best six are put in order and the
    // rest stay unordered.
    std::partial_sort(matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(keep), matches.end(),
                      before);
    std::vector<std::string> out;
    out.reserve(keep);
    for (size_t i = 0; i < keep; ++i)
        out.push_back(std::move(matches[i].name));
    return out;
}

std::string completed(std::string_view typed, const std::string& name, std::string_view home) {
    auto split = splitTyped(typed, home);
    if (!split)
        return std::string(typed);
    // Joining as paths adds a "/" only where one is missing, so the folders "/Users/me" and
    // "/Users/me/" give the same result. With home "/Users/me", "~/Do" and "Documents" become
    // "/Users/me/Documents/", so the "~" does not come back.
    fs::path full = fs::path(split->first) / name;
    std::string out = full.string();
    return isDirectory(full) ? out + "/" : out;
}

bool isWindowsDrivePath(std::string_view text) {
    return text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
           text[2] == '\\' && static_cast<unsigned char>(text[0]) < 0x80;
}

std::optional<std::string> networkURL(std::string_view text) {
    if (!text.starts_with("\\\\"))
        return std::nullopt;
    std::string slashed(text);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const std::string plain = "smb:" + slashed;
    // The characters a URL query keeps as they are; everything else is percent-encoded.
    static constexpr std::string_view allowed = "!$&'()*+,-./:;=?@_~";
    std::string url;
    for (unsigned char c : plain) {
        if (std::isalnum(c) && c < 0x80)
            url += static_cast<char>(c);
        else if (allowed.find(static_cast<char>(c)) != std::string_view::npos)
            url += static_cast<char>(c);
        else {
            static constexpr char digits[] = "0123456789ABCDEF";
            // Works byte by byte: a space (0x20) gives "%20", and "é" in UTF-8 gives "%C3%A9". "%"
            // is not in the allowed set, so one already in the text becomes "%25".
            url += '%';
            url += digits[c >> 4];
            url += digits[c & 15];
        }
    }
    // A URL needs a host: "smb://" with nothing after it is not one.
    std::string_view rest = std::string_view(url).substr(std::string_view("smb://").size());
    if (rest.empty() || rest.front() == '/')
        return std::nullopt;
    return url;
}

}  // namespace cv::AddressBarPath
