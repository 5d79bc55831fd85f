#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "main/core/app/HookHandler.h"
#include "main/core/app/MainTask.h"
#include "main/onboarding/UpdateWindow.h"
#include "main/uitests/ControlExplorer.h"
#include "main/uitests/ExplorerJournal.h"
#include "main/uitests/ExplorerLog.h"
#include "main/uitests/WindowChecks.h"
#include "platform/RunLoop.h"
#include "platform/ui/Window.h"

namespace cv {

struct RunningApp;

// The UI explorer: a crawler of Corvalen's own windows. It opens every settings page, every
// task-manager page and the other windows, checks each one, takes its picture, tries the
// controls of the settings pages and of the task manager's Settings page, squeezes and stretches
// resizable windows, and writes what it finds to "Library/Logs/Corvalen-explore.log". It runs
// on the main thread as a task that waits without holding the run loop, never together with the
// self-test, and puts back every setting it changed.
class UIExplorer : public HookHandler {
  public:
    // One window the explorer opens by name: "About", "Welcome › permission" and the like.
    struct TableWindow {
        std::string name;
        std::function<void()> open;
        // A page of a paged window, held to the same place for its primary button and title.
        bool paged = false;
    };

    explicit UIExplorer(RunningApp& app);
    ~UIExplorer() override;
    UIExplorer(const UIExplorer&) = delete;
    UIExplorer& operator=(const UIExplorer&) = delete;

    // "uiexplore": starts a run; a second one while a run goes on does nothing.
    void handleHook(std::string_view name, const mac::DistributedNotification& notification) override;

    // Starts a run; false when one is already going on.
    bool start();
    bool running() const;

    // The application's visible windows with a title bar, in window-list order.
    static std::vector<mac::Window*> visibleWindows();
    // Runs the opener, waits 0.8 seconds and answers the window that appeared, else the key
    // window, else the last visible one.
    MainTask open(std::function<void()> opener, mac::Window*& result);
    void startWatchdog();

    // Puts back what a crashed run left changed; run at launch.
    bool restoreLeftover() { return journal_.restoreLeftover(); }

    std::vector<TableWindow> windowTable();

    // A panel the explorer opens and closes itself: its opener answers the panel's window.
    struct TablePanel {
        std::string name;
        std::function<mac::Window*()> open;
        std::function<void()> close;
    };
    std::vector<TablePanel> panelTable();

    // An alert the explorer raises itself, as its feature would ask it; the watchdog checks,
    // pictures and dismisses it.
    struct TableAlert {
        std::string name;
        std::function<void()> run;
    };
    std::vector<TableAlert> alertTable();

    ExplorerLog& log() { return log_; }
    const std::vector<std::string>& alertNotes() const { return alertNotes_; }
    const std::filesystem::path& pictureFolder() const { return checks_.pictureFolder(); }

  private:
    MainTask run();
    MainTask settingsPages();
    MainTask taskManagerPages();
    MainTask tableWindows();
    // The second appearance: every page and window opened, checked and pictured again.
    MainTask looksPass();
    MainTask panels();
    void alerts();
    // The status menu and each of its submenus, opened as a click and a press on a row would.
    MainTask menus();
    MainTask looks(std::function<void()> opener, std::string name, std::string pictureName, bool folds,
                   bool paged);
    void writeHeader();
    void resetPictureFolder();
    void watchdogFired();
    void closeVisibleWindows();

    RunningApp& app_;
    ExplorerLog log_;
    WindowChecks checks_;
    std::string step_;
    // "-light" or "-dark": the appearance the pictures of this pass show.
    std::string pictureSuffix_;
    std::vector<std::string> alertNotes_;
    // The alerts checked and pictured in this run, by appearance and text.
    std::set<std::string> seenAlerts_;
    // The picture name of the alert being raised from the table; the watchdog names the others
    // by their text.
    std::optional<std::string> alertPicture_;
    // The update window's stages are shown in a window of the explorer's own.
    UpdateWindow updateWindow_;
    ControlExplorer controls_;
    ExplorerJournal journal_;
    mac::TimerRef watchdog_;
    MainTask task_;
};

}  // namespace cv
