#pragma once

namespace cv {

class AppDelegate;
class FeatureChecks;

// Adds every feature check to `checks` in number order, each calling the operations of the
// subsystems `app` owns.
void addFeatureChecks(FeatureChecks& checks, AppDelegate& app);

}  // namespace cv
