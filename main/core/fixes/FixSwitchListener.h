#pragma once

#include "main/core/fixes/Fix.h"

namespace cv {

// A feature that starts or stops when its fix is switched.
class FixSwitchListener {
  public:
    virtual ~FixSwitchListener() = default;
    // Called after the switch of `fix` was stored.
    virtual void fixSwitched(Fix fix, bool on) = 0;
};

}  // namespace cv
