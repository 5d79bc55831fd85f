#pragma once

#include "main/core/fixes/Fix.h"

namespace cv {

// The fix's switch: the Boolean stored under its raw value, or its initial state when none is
// stored; for `explorerWindows` and `foldersFirst` the state of Finder's preferences. Read
// afresh on every call.
bool isSwitchedOn(Fix fix);

// Whether a fix may act now for the frontmost application: switched on, not paused, and the
// frontmost application not excluded, asked in that order.
bool isOn(Fix fix);

// The one way to switch a fix: stores the switch (or changes Finder's preferences) and tells
// the subsystem behind the fix to start or stop.
void setOn(Fix fix, bool on);

}  // namespace cv
