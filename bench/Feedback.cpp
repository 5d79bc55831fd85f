// The feedback form: shrinking and encoding a 5K screenshot as it is sent, and building the
// Feedback page against one frame at 60 Hz (the settings window switches pages within one).
#include <benchmark/benchmark.h>

#include <chrono>

#include "main/onboarding/FeedbackPage.h"
#include "platform/RunLoop.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/SimHome.h"

namespace {

constexpr double frameMilliseconds = 1000.0 / 60;

// A 5120 × 2880 screenshot with some detail, so the encoder has work to do.
mac::Picture screenshot() {
    mac::Bitmap bitmap(5120, 2880);
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            bitmap.data()[size_t(y) * 5120 + size_t(x)] =
                0xff000000u | uint32_t(x & 0xff) << 16 | uint32_t(y & 0xff) << 8 | uint32_t((x ^ y) & 0xff);
    return mac::Picture(std::move(bitmap));
}

// `jpeg()` of the screenshot: scaled to 1600 × 900 and encoded; the bytes sent are reported.
void BM_JpegOf5KScreenshot(benchmark::State& state) {
    const mac::Picture picture = screenshot();
    size_t bytes = 0;
    for (auto _ : state) {
        auto data = cv::FeedbackPage::jpeg(picture);
        bytes = data ? data->size() : 0;
        benchmark::DoNotOptimize(data);
    }
    state.counters["jpegBytes"] = double(bytes);
}
BENCHMARK(BM_JpegOf5KScreenshot)->Unit(benchmark::kMillisecond);

// `makeView(width: 514)` and its layout; "frames" is the share of one 60 Hz frame it takes.
void BM_BuildFeedbackPage(benchmark::State& state) {
    mac::RunLoop::resetMain(std::make_unique<mac::VirtualClock>());
    mac::sim::TemporaryHome home;
    mac::sim::setPreferencesFolder(home.home().preferences());
    cv::FeedbackPage page([] {});
    double milliseconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto view = page.makeView(514);
        view->setFrameSize({514, view->heightForWidth(514)});
        view->layoutSubtreeIfNeeded();
        benchmark::DoNotOptimize(view);
        milliseconds +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["frames"] = milliseconds / double(state.iterations()) / frameMilliseconds;
}
BENCHMARK(BM_BuildFeedbackPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
