#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "platform/Geometry.h"

namespace mac::sim {

class Desktop;
struct WindowSpec;

// How an application shows itself: in the Dock and the menu bar, as an accessory with no Dock
// icon, or not at all.
enum class ActivationPolicy { regular, accessory, prohibited };

// One item of an application's menu bar. The key equivalent is a single character (lower case
// for letters); Command is implied unless the modifiers say `noCommand`.
struct MenuItem {
    std::string title;
    std::string keyEquivalent;
    int64_t modifiers = MenuItemModifier::none;
    bool enabled = true;
    std::function<void()> action;
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
};

// A simulated application: a process with a bundle identifier, a name and windows in the window
// server. The desktop delivers input to it through the virtual handlers; subclasses model the
// behaviour of particular applications.
class SimApp {
  public:
    SimApp(std::string bundleIdentifier, std::string name,
           ActivationPolicy policy = ActivationPolicy::regular);
    virtual ~SimApp() = default;
    SimApp(const SimApp&) = delete;
    SimApp& operator=(const SimApp&) = delete;

    int32_t pid() const { return pid_; }
    const std::string& bundleIdentifier() const { return bundleIdentifier_; }
    const std::string& name() const { return name_; }
    ActivationPolicy activationPolicy() const { return policy_; }
    void setActivationPolicy(ActivationPolicy p) { policy_ = p; }
    bool isHidden() const { return hidden_; }
    Desktop& desktop() const { return *desktop_; }

    // Opens a window owned by this application and makes it the key window.
    uint32_t openWindow(const WindowSpec& spec);
    // This application's windows, front to back, minimised and other-Space ones included.
    std::vector<uint32_t> windows() const;
    // The window that receives keys while the application is active; 0 for none.
    uint32_t keyWindow() const { return keyWindow_; }
    void setKeyWindow(uint32_t number);

    // Input delivered by the desktop. Key events (down, up, flags changed) come while the
    // application has the key focus; mouse and scroll events with the window under the pointer
    // and the point in that window (top-left origin, y down, title bar included). By default a
    // key-down runs the menu bar's key equivalents; applications with their own key handling
    // call `performKeyEquivalent` where it belongs in their order.
    virtual void keyEvent(const Event& event);
    virtual void mouseEvent(uint32_t window, Point local, const Event& event) {}
    virtual void scrollEvent(uint32_t window, Point local, const Event& event) {}

    // The title-bar buttons. By default close closes, minimise minimises and the green button
    // enters or leaves full screen (zooms with Option held, or for a window that cannot be full
    // screen).
    virtual void closeButton(uint32_t window);
    virtual void minimiseButton(uint32_t window);
    virtual void greenButton(uint32_t window, bool optionHeld);

    // Called after one of its windows closed, whatever closed it. By default it only passes the
    // key on (`keyWindowLeft`).
    virtual void windowClosed(uint32_t window);
    // Called when `window` left the screen but lives on (minimised, closed): when it was the key
    // window, the key passes to the frontmost window still on screen. A minimised window keeps
    // its content, so this is a separate step from `windowClosed`.
    virtual void keyWindowLeft(uint32_t window);

    // Told when applications launch, quit or activate, or a window is minimised or restored.
    virtual void desktopChanged() {}
    // Told when the system minimised one of its windows or restored it (the Dock, the Window
    // menu, Accessibility).
    virtual void minimisedChanged(uint32_t window, bool minimised) {}
    // Told when Finder renamed or moved items: an application showing a file finds where it went.
    virtual void itemsMoved() {}

    // The menu bar, built afresh whenever it is read. By default: the Apple menu (with "Force
    // Quit…"), the application menu (with Hide and Quit), the Window menu listing the windows,
    // Help.
    virtual std::vector<Menu> menus();
    // The menu bar as the system shows it and runs its key equivalents: `menus`, with a File
    // menu holding "Close Window" (Command+W) for an application that has none.
    std::vector<Menu> menuBar();
    // Runs the enabled menu item whose key equivalent matches a key-down; false when none does.
    bool performKeyEquivalent(const Event& keyDown);

