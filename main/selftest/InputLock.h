#pragma once

namespace cv {

// Set when the user stops a running self-test with Escape; every self-test step and `pause`
// give up at once while it is set.
extern bool selfTestStopped;

}  // namespace cv
