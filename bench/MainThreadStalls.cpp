// Main-thread stalls: what the site sends and large files, taken by Corvalen's own code on the
// simulated Mac. A watcher thread queues an empty block on the main queue every 2 ms and records
// how long each one waited (wall-clock time); per input the longest wait is reported, with its
// ratio to the longest wait of the idle run loop, measured in the same program. Goal: every
// stall under 50 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "main/onboarding/NewsEmails.h"
#include "main/onboarding/ProductSite.h"
#include "main/onboarding/UpdateBadge.h"
#include "main/onboarding/Updater.h"
#include "main/settings/SettingsBackup.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SiteNewsletter.h"
#include "platform/sim/SiteStandIn.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Queues an empty block on the main queue every 2 ms and keeps the longest wait.
class StallWatch {
  public:
    explicit StallWatch(mac::RunLoop& loop) : loop_(loop) {
        thread_ = std::thread([this] {
            while (!stop_) {
                const auto queued = Clock::now();
                auto longest = longest_;
                loop_.async([queued, longest] {
                    const int64_t waited =
                        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - queued).count();
                    int64_t seen = longest->load();
                    while (waited > seen && !longest->compare_exchange_weak(seen, waited)) {
                    }
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~StallWatch() {
        stop_ = true;
        thread_.join();
    }
    double longestMilliseconds() const { return double(longest_->load()) / 1000; }

  private:
    mac::RunLoop& loop_;
    std::shared_ptr<std::atomic<int64_t>> longest_ = std::make_shared<std::atomic<int64_t>>(0);
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

// A simulated Mac with a home, the product site's stand-in and a Corvalen bundle of 1.0 whose
// feed is the stand-in's.
struct StallScene {
    StallScene() {
        scene.addScreen(1440, 900);
        mac::sim::setPreferencesFolder(home.home().preferences());
        mac::sim::writeBundleInfo(home.home().appBundle(),
                                  {{"CFBundleIdentifier", "com.corvalen.mac"},
                                   {"CFBundleExecutable", "Corvalen"},
                                   {"CFBundleShortVersionString", "1.0"},
                                   {"CVUpdateFeedURL", "https://corvalen.app/updates/feed.json"},
                                   {"CVUpdatePublicKey", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="}});
        mac::sim::setMainBundlePath(home.home().appBundle());
    }
    mac::sim::Scene scene;
    mac::sim::TemporaryHome home;
    mac::sim::SiteStandIn site{std::string(cv::ProductSite::host), home.root() / ".site"};
};

// The longest stall and its ratio to the idle loop's, as counters.
void report(benchmark::State& state, double stall, double idle) {
    state.counters["stall_ms"] = stall;
    state.counters["idle_ms"] = idle;
    state.counters["ratio"] = idle > 0 ? stall / idle : 0;
}

double idleStallOnce() {
    StallScene stage;
    StallWatch watch(mac::mainLoop());
    const auto end = Clock::now() + std::chrono::milliseconds(300);
    while (Clock::now() < end)
        mac::mainLoop().runFor(0.01);
    return watch.longestMilliseconds();
}

// The idle loop's longest wait: the least of three runs, since other programs on the machine
// add their own pauses.
double idleStall() {
    return std::min({idleStallOnce(), idleStallOnce(), idleStallOnce()});
}

std::string feedOfItems(size_t items, size_t notes) {
    nlohmann::json list = nlohmann::json::array();
    for (size_t i = 0; i < items; ++i) {
        nlohmann::json item = {{"version", "0." + std::to_string(i)},
                               {"url", "https://corvalen.app/a.tar.gz"},
                               {"length", 1},
                               {"signature", "c2ln"}};
        item["notes"] = nlohmann::json::array();
        for (size_t n = 0; n < notes; ++n)
            item["notes"].push_back("Change " + std::to_string(n) + " :: What changed in number " +
                                    std::to_string(n));
        list.push_back(item);
    }
    return nlohmann::json{{"items", list}}.dump();
}

// A check the user starts against a feed, until its window shows the outcome; opening the offer
// of 5,000 notes is part of it.
void BM_FeedCheck(benchmark::State& state) {
    const double idle = idleStall();
    double stall = 0;
    for (auto _ : state) {
        StallScene stage;
        std::string feed;
        switch (state.range(0)) {
            case 0:  // at the cap
                feed = feedOfItems(9500, 0);
                break;
            case 1:  // the old 30 MB feed
                feed = feedOfItems(85'000, 3);
                break;
            case 2:  // deeply nested
                feed = std::string(1'000'000, '[');
                break;
            default: {  // one item of 5,000 notes, offered
                nlohmann::json item = nlohmann::json::parse(feedOfItems(1, 5000))["items"][0];
                item["version"] = "2.0";
                feed = nlohmann::json{{"items", {item}}}.dump();
            }
        }
        stage.site.serve("/updates/feed.json", feed, "application/json");
        cv::UpdateBadge badge(mac::mainLoop(), mac::NotificationCenter::defaultCenter());
        cv::Updater updater(badge, cv::UpdateController::Environment{.requestTimeout = 60});
        StallWatch watch(mac::mainLoop());
        updater.checkNow();
        mac::mainLoop().runUntil(
            [&] {
                auto& window = updater.controller().window();
                return !updater.controller().sessionInProgress() ||
                       (window.isVisible() && window.stage() == cv::UpdateWindow::Stage::offer);
            },
            120);
        stall = std::max(stall, watch.longestMilliseconds());
        updater.controller().window().close();
    }
    report(state, stall, idle);
}
BENCHMARK(BM_FeedCheck)
    ->ArgName("feed")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A newsletter sign-up the site refuses with an "error" of 300 kB or 8 MB without spaces.
void BM_NewsletterErrorText(benchmark::State& state) {
    const double idle = idleStall();
    double stall = 0;
    for (auto _ : state) {
        StallScene stage;
        mac::sim::serveNewsletter(stage.site);
        stage.site.reply(
            "/api/subscribe", 400,
            nlohmann::json{{"ok", false}, {"error", std::string(size_t(state.range(0)), 'x')}}.dump());
        StallWatch watch(mac::mainLoop());
        bool done = false;
        cv::NewsEmails::subscribe("me@example.com", [&](cv::NewsEmails::Outcome) { done = true; });
        mac::mainLoop().runUntil([&] { return done; }, 120);
        stall = std::max(stall, watch.longestMilliseconds());
    }
    report(state, stall, idle);
}
BENCHMARK(BM_NewsletterErrorText)->Arg(300'000)->Arg(8'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A settings file of 1 MiB of nested brackets, read as the import reads it.
void BM_NestedSettingsFile(benchmark::State& state) {
    const double idle = idleStall();
    double stall = 0;
    for (auto _ : state) {
        StallScene stage;
        const std::string bytes(cv::SettingsBackup::maxFileSize, '[');
        StallWatch watch(mac::mainLoop());
        mac::mainLoop().async([&] { benchmark::DoNotOptimize(cv::SettingsBackup::read(bytes)); });
        const auto end = Clock::now() + std::chrono::milliseconds(100);
        while (Clock::now() < end)
            mac::mainLoop().runFor(0.01);
        stall = std::max(stall, watch.longestMilliseconds());
    }
    report(state, stall, idle);
}
BENCHMARK(BM_NestedSettingsFile)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
