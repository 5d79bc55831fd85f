#pragma once

#include <filesystem>

#include "main/taskmanager/TaskManager.h"
#include "platform/sim/ui/HostWindows.h"
#include "platform/ui/Appearance.h"
#include "tests/app/AppScene.h"

namespace cv::test {

// Corvalen launched, with its task manager and the points of its views on the screen.
class TaskManagerScene : public AppScene {
  protected:
    void SetUp() override {
        AppScene::SetUp();
        launch();
    }
    void TearDown() override {
        mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
        AppScene::TearDown();
    }

    TaskManager& tm() { return delegate->taskManager; }

    // A point of a view on the screen, in the window server's coordinates.
    mac::Point onScreen(mac::View& view, mac::Point local) {
        mac::Window* window = view.window();
        const mac::Point w = view.convertTo(local, nullptr);
        const uint32_t number = scene->desktop().hostWindows().serverNumber(*window);
        const mac::Rect frame = scene->windows().window(number)->frame;
        return {frame.minX() + w.x, frame.minY() + frame.height() - w.y};
    }
    mac::Point centre(mac::View& view) {
        const mac::Rect b = view.bounds();
        return onScreen(view, {b.midX(), b.midY()});
    }
    // Settles, then lets the process sample out on the sampler's queue come back through the
    // run loop and settles again.
    void settleSample() {
        scene->settle();
        mac::mainLoop().runUntil([this] { return !tm().processSampleOut(); }, 30);
        scene->settle();
    }
    void layout() {
        tm().window()->layoutIfNeeded();
        scene->settle();
    }
    // The folder the tests' pictures go to.
    std::filesystem::path output() {
        auto out = std::filesystem::path(CORVALEN_BUILD_DIR) / "test-output" / "taskmanager";
        std::filesystem::create_directories(out);
        return out;
    }
};

}  // namespace cv::test
