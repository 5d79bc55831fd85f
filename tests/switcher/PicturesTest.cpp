// Window pictures: still captures and their cache, the Screen Recording reminder, and the live
// streams of a showing panel, on a simulated Mac with a playing video.
#include <filesystem>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "main/switcher/LivePreviews.h"
#include "main/windows/WindowList.h"
#include "main/windows/WindowPreviews.h"
#include "platform/Preferences.h"
#include "platform/sim/apps/TestApps.h"
#include "platform/sim/ui/ModalScript.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Button.h"
#include "platform/ui/Rendering.h"
#include "tests/switcher/SwitcherScene.h"

namespace cv {
namespace {

// Presses the button with that title in a modal window, as the user's click does.
void pressIn(mac::Window& window, const std::string& title) {
    // Returns right after the press, so the loop touches no further view once the button's action
    // has run. When no button has that title the function ends silently, and the caller notices
    // through its own expectations.
    for (mac::View* v : mac::allViews(window.contentView()))
        if (auto* b = dynamic_cast<mac::Button*>(v); b && b->title() == title) {
            b->accessibilityPerformPress();
            return;
        }
}

// Drives the previews of the launched app directly, with list entries built by hand, so these
// tests do not depend on what the window list would return.
class PicturesTest : public test::SwitcherScene {
  protected:
    void SetUp() override {
        SwitcherScene::SetUp();
        WindowList::setShowWindowlessApps(false);
    }
    WindowPreviews& previews() { return delegate->previews; }

    // The process must be running and the window must still exist, since both lookups are
    // dereferenced: build the entry before closing the window. `minimised` only marks the entry;
    // the window server's own state has to be set separately.
    SwitchableWindow entry(mac::sim::SimApp& owner, uint32_t number, bool minimised = false) {
        SwitchableWindow w;
        w.app = *mac::RunningApplication::withPid(owner.pid());
        w.element = mac::AXElement::application(owner.pid());
        w.windowID = number;
        w.minimised = minimised;
        w.title = scene->windows().window(number)->spec.title;
        return w;
    }

