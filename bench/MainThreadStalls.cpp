// Main-thread stalls: what the site sends and large files, taken by Corvalen's own code on the
// simulated Mac. A watcher thread queues an empty block on the main queue every 2 ms and records
// how long each one waited (wall-clock time); per input the longest wait is reported, with its
// ratio to the longest wait of the idle run loop, measured in the same program. Goal: every
// stall under 50 ms.
//
// The pins: the main thread's processor time per frame of three covered pinned videos, against
// the switcher's live pictures of the same three videos, both taken over the same scene without
// either. Goal: the same order.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "main/core/app/ProductSite.h"
#include "main/onboarding/FeedbackPage.h"
#include "main/onboarding/NewsEmails.h"
#include "main/onboarding/ReviewSender.h"
#include "main/onboarding/UpdateBadge.h"
#include "main/onboarding/Updater.h"
#include "main/placement/PinnedWindow.h"
#include "main/settings/SettingsBackup.h"
#include "main/switcher/LivePreviews.h"
#include "platform/Accessibility.h"
#include "platform/ChildProcess.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SiteNewsletter.h"
#include "platform/sim/SiteStandIn.h"
#include "platform/sim/UpdateSigning.h"
#include "platform/sim/apps/TestApps.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"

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

// An error reply of `bytes` characters without spaces, as the site's JSON.
std::string errorReply(int64_t bytes) {
    return nlohmann::json{{"ok", false}, {"error", std::string(size_t(bytes), 'x')}}.dump();
}

