#pragma once

namespace cv {

struct RunningApp;
class FeatureChecks;

// Feature checks 40 to 51: the settings file on two scratch suites, the configurable shortcuts,
// the task manager's samplers and startup items on fresh objects, the self-test's own panel text
// and input lock, and the update check's parameters.
namespace BackupChecks {

void add(FeatureChecks& checks, RunningApp& app);

}  // namespace BackupChecks

}  // namespace cv
