#pragma once

#include <cstdint>
#include <string>

#include "platform/Events.h"
#include "platform/Geometry.h"
#include "platform/sim/Desktop.h"

namespace mac::sim {

// A desktop set up for a test: a fresh main run loop on a virtual clock and an empty desktop.
// The test builds screens, launches applications and opens windows, then acts as the user
// through the HID event stream and reads the result back through the platform interfaces.
class Scene {
  public:
    struct Options {
        bool accessibilityTrusted = true;
        bool screenRecording = true;
    };
    enum class Side { right, left, above, below };

    Scene();
    explicit Scene(Options options);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Desktop& desktop() { return *desktop_; }
    WindowServer& windows() { return desktop_->windowServer(); }
    HidSystem& hid() { return desktop_->hid(); }

    // The first screen is the primary one, at (0, 0) in window-server coordinates.
    uint32_t addScreen(double width, double height, double scale = 2);
    // A screen beside the primary one, top edges (or left edges) aligned.
    uint32_t addScreen(double width, double height, Side side, double scale = 2);

    GenericApp& launch(const std::string& bundleIdentifier, const std::string& name);
    template <class T, class... Args>
    T& launch(Args&&... args) {
        T& app = desktop_->launch<T>(std::forward<Args>(args)...);
        settle();
        return app;
    }
    uint32_t openWindow(SimApp& app, const std::string& title, Rect frame);
    uint32_t openWindow(SimApp& app, const WindowSpec& spec);

    // The user's input. Every event goes in at the head of the stream with the clock's time, and
    // a few milliseconds of virtual time pass after each.
    void keyDown(uint16_t keyCode, bool autorepeat = false);
    void keyUp(uint16_t keyCode);
    // Presses the modifier keys of `flags`, in the order Control, Option, Shift, Command.
    void holdModifiers(uint64_t flags);
    void releaseModifiers(uint64_t flags);
    // A key press with modifiers held around it.
    void press(uint16_t keyCode, uint64_t modifiers = 0);
    // Types ASCII text on the US layout; characters it cannot type are skipped.
    void type(const std::string& text);
    void moveMouse(Point to);
    void click(Point at, uint64_t modifiers = 0, MouseButton button = MouseButton::left);
    void mouseDown(Point at, MouseButton button = MouseButton::left);
    void mouseUp(Point at, MouseButton button = MouseButton::left);
    // Presses at `from`, moves in `steps` drags to `to`, releases there.
    void drag(Point from, Point to, int steps = 8, uint64_t modifiers = 0);
    // A mouse-wheel turn of whole lines at a point (no phases), or a trackpad scroll of pixels
    // with a phase (1 began, 2 changed, 4 ended).
    void scrollLines(Point at, int lines, int horizontal = 0);
    void scrollPixels(Point at, int pixels, int64_t phase, bool inverted = true);
    // Posts a volume key press as the keyboard does (0 up, 1 down).
    void pressVolumeKey(int key, uint64_t flags = 0);

    // Runs the main loop until every queued event has gone through the stream.
    void settle();
    // Lets virtual time pass with the main loop running.
    void wait(double seconds);

    bool writePng(const std::string& path, double scale = 1);

  private:
    void inject(Event event);

    Desktop* desktop_ = nullptr;
    int clickCount_ = 0;
    Point lastClick_;
    Date lastClickTime_;
};

}  // namespace mac::sim