    // Quitting. A quit request asks `shouldTerminate` first; `quit` ends the application after
    // the current event.
    virtual bool shouldTerminate() { return true; }
    void quit();
    // Called by `quit`, before the windows go: where an application saves (not on a forced quit).
    virtual void willTerminate() {}
    // Called once the application is registered and activated: where it opens its first windows.
    virtual void didFinishLaunching() {}
    // Opens a document (a file path or URL) the workspace hands over; false when it cannot.
    virtual bool openDocument(const std::string& path) { return false; }
    // Arguments the application was launched with.
    std::vector<std::string> launchArguments;

    // Accessibility of the application's own content: elements inside a window, named by
    // numbers the application chooses (0 is the window itself). Window-level attributes, the
    // title-bar buttons and the menu bar are answered for every application.
    virtual std::vector<uint32_t> axChildren(uint32_t window, uint32_t element) const { return {}; }
    virtual AXResult<AXValue> axAttribute(uint32_t window, uint32_t element, std::string_view name) const {
        return AXError::attributeUnsupported;
    }
    virtual bool axIsSettable(uint32_t window, uint32_t element, std::string_view name) const {
        return false;
    }
    virtual AXError axSetAttribute(uint32_t window, uint32_t element, std::string_view name,
                                   const AXValue& value) {
        return AXError::attributeUnsupported;
    }
    virtual AXError axPerformAction(uint32_t window, uint32_t element, std::string_view action) {
        return AXError::actionUnsupported;
    }
    // A reference to one of this application's own elements (0: the window), for attributes
    // whose values are elements.
    AXElement axElement(uint32_t window, uint32_t element) const;
    // The element under a point of a window (top-left origin, title bar included); 0 for the
    // window itself.
    virtual uint32_t axElementAt(uint32_t window, Point local) const { return 0; }
    // The element with the keyboard focus in the key window; 0 for the window itself.
    virtual uint32_t axFocusedElement() const { return 0; }

    // How long the application takes to answer Accessibility messages; a hung application
    // answers only after a long delay, or never (infinity), so callers with a shorter time-out
    // get an error.
    double answerDelay = 0;
    // This process's queue of messages to the application sent without waiting: it sends one at
    // a time, the next once the last was answered or timed out, and the application answers them
    // in the order they came. An entry is a call: writes sent one after another, or one action.
    struct AsyncMessage {
        // The element and the attributes the writes set: a newer call writing both replaces this
        // one while none of it is sent. An action has no attributes and is never replaced.
        uint64_t element = 0;
        std::vector<std::string> attributes;
        std::vector<std::function<AXError()>> acts;
        size_t sent = 0;
        AXError result = AXError::success;  // the first error
        std::vector<std::function<void(AXError)>> done;
        double timeout = 0;
    };
    struct AsyncMessages {
        std::deque<AsyncMessage> unsent;  // the front one may be partly sent
        bool sending = false;
        Date answerFrom;  // when the application is free to answer the next message
    } asyncMessages;
    // Accessibility messages the application has answered or been sent, for tests and
    // benchmarks that count round trips.
    uint64_t axMessages = 0;

  private:
    friend class Desktop;
    std::string bundleIdentifier_;
    std::string name_;
    ActivationPolicy policy_;
    int32_t pid_ = 0;
    bool hidden_ = false;
    uint32_t keyWindow_ = 0;
    Desktop* desktop_ = nullptr;
};

// An application that only has windows; it records what it receives.
class GenericApp : public SimApp {
  public:
    using SimApp::SimApp;

    void keyEvent(const Event& event) override { keys.push_back(event); }
    void mouseEvent(uint32_t window, Point local, const Event& event) override { mouse.push_back(event); }
    void scrollEvent(uint32_t window, Point local, const Event& event) override { scrolls.push_back(event); }

