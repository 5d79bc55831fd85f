#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "main/core/app/AXHelpers.h"
#include "main/windows/SwitchableWindow.h"
#include "platform/RunLoop.h"

namespace cv {

// Brings a window to the front and gives it the keyboard: a window known only from the window
// server (on another Space, or of an application that did not answer) through its
// application's Window menu (or a short search of the application's windows), an application
// without windows by opening it, one of Corvalen's own windows directly, any other window
// through Accessibility, written without waiting. Main thread only; failures are silent.
class WindowRaiser {
  public:
    static constexpr double searchInterval = 0.15;
    static constexpr int searchTries = 13;
    static constexpr double menuTimeout = mainThreadTimeout;
    static constexpr double searchTimeout = mainThreadTimeout;

    explicit WindowRaiser(mac::RunLoop& loop) : loop_(loop) {}
    ~WindowRaiser();
    WindowRaiser(const WindowRaiser&) = delete;
    WindowRaiser& operator=(const WindowRaiser&) = delete;

    void bringForward(const SwitchableWindow& window);

    // Ends a search for a window on another Space still under way, so that it never raises its
    // window over a later choice. A new switch calls it; every `bringForward` does too.
    void supersede();

    // Presses the first item titled exactly `title` in the application's menus, the
    // second-to-last menu (the Window menu) first, without waiting. True when an item was found;
    // `pressed` hears later, on the main thread, whether the press went through.
    static bool pressWindowMenuItem(const mac::RunningApplication& app, const std::string& title,
                                    std::function<void(bool)> pressed = nullptr);

  private:
    void search(const SwitchableWindow& window);

    mac::RunLoop& loop_;
    mac::TimerRef searchTimer_;
    // Counts choices, so that a press answered after a later choice starts no search.
    uint64_t choices_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