    // Deliveries of one capture: (index, picture) in arrival order; `during` counts those that
    // came before `capture` returned.
    struct Deliveries {
        std::vector<std::pair<size_t, WindowPicture>> got;
        size_t during = 0;
    };
    // Runs one capture to its end. `during` is read before finishCaptures() lets background work
    // deliver, which separates pictures handed over inside the call from those that came later.
    Deliveries capture(const std::vector<SwitchableWindow>& list, mac::Size size = {400, 300}) {
        // Shared with the callback, which may be kept after this function returns; the caller gets
        // a copy.
        auto d = std::make_shared<Deliveries>();
        previews().capture(list, size, [d](size_t i, const WindowPicture& p) { d->got.emplace_back(i, p); });
        d->during = d->got.size();
        finishCaptures();
        return *d;
    }
};

TEST(PictureSizeTest, PicturesKeepTheWindowsProportionsInsideTheSizeAsked) {
    struct Row {
        mac::Size window, wanted;
        int width, height;
    };
    // The smaller of the two scales wins and fractions are cut off. 1200×800 into 1240×948 scales
    // by 1240/1200, giving a height of 826.67, hence 826; 300×900 scales by 948/900, giving
    // 316×948. A side that would come out as 0 is raised to 1, as the last two rows show.
    const std::vector<Row> rows = {
        {{1200, 800}, {1240, 948}, 1240, 826}, {{300, 900}, {1240, 948}, 316, 948},
        {{1600, 900}, {440, 340}, 440, 247},   {{600, 1200}, {440, 340}, 170, 340},
        {{500, 0}, {100, 100}, 100, 1},        {{0, 0}, {100, 100}, 1, 1},
    };
    for (const Row& r : rows) {
        auto [w, h] = WindowPreviews::pictureSize(r.window, r.wanted);
        EXPECT_EQ(w, r.width) << r.window.width << "×" << r.window.height;
        EXPECT_EQ(h, r.height) << r.window.width << "×" << r.window.height;
    }
}

TEST(BlankTest, APictureIsBlankWhenNoCellHasBothAlphaAndColour) {
    // Four bytes a pixel with alpha last, all zero: fully transparent, so blank.
    mac::Image image{16, 16, std::vector<uint8_t>(16 * 16 * 4, 0)};
    EXPECT_TRUE(WindowPreviews::isBlank(image));
    // Starting at 3 and stepping by 4 changes the alpha bytes alone and leaves the colour at zero.
    for (size_t i = 3; i < image.pixels.size(); i += 4)
        image.pixels[i] = 255;  // opaque black shows nothing either
    EXPECT_TRUE(WindowPreviews::isBlank(image));
    image.pixels[0] = 200;  // one reddish pixel: a cell of four averages to 50
    EXPECT_FALSE(WindowPreviews::isBlank(image));
}

TEST_F(PicturesTest, CapturesAreCachedAndAMinimisedWindowGetsItsCachedPictureAtOnce) {
    auto& a = app("Alpha");
    const uint32_t n = window(a, "Doc", {100, 100, 1200, 800});
    auto first = capture({entry(a, n)}, {1240, 948});
    ASSERT_EQ(first.got.size(), 1u);
    // Nothing was cached for this window yet, so the picture can only come after the call has
    // returned.
    EXPECT_EQ(first.during, 0u);
    EXPECT_EQ(first.got[0].second->pixelWidth(), 1240);
    EXPECT_EQ(first.got[0].second->pixelHeight(), 826);
    ASSERT_TRUE(previews().lastPicture().count(n));

    scene->windows().setMinimised(n, true);
    // This asks for the smaller default size, yet the cached picture made for 1240×948 is what
    // arrives.
    auto second = capture({entry(a, n, true)});
    // At once from the cache, then once more when the fresh capture comes back blank.
    ASSERT_EQ(second.got.size(), 2u);
    EXPECT_EQ(second.during, 1u);
    EXPECT_EQ(second.got[0].second, first.got[0].second);
    // The blank capture of the minimised window must not replace the good picture in the cache.
    EXPECT_EQ(second.got[1].second, first.got[0].second);
}

TEST_F(PicturesTest, WindowsWithoutNumbersBlankOrGoneGetNoPicture) {
    auto& a = app("Alpha");
    // An entry for an application alone: its window number is left unset, so there is nothing to
    // capture.
    SwitchableWindow windowless;
    windowless.app = *mac::RunningApplication::withPid(a.pid());
    windowless.appOnly = true;
    EXPECT_TRUE(capture({windowless}).got.empty());

    const uint32_t minimised = window(a, "Never seen", {100, 100, 500, 300});
    // Minimised before any capture, so unlike a window seen earlier it has no cached picture to
    // fall back on.
    scene->windows().setMinimised(minimised, true);
    EXPECT_TRUE(capture({entry(a, minimised, true)}).got.empty()) << "blank and never captured";

    const uint32_t closing = window(a, "Closing", {100, 100, 500, 300});
    // Built while the window is still open, because entry() reads the title from the window
    // server. The capture then runs on a list that has gone out of date.
    auto list = std::vector<SwitchableWindow>{entry(a, closing)};
    scene->windows().close(closing);
    EXPECT_TRUE(capture(list).got.empty());
    EXPECT_FALSE(previews().lastPicture().count(closing));
}

TEST_F(PicturesTest, WithoutPermissionNothingIsCaptured) {
    auto& a = app("Alpha");
    const uint32_t n = window(a, "Doc");
    scene->desktop().permissions().screenRecording = false;
    EXPECT_TRUE(capture({entry(a, n)}).got.empty());
}

TEST_F(PicturesTest, TheReminderShowsOnceADayNeverInTheSelfTestAndCanTurnPicturesOff) {
    scene->desktop().permissions().screenRecording = false;
    auto prefs = mac::Preferences::standard();
    int shown = 0;
    // Has to be called before checkPermission(): the reminder is answered while that call runs, so
    // `shown` is already right when it returns.
    auto answer = [&](const std::string& button) {
        // `button` is copied because the handler runs after this lambda has returned; `shown` can
        // be a reference since it lives as long as the test.
        mac::sim::ModalScript::answerWindow([&shown, button](mac::Window& w) {
            ++shown;
            pressIn(w, button);
        });
    };

    // Off, or permitted: nothing, and the date is not touched.
    previews().checkPermission();
    EXPECT_FALSE(prefs.contains(WindowPreviews::askedKey));
    WindowPreviews::setEnabled(true);
    scene->desktop().permissions().screenRecording = true;
    previews().checkPermission();
    EXPECT_FALSE(prefs.contains(WindowPreviews::askedKey));
    scene->desktop().permissions().screenRecording = false;

    // Pictures are on and permission is missing here, so the running self-test is the one thing
    // that holds the reminder back.
    delegate->core.selfTest.running = true;
    previews().checkPermission();
    delegate->core.selfTest.running = false;
    EXPECT_FALSE(prefs.contains(WindowPreviews::askedKey));

    answer("Later");
    previews().checkPermission();
    EXPECT_EQ(shown, 1);
    // No answer is scripted for this call or the one an hour later, as no window is expected.
    previews().checkPermission();
    EXPECT_EQ(shown, 1) << "not again within a day";
    scene->wait(3600);
    previews().checkPermission();
    EXPECT_EQ(shown, 1);

    // A day is 86400 seconds, so moving the stored time back by 86401 makes the reminder due again
    // without waiting.
    prefs.set(WindowPreviews::askedKey, mac::mainLoop().now() - 86401);
    answer("Open System Settings");
    previews().checkPermission();
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(scene->desktop().permissions().screenRecordingRequested);

    prefs.set(WindowPreviews::askedKey, mac::mainLoop().now() - 86401);
    answer("Turn Off Previews");
    previews().checkPermission();
    EXPECT_EQ(shown, 3);
    // The button changes the same setting that setEnabled() wrote above.
    EXPECT_FALSE(WindowPreviews::enabled());
}

TEST_F(PicturesTest, TheReminderAlertInLightAndDark) {
    const auto out = std::filesystem::path(CORVALEN_BUILD_DIR) / "test-output" / "switcher";
    std::filesystem::create_directories(out);
    scene->desktop().permissions().screenRecording = false;
    WindowPreviews::setEnabled(true);
    for (auto [appearance, file] : {std::pair{mac::Appearance::aqua, "reminder-light.png"},
                                    std::pair{mac::Appearance::darkAqua, "reminder-dark.png"}}) {
        mac::AppearanceCenter::setSystem(appearance);
        // The first pass stores the time of its reminder; without removing it the second pass
        // would fall within the same day and show nothing.
        mac::Preferences::standard().remove(WindowPreviews::askedKey);
        bool written = false;
        // The picture is written before the button is pressed, while the window is still up.
        // `path` is built in the capture, so the handler owns its string.
        mac::sim::ModalScript::answerWindow([&, path = (out / file).string()](mac::Window& w) {
            written = mac::writeWindowPNG(w, path);
            pressIn(w, "Later");
        });
        previews().checkPermission();
        EXPECT_TRUE(written) << file;
    }
    // The appearance is set through a static call and not on the scene, so it is put back for
    // whatever runs next.
    mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
}

class LivePreviewsTest : public PicturesTest {
  protected:
    // Frames per index while the streams run for `seconds`.
    std::map<size_t, int> run(const std::vector<SwitchableWindow>& list, double seconds,
                              std::shared_ptr<LivePreviews>* keep = nullptr) {
        // Shared with the frame callback, so it stays valid for streams that go on after this
        // function returns.
        auto counts = std::make_shared<std::map<size_t, int>>();
        auto live = LivePreviews::make(mac::mainLoop());
        live->start(list, {440, 340}, [counts](size_t i, const WindowPicture&) { ++(*counts)[i]; });
        scene->wait(seconds);
        // With `keep` the streams are left running and the caller must stop them. The counts
        // returned are a copy, so later frames do not show in them.
        if (keep)
            *keep = live;
        else
            live->stop();
        return *counts;
    }
};

TEST_F(LivePreviewsTest, EightPlayingWindowsOfWhichTheFirstSixMove) {
    auto& video = scene->launch<mac::sim::VideoApp>();
    std::vector<SwitchableWindow> list;
    for (int i = 0; i < 8; ++i)
        list.push_back(
            entry(video, video.openVideo("Clip " + std::to_string(i), {50.0 + 20 * i, 80, 640, 360})));
    video.play();
    std::shared_ptr<LivePreviews> live;
    auto counts = run(list, 1.0, &live);
    std::set<size_t> moving;
    for (auto [i, n] : counts)
        moving.insert(i);
    // Eight windows play but only indices 0 to 5 get frames: the limit goes to the front of the
    // list.
    EXPECT_EQ(moving, (std::set<size_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(live->streamCount(), LivePreviews::maxLive);
    // Eight frames fit into the one second waited; the ninth allows for one at the edge of the
    // interval.
    for (auto [i, n] : counts)
        EXPECT_LE(n, 9) << "eight frames a second, window " << i;
    EXPECT_GE(counts[0], 2) << "it keeps moving";
    // Nothing arrives once stopped, not even frames already on their way.
    live->stop();
    const auto delivered = live->framesDelivered();
    // The video is still playing, so half a second would bring about four more frames for each
    // stream if stopping had not taken effect.
    scene->wait(0.5);
    EXPECT_EQ(live->framesDelivered(), delivered);
    video.stop();
}

TEST_F(LivePreviewsTest, IndicesReferToTheOwnersFullList) {
    auto& video = scene->launch<mac::sim::VideoApp>();
    const uint32_t a = video.openVideo("A", {50, 80, 400, 300});
    const uint32_t b = video.openVideo("B", {60, 90, 400, 300});
    const uint32_t c = video.openVideo("C", {70, 100, 1600, 900});
    scene->windows().setMinimised(a, true);
    scene->windows().setMinimised(b, true);
    video.play();
    auto counts = run({entry(video, a, true), entry(video, b, true), entry(video, c)}, 0.5);
    ASSERT_EQ(counts.size(), 1u);
    // The two minimised windows get no stream, and C must still be reported as 2, its place in the
    // list passed in, not as 0, its place among the streams.
    EXPECT_EQ(counts.begin()->first, 2u);
    video.stop();
}

TEST_F(LivePreviewsTest, StopBeforeTheFirstStreamOpensNothing) {
    auto& video = scene->launch<mac::sim::VideoApp>();
    const uint32_t n = video.openVideo("A", {50, 80, 400, 300});
    video.play();
    auto live = LivePreviews::make(mac::mainLoop());
    int frames = 0;
    live->start({entry(video, n)}, {440, 340}, [&](size_t, const WindowPicture&) { ++frames; });
    // Called before the main loop has had a chance to run, so the start is still pending when it
    // is withdrawn.
    live->stop();
    scene->wait(0.5);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(live->streamCount(), 0u);
    video.stop();
}

TEST_F(LivePreviewsTest, TheOptionAndAZeroSizeWindow) {
    auto& video = scene->launch<mac::sim::VideoApp>();
    const uint32_t zero = video.openVideo("Zero", {50, 80, 0, 0});
    const uint32_t n = video.openVideo("A", {50, 80, 400, 300});
    video.play();
    // A zero-size window gets no stream and keeps none from the others.
    auto counts = run({entry(video, zero), entry(video, n)}, 0.5);
    // count() is used because operator[] would insert the missing index.
    EXPECT_EQ(counts.count(0), 0u);
    EXPECT_GT(counts[1], 0);

    // Stores a string where a Boolean belongs, to reach the fallback for values of the wrong type.
    mac::Preferences::standard().set(LivePreviews::enabledKey, std::string("yes"));
    EXPECT_TRUE(LivePreviews::enabled()) << "not a Boolean reads as on";
    LivePreviews::setEnabled(false);
    // The same window delivered frames a moment ago, so the empty result comes from the option.
    EXPECT_TRUE(run({entry(video, n)}, 0.3).empty());
    video.stop();
}

}  // namespace
}  // namespace cv
