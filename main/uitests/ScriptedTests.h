#pragma once

#include <vector>

#include "main/selftest/SelfTestParts.h"

namespace cv {

class AppDelegate;

// The self-test's scripted tests in the order a full run calls them, each driving the
// application `app` owns through its subsystems and its self-test driver.
std::vector<SelfTestPart> scriptedTests(AppDelegate& app);

}  // namespace cv
