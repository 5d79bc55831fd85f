#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "main/switcher/LayoutCheck.h"

namespace cv {

struct RunningApp;
class FeatureChecks;
class NewItem;

// Feature checks 68 to 74: Explorer-style Finder windows switched on and off for real and put
// back exactly, the Finder keys' text, and the New menu: its Finder extension inside the
// application and its registration, documents under Windows' names from the blank documents,
// and its default shortcut.
namespace ExplorerAndNewMenuChecks {

void add(FeatureChecks& checks, RunningApp& app);

// Checks 68 and 69 in one run: switches Explorer-style windows on and off and writes every value
// of before back, key by key (absent keys removed), with "explorerWindowsSaved"; Finder is not
// restarted.
std::vector<LayoutCheck> explorerWindows();
LayoutCheck finderKeysListed();
LayoutCheck extensionInside();
// Whether the running bundle lies in the system's Applications folder (the registration row
// is only added there).
bool bundleInApplications();
// The registration row: one registered copy, our own, enabled as the fix's switch says.
LayoutCheck registration(bool switchedOn, const std::vector<std::string>& registered,
                         std::optional<bool> enabled, const std::optional<std::filesystem::path>& ownPath);
// Check 73 in a new private folder of the temporary folder, removed afterwards.
LayoutCheck newDocuments(NewItem& newItem);
// Check 73's row from what the three creations answered and the blanks the bundle lacks.
LayoutCheck newDocumentsRow(const std::vector<std::optional<std::filesystem::path>>& made,
                            const std::vector<std::string>& missingBlanks);
LayoutCheck newMenuShortcut();

}  // namespace ExplorerAndNewMenuChecks

}  // namespace cv
