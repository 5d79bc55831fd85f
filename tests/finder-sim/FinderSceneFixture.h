/*
 * Gives each Finder test its own temporary home and simulated scene, with Finder already started
 * before the test body runs, and small helpers for writing files and reading the front window's
 * title.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Events.h"
#include "platform/KeyCodes.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/apps/Finder.h"

namespace finder_test {

namespace fs = std::filesystem;

namespace Key = mac::KeyCode;

constexpr uint64_t cmd = mac::EventFlag::command, opt = mac::EventFlag::option, shift = mac::EventFlag::shift;

// A fresh home, one screen and a running Finder with its desktop.
class FinderScene : public ::testing::Test {
  protected:
    FinderScene() {
        scene.addScreen(1440, 900);
        finder = &scene.launch<mac::sim::Finder>();
        finder->start();
        root = home.root() / "Documents" / "Work";
        fs::create_directories(root);
    }

    // Makes missing parent folders first, and replaces the text of a file that already exists.
    static void write(const fs::path& p, const std::string& text = "test") {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }

    std::string frontTitle() {
        const auto* w = scene.windows().window(finder->keyWindow());
        return w ? w->spec.title : std::string("?");
    }

    // Declared before the scene, so the home exists first and is removed only after the scene is
    // gone.
    mac::sim::TemporaryHome home;
    mac::sim::Scene scene;
    mac::sim::Finder* finder = nullptr;
    fs::path root;
};

}  // namespace finder_test
