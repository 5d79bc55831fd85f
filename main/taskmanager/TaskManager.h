#pragma once

#include <cstdint>
#include <optional>

namespace cv {

// The task manager window. This holds what the core uses of it until the window is built.
class TaskManager {
  public:
    enum class Page : uint8_t { processes, performance, startup, settings };

    static TaskManager& shared();

    // The option "taskManagerUsesActivityMonitor": the shortcut opens the system's monitor.
    static bool useActivityMonitor();

    void show(std::optional<Page> page = std::nullopt);
    static void openFromShortcut();

    bool isShowing() const { return showing_; }

  private:
    TaskManager() = default;
    bool showing_ = false;
};

}  // namespace cv
