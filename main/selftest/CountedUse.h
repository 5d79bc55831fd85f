#pragma once

#include <string>

#include "main/core/fixes/Usage.h"

namespace cv {

// Whether a fix's use was counted in My Usage since this was made. A run's uses are counted
// apart (never stored nor shown), so a check can see the count go up without counting for the
// user.
class CountedUse {
  public:
    CountedUse(const Usage& usage, Fix fix) : usage_(usage), fix_(fix), before_(usage.runUses(fix)) {}

    bool counted() const { return usage_.runUses(fix_) > before_; }
    std::string detail() const { return counted() ? "counted in My Usage" : "not counted in My Usage"; }

  private:
    const Usage& usage_;
    Fix fix_;
    int64_t before_;
};

}  // namespace cv
