#pragma once

#include <vector>

#include "main/selftest/SelfTestParts.h"

namespace cv {

struct RunningApp;

// The self-test's scripted tests in the order a full run calls them, each driving the
// application `app` owns through its subsystems and its self-test driver.
std::vector<SelfTestPart> scriptedTests(RunningApp& app);

}  // namespace cv
