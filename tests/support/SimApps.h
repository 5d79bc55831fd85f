#pragma once

// Helpers for tests that need other applications on the simulated Mac.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/RunLoop.h"
#include "platform/Workspace.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimApp.h"
#include "platform/sim/SimWorkspace.h"

namespace cv::test {

// Launches a windowless application with that identifier (none when empty), brings it to the
// front and delivers the workspace's notices. Answers its process identifier.
inline int32_t activateApp(const std::string& bundleIdentifier, const std::string& name) {
    auto& app = mac::sim::Desktop::shared().launch<mac::sim::GenericApp>(bundleIdentifier, name);
    mac::sim::Desktop::shared().activate(app.pid());
    mac::mainLoop().drain();
    return app.pid();
}

// Brings this process's own application object to the front.
inline void activateSelf() {
    mac::sim::Desktop::shared().activate(mac::sim::Desktop::shared().hostApp().pid());
    mac::mainLoop().drain();
}

// Installs an application bundle under that identifier.
inline void installApp(const std::string& bundleIdentifier, const std::filesystem::path& bundlePath) {
    mac::sim::Desktop::shared().workspace().install(
        {bundleIdentifier, bundlePath.stem().string(), bundlePath.string(), 0x808080,
         [bundleIdentifier, name = bundlePath.stem().string()] {
             return std::make_unique<mac::sim::GenericApp>(bundleIdentifier, name);
         }});
}

}  // namespace cv::test
