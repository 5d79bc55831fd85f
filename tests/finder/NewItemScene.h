#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "main/finder/NewItem.h"
#include "platform/Accessibility.h"
#include "platform/RunLoop.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/apps/Finder.h"
#include "platform/sim/apps/FinderSyncHost.h"

namespace newitem_test {

namespace fs = std::filesystem;
using Elements = std::vector<mac::AXElement>;

// A fresh home, one screen, Finder running, and the New menu service with fakes for what the
// owner gives it. The extension is the build's Pellory inside the home's application bundle.
class NewItemScene : public ::testing::Test {
  protected:
    NewItemScene() {
        scene.addScreen(1440, 900);
        finder = &scene.launch<mac::sim::Finder>();
        finder->start();
        work = home.root() / "Documents" / "Work";
        fs::create_directories(work);
        newItem = std::make_unique<cv::NewItem>(
            cv::NewItemServices{
                .isOn = [this] { return switchedOn && !paused; },
                .isSwitchedOn = [this] { return switchedOn.load(); },
                .countUse = [this] { ++uses; },
                .showAlert = [this](const std::string& m,
                                    const std::string& i) { alerts.push_back(m + " / " + i); }},
            mac::mainLoop());
    }

    ~NewItemScene() override {
        newItem.reset();
        finder->syncHost().stopAll();
    }

    // Registers and enables the extension as the service's first sync does, and waits until
    // Finder runs it.
    void enableExtension() {
        newItem->registration().syncExtension();
        ASSERT_EQ(newItem->registration().extensionEnabled(), true);
        ASSERT_TRUE(extensionReady());
    }

    // Whether Finder runs the extension and has its greeting within a while: Finder follows the
    // registry, and until the greeting has come a right-click shows Finder's own items only.
    bool extensionReady() {
        return waitFor([&] {
            auto pids = finder->syncHost().runningPids();
            return pids.size() == 1 && finder->syncHost().greeted(pids[0]);
        });
    }

    mac::AXElement finderApp() { return mac::AXElement::application(finder->pid()); }

    // Right-clicks the empty background of the window that shows `folder`.
    void rightClickBackground(const fs::path& folder) {
        uint32_t w = finder->openFolder(folder);
        scene.settle();
        const auto* win = scene.windows().window(w);
        mac::Rect area = finder->contentArea(w);
        mac::Point at{win->frame.minX() + area.maxX() - 40, win->frame.minY() + area.maxY() - 40};
        scene.click(at, 0, mac::MouseButton::right);
        menuAt = at;
    }

    // The context menu's items through Accessibility: titles of the menu, or of a submenu.
    mac::AXElement contextMenu() {
        auto hit = mac::AXElement::systemWide().elementAtPosition({menuAt.x + 30, menuAt.y + 10});
        if (!hit.ok())
            return {};
        mac::AXElement menu = *hit;
        for (int up = 0; up < 4 && menu.get<std::string>("AXRole") != "AXMenu"; ++up)
            menu = menu.get<mac::AXElement>("AXParent").value_or(mac::AXElement());
        return menu;
    }

    static mac::AXElement itemTitled(const mac::AXElement& menu, const std::string& title) {
        for (const auto& item : menu.get<Elements>("AXChildren").value_or(Elements{}))
            if (item.get<std::string>("AXTitle") == title)
                return item;
        return {};
    }

    // The titles of the New submenu ("---" for separators); presses "New" to open it.
    std::vector<std::string> newSubmenuTitles() {
        std::vector<std::string> out;
        mac::AXElement item = itemTitled(contextMenu(), "New");
        if (!item.isValid())
            return out;
        item.performAction("AXPress");
        for (const auto& sub : item.get<Elements>("AXChildren").value_or(Elements{}))
            if (sub.get<std::string>("AXRole") == "AXMenu")
                for (const auto& entry : sub.get<Elements>("AXChildren").value_or(Elements{})) {
                    auto role = entry.get<std::string>("AXRole").value_or("");
                    out.push_back(role == "AXMenuItem" &&
                                          entry.get<std::string>("AXTitle").value_or("").empty()
                                      ? "---"
                                      : entry.get<std::string>("AXTitle").value_or("---"));
                }
        return out;
    }

    // Chooses New › `title` in the open context menu through Accessibility.
    bool chooseNew(const std::string& title) {
        mac::AXElement item = itemTitled(contextMenu(), "New");
        if (!item.isValid() || item.performAction("AXPress") != mac::AXError::success)
            return false;
        for (const auto& sub : item.get<Elements>("AXChildren").value_or(Elements{}))
            if (sub.get<std::string>("AXRole") == "AXMenu") {
                mac::AXElement entry = itemTitled(sub, title);
                if (entry.isValid())
                    return entry.performAction("AXPress") == mac::AXError::success;
            }
        return false;
    }

    // Runs the main loop until `done`, letting real time pass for the extension's process.
    bool waitFor(const std::function<bool()>& done, double seconds = 5) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            scene.wait(0.05);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    // The system log, and the lines of it that tell of a dropped request.
    std::string logText() const {
        std::ifstream log(home.root() / ".system" / "unified.log");
        return std::string((std::istreambuf_iterator<char>(log)), {});
    }
    size_t dropped() const {
        const std::string text = logText();
        size_t lines = 0;
        for (size_t at = text.find("dropped a request"); at != std::string::npos;
             at = text.find("dropped a request", at + 1))
            ++lines;
        return lines;
    }

    static size_t entries(const fs::path& folder) {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
            ++n;
        return n;
    }

    mac::sim::TemporaryHome home;
    mac::sim::Scene scene;
    mac::sim::Finder* finder = nullptr;
    fs::path work;
    std::atomic<bool> switchedOn{true};
    bool paused = false;
    int uses = 0;
    std::vector<std::string> alerts;
    std::unique_ptr<cv::NewItem> newItem;
    mac::Point menuAt;
};

}  // namespace newitem_test
