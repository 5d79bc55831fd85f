// The window switcher's costs on a simulated Mac: Accessibility round trips of the window list,
// memory held by window pictures, the main thread's share of six live streams; the panel drawn
// on the screen as a person sees it (the viewer's redraw of what changed, at 2×, over desks of
// 30, 60 and 100 windows, with icons and with the windows' pictures) against one frame and the
// Cairo floor; the same panel's picture alone (`renderWindow`, which the screen does not use);
// the whole list of a switch against the cut list, and filtering its titles against building it.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

#include "main/switcher/LivePreviews.h"
#include "main/switcher/SwitcherPanel.h"
#include "main/switcher/SwitcherSearch.h"
#include "main/switcher/WindowSwitcher.h"
#include "main/windows/WindowList.h"
#include "main/windows/WindowPreviews.h"
#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/apps/TestApps.h"
#include "platform/ui/Rendering.h"

#include "bench/DrawFloor.h"
#include "bench/LiveScreen.h"

namespace {

using namespace mac;
using bench::reportAgainstFrameAndFloor;
using bench::threadSeconds;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Setup {
    sim::TemporaryHome home;
    sim::Scene scene;
    std::vector<sim::SimApp*> apps;

    // `windows` windows spread over `appCount` applications on a 2560 × 1440 screen.
    Setup(int appCount, int windows) {
        sim::setPreferencesFolder(home.home().preferences(), false);
        scene.addScreen(2560, 1440);
        for (int a = 0; a < appCount; ++a)
            apps.push_back(&scene.launch("com.example.app" + std::to_string(a), "App " + std::to_string(a)));
        for (int w = 0; w < windows; ++w)
            scene.openWindow(*apps[w % appCount], "Document " + std::to_string(w),
                             {double(40 + 11 * (w % 50)), double(60 + 9 * (w % 40)), 700, 500});
        scene.desktop().activate(apps.front()->pid());
        scene.settle();
    }
    uint64_t messages() const {
        uint64_t n = 0;
        for (const auto& a : sim::Desktop::shared().apps())
            n += a->axMessages;
        return n;
    }
};

// The list for 100 windows of 30 applications: at most one Accessibility message per window and
// one per application (plus the front application's focused window and its full-screen state).
void BM_WindowList100Windows30Apps(benchmark::State& state) {
    Setup s(30, 100);
    uint64_t perCall = 0;
    size_t entries = 0;
    for (auto _ : state) {
        const uint64_t before = s.messages();
        auto list = cv::WindowList::current({});
        perCall = s.messages() - before;
        entries = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["axMessages"] = double(perCall);
    state.counters["budget"] = 100 + 30;
    state.counters["messagesPerBudget"] = double(perCall) / 130;
    state.counters["entries"] = double(entries);
}
BENCHMARK(BM_WindowList100Windows30Apps)->Unit(benchmark::kMillisecond);

// Goals as ratios against baselines measured here: a switch over 100 windows keeps the whole
// list (for the search, the Dock panel and Snap Assist) and draws the top `maxTiles`; against a
// list cut to `maxTiles` it sends the same Accessibility messages and takes at most 1.1× the
// main thread's time. Filtering the 100 titles takes at most 0.1× of one list build.
void BM_WholeListAgainstCutList100Windows(benchmark::State& state) {
    Setup s(30, 100);
    const size_t tiles = cv::WindowSwitcher::maxTiles;
    double wholeSeconds = 0, cutSeconds = 0, filterSeconds = 0;
    uint64_t wholeMessages = 0, cutMessages = 0;
    size_t listed = 0, found = 0;
    // The main thread's processor time, which a busy machine does not inflate as it does the wall
    // clock.
    const auto cpuNow = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    // Once before measuring: the first search loads the text tables it needs.
    benchmark::DoNotOptimize(cv::SwitcherSearch::filter(cv::WindowList::current({}), "document 9"));
    for (auto _ : state) {
        // The cut list: read, then cut to what the panel draws.
        uint64_t before = s.messages();
        double start = cpuNow();
        auto cut = cv::WindowList::current({});
        if (cut.size() > tiles)
            cut.resize(tiles);
        benchmark::DoNotOptimize(cut);
        cutSeconds += (cpuNow() - start);
        cutMessages += s.messages() - before;

        // The whole list, kept, with the drawn entries taken from its top.
        before = s.messages();
        start = cpuNow();
        auto whole = cv::WindowList::current({});
        std::vector<cv::SwitchableWindow> drawn(
            whole.begin(), whole.begin() + static_cast<long>(std::min(tiles, whole.size())));
        benchmark::DoNotOptimize(drawn);
        wholeSeconds += (cpuNow() - start);
        wholeMessages += s.messages() - before;
        listed = whole.size();

        // Typing a query filters the whole list.
        start = cpuNow();
        auto matches = cv::SwitcherSearch::filter(whole, "document 9");
        benchmark::DoNotOptimize(matches);
        filterSeconds += (cpuNow() - start);
        found = matches.size();
    }
    const double runs = double(state.iterations());
    state.counters["listed"] = double(listed);
    state.counters["found"] = double(found);
    state.counters["axMessagesWhole"] = double(wholeMessages) / runs;
    state.counters["axMessagesCut"] = double(cutMessages) / runs;
    state.counters["timeRatioWholeToCut"] = wholeSeconds / cutSeconds;
    state.counters["filterToBuildRatio"] = filterSeconds / cutSeconds;
    std::printf(
        "switcher, 100 windows: AX messages %.0f against %.0f of the cut list (goal: equal); "
        "main-thread time %.2f× of the cut list (goal: at most 1.1×)\n"
        "filtering 100 titles: %.3f× of one list build (goal: at most 0.1×)\n",
        double(wholeMessages) / runs, double(cutMessages) / runs, wholeSeconds / cutSeconds,
        filterSeconds / cutSeconds);
    std::fflush(stdout);
}
BENCHMARK(BM_WholeListAgainstCutList100Windows)->Unit(benchmark::kMillisecond)->Iterations(50);

// Bytes of pictures held per window after one capture at the panel's picture size, against the
// tile's own pixels: the cached picture plus the tile's copy, never one at the window's size.
void BM_PictureMemoryPerWindow(benchmark::State& state) {
    Setup s(6, 12);
    cv::WindowPreviews previews(mainLoop(), [] { return false; });
    auto list = cv::WindowList::current({});
    auto [tileWidth, columns] = cv::SwitcherPanel::previewLayout(int(list.size()), {0, 0, 2560, 1410});
    const Size tile{tileWidth, std::round(tileWidth * cv::SwitcherPanel::previewAspect) + 26};
    const Size size{2 * tile.width, 2 * tile.height};
    double held = 0;
    for (auto _ : state) {
        std::vector<Picture> tiles(list.size());
        previews.capture(list, size, [&](size_t i, const cv::WindowPicture& p) { tiles[i] = *p; });
        s.scene.wait(0.2);
        // Each distinct bitmap once: the tile shares the cached picture's pixels.
        std::set<const Bitmap*> counted;
        size_t bytes = 0;
        auto count = [&](const Picture& p) {
            if (p.pixels() && counted.insert(p.pixels()).second)
                bytes += size_t(p.pixelWidth()) * p.pixelHeight() * 4;
        };
        for (const auto& [number, picture] : previews.lastPicture())
            count(*picture);
        for (const auto& t : tiles)
            count(t);
        held = double(bytes) / list.size();
    }
    const double tilePixels = size.width * size.height * 4;
    state.counters["bytesPerWindow"] = held;
    state.counters["tileBytes"] = tilePixels;
    state.counters["ratioToTile"] = held / tilePixels;
}
BENCHMARK(BM_PictureMemoryPerWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

// Six playing windows streamed at eight frames a second for one second of virtual time: the
// main thread's time in Corvalen's own frame handling (taking the frame and putting it into a
// tile) against that second. Drawing the frames is the capture service's work, in another
// process on a Mac; here the simulation draws them and is timed apart.
void BM_SixLiveStreamsMainThreadShare(benchmark::State& state) {
    sim::TemporaryHome home;
    sim::setPreferencesFolder(home.home().preferences(), false);
    sim::Scene scene;
    scene.addScreen(2560, 1440);
    auto& video = scene.launch<sim::VideoApp>();
    std::vector<cv::SwitchableWindow> list;
    for (int i = 0; i < 6; ++i) {
        cv::SwitchableWindow w;
        w.app = *RunningApplication::withPid(video.pid());
        w.windowID = video.openVideo("Clip " + std::to_string(i), {40.0 + 30 * i, 80, 1280, 720});
        list.push_back(w);
    }
    video.play();
    ImageView tile(Rect{0, 0, 620, 478});
    double corvalen = 0, total = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        double handling = 0;
        auto live = cv::LivePreviews::make(mainLoop());
        live->start(list, {1240, 956}, [&](size_t, const cv::WindowPicture& p) {
            const auto start = Clock::now();
            tile.setImage(*p);
            handling += secondsSince(start);
        });
        scene.wait(0.3);  // the streams start one after another
        const uint64_t before = live->framesDelivered();
        handling = 0;
        const auto start = Clock::now();
        scene.wait(1.0);
        total = secondsSince(start);
        corvalen = handling;
        frames = live->framesDelivered() - before;
        live->stop();
    }
    video.stop();
    state.counters["framesPerSecond"] = double(frames);
    state.counters["corvalenMainShare"] = corvalen / 1.0;
    state.counters["simulationWallSeconds"] = total;
}
BENCHMARK(BM_SixLiveStreamsMainThreadShare)->Unit(benchmark::kMillisecond)->Iterations(3);

struct PanelScene {
    Setup setup{30, 30};
    std::vector<cv::SwitchableWindow> list = cv::WindowList::current({});
    cv::SwitcherPanel panel;
    cv::SwitcherPanel::Callbacks none{[](size_t) {}, [](size_t) {}, [](std::string) {}, [] { return false; }};
};

// Building the panel for 30 picture entries and drawing its picture alone once at 2×
// (`renderWindow`, not the screen's path), against one frame at 60 Hz and against the floor of
// filling and copying the same pixels.
void BM_Panel30EntriesBuildAndDraw(benchmark::State& state) {
    state.SetLabel("renderWindow");
    PanelScene s;
    // The first picture of the panel's window also takes its memory from the system; it is
    // printed apart, and the runs measure the panel shown again.
    const double firstCpuStart = threadSeconds();
    s.panel.show({&s.list, s.list.size(), "", 1, true}, s.none);
    renderWindow(*s.panel.window(), 2);
    state.counters["firstCpuMs"] = (threadSeconds() - firstCpuStart) * 1000;
    double seconds = 0, cpu = 0, building = 0;
    int width = 0, height = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpuStart = threadSeconds();
        s.panel.show({&s.list, s.list.size(), "", 1, true}, s.none);
        const double built = secondsSince(start);
        Bitmap drawn = renderWindow(*s.panel.window(), 2);
        seconds += secondsSince(start);
        cpu += threadSeconds() - cpuStart;
        building += built;
        width = drawn.width();
        height = drawn.height();
        benchmark::DoNotOptimize(drawn);
    }
    const double runs = double(state.iterations());
    state.counters["buildMs"] = building / runs * 1000;
    reportAgainstFrameAndFloor(state, seconds / runs, cpu / runs, width, height);
}
BENCHMARK(BM_Panel30EntriesBuildAndDraw)->Unit(benchmark::kMillisecond)->Iterations(12);

// Tab on the shown panel: the selection moves one tile on and the panel's picture alone is drawn
// again at 2× (`renderWindow`, not the screen's path).
void BM_Panel30EntriesTabRedraw(benchmark::State& state) {
    state.SetLabel("renderWindow");
    PanelScene s;
    s.panel.show({&s.list, s.list.size(), "", 1, true}, s.none);
    Bitmap first = renderWindow(*s.panel.window(), 2);
    const int width = first.width(), height = first.height();
    first = {};
    int selected = 1;
    double seconds = 0, cpu = 0;
    for (auto _ : state) {
        selected = (selected + 1) % int(s.list.size());
        const auto start = Clock::now();
        const double cpuStart = threadSeconds();
        s.panel.markSelected(selected);
        Bitmap drawn = renderWindow(*s.panel.window(), 2);
        seconds += secondsSince(start);
        cpu += threadSeconds() - cpuStart;
        benchmark::DoNotOptimize(drawn);
    }
    const double runs = double(state.iterations());
    reportAgainstFrameAndFloor(state, seconds / runs, cpu / runs, width, height);
}
BENCHMARK(BM_Panel30EntriesTabRedraw)->Unit(benchmark::kMillisecond);

// The switcher's panel over a desk of `windows` windows, on the screen as the viewer draws it at
// 2×: the panel's entries are the top of the desk's window list, with the applications' icons
// or, with `pictures`, each window's picture (captured once, as the switcher's cache keeps them).
struct LivePanel {
    bench::LiveDesk desk;
    bench::LiveScreen screen{desk.scene.desktop()};
    std::vector<cv::SwitchableWindow> list;
    std::unique_ptr<cv::SwitcherPanel> panel = std::make_unique<cv::SwitcherPanel>();
    bool pictures;
    std::vector<Picture> captured;
    cv::SwitcherPanel::Callbacks none{[](size_t) {}, [](size_t) {}, [](std::string) {}, [] { return false; }};
    int selected = 0;

