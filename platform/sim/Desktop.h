#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Cursor.h"
#include "platform/Geometry.h"
#include "platform/Screens.h"
#include "platform/sim/CaretBlink.h"
#include "platform/sim/HidSystem.h"
#include "platform/sim/SimApp.h"
#include "platform/sim/WindowServer.h"

namespace mac::sim {

class HostWindows;
class MenuBarMenus;
class SimWorkspace;
class SystemUI;

// A simulated display. The frame is in window-server coordinates (top left of the primary
// screen, y down); the primary screen's frame starts at (0, 0).
struct SimScreen {
    uint32_t displayID = 0;
    Rect frame;
    double scale = 2;
};

// Permissions the user grants in System Settings.
struct Permissions {
    bool accessibilityTrusted = false;
    bool screenRecording = false;
    // Set once the application asked for Screen Recording.
    bool screenRecordingRequested = false;
    // Set once the application asked the user for Accessibility access.
    bool accessibilityPrompted = false;
    // Set once the application checked for Accessibility access: System Settings then lists it.
    bool accessibilityAsked = false;
};

// The simulated Mac's desktop: screens, running applications, the window server, the HID event
// stream and the permissions. One per process; tests make a fresh one.
class Desktop {
  public:
    static constexpr double menuBarHeight = 24;
    static constexpr double dockHeight = 70;
    // The side of the primary screen the Dock sits on; the usable area leaves it out.
    enum class DockSide { bottom, left, right };
    DockSide dockSide() const { return dockSide_; }
    void setDockSide(DockSide side);
    // Simulated processes have pids above the kernel's largest pid_max (2^22), so that none is
    // ever taken for a real process of this machine.
    static constexpr int32_t firstSimulatedPid = (1 << 22) + 1;
    // Processes of the system that own the menu bar and the Dock windows.
    static constexpr int32_t windowServerPid = firstSimulatedPid + 88;
    static constexpr int32_t dockPid = firstSimulatedPid + 89;

    // The current desktop, made on first use with one 1440 × 900 screen.
    static Desktop& shared();
    // Whether this process runs a simulated desktop (an extension process does not).
    static bool exists();
    // Replaces the current desktop with an empty one (no screens, no applications but this one).
    static Desktop& reset();

    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    WindowServer& windowServer() { return windowServer_; }
    HidSystem& hid() { return hid_; }
    // The insertion point's blink, which the live screen drives.
    CaretBlink& caretBlink() { return caretBlink_; }
    Permissions& permissions() { return permissions_; }
    // Told after the user changed a permission in System Settings.
    uint64_t addPermissionObserver(std::function<void()> observer);
    void permissionsChanged();
    // Installed applications, launching and quitting, activation notices, URLs opened.
    SimWorkspace& workspace() { return *workspace_; }
    // The system's own user interface: Force Quit, Spotlight, screenshots, emoji, Mission Control.
    SystemUI& systemUI() { return *systemUI_; }
    // The menu bar's menus and clock.
    MenuBarMenus& menuBarMenus() { return *menuBarMenus_; }

    // Screens. `frame` is in window-server coordinates; the first screen is the primary one and
    // must start at (0, 0).
    uint32_t addScreen(Rect frame, double scale = 2);
    void removeScreen(uint32_t displayID);
    const std::vector<SimScreen>& screens() const { return screens_; }
    const SimScreen* screen(uint32_t displayID) const;
    // The screen without the menu bar and (on the primary screen) the Dock, window-server
    // coordinates.
    Rect visibleFrame(const SimScreen& screen) const;
    std::vector<ScreenInfo> screenInfos() const;
    uint64_t addScreenChangeHandler(std::function<void()> handler);
    void removeScreenChangeHandler(uint64_t token);
    // Handlers told at once when the process with the key focus may have changed.
    uint64_t addKeyFocusHandler(std::function<void()> handler);
    void removeKeyFocusHandler(uint64_t token);
    // The keyboard layout in use, by input source identifier (KeyLayout has the layouts), and
    // the handlers told when it changes.
    const std::string& keyboardLayout() const { return keyboardLayout_; }
    void setKeyboardLayout(std::string identifier);
    uint64_t addKeyboardLayoutHandler(std::function<void()> handler);
    void removeKeyboardLayoutHandler(uint64_t token);

    // Applications. `launch` makes an application of type T, registers and activates it.
    template <class T, class... Args>
    T& launch(Args&&... args) {
        auto app = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *app;
        addApp(std::move(app));
        return ref;
    }
    // Registers an application; a pid of 0 allocates one. It becomes frontmost when regular.
    SimApp& addApp(std::unique_ptr<SimApp> app, int32_t pid = 0);
    // Ends an application: its windows close and it leaves the list.
    void removeApp(int32_t pid);
    SimApp* app(int32_t pid) const;
    const std::vector<std::unique_ptr<SimApp>>& apps() const { return apps_; }
    HostApp& hostApp() { return *host_; }
    // This process's toolkit windows as windows of the server.
    HostWindows& hostWindows() { return *hostWindows_; }

