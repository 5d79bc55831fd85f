#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "main/core/keys/EventFlags.h"
#include "main/settings/SettingsController.h"
#include "platform/KeyCodes.h"
#include "platform/WindowCapture.h"
#include "platform/sim/ui/HostWindows.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/TextField.h"
#include "tests/app/AppScene.h"

namespace cv::test {

// Corvalen launched on a simulated Mac, with helpers to reach the settings window's views
// through the event stream as the user does.
class SettingsScene : public AppScene {
  protected:
    void SetUp() override {
        AppScene::SetUp();
        mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
    }
    void TearDown() override {
        AppScene::TearDown();
        mac::AppearanceCenter::setApplication(std::nullopt);
        mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
    }

    SettingsController& settings() { return delegate->settings; }
    mac::Window& window() { return *settings().window(); }

    // Opens the window from the status menu's "Settings…".
    void openSettings() {
        ASSERT_TRUE(chooseFromStatusMenu("Settings…"));
        scene->settle();
        layout();
    }
    void layout() {
        if (settings().window())
            settings().window()->layoutIfNeeded();
        scene->settle();
    }
    // The window's frame as the window server has it.
    mac::Rect serverFrame() {
        const uint32_t number = scene->desktop().hostWindows().serverNumber(window());
        return scene->windows().window(number)->frame;
    }
    // A point of a view on the screen, in the window server's coordinates.
    mac::Point onScreen(mac::View& view, mac::Point local) {
        const mac::Point w = view.convertTo(local, nullptr);
        const mac::Rect frame = serverFrame();
        return {frame.minX() + w.x, frame.minY() + frame.height() - w.y};
    }
    mac::Point centre(mac::View& view) {
        const mac::Rect b = view.bounds();
        return onScreen(view, {b.midX(), b.midY()});
    }
    // Scrolls the page so that `view` is in sight, as the user would before clicking it.
    void reveal(mac::View& view) {
        mac::ScrollView* scroll = mac::enclosingScrollView(view);
        if (!scroll || !scroll->documentView())
            return;
        layout();
        const mac::Rect visible = scroll->documentVisibleRect();
        const mac::Rect r = view.convertTo(view.bounds(), scroll->documentView());
        const double top = std::min(r.minY(), r.maxY());
        if (top < visible.minY() || top + view.bounds().height() > visible.maxY())
            scroll->scrollTo({0, std::max(0.0, top - 100)});
        layout();
    }
    void click(mac::View& view) {
        reveal(view);
        layout();
        scene->click(centre(view));
        scene->settle();
        layout();
    }
    // Types into the search field after clicking it; an empty text clears it.
    void search(const std::string& text) {
        click(*settings().searchField());
        scene->press(mac::KeyCode::a, Flag::command);
        scene->press(mac::KeyCode::backspace);
        if (!text.empty())
            scene->type(text);
        scene->settle();
        layout();
    }
    // The titles of the sidebar rows shown.
    std::vector<std::string> shownRows() {
        std::vector<std::string> out;
        for (const auto& [section, row] : settings().navRows())
            if (!row->isHidden())
                out.emplace_back(SettingsSection(section).rawValue());
        return out;
    }
    // Every view of the page shown, depth first.
    std::vector<mac::View*> pageViews() { return mac::allViews(settings().pageHost()); }
    template <class T>
    std::vector<T*> pageViewsOf() {
        std::vector<T*> out;
        for (mac::View* v : pageViews())
            if (auto* t = dynamic_cast<T*>(v))
                out.push_back(t);
        return out;
    }
    // The first label on the page whose text is `text`.
    mac::TextField* label(const std::string& text) {
        for (auto* field : pageViewsOf<mac::TextField>())
            if (field->stringValue() == text)
                return field;
        return nullptr;
    }
    // The picture of the window as the screen shows it.
    mac::Image picture() {
        layout();
        return mac::WindowCapture::ownWindowImage(static_cast<uint32_t>(window().windowNumber()))
            .value_or(mac::Image{});
    }
    static std::filesystem::path output() {
        auto out = std::filesystem::path(CORVALEN_BUILD_DIR) / "test-output" / "settings";
        std::filesystem::create_directories(out);
        return out;
    }
};

}  // namespace cv::test
