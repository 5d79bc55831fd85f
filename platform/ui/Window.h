#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Appearance.h"
#include "platform/ui/Color.h"
#include "platform/ui/Event.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace mac {

// Window style bits, with the platform's values.
namespace StyleMask {
inline constexpr uint64_t borderless = 0;
inline constexpr uint64_t titled = 1 << 0;
inline constexpr uint64_t closable = 1 << 1;
inline constexpr uint64_t miniaturizable = 1 << 2;
inline constexpr uint64_t resizable = 1 << 3;
inline constexpr uint64_t utilityWindow = 1 << 4;
inline constexpr uint64_t nonactivatingPanel = 1 << 7;
inline constexpr uint64_t hudWindow = 1 << 13;
inline constexpr uint64_t fullSizeContentView = 1 << 15;
}  // namespace StyleMask

// Window levels, with the platform's values.
namespace WindowLevel {
inline constexpr int normal = 0;
inline constexpr int floating = 3;
inline constexpr int modalPanel = 8;
inline constexpr int statusBar = 25;
inline constexpr int popUpMenu = 101;
inline constexpr int screenSaver = 1000;
}  // namespace WindowLevel

// Collection behaviour bits, with the platform's values.
namespace CollectionBehavior {
inline constexpr uint64_t canJoinAllSpaces = 1 << 0;
inline constexpr uint64_t moveToActiveSpace = 1 << 1;
inline constexpr uint64_t managed = 1 << 2;
inline constexpr uint64_t transient = 1 << 3;
inline constexpr uint64_t stationary = 1 << 4;
inline constexpr uint64_t participatesInCycle = 1 << 5;
inline constexpr uint64_t ignoresCycle = 1 << 6;
inline constexpr uint64_t fullScreenPrimary = 1 << 7;
inline constexpr uint64_t fullScreenAuxiliary = 1 << 8;
}  // namespace CollectionBehavior

enum class WindowButton { close, miniaturize, zoom };

class Bitmap;
struct WindowBackingStore;

// What a window tells its owner. Each callback is optional.
struct WindowDelegate {
    std::function<bool()> shouldClose;  // false keeps the window open
    std::function<void()> willClose;
    std::function<void()> didResize;
    std::function<void()> didMove;
    std::function<void()> didBecomeKey;
    std::function<void()> didResignKey;
    std::function<void()> didMiniaturize;
    std::function<void()> didDeminiaturize;
    std::function<void()> didChangeEffectiveAppearance;
};

// A window or panel of this application. Its frame is in screen coordinates (origin at the
// bottom left of the primary screen, y upwards) and includes the title bar. The application's
// window list keeps a window alive while it is on screen; off screen its owner keeps it.
// Windows are made with std::make_shared. Main thread only.
class Window : public std::enable_shared_from_this<Window> {
  public:
    static constexpr double titleBarHeight = 28;

    // A window whose content area is `contentRect`. A panel is the kind of window that floats
    // and need not activate the application.
    Window(const Rect& contentRect, uint64_t styleMask, bool isPanel = false);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    int windowNumber() const { return number_; }
    bool isPanel() const { return panel_; }

    // --- Style.
    uint64_t styleMask() const { return styleMask_; }
    void setStyleMask(uint64_t mask);
    bool hasStyle(uint64_t bit) const { return (styleMask_ & bit) != 0; }
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    bool titlebarAppearsTransparent() const { return titlebarTransparent_; }
    void setTitlebarAppearsTransparent(bool t) { titlebarTransparent_ = t; }
    bool titleHidden() const { return titleHidden_; }
    void setTitleHidden(bool h) { titleHidden_ = h; }
    bool isButtonHidden(WindowButton b) const { return buttonHidden_[int(b)]; }
    void setButtonHidden(WindowButton b, bool hidden) { buttonHidden_[int(b)] = hidden; }

    // --- Geometry.
    Rect frame() const { return frame_; }
    void setFrame(const Rect& frame, bool display = true);
    void setFrameOrigin(Point origin) { setFrame({origin, frame_.size}); }
    void setContentSize(Size size);
    Rect contentRectForFrame(const Rect& frame) const;
    Rect frameRectForContent(const Rect& content) const;
    // The smallest frame size the user can resize to.
    Size minSize() const { return minSize_; }
    void setMinSize(Size s) { minSize_ = s; }
    void setContentMinSize(Size s);
    // Centred horizontally and somewhat above the middle of the main screen's usable area.
    void center();
    // The frame is stored in the standard preferences, under "NSWindow Frame " and the name, on
    // every change, and restored when the name is set.
    const std::string& frameAutosaveName() const { return autosaveName_; }
    bool setFrameAutosaveName(const std::string& name);

