#pragma once

#include <optional>
#include <string>
#include <vector>

#include "main/selftest/SelfTestParts.h"
#include "main/taskmanager/PerformanceSampler.h"
#include "platform/PrefValue.h"

namespace cv {

struct RunningApp;

// The self-test part "taskmanager": Control+Shift+Escape opens the task manager, its process
// list holds the running applications with their memory, the CPU meter's tip shows where it
// should, the minimised window turns its Dock tile into a live CPU meter that can be switched
// off and on, the tip goes for good, and End task quits a TextEdit the test opened. The option
// to open Activity Monitor instead, the tip's two keys and the meter switch are put back.
class TaskManagerTest {
  public:
    static constexpr const char* tipDoneKey = "taskManagerMeterTipDone";
    static constexpr const char* tipOpeningsKey = "taskManagerMeterTipOpenings";
    // The Dock meter's picture, under the home folder.
    static constexpr const char* meterPicture = "Library/Logs/Corvalen-dock-meter.png";
    // The name the task manager's window keeps its frame under.
    static constexpr const char* frameName = "CorvalenTaskManager";

    explicit TaskManagerTest(RunningApp& app) : app_(app) {}

    static SelfTestPart part(RunningApp& app);
    static std::vector<std::string> checkNames();

    void run();

  private:
    void steps();
    void figuresAtOnce(const std::vector<PerformanceSampler::Sample>& before);
    void keptPlace();
    void sidebarLook();
    void processList();
    void tipPlaces();
    // Checks 4 to 6, on the task manager's window.
    void dockMeter();
    void endTask();
    bool endByClicks(std::string& seen);
    void stopsMeasuring();

    bool minimised() const;
    bool tileHasPicture() const;
    void pause(double seconds);

    RunningApp& app_;
};

}  // namespace cv
