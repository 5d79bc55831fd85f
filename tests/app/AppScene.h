#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "main/app/AppDelegate.h"
#include "platform/Accessibility.h"
#include "platform/Preferences.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimLoginItem.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "tests/support/SimApps.h"

namespace cv::test {

// A simulated Mac with one screen and a fresh home, in which Corvalen can be launched.
class AppScene : public ::testing::Test {
  protected:
    void SetUp() override { prepare(true); }

    void prepare(bool trusted, bool screenRecording = true, bool withScreen = true) {
        scene.emplace(
            mac::sim::Scene::Options{.accessibilityTrusted = trusted, .screenRecording = screenRecording});
        if (withScreen)
            scene->addScreen(1440, 900);
        home.emplace();
        mac::sim::setPreferencesFolder(home->home().preferences());
        mac::sim::setMainBundlePath(home->home().appBundle());
        mac::sim::SimLoginItem::reset();
        mac::sim::setLaunchArguments({"Corvalen"});
        // A user who finished the welcome guide, so that its window stays out of the scene.
        mac::Preferences::standard().set("welcomeFinished", true);
    }

    // A fresh application, launched.
    AppDelegate& launch() {
        delegate = std::make_unique<AppDelegate>();
        delegate->applicationDidFinishLaunching();
        return *delegate;
    }

    // Switches a fix as the user does, through the running application.
    void setOn(Fix fix, bool on) { delegate->core.switches.setOn(fix, on); }
    mac::EventTap* eventTap() const { return delegate ? delegate->core.taps.active() : nullptr; }
    mac::EventTap* mouseTap() const { return delegate ? delegate->core.taps.listening() : nullptr; }

    // The application, its taps and windows go before the simulated desktop they sit in.
    void TearDown() override { delegate.reset(); }

    // Clicks the status item in the menu bar through the event stream, as the user does, and
    // answers the menu that opened, or nullptr.
    mac::Menu* openStatusMenu() {
        const mac::sim::SimWindow* bar =
            scene->windows().window(delegate->statusItem.item().window().windowNumber());
        if (!bar)
            return nullptr;
        scene->click({bar->frame.midX(), bar->frame.midY()});
        return mac::Menu::openMenu();
    }

    // The titles of a menu's items, separators as "---".
    static std::vector<std::string> titles(const mac::Menu& menu) {
        std::vector<std::string> out;
        for (const auto& item : menu.items())
            out.push_back(item->isSeparatorItem() ? "---" : item->title());
        return out;
    }

    // The status menu's titles at an opening; the menu is closed again.
    std::vector<std::string> statusMenuTitles() {
        mac::Menu* menu = openStatusMenu();
        if (!menu)
            return {};
        auto out = titles(*menu);
        menu->cancelTracking();
        return out;
    }

    // The item titled `title` of `menu` or its submenus, depth first, or nullptr.
    static mac::MenuItem* findItem(const mac::Menu& menu, const std::string& title) {
        for (const auto& item : menu.items()) {
            if (!item->isSeparatorItem() && item->title() == title)
                return item.get();
            if (item->submenu())
                if (auto* inner = findItem(*item->submenu(), title))
                    return inner;
        }
        return nullptr;
    }

    // Opens the status menu and chooses the item titled `title`; false when there is none.
    bool chooseFromStatusMenu(const std::string& title) {
        mac::Menu* menu = openStatusMenu();
        if (!menu)
            return false;
        mac::MenuItem* item = findItem(*menu, title);
        if (!item) {
            menu->cancelTracking();
            return false;
        }
        return menu->choose(*item);
    }

    // Clicks the menu item whose title begins with `title` in the open menus, where the screen
    // shows its row; false when no open menu has it.
    bool clickMenuItem(const std::string& title) {
        std::optional<mac::AXElement> found;
        std::function<void(const mac::AXElement&)> search = [&](const mac::AXElement& e) {
            if (found)
                return;
            if (e.get<std::string>("AXRole") == "AXMenuItem" &&
                e.get<std::string>("AXTitle").value_or("").starts_with(title)) {
                found = e;
                return;
            }
            for (const auto& child :
                 e.get<std::vector<mac::AXElement>>("AXChildren").value_or(std::vector<mac::AXElement>{}))
                search(child);
        };
        search(mac::AXElement::application(getpid()));
        if (!found)
            return false;
        const mac::Point at = found->get<mac::Point>("AXPosition").value_or(mac::Point{});
        const mac::Size size = found->get<mac::Size>("AXSize").value_or(mac::Size{});
        scene->click({at.x + size.width / 2, at.y + size.height / 2});
        return true;
    }

    static int indexOf(const std::vector<std::string>& titles, const std::string& title) {
        auto it = std::find(titles.begin(), titles.end(), title);
        return it == titles.end() ? -1 : static_cast<int>(it - titles.begin());
    }

    std::optional<mac::sim::Scene> scene;
    std::optional<mac::sim::TemporaryHome> home;
    std::unique_ptr<AppDelegate> delegate;
};

}  // namespace cv::test
