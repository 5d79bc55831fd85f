#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "main/uitests/ExplorerLog.h"
#include "main/uitests/WindowChecks.h"
#include "platform/FileLocations.h"
#include "platform/Screens.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/ui/Window.h"

namespace cv::test {

// One screen, a fresh home, the explorer's log and checks, and windows made to measure.
class ExplorerFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        scene.emplace();
        scene->addScreen(1440, 900);
        home.emplace();
        mac::sim::setPreferencesFolder(home->home().preferences());
        std::filesystem::create_directories(folder());
        checks.emplace(log, folder());
    }
    void TearDown() override {
        for (auto& window : windows)
            window->close();
        windows.clear();
    }

    std::filesystem::path folder() const { return mac::FileLocations::logs() / "Corvalen-explore"; }
    mac::Rect usable() const { return mac::Screens::all().at(0).visibleFrame; }

    // A titled window with this frame, shown.
    mac::Window& window(mac::Rect frame, uint64_t style = mac::StyleMask::titled | mac::StyleMask::closable) {
        auto made = std::make_shared<mac::Window>(mac::Rect{{0, 0}, {100, 100}}, style);
        made->setContentView(std::make_shared<mac::View>());
        made->setFrame(frame);
        made->orderFront();
        windows.push_back(made);
        return *made;
    }
    // A window comfortably inside the screen.
    mac::Window& plainWindow(mac::Size size = {400, 300}) {
        return window({{usable().minX() + 100, usable().minY() + 100}, size});
    }

    std::vector<std::string> lines() const { return log.lines(); }

    std::optional<mac::sim::Scene> scene;
    std::optional<mac::sim::TemporaryHome> home;
    ExplorerLog log;
    // Made once the home is in place, so its pictures go there.
    std::optional<WindowChecks> checks;
    std::vector<std::shared_ptr<mac::Window>> windows;
};

}  // namespace cv::test
