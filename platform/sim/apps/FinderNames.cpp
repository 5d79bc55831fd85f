/*
 * Provides the ordering, display and numbering rules for file names, and a folder listing built on
 * them. `less` rests on `compareNatural` and also orders the result of `list`, while `stemLength`
 * decides where a name's extension starts for both `shownName` and `unusedName`.
 */
#include "platform/sim/apps/FinderNames.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace mac::sim::FinderNames {

namespace fs = std::filesystem;

namespace {

// Returns -1, 0 or 1. Digit runs are compared without converting them, so their length cannot
// overflow a number: leading zeros are skipped, then the longer run is the larger, then the digits
// decide. "file 2" against "File 10" has runs of 1 and 2 digits and gives -1; "file 007" and "file
// 7" give 0.
int compareNatural(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (std::isdigit(ca) && std::isdigit(cb)) {
            size_t si = i, sj = j;
            while (si < a.size() && a[si] == '0')
                ++si;
            while (sj < b.size() && b[sj] == '0')
                ++sj;
            size_t ei = si, ej = sj;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei])))
                ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej])))
                ++ej;
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            int c = a.compare(si, ei - si, b, sj, ej - sj);
            if (c != 0)
                return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        int la = std::tolower(ca), lb = std::tolower(cb);
        if (la != lb)
            return la < lb ? -1 : 1;
        ++i;
        ++j;
    }
    // One name has run out; the one with text left over sorts later.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

}  // namespace

bool less(const std::string& a, const std::string& b) {
    int c = compareNatural(a, b);
    // The byte comparison separates names that `compareNatural` calls equal, such as "A" and "a",
    // so sorted order does not depend on input order.
    return c != 0 ? c < 0 : a < b;
}

std::string displayName(const fs::path& path) {
    fs::path p = path.lexically_normal();
    // A trailing slash leaves an empty last component, so "/Users/x/" is reduced to "/Users/x"
    // first. The root has no relative part and is kept for the test below.
    if (p.has_relative_path() && !p.has_filename())
        p = p.parent_path();
    if (p == p.root_path())
        return diskName;
    return p.filename().string();
}

std::string shownName(const std::string& name, bool isFolder, bool showAllExtensions) {
    if (showAllExtensions || isFolder)
        return name;
    return name.substr(0, stemLength(name, false));
}

size_t stemLength(const std::string& name, bool isFolder) {
    if (isFolder)
        return name.size();
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return name.size();
    return dot;
}

std::string unusedName(const fs::path& folder, const std::string& base) {
    std::error_code ec;
    if (!fs::exists(folder / base, ec))
        return base;
    // A folder's whole name is its stem, so "a.b" becomes "a.b 2" for a folder but "a 2.b" for a
    // file.
    size_t stem = stemLength(base, fs::is_directory(folder / base, ec));
    for (int n = 2; n < 100000; ++n) {
        std::string candidate = base.substr(0, stem) + " " + std::to_string(n) + base.substr(stem);
        if (!fs::exists(folder / candidate, ec))
            return candidate;
    }
    return base;
}

std::vector<Entry> list(const fs::path& folder, bool foldersFirst) {
    std::vector<Entry> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        std::error_code kindError;
        // An entry whose type cannot be read is still listed, as a non-folder.
        out.push_back({name, it->is_directory(kindError)});
    }
    std::sort(out.begin(), out.end(), [&](const Entry& a, const Entry& b) {
        if (foldersFirst && a.isFolder != b.isFolder)
            return a.isFolder;
        return less(a.name, b.name);
    });
    return out;
}

}  // namespace mac::sim::FinderNames
