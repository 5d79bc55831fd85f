#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "main/finder/DesktopArrange.h"
#include "platform/Preferences.h"
#include "platform/Screens.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/apps/Finder.h"
#include "platform/sim/apps/FinderScripting.h"

namespace cv::test {

namespace fs = std::filesystem;

// A fresh home, one 1440 × 900 screen, a running Finder with its desktop and the Finder
// scripting in its first state (permission not asked yet). The desktop order is made by the
// test, as the owner makes it.
class DesktopScene : public ::testing::Test {
  protected:
    DesktopScene() {
        scene.addScreen(1440, 900);
        startFinder();
        scripting().reset();
        desk = home.root() / "Desktop";
    }

    static mac::sim::FinderScripting& scripting() { return mac::sim::FinderScripting::shared(); }

    // Opens Finder as the system does (it then runs under its bundle identifier).
    void startFinder() {
        auto& workspace = scene.desktop().workspace();
        auto* app = workspace.open(*workspace.installed(mac::sim::Finder::bundleID), {});
        finder = dynamic_cast<mac::sim::Finder*>(app);
        scene.wait(0.05);
    }

    // A file (or folder, with a trailing slash) on the Desktop; Finder shows it a moment later.
    void add(const std::string& name) {
        if (!name.empty() && name.back() == '/')
            fs::create_directories(desk / name.substr(0, name.size() - 1));
        else
            std::ofstream(desk / name) << "x";
        scene.wait(0.05);
    }

    mac::Point at(const std::string& name) {
        const auto* icon = finder ? finder->desktopIcons().icon(name) : nullptr;
        return icon ? icon->position : mac::Point{-1, -1};
    }

    // The centre of cell `index` of the main screen with Finder's icon size and spacing.
    mac::Point cell(int index) {
        mac::Rect area = DesktopLayout::usableArea(mac::Screens::all().front());
        mac::Size size = DesktopLayout::cellSize(64, 54);
        return DesktopLayout::cellPosition(DesktopLayout::grid(area, size), size, index);
    }

    // Scripts Finder received: whole-desktop readings and move scripts.
    int readings() const {
        const auto& s = scripting().scripts;
        return static_cast<int>(std::count(s.begin(), s.end(), DesktopScripting::readingScript()));
    }
    int moveScripts() const {
        const auto& s = scripting().scripts;
        return static_cast<int>(std::count_if(
            s.begin(), s.end(), [](const std::string& t) { return t.rfind("set done to {}", 0) == 0; }));
    }

    mac::sim::TemporaryHome home;
    mac::sim::Scene scene;
    mac::sim::Finder* finder = nullptr;
    fs::path desk;
};

}  // namespace cv::test