    std::vector<Event> keys;
    std::vector<Event> mouse;
    std::vector<Event> scrolls;
};

// Answers Accessibility for the content of this process's own windows, with the same meaning
// as the hooks of SimApp.
class HostAccessibility {
  public:
    virtual ~HostAccessibility() = default;
    virtual std::vector<uint32_t> children(uint32_t window, uint32_t element) const = 0;
    virtual AXResult<AXValue> attribute(uint32_t window, uint32_t element, std::string_view name) const = 0;
    virtual bool isSettable(uint32_t window, uint32_t element, std::string_view name) const = 0;
    virtual AXError setAttribute(uint32_t window, uint32_t element, std::string_view name,
                                 const AXValue& value) = 0;
    virtual AXError performAction(uint32_t window, uint32_t element, std::string_view action) = 0;
    virtual uint32_t elementAt(uint32_t window, Point local) const = 0;
    virtual uint32_t focusedElement() const = 0;
};

// This process as the simulated system sees it. Its windows' input goes to the handlers that
// the process's own user interface installs, and Accessibility to its answerer.
class HostApp : public SimApp {
  public:
    HostApp();

    HostAccessibility* accessibility = nullptr;

    std::vector<uint32_t> axChildren(uint32_t window, uint32_t element) const override {
        return accessibility ? accessibility->children(window, element) : std::vector<uint32_t>{};
    }
    AXResult<AXValue> axAttribute(uint32_t window, uint32_t element, std::string_view name) const override {
        if (!accessibility)
            return AXError::attributeUnsupported;
        return accessibility->attribute(window, element, name);
    }
    bool axIsSettable(uint32_t window, uint32_t element, std::string_view name) const override {
        return accessibility && accessibility->isSettable(window, element, name);
    }
    AXError axSetAttribute(uint32_t window, uint32_t element, std::string_view name,
                           const AXValue& value) override {
        return accessibility ? accessibility->setAttribute(window, element, name, value)
                             : AXError::attributeUnsupported;
    }
    AXError axPerformAction(uint32_t window, uint32_t element, std::string_view action) override {
        return accessibility ? accessibility->performAction(window, element, action)
                             : AXError::actionUnsupported;
    }
    uint32_t axElementAt(uint32_t window, Point local) const override {
        return accessibility ? accessibility->elementAt(window, local) : 0;
    }
    uint32_t axFocusedElement() const override { return accessibility ? accessibility->focusedElement() : 0; }

    std::function<void(const Event&)> onKey;
    std::function<void(uint32_t, Point, const Event&)> onMouse;
    std::function<void(uint32_t, Point, const Event&)> onScroll;
    // The process's own user interface owns its windows: the system's commands on them (Close
    // Window, Minimize, the Dock restoring one) and its menu bar come from there.
    std::function<void(uint32_t)> onClose;
    std::function<void(uint32_t, bool minimised)> onMinimise;
    std::function<std::vector<Menu>()> onMenus;

    void closeButton(uint32_t window) override {
        if (onClose)
            onClose(window);
        else
            SimApp::closeButton(window);
    }
    void minimiseButton(uint32_t window) override {
        if (onMinimise)
            onMinimise(window, true);
        else
            SimApp::minimiseButton(window);
    }
    void minimisedChanged(uint32_t window, bool minimised) override {
        if (onMinimise)
            onMinimise(window, minimised);
    }
    // The Apple menu, then the process's own main menu.
    std::vector<Menu> menus() override;

    void keyEvent(const Event& event) override {
        if (onKey)
            onKey(event);
    }
    void mouseEvent(uint32_t window, Point local, const Event& event) override {
        if (onMouse)
            onMouse(window, local, event);
    }
    void scrollEvent(uint32_t window, Point local, const Event& event) override {
        if (onScroll)
            onScroll(window, local, event);
    }
};

}  // namespace mac::sim
