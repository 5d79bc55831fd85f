#pragma once

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/SimHome.h"
#include "tests/support/SimApps.h"

namespace cv::test {

// A fresh simulated home whose preferences the application uses, on a virtual clock.
class CoreFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        home.emplace();
        mac::RunLoop::resetMain(std::make_unique<mac::VirtualClock>());
        mac::sim::setPreferencesFolder(home->home().preferences());
        mac::sim::Desktop::reset();
    }

    mac::RunLoop& loop() { return mac::mainLoop(); }
    mac::Date now() { return loop().now(); }

    std::optional<mac::sim::TemporaryHome> home;
};

}  // namespace cv::test