    LivePanel(int windows, bool pictures) : desk(windows), pictures(pictures) {
        list = cv::WindowList::current({});
        if (list.size() > cv::WindowSwitcher::maxTiles)
            list.resize(cv::WindowSwitcher::maxTiles);
        if (pictures) {
            show();
            cv::WindowPreviews previews(mainLoop(), [] { return false; });
            const Size tile = panel->tileSize();
            captured.resize(list.size());
            previews.capture(list, {2 * tile.width, 2 * tile.height},
                             [&](size_t i, const cv::WindowPicture& p) { captured[i] = *p; });
            desk.scene.wait(0.5);
            hide();
        }
    }
    // The panel built and shown, its pictures in their tiles, as the switcher shows it.
    void show() {
        selected = panel->show({&list, list.size(), "", 1, pictures}, none);
        for (size_t i = 0; i < captured.size() && i < panel->tiles().size(); ++i)
            if (!captured[i].empty())
                panel->tiles()[i]->showPreview(captured[i]);
        desk.scene.settle();
    }
    void hide() {
        panel->hide();
        desk.scene.settle();
        screen.catchUp();
    }
};

std::string livePanelName(const char* what, int windows, bool pictures) {
    return std::string("live panel, ") + what + ", " + std::to_string(windows) + " windows, " +
           (pictures ? "pictures" : "icons");
}

// The panel shown on the screen: built, shown and its area redrawn, as at every switch.
void BM_LivePanelShown(benchmark::State& state) {
    const int windows = int(state.range(0));
    const bool pictures = state.range(1) != 0;
    LivePanel s(windows, pictures);
    s.show();  // the fonts' and pictures' caches fill on the first showing
    s.hide();
    bench::RunFigures figures;
    for (auto _ : state) {
        s.screen.run(figures, [&] { s.show(); });
        state.PauseTiming();
        s.hide();
        state.ResumeTiming();
    }
    bench::reportLive(state, livePanelName("shown", windows, pictures), figures);
}
BENCHMARK(BM_LivePanelShown)
    ->ArgsProduct({{30, 60, 100}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

// Tab on the shown panel: the selection moves one tile on and the screen redraws what changed.
void BM_LivePanelTab(benchmark::State& state) {
    const int windows = int(state.range(0));
    const bool pictures = state.range(1) != 0;
    LivePanel s(windows, pictures);
    s.show();
    s.screen.catchUp();
    bench::RunFigures figures;
    for (auto _ : state)
        s.screen.run(figures, [&] {
            s.selected = (s.selected + 1) % int(s.list.size());
            s.panel->markSelected(s.selected);
            s.desk.scene.settle();
        });
    bench::reportLive(state, livePanelName("Tab", windows, pictures), figures);
}
BENCHMARK(BM_LivePanelTab)
    ->ArgsProduct({{30, 60, 100}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

// The first showing of a new panel (a window never drawn before, as after a start), over 30
// windows with their pictures.
void BM_LivePanelFirstShown(benchmark::State& state) {
    LivePanel s(30, true);
    bench::RunFigures figures;
    for (auto _ : state) {
        s.screen.run(figures, [&] { s.show(); });
        state.PauseTiming();
        s.hide();
        s.panel = std::make_unique<cv::SwitcherPanel>();
        s.desk.scene.settle();
        s.screen.catchUp();
        state.ResumeTiming();
    }
    bench::reportLive(state, "live panel, first showing of a new panel, 30 windows, pictures", figures);
}
BENCHMARK(BM_LivePanelFirstShown)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

BENCHMARK_MAIN();
