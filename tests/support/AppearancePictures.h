#pragma once

// A scene pictured as it stands in the light and in the dark appearance, for a person to look at:
// build/test-output/<folder>/<name>-light.png and <name>-dark.png. The system appearance turns
// dark for the second picture and back to light afterwards; the scene runs a moment after each
// change, so that every window that follows the appearance has drawn itself again.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/sim/BuildPaths.h"
#include "platform/sim/Scene.h"
#include "platform/ui/Appearance.h"

namespace cv::test {

inline ::testing::AssertionResult writeBothAppearances(mac::sim::Scene& scene, const std::string& folder,
                                                       const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path out = fs::path(CORVALEN_BUILD_DIR) / "test-output" / folder;
    std::error_code ec;
    fs::create_directories(out, ec);
    const mac::Appearance before = mac::AppearanceCenter::system();
    bool written = true;
    for (const auto& [appearance, suffix] : {std::pair{mac::Appearance::aqua, "-light.png"},
                                             std::pair{mac::Appearance::darkAqua, "-dark.png"}}) {
        mac::AppearanceCenter::setSystem(appearance);
        scene.wait(0.05);
        written = scene.writePng((out / (name + suffix)).string()) && written;
    }
    mac::AppearanceCenter::setSystem(before);
    scene.wait(0.05);
    if (!written)
        return ::testing::AssertionFailure() << "could not write " << name << " in " << out;
    return ::testing::AssertionSuccess();
}

}  // namespace cv::test
