/*
 * Checks window capture against a simulated screen: single stills, continuous streams, the screen
 * recording permission and the list of shareable windows. The fixture opens one 1200 by 800 window
 * that the tests capture. Results arrive through callbacks, so tests run the main loop or let
 * scene time pass, then read the shared results under a mutex or from an atomic counter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/DispatchQueue.h"
#include "platform/RunLoop.h"
#include "platform/WindowCapture.h"
#include "platform/sim/Scene.h"

using namespace mac;
using mac::sim::Scene;

namespace {

class Capture : public ::testing::Test {
  protected:
    Capture() {
        scene.addScreen(1440, 900);
        app = &scene.launch("com.example.player", "Player");
        window = scene.openWindow(*app, "Movie", {100, 100, 1200, 800});
    }

    // Takes a still and waits for it.
    std::optional<Image> still(int w, int h) {
        std::mutex m;
        // The outer optional tells whether the handler has run, the inner one whether it was given
        // an image.
        std::optional<std::optional<Image>> got;
        WindowCapture::still(window, w, h, [&](std::optional<Image> img) {
            std::lock_guard lock(m);
            got = std::move(img);
        });
        // The lock is taken anew for each poll, so the handler can get in between polls. Giving up
        // after the limit and an answer without an image both return nullopt.
        RunLoop::main().runUntil(
            [&] {
                std::lock_guard lock(m);
                return got.has_value();
            },
            5);
        std::lock_guard lock(m);
        return got ? *got : std::nullopt;
    }

    Scene scene;
    sim::GenericApp* app = nullptr;
    uint32_t window = 0;
};

TEST_F(Capture, AStillIsTheWindowAtTheAskedSizeAndBlankWhenMinimised) {
    auto img = still(600, 400);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 600);
    EXPECT_EQ(img->height, 400);
    // The still is half the window's size, so pixel (500, 7) shows window point (1000, 14), and
    // (300, 300) shows (600, 600).
    EXPECT_EQ(img->pixel(500, 7), (Image::Pixel{236, 236, 236, 255})) << "title bar";
    EXPECT_EQ(img->pixel(300, 300), (Image::Pixel{255, 255, 255, 255})) << "content";

    // A minimised window still yields an image, one whose bytes are all zero, rather than no
    // image.
    scene.windows().setMinimised(window, true);
    img = still(600, 400);
    ASSERT_TRUE(img);
    bool blank = true;
    for (uint8_t byte : img->pixels)
        blank = blank && byte == 0;
    EXPECT_TRUE(blank);
}

TEST_F(Capture, ScreenRecordingPermissionGatesCaptureAndIsAskedFor) {
    auto& p = scene.desktop().permissions();
    p.screenRecording = false;
    EXPECT_FALSE(ScreenCaptureAccess::preflight());
    EXPECT_FALSE(still(100, 100));
    // Without permission the request returns false, but it leaves a mark that the user was asked.
    EXPECT_FALSE(ScreenCaptureAccess::request());
    EXPECT_TRUE(p.screenRecordingRequested);
    DispatchQueue queue("test.stream");
    EXPECT_FALSE(WindowStream::create(window, {}, queue, [](const CaptureFrame&) {}));

    p.screenRecording = true;
    EXPECT_TRUE(ScreenCaptureAccess::preflight());
    EXPECT_TRUE(ScreenCaptureAccess::request());
}

TEST_F(Capture, AStreamSendsFramesOnlyWhenTheContentChanges) {
    DispatchQueue queue("test.stream");
    std::mutex m;
    std::vector<CaptureFrame> frames;
    StreamConfiguration config;
    config.width = 240;
    config.height = 160;
    config.minimumFrameInterval = 1.0 / 8;
    auto stream = WindowStream::create(window, config, queue, [&](const CaptureFrame& f) {
        std::lock_guard lock(m);
        frames.push_back(f);
    });
    ASSERT_TRUE(stream);
    // The queue is drained before the mutex is taken: the frame callback locks the same mutex, so
    // waiting for the queue while holding it would deadlock.
    auto count = [&] {
        queue.sync();
        std::lock_guard lock(m);
        return frames.size();
    };
    stream->start();
    // At 1/8 second per frame, one second has room for about eight frames, so a count of 1 shows
    // that unchanged content is not resent.
    scene.wait(1);
    EXPECT_EQ(count(), 1u) << "the first frame, then nothing while nothing changes";

    scene.windows().contentChanged(window);
    scene.wait(0.5);
    EXPECT_EQ(count(), 2u);

    scene.windows().setMinimised(window, true);
    scene.wait(0.5);
    ASSERT_EQ(count(), 3u);
    {
        // The lock ends with this block because count() below takes the same non-recursive mutex
        // again.
        std::lock_guard lock(m);
        EXPECT_EQ(frames[0].status, FrameStatus::complete);
        EXPECT_EQ(frames[0].image.width, 240);
        EXPECT_EQ(frames[2].status, FrameStatus::blank);
    }

    stream->stop();
    scene.windows().setMinimised(window, false);
    scene.wait(0.5);
    EXPECT_EQ(count(), 3u);
}

TEST_F(Capture, AnUpdateChangesARunningStreamsFrameRate) {
    DispatchQueue queue("test.rate");
    std::atomic<int> frames{0};
    StreamConfiguration config;
    config.width = 60;
    config.height = 40;
    config.minimumFrameInterval = 1.0 / 2;
    auto stream = WindowStream::create(window, config, queue, [&](const CaptureFrame&) { ++frames; });
    ASSERT_TRUE(stream);
    // The window's content changes all the time, so every tick of the stream sends a frame.
    auto changing =
        RunLoop::main().scheduleTimer(0.01, true, [&](Timer&) { scene.windows().contentChanged(window); });
    // Draining the queue before both readings keeps frames already queued out of the wrong
    // interval. Two seconds at 1/2 second per frame give about 4 frames, and at 1/10 about 20.
    auto framesIn = [&](double seconds) {
        queue.sync();
        const int before = frames.load();
        scene.wait(seconds);
        queue.sync();
        return frames.load() - before;
    };
    stream->start();
    scene.wait(0.05);
    EXPECT_NEAR(framesIn(2), 4, 1);
    config.minimumFrameInterval = 1.0 / 10;
    stream->update(config);
    scene.wait(0.05);
    EXPECT_NEAR(framesIn(2), 20, 2);
    changing->invalidate();
    stream->stop();
}

TEST_F(Capture, ShareableWindowsListCapturableWindows) {
    std::mutex m;
    std::optional<std::vector<ShareableWindow>> got;
    // `done` is separate from `got` because an answer without a list leaves `got` empty; the wait
    // still ends at once and the ASSERT reports it.
    bool done = false;
    WindowCapture::shareableWindows(true, true, [&](std::optional<std::vector<ShareableWindow>> list) {
        std::lock_guard lock(m);
        got = std::move(list);
        done = true;
    });
    RunLoop::main().runUntil(
        [&] {
            std::lock_guard lock(m);
            return done;
        },
        5);
    std::lock_guard lock(m);
    ASSERT_TRUE(got);
    bool found = false;
    for (const ShareableWindow& w : *got) {
        EXPECT_NE(w.title, "Wallpaper") << "desktop windows are left out";
        found =
            found || (w.number == window && w.frame == Rect{100, 100, 1200, 800} && w.ownerPid == app->pid());
    }
    EXPECT_TRUE(found);
}

}  // namespace
