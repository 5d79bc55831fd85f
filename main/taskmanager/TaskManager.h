#pragma once

#include <cstdint>
#include <optional>

namespace cv {

// The task manager window. This holds what the core uses of it until the window is built.
class TaskManager {
  public:
    enum class Page : uint8_t { processes, performance, startup, settings };

    // The option "taskManagerUsesActivityMonitor": the shortcut opens the system's monitor.
    static bool useActivityMonitor();

    // Until the window is built nothing shows and no use is counted.
    void show(std::optional<Page> page = std::nullopt) {}
    bool isShowing() const { return false; }
    // Opens the system's Activity Monitor, as the shortcut does when the option asks for it.
    static void openActivityMonitor();
};

}  // namespace cv
