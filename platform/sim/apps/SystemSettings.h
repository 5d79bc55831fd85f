#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/Geometry.h"
#include "platform/sim/SimApp.h"
#include "platform/sim/WindowServer.h"

namespace mac::sim {

// System Settings, opened at its Privacy & Security panes: Accessibility, Screen Recording and
// Automation each list the applications that asked for that permission, with a switch the user
// turns on to grant it (and off to take it back). A deep link
// ("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility") opens a pane,
// which it records. Desktop & Dock holds the window tiling switches of window management's
// settings ("com.apple.WindowManager"); Keyboard has one switch per keyboard layout, the one in
// use on, and turning another on chooses it (kept in "com.apple.HIToolbox").
class SystemSettings : public SimApp {
  public:
    static constexpr const char* bundleID = "com.apple.systempreferences";
    enum class Pane { accessibility, screenRecording, automation, desktopAndDock, keyboard };

    SystemSettings() : SimApp(bundleID, "System Settings") {}

    bool openDocument(const std::string& url) override;
    void didFinishLaunching() override;
    void mouseEvent(uint32_t window, Point local, const Event& event) override;
    // The wheel and the trackpad scroll the pane beside the sidebar when it is taller than the
    // window.
    void scrollEvent(uint32_t window, Point local, const Event& event) override;
    double scrollOffset() const;
    double maxScroll() const;
    void scrollTo(double y);

    // The panes opened, in order: the text after the scheme of each deep link.
    std::vector<std::string> panes;

    Pane pane() const { return pane_; }
    void showPane(Pane pane);
    uint32_t window() const { return window_; }

    // One application (or, in Desktop & Dock and Keyboard, one setting) in the shown pane's list.
    struct Row {
        std::string name;
        bool allowed = false;
        // The switch, in the window's own coordinates (title bar included).
        Rect switchFrame;
    };
    std::vector<Row> rows() const;
    // Turns a row's switch, as a click on it does. False when there is no such row.
    bool setAllowed(size_t row, bool allowed);

  private:
    void paint(cairo_t* cr, double width, double height) const;
    // The shown pane's rows: a name and whether its switch is on.
    std::vector<std::pair<std::string, bool>> entries() const;
    Rect sidebarItemFrame(Pane pane) const;

    uint32_t window_ = 0;
    Pane pane_ = Pane::accessibility;
    double scrollY_ = 0;
};

}  // namespace mac::sim
