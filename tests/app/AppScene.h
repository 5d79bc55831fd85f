#pragma once

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "main/core/AppDelegate.h"
#include "main/core/EventTaps.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimLoginItem.h"
#include "tests/support/SimApps.h"

namespace cv::test {

// A simulated Mac with one screen and a fresh home, in which Corvalen can be launched.
class AppScene : public ::testing::Test {
  protected:
    void SetUp() override { prepare(true); }

    void prepare(bool trusted) {
        scene.emplace(mac::sim::Scene::Options{.accessibilityTrusted = trusted});
        scene->addScreen(1440, 900);
        home.emplace();
        mac::sim::setPreferencesFolder(home->home().preferences());
        mac::sim::SimLoginItem::reset();
    }

    AppDelegate& launch() {
        delegate = std::make_unique<AppDelegate>();
        delegate->applicationDidFinishLaunching();
        return *delegate;
    }

    // The taps are process-wide; they go before the simulated desktop they sit in.
    void TearDown() override {
        delegate.reset();
        eventTap.reset();
        mouseTap.reset();
    }

    // The entry titled `title` of `entries`, or nullptr.
    static const MenuEntry* find(const std::vector<MenuEntry>& entries, const std::string& title) {
        for (const auto& e : entries)
            if (!e.separator && e.title == title)
                return &e;
        return nullptr;
    }
    static int indexOf(const std::vector<MenuEntry>& entries, const std::string& title) {
        for (size_t i = 0; i < entries.size(); ++i)
            if (!entries[i].separator && entries[i].title == title)
                return static_cast<int>(i);
        return -1;
    }

    std::optional<mac::sim::Scene> scene;
    std::optional<mac::sim::TemporaryHome> home;
};

}  // namespace cv::test
