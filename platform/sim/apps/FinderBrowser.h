#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/apps/FinderNames.h"

namespace mac::sim {

// Finder's ways of showing a folder, with the codes its preferences use.
enum class FinderViewStyle { icon, list, column, gallery };
std::optional<FinderViewStyle> viewStyleFromCode(const std::string& code);  // "icnv", "Nlsv", ...

// What one Finder window shows: a real folder, its items in Finder's order, the selection and
// the back and forward history.
class FinderBrowser {
  public:
    FinderBrowser(std::filesystem::path folder, bool foldersFirst);

    const std::filesystem::path& folder() const { return folder_; }
    std::string title() const { return FinderNames::displayName(folder_); }

    // Shows another folder; the current one goes onto the back history and the forward
    // history is dropped.
    void go(const std::filesystem::path& folder);
    bool back();
    bool forward();
    // The enclosing folder, with the folder just left selected. False at the root.
    bool up();
    bool canGoBack() const { return !backStack_.empty(); }
    bool canGoForward() const { return !forwardStack_.empty(); }

    // Lists the folder again, keeping the selection of items that are still there.
    void reload();
    const std::vector<FinderNames::Entry>& items() const { return items_; }
    const FinderNames::Entry* item(const std::string& name) const;

    void select(const std::vector<std::string>& names);
    void clearSelection() { selection_.clear(); }
    const std::vector<std::string>& selection() const { return selection_; }
    std::vector<std::filesystem::path> selectedPaths() const;

    FinderViewStyle view = FinderViewStyle::icon;
    // How far the items are scrolled up, in points; a new folder shows from its top.
    double scrollY = 0;

  private:
    void show(const std::filesystem::path& folder);

    std::filesystem::path folder_;
    bool foldersFirst_;
    std::vector<std::filesystem::path> backStack_, forwardStack_;
    std::vector<FinderNames::Entry> items_;
    std::vector<std::string> selection_;
};

}  // namespace mac::sim