    // Makes an application frontmost and raises its key window.
    void activate(int32_t pid);
    int32_t frontmostPid() const { return frontmost_; }
    // Applications, most recently activated first.
    const std::vector<int32_t>& activationOrder() const { return activationOrder_; }
    void setHidden(int32_t pid, bool hidden);
    // Log-out: every application but this process is asked to quit, as the system does before a
    // session ends, so that each keeps what it saves on quitting.
    void logOut();
    // Finder renamed or moved items: every application is told.
    void itemsMoved();
    // System UI (such as a search field) can hold the key focus while another application stays
    // frontmost. Nothing clears it.
    void setKeyFocusOverride(std::optional<int32_t> pid);
    int32_t keyFocusPid() const { return keyFocusOverride_ ? *keyFocusOverride_ : frontmost_; }
    // The active window: the frontmost application's key window while it is on screen; 0 for
    // none. Its title-bar buttons show their colours; every other window's are grey.
    uint32_t activeWindow() const;
    // Redraws the windows that gained or lost being the active window; called wherever an
    // application's key window, the frontmost application or a window's place on screen changes.
    void activeWindowMayHaveChanged();
    // A window was minimised or restored, or a minimised window's content changed: the Dock
    // shows it.
    void minimisedWindowsChanged() { systemWindowsChanged(); }

    // How long this process's main thread has waited for other applications' Accessibility
    // answers: in all, and the longest single wait. Every event tap waits with it.
    struct AccessibilityWaits {
        double total = 0;
        double longest = 0;
    };
    AccessibilityWaits mainThreadAccessibilityWaits;

    // The cursor and the window-server connection's private calls.
    CursorShape cursorShape = CursorShape::arrow;
    bool connectionCallsPresent = true;
    // The system the simulated Mac runs (14, 15, 26) and its reduce-motion setting.
    int systemMajorVersion = 15;
    bool reduceMotion = false;
    // The rest of the version text, and the model identifier ("hw.model"; none: unreadable).
    int systemMinorVersion = 5;
    std::string systemBuild = "24F74";
    std::optional<std::string> hardwareModel = "Mac15,3";
    bool setsCursorInBackground = false;

    // The output volume, 0 to 1. The system's own controls change it through `setVolume`, which
    // tells `volumeChanged` (the runner keeps it in the home, as a Mac keeps it across restarts).
    double volume = 0.5;
    void setVolume(double value);
    std::function<void()> volumeChanged;
    bool muted = false;
    // False for an output whose volume cannot be set: scripts read it as "missing value".
    bool volumeAdjustable = true;

  private:
    void hideOnDeactivation(int32_t resigning, int32_t activating);
    void addSystemWindows(const SimScreen& screen);
    // The menu bar shows the front application and the Dock the running ones: both redraw when
    // either changes.
    void systemWindowsChanged();
    void screensChanged();
    // Tells the key-focus handlers when the key focus is no longer with `before`'s process.
    void keyFocusMoved(int32_t before);

    DockSide dockSide_ = DockSide::bottom;
    std::vector<SimScreen> screens_;
    std::map<uint32_t, std::vector<uint32_t>> systemWindows_;  // per display
    std::map<uint64_t, std::function<void()>> screenHandlers_;
    std::map<uint64_t, std::function<void()>> keyFocusHandlers_;
    std::string keyboardLayout_ = "com.apple.keylayout.US";
    std::map<uint64_t, std::function<void()>> keyboardLayoutHandlers_;
    uint64_t nextHandler_ = 1;
    uint32_t nextDisplay_ = 1;
    std::vector<std::unique_ptr<SimApp>> apps_;
    HostApp* host_ = nullptr;
    int32_t nextPid_ = firstSimulatedPid + 501;
    int32_t frontmost_ = 0;
    uint32_t activeWindow_ = 0;  // as last drawn
    std::vector<int32_t> activationOrder_;
    std::optional<int32_t> keyFocusOverride_;
    Permissions permissions_;
    CaretBlink caretBlink_;
    std::map<uint64_t, std::function<void()>> permissionObservers_;
    WindowServer windowServer_;
    HidSystem hid_;
    std::unique_ptr<SimWorkspace> workspace_;
    std::unique_ptr<SystemUI> systemUI_;
    std::unique_ptr<MenuBarMenus> menuBarMenus_;
    // Last, so that it goes first: it lets go of the server and the host application.
    std::unique_ptr<HostWindows> hostWindows_;
};

}  // namespace mac::sim
