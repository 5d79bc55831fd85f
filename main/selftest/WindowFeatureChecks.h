#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Geometry.h"

namespace cv {

struct RunningApp;
class FeatureChecks;

// Feature checks 30 to 39: Corvalen's own windows in the switcher, live pictures, Dock preview
// sizes, the uninstaller's list, Snap Assist, windowless applications, usage counts on a scratch
// suite and keep on top. Their test windows are ordered out before their rows are added.
namespace WindowFeatureChecks {

void add(FeatureChecks& checks, RunningApp& app);

// Check 33's judgement of the uninstaller's list: not empty, every file inside `library` (by whole
// path components) and named after Corvalen or its bundle identifier, and `settingsFile`, when
// given (the preferences file exists), among them; the detail names the count and up to two
// names, or the settings file the list leaves out.
std::pair<bool, std::string> judgeFilesToRemove(const std::filesystem::path& library,
                                                const std::string& bundleID,
                                                const std::vector<std::filesystem::path>& files,
                                                const std::optional<std::filesystem::path>& settingsFile);

// One row of check 38's table: the other windows and whether they cover the window.
struct CoverCase {
    std::vector<mac::Rect> others;
    bool covered = false;
};
const std::vector<CoverCase>& coverTable();
// Check 38's judgement of the table by `isCovered`: passed, and "5 cases" or the count wrong.
std::pair<bool, std::string> judgeCovering(const std::vector<CoverCase>& table,
                                           bool (*isCovered)(const mac::Rect&,
                                                             const std::vector<mac::Rect>&));

}  // namespace WindowFeatureChecks

}  // namespace cv
