/*
 * Takes an application off the excluded list on construction and adds it back on destruction, only
 * if it was listed.
 */
#include "main/uitests/ExclusionLift.h"

#include "main/core/fixes/ExcludedApps.h"

namespace cv {

ExclusionLift::ExclusionLift(ExcludedApps& apps, std::string bundleID)
    : apps_(apps), bundleID_(std::move(bundleID)) {
    if (apps_.contains(bundleID_)) {
        apps_.remove(bundleID_);
        lifted_ = true;
    }
}

ExclusionLift::~ExclusionLift() {
    if (lifted_)
        apps_.add(bundleID_);
}

}  // namespace cv
