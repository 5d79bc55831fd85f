#pragma once

#include <filesystem>
#include <string>

#include "platform/ui/Appearance.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/Window.h"

namespace cv::test {

// Writes the window as "<name>-light.png" and "<name>-dark.png" into the onboarding tests'
// picture folder, and leaves the system light.
inline void writeLightAndDark(mac::Window& window, const std::string& name) {
    const auto out = std::filesystem::path(CORVALEN_BUILD_DIR) / "test-output" / "onboarding";
    std::filesystem::create_directories(out);
    for (auto [appearance, suffix] :
         {std::pair{mac::Appearance::aqua, "-light"}, std::pair{mac::Appearance::darkAqua, "-dark"}}) {
        mac::AppearanceCenter::setSystem(appearance);
        window.layoutIfNeeded();
        mac::writeWindowPNG(window, (out / (name + suffix + ".png")).string(), 1);
    }
    mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
}

}  // namespace cv::test
