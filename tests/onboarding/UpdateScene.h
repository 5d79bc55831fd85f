#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "main/core/app/ProductSite.h"
#include "platform/Bundle.h"
#include "platform/ChildProcess.h"
#include "platform/Preferences.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimLoginItem.h"
#include "platform/sim/SiteStandIn.h"
#include "platform/sim/UpdateSigning.h"
#include "platform/ui/Window.h"
#include "tests/support/FileText.h"

namespace cv::test {

namespace fs = std::filesystem;

// A simulated Mac with a fresh home whose Corvalen bundle has a version, the feed's address and
// a public key made for the test, and the product site's stand-in that serves the feed and
// release archives signed with the matching secret key.
class UpdateScene : public ::testing::Test {
  protected:
    static constexpr const char* feedPath = "/updates/feed.json";

    void SetUp() override {
        scene.emplace(mac::sim::Scene::Options{.accessibilityTrusted = true});
        scene->addScreen(1440, 900);
        home.emplace();
        mac::sim::setPreferencesFolder(home->home().preferences());
        mac::sim::SimLoginItem::reset();
        // A user who finished the welcome guide, so that its window stays out of the scene.
        mac::Preferences::standard().set("welcomeFinished", true);
        keys = mac::sim::UpdateSigning::generateKeyPair();
        site.emplace(std::string(ProductSite::host), home->root() / ".site");
        setBundle("1.0");
    }

    void TearDown() override {
        site.reset();
        mac::sim::setMainBundlePath(home->home().appBundle());
    }

    fs::path appBundle() const { return home->home().appBundle(); }

    // Rewrites the running bundle's information.
    void setBundle(const std::string& version, std::optional<std::string> publicKey = {},
                   std::string feed = "https://corvalen.app/updates/feed.json") {
        std::map<std::string, std::string> info = {{"CFBundleIdentifier", "com.corvalen.mac"},
                                                   {"CFBundleName", "Corvalen"},
                                                   {"CFBundleExecutable", "Corvalen"},
                                                   {"CFBundleShortVersionString", version},
                                                   {"CFBundleVersion", "1"},
                                                   {"CVUpdateFeedURL", feed},
                                                   {"CVUpdatePublicKey", publicKey.value_or(keys.publicKey)}};
        ASSERT_TRUE(mac::sim::writeBundleInfo(appBundle(), info));
        mac::sim::setMainBundlePath(appBundle());
    }

    void writeNotes(const std::string& text, const fs::path& bundle) {
        std::ofstream(bundle / "Contents" / "Resources" / "WhatsNew.txt", std::ios::binary) << text;
    }

    // A release archive holding "Corvalen.app" of that version and identifier, with notes and an
    // executable that records its start in `started`.
    fs::path makeArchive(const std::string& version, const std::string& identifier = "com.corvalen.mac",
                         const std::string& notes = "") {
        const fs::path staging = home->root() / ".releases" / (version + "-" + identifier);
        const fs::path bundle = staging / "Corvalen.app";
        fs::create_directories(bundle / "Contents" / "MacOS");
        fs::create_directories(bundle / "Contents" / "Resources");
        EXPECT_TRUE(
            mac::sim::writeBundleInfo(bundle, {{"CFBundleIdentifier", identifier},
                                               {"CFBundleExecutable", "Corvalen"},
                                               {"CFBundleShortVersionString", version},
                                               {"CFBundleVersion", "2"},
                                               {"CVUpdateFeedURL", "https://corvalen.app/updates/feed.json"},
                                               {"CVUpdatePublicKey", keys.publicKey}}));
        if (!notes.empty())
            writeNotes(notes, bundle);
        const fs::path executable = bundle / "Contents" / "MacOS" / "Corvalen";
        std::ofstream(executable) << "#!/bin/sh\necho " << version << " >> "
                                  << mac::sim::shellQuoted(started().string()) << "\n";
        fs::permissions(executable, fs::perms::owner_all);
        const fs::path archive = staging / ("Corvalen-" + version + ".tar.gz");
        auto result =
            mac::ChildProcess{.executable = "/usr/bin/tar",
                              .arguments = {"-czf", archive.string(), "-C", staging.string(), "Corvalen.app"}}
                .run();
        EXPECT_TRUE(result.succeeded()) << result.standardError;
        return archive;
    }

    // Clicks the middle of one of our windows' views through the event stream, as the user does.
    void clickView(mac::View& view) {
        mac::Rect inWindow = view.convertTo(view.bounds(), nullptr);
        mac::Rect frame = view.window()->frame();
        // Window coordinates run up from the frame's bottom left; the screen's down from the top.
        scene->click({frame.minX() + inWindow.midX(), 900 - (frame.minY() + inWindow.midY())});
    }

    // The first view of `root`'s tree of type T whose `title()` is `title`.
    template <class T>
    static T* find(mac::View* root, const std::string& title) {
        for (mac::View* view : mac::allViews(root))
            if (auto* found = dynamic_cast<T*>(view); found && found->title() == title)
                return found;
        return nullptr;
    }

    fs::path started() const { return home->root() / "started.log"; }

    std::string sign(const fs::path& archive, const std::string& secretKey) {
        return mac::sim::UpdateSigning::signFile(archive, secretKey).value_or("");
    }

    // A feed item for `archive` served at /updates/<name>, signed with the test's key.
    nlohmann::json item(const std::string& version, const fs::path& archive,
                        std::optional<std::string> signature = {}, std::string scheme = "https") {
        const std::string path = "/updates/" + archive.filename().string();
        site->serveFile(path, archive, "application/octet-stream");
        return {{"version", version},
                {"displayVersion", version},
                {"url", scheme + "://" + std::string(ProductSite::host) + path},
                {"length", fs::file_size(archive)},
                {"signature", signature.value_or(sign(archive, keys.secretKey))},
                {"notes", {"Faster Alt-Tab", "Snap Assist remembers your layout"}}};
    }

    void publish(const std::vector<nlohmann::json>& items) {
        nlohmann::json feed = nlohmann::json::object();
        feed["items"] = nlohmann::json::array();
        for (const auto& entry : items)
            feed["items"].push_back(entry);
        site->serve(feedPath, feed.dump(), "application/json");
    }

    size_t feedRequests() const {
        size_t count = 0;
        for (const auto& request : site->requests())
            count += request.path == feedPath;
        return count;
    }

    // The running bundle's bytes, file by file, to show that nothing changed.
    std::map<std::string, std::string> bundleContents() const {
        std::map<std::string, std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(appBundle())) {
            if (!entry.is_regular_file())
                continue;
            out[fs::relative(entry.path(), appBundle()).string()] = fileText(entry.path());
        }
        return out;
    }

    std::optional<mac::sim::Scene> scene;
    std::optional<mac::sim::TemporaryHome> home;
    mac::sim::UpdateSigning::KeyPair keys;
    std::optional<mac::sim::SiteStandIn> site;
};

}  // namespace cv::test
