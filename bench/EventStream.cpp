// Events per second through the session's event stream with an active tap at the head and a
// listen-only tap at the tail, both with empty callbacks.
#include <benchmark/benchmark.h>

#include "platform/EventTap.h"
#include "platform/sim/Scene.h"

using namespace mac;

// Each iteration sends one key press and its release through both taps to the active app, with the
// two events queued first and then processed together.
static void BM_KeyThroughBothTaps(benchmark::State& state) {
    sim::Scene scene;
    scene.addScreen(1440, 900);
    auto& app = scene.launch("com.example.editor", "Editor");
    scene.openWindow(app, "Notes", {200, 200, 600, 400});
    // All bits set, so neither tap is spared an event because of its type.
    EventMask all = ~EventMask{0};
    auto head = EventTap::create(TapPlacement::headInsert, TapKind::filter, all,
                                 [](EventType, const Event& e) -> std::optional<Event> { return e; });
    auto tail = EventTap::create(TapPlacement::tailAppend, TapKind::listenOnly, all,
                                 [](EventType, const Event& e) -> std::optional<Event> { return e; });
    auto& hid = scene.hid();
    Event down = Event::keyboard(nullptr, 0, true);
    Event up = Event::keyboard(nullptr, 0, false);
    for (auto _ : state) {
        hid.post(down);
        hid.post(up);
        hid.processPending();
        // The app records the keys it receives. Emptying the list once it passes 4,096 keeps
        // memory bounded over any number of iterations.
        if (app.keys.size() > 4096)
            app.keys.clear();
    }
    // Two events per iteration, so 1,000 iterations count as 2,000 items.
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_KeyThroughBothTaps);

// The same pair of taps with no app or window in the scene, so a move has no window to land on.
static void BM_MouseMoveThroughBothTaps(benchmark::State& state) {
    sim::Scene scene;
    scene.addScreen(1440, 900);
    EventMask all = ~EventMask{0};
    auto head = EventTap::create(TapPlacement::headInsert, TapKind::filter, all,
                                 [](EventType, const Event& e) -> std::optional<Event> { return e; });
    auto tail = EventTap::create(TapPlacement::tailAppend, TapKind::listenOnly, all,
                                 [](EventType, const Event& e) -> std::optional<Event> { return e; });
    auto& hid = scene.hid();
    Event move = Event::mouse(nullptr, EventType::mouseMoved, {300, 300}, MouseButton::left);
    for (auto _ : state) {
        hid.post(move);
        hid.processPending();
    }
    // One event per iteration here, against two in the key benchmark.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MouseMoveThroughBothTaps);

BENCHMARK_MAIN();
