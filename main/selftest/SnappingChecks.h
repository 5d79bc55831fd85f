#pragma once

namespace cv {

struct RunningApp;
class FeatureChecks;

// Feature checks 1 to 14: drag snap, appearance, the task manager's settings, grab and move and
// the release notes. None of them changes a setting, a window or a file.
namespace SnappingChecks {

void add(FeatureChecks& checks, RunningApp& app);

}  // namespace SnappingChecks

}  // namespace cv