    // --- Content.
    View* contentView() const { return contentView_.get(); }
    std::shared_ptr<View> contentViewShared() const { return contentView_; }
    void setContentView(std::shared_ptr<View> view);

    // --- Ordering, key and main.
    bool isVisible() const { return visible_; }
    void orderFront();
    void orderFrontRegardless();
    void makeKeyAndOrderFront();
    void makeKeyWindow();
    void orderOut();
    // Closes without asking the delegate.
    void close();
    // Closes as the close button does: the delegate may refuse.
    void performClose();
    bool isKeyWindow() const;
    bool isMainWindow() const;
    virtual bool canBecomeKeyWindow() const;
    virtual bool canBecomeMainWindow() const;
    void setCanBecomeKey(std::optional<bool> can) { canBecomeKey_ = can; }
    bool isReleasedWhenClosed() const { return releasedWhenClosed_; }
    void setReleasedWhenClosed(bool r) { releasedWhenClosed_ = r; }
    void miniaturize();
    void deminiaturize();
    bool isMiniaturized() const { return miniaturized_; }
    // Toggles between the largest frame the main screen's usable area allows and the frame the
    // window had before, as the zoom button does.
    void zoom();
    bool isZoomed() const;
    // Whether the window leaves the screen while another application is active (a panel's
    // default) and comes back when its own is active again.
    bool hidesOnDeactivate() const { return hidesOnDeactivate_; }
    void setHidesOnDeactivate(bool h);

    // --- Window server properties.
    int level() const { return level_; }
    void setLevel(int level);
    uint64_t collectionBehavior() const { return collection_; }
    void setCollectionBehavior(uint64_t b) { collection_ = b; }
    bool ignoresMouseEvents() const { return ignoresMouse_; }
    void setIgnoresMouseEvents(bool i);
    double alphaValue() const { return alpha_; }
    void setAlphaValue(double a);
    // Fades the alpha to `target` over `duration` seconds on the main run loop; `done` runs at
    // the end (also when a later fade or alpha setting replaces this one).
    void animateAlpha(double target, double duration, std::function<void()> done = nullptr);
    bool hasShadow() const { return hasShadow_; }
    void setHasShadow(bool s);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool o);
    const Color& backgroundColor() const { return background_; }
    void setBackgroundColor(Color c) { background_ = std::move(c); }
    std::optional<Appearance> appearance() const { return appearance_; }
    void setAppearance(std::optional<Appearance> a);
    Appearance effectiveAppearance() const;
    // A window drawn in the menu bar (a status item) takes the system's appearance, as the menu
    // bar does, whatever the application's own appearance is.
    void setFollowsMenuBarAppearance(bool follows) { followsMenuBar_ = follows; }
    // Sent by the application when the effective appearance may have changed.
    void appearanceMayHaveChanged();

    // --- Child windows: they move with their parent and stay above it.
    void addChildWindow(std::shared_ptr<Window> child);
    void removeChildWindow(Window& child);
    std::vector<Window*> childWindows() const;
    Window* parentWindow() const { return parent_; }

    // --- Responders.
    View* firstResponder() const { return firstResponder_; }
    bool makeFirstResponder(View* view);
    // Key and mouse events in window coordinates. Answers whether a view took the event. A
    // window that ignores the mouse lets mouse events through to what lies below (answers false).
    bool sendKeyEvent(const KeyEvent& e);
    bool sendMouseEvent(const MouseEvent& e);
    // A mouse event the window server has already routed to this window: it reaches the views
    // even when the window has stopped taking the mouse since, as an event already queued for a
    // window does.
    bool sendRoutedMouseEvent(const MouseEvent& e);
    // The pointer's shape over a window point, from the views' cursor rectangles.
    CursorShape cursorAt(Point p);
    std::string toolTipAt(Point p);
    // Lays out what needs it.
    void layoutIfNeeded();

    WindowDelegate& delegate() { return delegate_; }

    // The view tree tells its window when a view leaves it, so the window lets go of it.
    void viewWillLeave(View& view);
    // The view tree tells its window when something in it needs drawing again, so that the
    // screen shows the change.
    void contentChanged();

  private:
    friend class AppWindows;
    friend Bitmap renderWindow(Window& window, double scale);
    friend std::shared_ptr<WindowBackingStore>& backingStoreOf(Window& window);

  private:
    void becomeKey();
    void resignKey();
    void setVisible(bool v);
    void updateContentFrame();
    void saveFrame();
    View* mouseTarget(Point p);
    void updateTracking(const MouseEvent& e);

    int number_;
    bool panel_;
    uint64_t styleMask_;
    std::string title_;
    bool titlebarTransparent_ = false;
    bool titleHidden_ = false;
    bool buttonHidden_[3] = {false, false, false};
    Rect frame_;
    Size minSize_;
    std::string autosaveName_;
    std::optional<Rect> unzoomedFrame_;
    std::shared_ptr<View> contentView_;
    bool visible_ = false;
    std::optional<bool> canBecomeKey_;
    bool releasedWhenClosed_ = true;
    bool miniaturized_ = false;
    bool hidesOnDeactivate_ = false;
    int level_ = WindowLevel::normal;
    uint64_t collection_ = 0;
    bool ignoresMouse_ = false;
    double alpha_ = 1;
    std::shared_ptr<int> fadeGeneration_ = std::make_shared<int>(0);
    std::function<void()> fadeDone_;
    bool hasShadow_ = true;
    bool opaque_ = true;
    Color background_ = Color::windowBackground();
    std::optional<Appearance> appearance_;
    bool followsMenuBar_ = false;
    Appearance lastAppearance_;
    std::vector<std::shared_ptr<Window>> children_;
    Window* parent_ = nullptr;
    View* firstResponder_ = nullptr;
    View* mouseDownView_ = nullptr;
    WindowDelegate delegate_;
    AppearanceCenter::Token appearanceToken_;
    // The memory of the window's last off-screen picture, kept for the next one of its size.
    std::shared_ptr<WindowBackingStore> backingStore_;
};

