#pragma once

#include <memory>
#include <string>

#include "main/windows/SwitchableWindow.h"
#include "platform/RunLoop.h"

namespace cv {

// Brings a window to the front and gives it the keyboard: a window on another Space through its
// application's Window menu (or a short search of the application's windows), an application
// without windows by opening it, one of Corvalen's own windows directly, any other window
// through Accessibility. Main thread only; failures are silent.
class WindowRaiser {
  public:
    static constexpr double searchInterval = 0.15;
    static constexpr int searchTries = 13;
    static constexpr double menuTimeout = 0.3;
    static constexpr double searchTimeout = 0.2;

    explicit WindowRaiser(mac::RunLoop& loop) : loop_(loop) {}
    ~WindowRaiser();
    WindowRaiser(const WindowRaiser&) = delete;
    WindowRaiser& operator=(const WindowRaiser&) = delete;

    void bringForward(const SwitchableWindow& window);

    // Ends a search for a window on another Space still under way, so that it never raises its
    // window over a later choice. A new switch calls it; every `bringForward` does too.
    void supersede();

    // Presses the first item titled exactly `title` in the application's menus, the
    // second-to-last menu (the Window menu) first. True when an item was found and pressed.
    static bool pressWindowMenuItem(const mac::RunningApplication& app, const std::string& title);

  private:
    void search(const SwitchableWindow& window);

    mac::RunLoop& loop_;
    mac::TimerRef searchTimer_;
};

}  // namespace cv
