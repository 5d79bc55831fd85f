// What a person waits for in the windows opened by a key or a click, drawn at 2× after each
// change, against one 60 Hz frame and against the floor of filling and copying the same pixels:
// the settings window switching between two pages, and the task manager's Processes list
// scrolled by one row.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/DrawFloor.h"
#include "main/app/AppDelegate.h"
#include "main/taskmanager/ProcessesPage.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimLoginItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"

namespace {

struct RedrawnApp {
    RedrawnApp() {
        scene.addScreen(1440, 900);
        mac::sim::setPreferencesFolder(home.home().preferences());
        mac::sim::setMainBundlePath(home.home().appBundle());
        mac::sim::SimLoginItem::reset();
        mac::sim::setLaunchArguments({"Corvalen"});
        mac::Preferences::standard().set("welcomeFinished", true);
        delegate = std::make_unique<cv::AppDelegate>();
        delegate->applicationDidFinishLaunching();
        scene.settle();
    }
    ~RedrawnApp() { delegate.reset(); }
    mac::sim::Scene scene;
    mac::sim::TemporaryHome home;
    std::unique_ptr<cv::AppDelegate> delegate;
};

// The settings window switching between the General and the Windows page, drawn each time.
void BM_SettingsPageSwitchDrawn(benchmark::State& state) {
    RedrawnApp app;
    auto& settings = app.delegate->settings;
    settings.show();
    app.scene.settle();
    bench::redrawAgainstFrameAndFloor(state, *settings.window(), [&](int run) {
        settings.select(run % 2 ? cv::SettingsSection::general : cv::SettingsSection::windows);
    });
}
BENCHMARK(BM_SettingsPageSwitchDrawn)->Unit(benchmark::kMillisecond);

// The task manager's Processes list scrolled down and up by one row, drawn each time.
void BM_ProcessesListScrolledOneRowDrawn(benchmark::State& state) {
    RedrawnApp app;
    auto& taskManager = app.delegate->taskManager;
    taskManager.show(cv::TaskPage::processes);
    app.scene.wait(1.5);
    cv::ProcessesPage* page = taskManager.processesPage();
    if (!page || !taskManager.window()) {
        state.SkipWithError("no Processes page");
        return;
    }
    const double row = page->table->rowHeight();
    bench::redrawAgainstFrameAndFloor(state, *taskManager.window(), [&](int run) {
        page->scroll->scrollTo({0, run % 2 ? 0 : row});
    });
}
BENCHMARK(BM_ProcessesListScrolledOneRowDrawn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
