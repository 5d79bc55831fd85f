#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/taskmanager/PerformanceSampler.h"
#include "main/taskmanager/ProcessGroup.h"
#include "main/taskmanager/ProcessRows.h"
#include "main/taskmanager/ProcessSampler.h"
#include "main/taskmanager/TMFont.h"
#include "main/taskmanager/TaskManagerSettings.h"
#include "platform/MachineStatistics.h"
#include "platform/ProcessStatistics.h"
#include "platform/RunLoop.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/EventMonitor.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Window.h"

namespace cv {

class CPUTileView;
class MeterTip;
class PerformancePage;
class ProcessesPage;
class StartupPage;
class TaskNavRow;
class TaskSettingsPage;

// The task manager: one window with a sidebar of four pages and a page host, the sampling loop
// that refreshes its figures while it is open, and the Processes page's state (search, sort,
// selection) kept across page switches. Made once by the application's owner. Main thread only.
class TaskManager {
  public:
    using Page = TaskPage;

    struct Dependencies {
        mac::Preferences preferences;
        const mac::ProcessStatistics& processStatistics;
        const mac::MachineStatistics& machineStatistics;
        // Counts one use of the task manager fix.
        std::function<void()> countUse;
        // Where the Open Sans faces are; none uses the system font.
        std::optional<std::filesystem::path> fontFolder;
    };

    explicit TaskManager(Dependencies dependencies);
    ~TaskManager();
    TaskManager(const TaskManager&) = delete;
    TaskManager& operator=(const TaskManager&) = delete;

    // Opens or raises the window; with a page, that page is selected, else the start page when
    // the window was not on screen.
    void show(std::optional<Page> page = std::nullopt);
    // The shortcut: Activity Monitor instead when the user chose it (counted as one opening),
    // else `show`.
    void openFromShortcut();
    // The option "taskManagerUsesActivityMonitor".
    static bool useActivityMonitor(const mac::Preferences& preferences);

    void select(Page page);
    // F5: one refresh of what is on screen, at any speed.
    void refreshNow();
    // Starts a new process sample, whichever page is shown; its groups and rows replace the
    // list when the sampler hands them back on the main thread.
    void refreshProcesses();
    // How many process samples have been handed back so far.
    int processSamples() const { return processSamples_; }
    // A process sample is out on the sampler's queue.
    bool processSampleOut() const { return sampling_; }
    // Ends the selected group: applications are asked to quit (or forced), background processes
    // after the user confirms. The row menu ends the row it was opened on instead.
    void endSelected(bool force) { endGroup(selectedGroup(), force); }

    TaskManagerSettings& settings() { return settings_; }
    // Stores the speed and re-times the sampling at once.
    void setUpdateSpeed(UpdateSpeed speed);
    void setAlwaysOnTop(bool on);
    void applyAlwaysOnTop();

    // --- The Settings page's controls.
    // Stores the chosen text size and rebuilds the window at it, scaled and kept on screen, on
    // the Settings page. A segment outside the sizes changes nothing.
    void textSizeChanged(const mac::SegmentedControl& sender);
    void startPageChanged(const mac::PopUpButton& sender);
    void speedChanged(const mac::SegmentedControl& sender);

    // --- The Dock CPU meter and its tip.
    bool cpuMeterWhenMinimised() const { return settings_.cpuMeter(); }
    // Stores the setting; the Dock picture and the tip follow at once.
    void setCPUMeterWhenMinimised(bool on);
    bool tipDone() const { return settings_.tipDone(); }
    void setTipDone(bool done) { settings_.setTipDone(done); }
    // Puts the meter into, refreshes it in, or takes it out of the minimised window's Dock tile.
    void updateDockMeter();
    // Shows, hides or first makes the tip under the page.
    void updateTip();
    bool tipShowing() const;
    void closeTipForChecks();
    // How often the Dock picture was painted as a meter.
    int dockMeterUpdates() const { return dockMeterUpdates_; }
    // The meter's view, rendered into the Dock tile on each refresh; none before the first.
    CPUTileView* dockMeterView() const { return meterView_.get(); }
    MeterTip* tipStrip() const { return tipStrip_.get(); }

    // One sampling step, as the timer takes it.
    void tick();
    // Ends the running application with that bundle identifier as the End task button would;
    // false when none of a fresh sample's groups carries it.
    bool endTaskForChecks(const std::string& bundleIdentifier);

