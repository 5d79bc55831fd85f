/*
 * Keeps one window's place in the file system: the folder, its listing, the selection by name and
 * two history stacks. Each move ends in show, which refills the items and clears selection and
 * scrolling, so the old folder is pushed before it and a new selection made after it.
 */
#include "platform/sim/apps/FinderBrowser.h"

#include <algorithm>

namespace mac::sim {

namespace fs = std::filesystem;

std::optional<FinderViewStyle> viewStyleFromCode(const std::string& code) {
    if (code == "icnv")
        return FinderViewStyle::icon;
    if (code == "Nlsv")
        return FinderViewStyle::list;
    if (code == "clmv")
        return FinderViewStyle::column;
    if (code == "glyv")
        return FinderViewStyle::gallery;
    return std::nullopt;
}

FinderBrowser::FinderBrowser(fs::path folder, bool foldersFirst) : foldersFirst_(foldersFirst) {
    show(folder);
}

void FinderBrowser::show(const fs::path& folder) {
    // A trailing slash would leave an empty file name, so "/a/b/" is cut to "/a/b". The root has
    // no relative part and stays as it is.
    fs::path p = folder.lexically_normal();
    if (p.has_relative_path() && !p.has_filename())
        p = p.parent_path();
    folder_ = p;
    selection_.clear();
    scrollY = 0;
    items_ = FinderNames::list(folder_, foldersFirst_);
}

void FinderBrowser::go(const fs::path& folder) {
    backStack_.push_back(folder_);
    forwardStack_.clear();
    show(folder);
}

bool FinderBrowser::back() {
    if (backStack_.empty())
        return false;
    forwardStack_.push_back(folder_);
    fs::path to = backStack_.back();
    backStack_.pop_back();
    show(to);
    return true;
}

bool FinderBrowser::forward() {
    if (forwardStack_.empty())
        return false;
    backStack_.push_back(folder_);
    fs::path to = forwardStack_.back();
    forwardStack_.pop_back();
    show(to);
    return true;
}

bool FinderBrowser::up() {
    if (folder_ == folder_.root_path())
        return false;
    // The name must be taken before go replaces folder_.
    std::string left = folder_.filename().string();
    go(folder_.parent_path());
    select({left});
    return true;
}

void FinderBrowser::reload() {
    items_ = FinderNames::list(folder_, foldersFirst_);
    // item looks in the new listing, so this has to follow the refill.
    std::erase_if(selection_, [&](const std::string& n) { return item(n) == nullptr; });
}

const FinderNames::Entry* FinderBrowser::item(const std::string& name) const {
    for (const auto& e : items_)
        if (e.name == name)
            return &e;
    return nullptr;
}

void FinderBrowser::select(const std::vector<std::string>& names) {
    selection_.clear();
    // Names not in the listing and repeats are dropped; the given order stays.
    for (const auto& n : names)
        if (item(n) && std::find(selection_.begin(), selection_.end(), n) == selection_.end())
            selection_.push_back(n);
}

std::vector<fs::path> FinderBrowser::selectedPaths() const {
    std::vector<fs::path> out;
    for (const auto& n : selection_)
        out.push_back(folder_ / n);
    return out;
}

}  // namespace mac::sim
