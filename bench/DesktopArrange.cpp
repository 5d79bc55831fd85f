// The desktop order: the layout arithmetic for 1,000 icons, and one arrange of a 200-icon
// desktop that is already in order, which must cost a single reading script and no move.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "main/finder/DesktopArrange.h"
#include "main/finder/DesktopLayout.h"
#include "platform/Screens.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/apps/Finder.h"
#include "platform/sim/apps/FinderScripting.h"

using namespace cv;

// Eight stems take turns and the number keeps the names distinct; every fifth name has no
// extension. So 5 gives "file 5" and 6 gives "Zebra 6.txt".
static std::string nameOf(int i) {
    static const char* stems[] = {"Report", "photo", "Budget", "notes", "Écrit", "file", "Zebra", "draft"};
    return std::string(stems[i % 8]) + " " + std::to_string(i) + (i % 5 == 0 ? "" : ".txt");
}

// `layout`, `freeSpots` and `newIcons` together, as one arrange of 1,000 icons uses them.
static void BM_LayoutFreeSpotsNewIcons1000(benchmark::State& state) {
    const mac::Rect area{0, 24, 1440, 806};
    const mac::Size cell = DesktopLayout::cellSize(64, 54);
    std::vector<DesktopLayout::Entry> entries;
    std::vector<DesktopLayout::Item> items;
    std::vector<mac::Point> occupied;
    DesktopLayout::Positions known;
    for (int i = 0; i < 1000; ++i) {
        // Icons fill columns of seven from the top: icon 8 is in column 1, row 1, at (190, 176). A
        // thousand of them need 143 columns, so most lie beyond the right edge of `area`.
        mac::Point p{66.0 + 124 * (i / 7), 64.0 + 112 * (i % 7)};
        entries.push_back({nameOf(i), i % 5 == 0});
        items.push_back({nameOf(i), i % 5 == 0, p});
        // Every tenth icon is left out of both lists, so `newIcons` gets 1,000 items of which 900
        // have a known position.
        if (i % 10 != 0) {
            occupied.push_back(p);
            known.emplace(nameOf(i), p);
        }
    }
    // A hundred entries to find spots for, as many as `known` leaves out.
    std::vector<DesktopLayout::Entry> fresh(entries.begin(), entries.begin() + 100);
    for (auto _ : state) {
        auto full = DesktopLayout::layout(entries, true, area, cell);
        auto spots = DesktopLayout::freeSpots(fresh, occupied, true, area, cell);
        auto added = DesktopLayout::newIcons(items, known, cell);
        benchmark::DoNotOptimize(full);
        benchmark::DoNotOptimize(spots);
        benchmark::DoNotOptimize(added);
    }
}
BENCHMARK(BM_LayoutFreeSpotsNewIcons1000)->Unit(benchmark::kMicrosecond);

// One full arrange of 200 icons already in their places on the simulated Finder.
static void BM_ArrangeOrderedDesktop200(benchmark::State& state) {
    mac::sim::TemporaryHome home;
    mac::sim::Scene scene;
    scene.addScreen(1440, 900);
    auto& finder = scene.launch<mac::sim::Finder>();
    finder.start();
    for (int i = 0; i < 200; ++i)
        std::ofstream(home.root() / "Desktop" / nameOf(i)) << "x";
    scene.wait(0.2);
    auto& scripting = mac::sim::FinderScripting::shared();
    scripting.reset();
    scripting.consent = mac::sim::FinderScripting::Consent::allowed;
    const mac::Rect area = DesktopLayout::usableArea(mac::Screens::all().front());
    DesktopArrange::arrange(area, false);  // into order once
    // The first arrange has left its own scripts in the list, so the counts below start after
    // them.
    const size_t before = scripting.scripts.size();
    int64_t arranges = 0, moved = 0;
    for (auto _ : state) {
        auto status = DesktopArrange::arrange(area, false);
        moved += status.moved;
        ++arranges;
    }
    size_t moves = 0;
    // `rfind` with position 0 only tests the start of the script, and each match adds one.
    for (size_t i = before; i < scripting.scripts.size(); ++i)
        moves += scripting.scripts[i].rfind("set done to {}", 0) == 0;
    state.counters["scriptsPerArrange"] = double(scripting.scripts.size() - before) / double(arranges);
    state.counters["moveScriptsPerArrange"] = double(moves) / double(arranges);
    // A total over all timed arranges, unlike the two figures per arrange above it.
    state.counters["iconsMoved"] = double(moved);
    // The scripting object is shared by the whole process, and the library may call this function
    // several times to settle the iteration count, so no script or consent is left behind for the
    // next call.
    scripting.reset();
}
BENCHMARK(BM_ArrangeOrderedDesktop200)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