// The application's windows: the list front to back, key, main and modal windows, the modal run,
// and the system beep. Main thread only.
class AppWindows {
  public:
    // Windows front to back: those on screen and those ordered out that their owners still
    // hold; windows never shown are not listed.
    static std::vector<std::shared_ptr<Window>> all();
    static Window* keyWindow();
    static Window* mainWindow();
    static Window* modalWindow();
    // Another application's window took key status (the user clicked it): the key window
    // resigns and none of this application's windows is key.
    static void resignKeyWindow();

    // Runs `window` modally: shows it, makes it key and runs the main run loop in the modal-panel
    // mode until `stopModal` or `abortModal`. Answers the response given to `stopModal`, or
    // `abortResponse` after `abortModal`.
    static constexpr int abortResponse = -1001;
    static constexpr int stopResponse = -1000;
    static int runModal(Window& window);
    static void stopModal(int response = stopResponse);
    static void abortModal();

    // The platform's alert sound; here it is counted so that tests can see a refusal.
    static void beep();
    static int beepCount();

    // Where new windows are centred and status items sit: the usable area of the primary screen,
    // or the area set here (tests).
    static Rect mainScreenVisibleFrame();
    static void setMainScreenVisibleFrame(const Rect& r);

    // Called when a window was ordered in or out, so the window server can follow.
    using WindowObserver = std::function<void(Window&, bool visible)>;
    static void setWindowObserver(WindowObserver observer);
    // Called when a shown window's frame, level, alpha, title, key state or content changed.
    using ChangeObserver = std::function<void(Window&)>;
    static void setChangeObserver(ChangeObserver observer);
    // Where new windows take their numbers from: the window server, once there is one. Without
    // a source the toolkit counts on its own.
    using NumberSource = std::function<int()>;
    static void setNumberSource(NumberSource source);

  private:
    friend class Window;
    static void noteOrderedFront(Window& w);
    static void noteOrderedOut(Window& w);
    static void noteKey(Window* w);
    static void noteMain(Window* w);
    static void noteChanged(Window& w);
    static int newWindowNumber();
};

}  // namespace mac
