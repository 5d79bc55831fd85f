#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "main/core/app/ProductSite.h"
#include "platform/RunLoop.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SiteStandIn.h"

namespace cv::test {

namespace fs = std::filesystem;

// A simulated Mac with a fresh home, a Corvalen bundle of version 2.4 (build 310) and the
// product site's stand-in, which answers "/api/feedback" and "/api/review".
class OutreachScene : public ::testing::Test {
  protected:
    void SetUp() override {
        scene.emplace(mac::sim::Scene::Options{.accessibilityTrusted = true});
        scene->addScreen(1440, 900);
        home.emplace();
        mac::sim::setPreferencesFolder(home->home().preferences());
        setBundle({{"CFBundleShortVersionString", "2.4"}, {"CFBundleVersion", "310"}});
        site.emplace(std::string(ProductSite::host), home->root() / ".site");
        ASSERT_TRUE(site->running());
    }

    void TearDown() override { site.reset(); }

    void setBundle(std::map<std::string, std::string> info) {
        info.emplace("CFBundleIdentifier", "com.corvalen.mac");
        info.emplace("CFBundleExecutable", "Corvalen");
        ASSERT_TRUE(mac::sim::writeBundleInfo(home->home().appBundle(), info));
        mac::sim::setMainBundlePath(home->home().appBundle());
    }

    // Runs the main loop until no request is on its way any more.
    void settleRequests() {
        mac::mainLoop().runUntil([] { return !mac::mainLoop().pendingRealWork(); }, 30);
    }

    // The bodies of the requests that reached `path`, parsed.
    std::vector<nlohmann::json> bodies(const std::string& path) const {
        std::vector<nlohmann::json> out;
        for (const auto& request : site->requests())
            if (request.path == path)
                out.push_back(nlohmann::json::parse(request.body, nullptr, false));
        return out;
    }

    std::optional<mac::sim::Scene> scene;
    std::optional<mac::sim::TemporaryHome> home;
    std::optional<mac::sim::SiteStandIn> site;
};

}  // namespace cv::test
