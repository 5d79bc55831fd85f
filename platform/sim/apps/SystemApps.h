#pragma once

#include <string>
#include <vector>

#include "platform/sim/SimApp.h"
#include "platform/sim/apps/SystemSettings.h"

namespace mac::sim {

// A small window of the system's own user interface (Force Quit, Spotlight, the emoji picker,
// the screenshot toolbar). It takes the keys while it shows; Escape clears its field or closes
// it. Spotlight-like panels take the key focus while another application stays frontmost.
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
    const std::string& fieldText() const { return field_; }

    void keyEvent(const Event& event) override;
    void windowClosed(uint32_t window) override;

    std::vector<uint32_t> axChildren(uint32_t window, uint32_t element) const override;
    AXResult<AXValue> axAttribute(uint32_t window, uint32_t element, std::string_view name) const override;
    bool axIsSettable(uint32_t window, uint32_t element, std::string_view name) const override;
    AXError axSetAttribute(uint32_t window, uint32_t element, std::string_view name,
                           const AXValue& value) override;
    uint32_t axFocusedElement() const override { return style_.hasField && window_ ? 1 : 0; }

  private:
    void releaseFocus();

    Style style_;
    uint32_t window_ = 0;
    std::string field_;
};

// The screenshot tool: launched, it shows its toolbar; closing the toolbar quits it.
class ScreenshotTool : public SystemPanel {
  public:
    static constexpr const char* bundleID = "com.apple.screenshot.launcher";
    ScreenshotTool();
    void didFinishLaunching() override { show(); }
};

// Opening this application shows Mission Control and ends at once.
class MissionControlLauncher : public SimApp {
  public:
    static constexpr const char* bundleID = "com.apple.exposelauncher";
    MissionControlLauncher() : SimApp(bundleID, "Mission Control", ActivationPolicy::accessory) {}
    void didFinishLaunching() override;
};

}  // namespace mac::sim
