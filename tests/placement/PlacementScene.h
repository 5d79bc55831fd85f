#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "main/core/app/AXHelpers.h"
#include "main/core/app/Coordinates.h"
#include "main/core/keys/EventFlags.h"
#include "main/placement/WindowFrames.h"
#include "main/placement/WindowPlacement.h"
#include "platform/KeyCodes.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/Screens.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/WindowServer.h"
#include "platform/sim/apps/TextEdit.h"
#include "tests/app/AppScene.h"

namespace cv::test {

// Corvalen running on a simulated Mac with one 1440 × 900 screen (Dock at the bottom) and
// TextEdit in front with one document window; the system's own edge tiling is off.
class PlacementScene : public AppScene {
  protected:
    void SetUp() override {
        AppScene::SetUp();
        mac::Preferences::domain(mac::Preferences::windowManagerDomain).set("EnableTilingByEdgeDrag", false);
        launch();
        editor = &scene->launch<mac::sim::TextEdit>();
        document = editor->newDocument();
        windows().setFrame(document, {200, 150, 600, 400});
        front(*editor);
    }

    mac::sim::WindowServer& windows() { return scene->windows(); }
    WindowPlacement& placement() { return delegate->placement; }
    mac::Rect frame(uint32_t window) { return windows().window(window)->frame; }
    int64_t uses(Fix fix) { return delegate->core.usage.total(UsageItem{fix}); }
    // The usable area of screen `index` in window-server coordinates.
    static mac::Rect area(size_t index = 0) { return DragSnap::area(mac::Screens::all().at(index)); }

    void front(mac::sim::SimApp& app) {
        scene->desktop().activate(app.pid());
        scene->settle();
    }
    uint32_t open(mac::sim::SimApp& app, const std::string& title, mac::Rect frame) {
        uint32_t n = scene->openWindow(app, title, frame);
        scene->settle();
        return n;
    }
    void snapKey(uint16_t arrow, uint64_t extra = 0) {
        scene->press(arrow, Flag::control | Flag::option | extra);
        scene->wait(0.01);
    }
    // One drag event of a held button, as the mouse makes while it moves.
    void dragTo(mac::Point to, mac::MouseButton button = mac::MouseButton::left) {
        const auto type = button == mac::MouseButton::left ? mac::EventType::leftMouseDragged
                                                           : mac::EventType::rightMouseDragged;
        scene->hid().inject(mac::Event::mouse(nullptr, type, to, button));
        scene->settle();
    }
    // Presses at `from` and drags to `to` in `steps` events without releasing.
    void pressAndDrag(mac::Point from, mac::Point to, int steps = 6,
                      mac::MouseButton button = mac::MouseButton::left) {
        scene->mouseDown(from, button);
        scene->settle();
        for (int i = 1; i <= steps; ++i) {
            const double t = double(i) / steps;
            dragTo({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}, button);
        }
    }
    // The green button's centre and a point in the title bar of a window.
    mac::Point greenButton(uint32_t window) { return {frame(window).minX() + 54, frame(window).minY() + 14}; }
    mac::Point titleBar(uint32_t window) { return {frame(window).midX(), frame(window).minY() + 10}; }

    mac::sim::TextEdit* editor = nullptr;
    uint32_t document = 0;
};

}  // namespace cv::test
