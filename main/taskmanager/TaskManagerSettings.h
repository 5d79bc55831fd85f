#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "main/core/options/TaskManagerChoice.h"
#include "platform/Preferences.h"

namespace cv {

// The task manager's pages; the raw value is the title.
enum class TaskPage : uint8_t { processes, performance, startup, settings };
inline constexpr std::array<TaskPage, 4> allTaskPages = {TaskPage::processes, TaskPage::performance,
                                                         TaskPage::startup, TaskPage::settings};
std::string_view title(TaskPage page);
std::string_view symbol(TaskPage page);
std::optional<TaskPage> taskPage(std::string_view title);

// The page the window opens on; stored as its raw text.
enum class StartPage : uint8_t { processes, performance, startup, lastUsed };
inline constexpr std::array<StartPage, 4> allStartPages = {StartPage::processes, StartPage::performance,
                                                           StartPage::startup, StartPage::lastUsed};
std::string_view rawValue(StartPage page);
std::string_view title(StartPage page);
// The page it opens; none for "Last used".
std::optional<TaskPage> page(StartPage page);

// How often the figures refresh; stored as its raw text.
enum class UpdateSpeed : uint8_t { high, normal, low, paused };
inline constexpr std::array<UpdateSpeed, 4> allUpdateSpeeds = {UpdateSpeed::high, UpdateSpeed::normal,
                                                               UpdateSpeed::low, UpdateSpeed::paused};
std::string_view rawValue(UpdateSpeed speed);
std::string_view title(UpdateSpeed speed);
// The timer period in seconds; none when paused.
std::optional<double> interval(UpdateSpeed speed);
// Ticks per process re-sample.
int processEvery(UpdateSpeed speed);
// Seconds the graphs cover: 60 samples of the interval (1 s when paused).
double span(UpdateSpeed speed);

// The task manager's settings in the application's preferences, read at every use. Unknown raw
// texts read as the default and are left as they are.
class TaskManagerSettings : public TaskManagerChoice {
  public:
    explicit TaskManagerSettings(mac::Preferences preferences) : preferences_(preferences) {}

    StartPage startPage() const;
    void setStartPage(StartPage page);
    UpdateSpeed updateSpeed() const;
    void storeUpdateSpeed(UpdateSpeed speed);
    // True unless a Boolean false is stored.
    bool alwaysOnTop() const;
    void storeAlwaysOnTop(bool on);
    bool useActivityMonitor() const override;
    void setUseActivityMonitor(bool on) override;
    // The Dock CPU meter while the window is minimised: true unless a Boolean false is stored.
    bool cpuMeter() const;
    void storeCPUMeter(bool on);
    // The meter's tip is no longer offered.
    bool tipDone() const;
    void setTipDone(bool done);
    // How often the window opened while the tip was offered and the meter was on.
    int64_t tipOpenings() const;
    void setTipOpenings(int64_t count);

    mac::Preferences& preferences() { return preferences_; }

  private:
    mac::Preferences preferences_;
};

}  // namespace cv
