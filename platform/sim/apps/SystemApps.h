#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "platform/sim/SimApp.h"
#include "platform/sim/apps/SystemSettings.h"

namespace mac::sim {

// A small window of the system's own user interface (Force Quit, Spotlight, the emoji picker,
// the screenshot toolbar). It takes the keys while it shows; Escape clears its field or closes
// it. Spotlight-like panels take the key focus while another application stays frontmost, and a
// click anywhere outside them closes them.
class SystemPanel : public SimApp {
  public:
    enum class Focus { activates, keyOnly };
    struct Style {
        std::string windowTitle;
        Size size{400, 300};
        int32_t layer = 3;
        bool titled = false;
        bool hasField = false;
        Focus focus = Focus::keyOnly;
        bool quitsWhenClosed = false;
    };

    SystemPanel(std::string bundleIdentifier, std::string name, Style style);

    void show();
    void close();
    bool isShowing() const { return window_ != 0; }
    uint32_t window() const { return window_; }
    const std::string& fieldText() const { return field_; }
    // A press somewhere on the screen outside the panel: a panel that only holds the key focus
    // closes.
    void pressedElsewhere();

    void keyEvent(const Event& event) override;
    void windowClosed(uint32_t window) override;

    std::vector<uint32_t> axChildren(uint32_t window, uint32_t element) const override;
    AXResult<AXValue> axAttribute(uint32_t window, uint32_t element, std::string_view name) const override;
    bool axIsSettable(uint32_t window, uint32_t element, std::string_view name) const override;
    AXError axSetAttribute(uint32_t window, uint32_t element, std::string_view name,
                           const AXValue& value) override;
    uint32_t axFocusedElement() const override { return style_.hasField && window_ ? 1 : 0; }

  protected:
    // Draws the panel: its material, and the field with what was typed.
    virtual void paint(cairo_t* cr, double width, double height) const;
    // The rounded, outlined material of an untitled panel floating over the screen.
    static void paintMaterial(cairo_t* cr, double width, double height);
    // Told after the field's text changed.
    virtual void fieldChanged() {}
    // Resizes the shown panel, its top edge staying where it is.
    void setHeight(double height);
    // The field's frame in the panel, top left origin.
    Rect fieldFrame() const;
    const Style& style() const { return style_; }
    void redraw() const;

  private:
    void releaseFocus();

    Style style_;
    uint32_t window_ = 0;
    std::string field_;
};

// Force Quit Applications: the running applications, one chosen; Force Quit (or Return) ends it
// at once.
class ForceQuitPanel : public SystemPanel {
  public:
    ForceQuitPanel();
    // The applications listed, in order.
    std::vector<int32_t> listed() const;
    void keyEvent(const Event& event) override;
    void mouseEvent(uint32_t window, Point local, const Event& event) override;

  protected:
    void paint(cairo_t* cr, double width, double height) const override;

  private:
    void forceQuitChosen();
    size_t chosen_ = 0;
};

// The screenshot tool: launched, it shows its toolbar; closing the toolbar quits it. The
// toolbar only points to Shift+Command+4 for an area: its own capture buttons are not built.
class ScreenshotTool : public SystemPanel {
  public:
    static constexpr const char* bundleID = "com.apple.screenshot.launcher";
    ScreenshotTool();
    void didFinishLaunching() override { show(); }

  protected:
    void paint(cairo_t* cr, double width, double height) const override;
};

// Opening this application shows Mission Control and ends at once.
class MissionControlLauncher : public SimApp {
  public:
    static constexpr const char* bundleID = "com.apple.exposelauncher";
    MissionControlLauncher() : SimApp(bundleID, "Mission Control", ActivationPolicy::accessory) {}
    void didFinishLaunching() override;
};

}  // namespace mac::sim