// Feedback the site refuses with an "error" of 300 kB or 8 MB, until the status line shows it.
void BM_FeedbackErrorText(benchmark::State& state) {
    const double idle = idleStall();
    double stall = 0;
    for (auto _ : state) {
        StallScene stage;
        stage.site.reply("/api/feedback", 400, errorReply(state.range(0)));
        cv::FeedbackPage page([] {}, 120);
        page.message->setString("It broke");
        StallWatch watch(mac::mainLoop());
        page.submit();
        mac::mainLoop().runUntil([&] { return page.send->isEnabled(); }, 120);
        stall = std::max(stall, watch.longestMilliseconds());
    }
    report(state, stall, idle);
}
BENCHMARK(BM_FeedbackErrorText)->Arg(300'000)->Arg(8'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A review the site refuses with an "error" of 300 kB or 8 MB, until its outcome is back.
void BM_ReviewErrorText(benchmark::State& state) {
    const double idle = idleStall();
    double stall = 0;
    for (auto _ : state) {
        StallScene stage;
        stage.site.reply("/api/review", 400, errorReply(state.range(0)));
        cv::ReviewSender sender(mac::mainLoop(), 120);
        bool done = false;
        StallWatch watch(mac::mainLoop());
        sender.send({5, "A great tool for switchers", "Sam", "Windows 10", false},
                    [&](cv::ReviewSender::Outcome outcome) {
                        benchmark::DoNotOptimize(outcome.description());
                        done = true;
                    });
        mac::mainLoop().runUntil([&] { return done; }, 120);
        stall = std::max(stall, watch.longestMilliseconds());
    }
    report(state, stall, idle);
}
BENCHMARK(BM_ReviewErrorText)->Arg(300'000)->Arg(8'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Send with a 5120 × 2880 screenshot attached, until the site's thanks shows.
void BM_FeedbackSendScreenshot(benchmark::State& state) {
    const double idle = idleStall();
    double stall = 0;
    for (auto _ : state) {
        StallScene stage;
        cv::FeedbackPage page([] {}, 120);
        page.message->setString("See the picture");
        mac::Bitmap pixels(5120, 2880);
        std::fill(pixels.data(), pixels.data() + size_t(5120) * 2880, 0xff3366ccu);
        page.image = mac::Picture(std::move(pixels));
        StallWatch watch(mac::mainLoop());
        page.submit();
        mac::mainLoop().runUntil([&] { return page.send->isEnabled(); }, 120);
        stall = std::max(stall, watch.longestMilliseconds());
    }
    report(state, stall, idle);
}
BENCHMARK(BM_FeedbackSendScreenshot)->Iterations(1)->Unit(benchmark::kMillisecond);

// A signed archive of 67 MB, found by a background check and downloaded automatically, until
// the badge says the update is ready.
void BM_ArchiveDownloadedAutomatically(benchmark::State& state) {
    const double idle = idleStall();
    double stall = 0;
    for (auto _ : state) {
        StallScene stage;
        const auto keys = mac::sim::UpdateSigning::generateKeyPair();
        mac::sim::writeBundleInfo(stage.home.home().appBundle(),
                                  {{"CFBundleIdentifier", "com.corvalen.mac"},
                                   {"CFBundleExecutable", "Corvalen"},
                                   {"CFBundleShortVersionString", "1.0"},
                                   {"CFBundleVersion", "1"},
                                   {"CVUpdateFeedURL", "https://corvalen.app/updates/feed.json"},
                                   {"CVUpdatePublicKey", keys.publicKey}});
        mac::sim::setMainBundlePath(stage.home.home().appBundle());
        mac::Preferences::standard().set("welcomeFinished", true);
        // A release whose bundle holds 67 MB (64 MiB) that do not compress.
        const fs::path staging = stage.home.root() / ".release";
        const fs::path bundle = staging / "Corvalen.app";
        fs::create_directories(bundle / "Contents" / "MacOS");
        mac::sim::writeBundleInfo(bundle, {{"CFBundleIdentifier", "com.corvalen.mac"},
                                           {"CFBundleExecutable", "Corvalen"},
                                           {"CFBundleShortVersionString", "2.0"},
                                           {"CFBundleVersion", "2"},
                                           {"CVUpdateFeedURL", "https://corvalen.app/updates/feed.json"},
                                           {"CVUpdatePublicKey", keys.publicKey}});
        {
            std::ofstream executable(bundle / "Contents" / "MacOS" / "Corvalen", std::ios::binary);
            executable << "#!/bin/sh\n";
            std::vector<uint32_t> block(1 << 18);
            uint32_t x = 2463534242u;
            for (int i = 0; i < 64; ++i) {
                for (auto& word : block) {
                    x ^= x << 13;
                    x ^= x >> 17;
                    x ^= x << 5;
                    word = x;
                }
                executable.write(reinterpret_cast<const char*>(block.data()),
                                 std::streamsize(block.size() * 4));
            }
        }
        const fs::path archive = staging / "Corvalen-2.0.tar.gz";
        mac::ChildProcess{.executable = "/usr/bin/tar",
                          .arguments = {"-czf", archive.string(), "-C", staging.string(), "Corvalen.app"}}
            .run();
        stage.site.serveFile("/updates/Corvalen-2.0.tar.gz", archive, "application/octet-stream");
        const nlohmann::json item = {
            {"version", "2.0"},
            {"displayVersion", "2.0"},
            {"url", "https://" + std::string(cv::ProductSite::host) + "/updates/Corvalen-2.0.tar.gz"},
            {"length", fs::file_size(archive)},
            {"signature", mac::sim::UpdateSigning::signFile(archive, keys.secretKey).value_or("")},
            {"notes", {"Faster Alt-Tab"}}};
        stage.site.serve("/updates/feed.json", nlohmann::json{{"items", {item}}}.dump(), "application/json");
        state.counters["archive_MB"] = double(fs::file_size(archive)) / 1e6;

        cv::UpdateBadge badge(mac::mainLoop(), mac::NotificationCenter::defaultCenter());
        cv::Updater updater(
            badge, cv::UpdateController::Environment{
                       .terminate = [] {}, .immediateFocus = [] { return false; }, .requestTimeout = 120});
        updater.controller().setAutomaticallyDownloadsUpdates(true);
        StallWatch watch(mac::mainLoop());
        updater.controller().checkForUpdatesInBackground();
        mac::mainLoop().runUntil([&] { return badge.state() == cv::UpdateBadge::State::ready; }, 300);
        stall = std::max(stall, watch.longestMilliseconds());
        state.counters["ready"] = badge.state() == cv::UpdateBadge::State::ready ? 1 : 0;
    }
    report(state, stall, idle);
}
BENCHMARK(BM_ArchiveDownloadedAutomatically)->Iterations(1)->Unit(benchmark::kMillisecond);

// The main thread's processor time so far.
double mainThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Three playing videos of 1280 × 720 under a cover window, on a 2560 × 1440 screen.
struct VideoScene {
    VideoScene() {
        mac::sim::setPreferencesFolder(home.home().preferences(), false);
        scene.addScreen(2560, 1440);
        for (int i = 0; i < 3; ++i) {
            const mac::Rect frame{40.0 + 400 * i, 80.0 + 60 * i, 1280, 720};
            windows.push_back(video.openVideo("Clip " + std::to_string(i), frame));
            frames.push_back(frame);
        }
        scene.settle();
        // Each title bar is seen only of its own window before the cover comes.
        for (const auto& frame : frames) {
            auto element = mac::AXElement::systemWide().elementAtPosition({frame.midX(), frame.minY() + 10});
            elements.push_back(element ? *element : mac::AXElement());
        }
        auto& cover = scene.launch("com.example.cover", "Cover");
        scene.openWindow(cover, "Cover", {0, 0, 2560, 1440});
        scene.settle();
        video.play();
    }
    ~VideoScene() { video.stop(); }

    // The main thread's processor seconds over one second of the scene.
    double mainSecondsOverOneSecond() {
        const double start = mainThreadSeconds();
        scene.wait(1.0);
        return mainThreadSeconds() - start;
    }

    mac::sim::TemporaryHome home;
    mac::sim::Scene scene{mac::sim::Scene::Options{.accessibilityTrusted = true}};
    mac::sim::VideoApp& video = scene.launch<mac::sim::VideoApp>();
    std::vector<mac::AXElement> elements;
    std::vector<uint32_t> windows;
    std::vector<mac::Rect> frames;
};

// Three covered pinned videos, each showing its copy (arg 0), or the switcher's live pictures
// of the same three (arg 1): the main thread's processor time per frame taken, over the same
// scene with neither.
void BM_CoveredPinsMainThreadPerFrame(benchmark::State& state) {
    double perFrame = 0, framesPerSecond = 0;
    for (auto _ : state) {
        VideoScene stage;
        stage.scene.wait(0.3);
        const double base = stage.mainSecondsOverOneSecond();
        uint64_t frames = 0;
        double busy = 0;
        if (state.range(0) == 0) {
            std::vector<std::shared_ptr<cv::PinnedWindow>> pins;
            for (size_t i = 0; i < stage.windows.size(); ++i) {
                const mac::Rect& f = stage.frames[i];
                pins.push_back(cv::PinnedWindow::make(stage.elements[i], stage.windows[i],
                                                      *mac::RunningApplication::withPid(stage.video.pid()),
                                                      mac::mainLoop()));
                pins.back()->update(f, true);
            }
            // The copies show once a first picture came.
            stage.scene.wait(0.5);
            for (size_t i = 0; i < pins.size(); ++i)
                pins[i]->update(stage.frames[i], true);
            stage.scene.wait(0.3);
            uint64_t before = 0;
            for (const auto& pin : pins)
                before += pin->framesDelivered();
            busy = stage.mainSecondsOverOneSecond();
            for (const auto& pin : pins) {
                frames += pin->framesDelivered();
                pin->close();
            }
            frames -= before;
        } else {
            std::vector<cv::SwitchableWindow> list;
            for (uint32_t id : stage.windows) {
                cv::SwitchableWindow w;
                w.app = *mac::RunningApplication::withPid(stage.video.pid());
                w.windowID = id;
                list.push_back(w);
            }
            // The pictures go to views on screen of the pins' size, as the pins' copies do.
            std::vector<std::shared_ptr<mac::Window>> windows;
            std::vector<std::shared_ptr<mac::ImageView>> tiles;
            for (const auto& f : stage.frames) {
                auto window = std::make_shared<mac::Window>(f, mac::StyleMask::borderless);
                tiles.push_back(std::make_shared<mac::ImageView>(mac::Rect{0, 0, f.width(), f.height()}));
                window->setContentView(tiles.back());
                window->setLevel(mac::WindowLevel::floating);
                window->orderFrontRegardless();
                windows.push_back(window);
            }
            auto live = cv::LivePreviews::make(mac::mainLoop());
            live->start(list, {1280, 720},
                        [&](size_t i, const cv::WindowPicture& p) { tiles[i]->setImage(*p); });
            stage.scene.wait(0.3);
            const uint64_t before = live->framesDelivered();
            busy = stage.mainSecondsOverOneSecond();
            frames = live->framesDelivered() - before;
            live->stop();
            for (auto& window : windows)
                window->close();
        }
        framesPerSecond = double(frames);
        perFrame = frames ? std::max(0.0, busy - base) / double(frames) : 0;
    }
    state.counters["main_ms_per_frame"] = perFrame * 1000;
    state.counters["frames_per_second"] = framesPerSecond;
}
BENCHMARK(BM_CoveredPinsMainThreadPerFrame)
    ->ArgName("switcher")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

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
