#pragma once

namespace cv {

struct RunningApp;
class FeatureChecks;

// Adds every feature check to `checks` in number order, each calling the operations of the
// subsystems `app` owns.
void addFeatureChecks(FeatureChecks& checks, RunningApp& app);

}  // namespace cv
