#pragma once

#include <string>

namespace cv {

class ExcludedApps;

// While a test runs, the application it drives (TextEdit, Finder) is off the user's list of
// excluded applications (the fixes under test must act in it); the user's exclusion is back when
// the test ends. The self-test's restore journal holds Corvalen's whole preferences domain, the
// list with it, so a crash puts it back too.
class ExclusionLift {
  public:
    ExclusionLift(ExcludedApps& apps, std::string bundleID);
    ~ExclusionLift();
    ExclusionLift(const ExclusionLift&) = delete;
    ExclusionLift& operator=(const ExclusionLift&) = delete;

  private:
    ExcludedApps& apps_;
    std::string bundleID_;
    bool lifted_ = false;
};

}  // namespace cv