    // The task manager's text for a byte count.
    static std::string bytes(uint64_t byteCount) { return ProcessRows::bytes(byteCount); }

    // What the pages and tests read.
    mac::Window* window() const { return window_.get(); }
    Page page() const { return page_; }
    bool isSampling() const { return timer_ != nullptr; }
    int ticks() const { return ticks_; }
    const std::vector<ProcessGroup>& groups() const { return groups_; }
    const std::vector<ProcessRow>& rows() const { return rows_; }
    const std::string& filter() const { return filter_; }
    const std::optional<std::string>& selectedKey() const { return selectedKey_; }
    const std::string& sortKey() const { return sortKey_; }
    bool sortAscending() const { return sortAscending_; }
    const std::map<Page, std::shared_ptr<TaskNavRow>>& navRows() const { return navRows_; }
    ProcessesPage* processesPage() const { return processesPage_.get(); }
    PerformancePage* performancePage() const { return perfPage_.get(); }
    StartupPage* startupPage() const { return startupPage_.get(); }
    TaskSettingsPage* settingsPage() const { return settingsPage_.get(); }
    PerformanceSampler& performance() { return performance_; }
    ProcessSampler& processes() { return processes_; }
    TMFont& fonts() { return fonts_; }

  private:
    void build();
    void layoutContent(mac::View& content);
    void layoutSidebar(mac::View& sidebar);
    std::shared_ptr<mac::View> makeProcessesPage();
    std::shared_ptr<mac::View> makePerformancePage();
    std::shared_ptr<mac::View> makeStartupPage();
    std::shared_ptr<mac::View> makeSettingsPage();
    void didMiniaturize();
    void startSampling();
    void stopSampling();
    void sampleProcesses();
    void takeProcesses(std::vector<ProcessGroup> groups);
    void rebuildRows();
    void updateEndButton();
    void endGroup(const ProcessGroup* target, bool force);
    const ProcessGroup* selectedGroup() const;
    const ProcessGroup* targetGroup() const;
    std::optional<ProcessGroup> menuGroup();
    bool isOwn(const ProcessGroup& group) const;
    std::shared_ptr<mac::View> cellFor(const std::string& column, int row);
    void reveal(const ProcessGroup* group);
    void switchTo(const ProcessGroup* group);

    Dependencies deps_;
    TaskManagerSettings settings_;
    TMFont fonts_;
    std::shared_ptr<mac::Window> window_;
    Page page_ = Page::processes;
    mac::AppearanceCenter::Token appearanceWatch_;
    std::map<Page, std::shared_ptr<TaskNavRow>> navRows_;
    std::shared_ptr<mac::View> sidebar_;
    std::shared_ptr<mac::View> heading_;
    std::shared_ptr<mac::View> pageList_;
    std::shared_ptr<mac::View> separator_;
    std::shared_ptr<mac::View> link_;
    std::shared_ptr<mac::View> pageHost_;
    mac::TimerRef timer_;
    ProcessSampler processes_;
    PerformanceSampler performance_;
    std::vector<ProcessGroup> groups_;
    std::vector<ProcessRow> rows_;
    std::string filter_;
    std::optional<std::string> selectedKey_;
    // The group the row menu was opened on, as it was then.
    std::optional<ProcessGroup> menuTarget_;
    std::shared_ptr<ProcessesPage> processesPage_;
    std::shared_ptr<PerformancePage> perfPage_;
    std::shared_ptr<StartupPage> startupPage_;
    std::shared_ptr<TaskSettingsPage> settingsPage_;
    std::shared_ptr<MeterTip> tipStrip_;
    // How far the page host's bottom stands above the content's bottom: room for the tip.
    double pageBottom_ = 0;
    std::shared_ptr<CPUTileView> meterView_;
    int dockMeterUpdates_ = 0;
    mac::EventMonitor::Token f5Monitor_;
    int ticks_ = 0;
    int processSamples_ = 0;
    // A sample is out on the sampler's queue; one more is wanted when it comes back.
    bool sampling_ = false;
    bool resampleWanted_ = false;
    // The Startup apps page was built before any process sample came back.
    bool startupAwaitsGroups_ = false;
    std::string sortKey_ = "cpu";
    bool sortAscending_ = false;
    std::vector<mac::TimerRef> resampleTimers_;
    std::shared_ptr<TaskManager*> self_;
};

}  // namespace cv
