#include "platform/sim/apps/SystemApps.h"
#include "platform/KeyCodes.h"
#include "platform/Utf8.h"

#include "platform/sim/Desktop.h"
#include "platform/sim/SystemUI.h"

namespace mac::sim {

namespace {

constexpr uint64_t kMods = EventFlag::shift | EventFlag::control | EventFlag::option | EventFlag::command;

}  // namespace

SystemPanel::SystemPanel(std::string bundleIdentifier, std::string name, Style style)
    : SimApp(std::move(bundleIdentifier), std::move(name), ActivationPolicy::accessory),
      style_(std::move(style)) {}

void SystemPanel::show() {
    Desktop& d = desktop();
    if (!window_) {
        Rect screen = d.screens().empty() ? Rect{0, 0, 1440, 900} : d.screens().front().frame;
        WindowSpec spec;
        spec.title = style_.windowTitle;
        spec.frame = {screen.midX() - style_.size.width / 2, screen.minY() + screen.height() / 4,
                      style_.size.width, style_.size.height};
        spec.layer = style_.layer;
        spec.titled = style_.titled;
        spec.canFullScreen = false;
        spec.allSpaces = true;
        spec.axSubrole = style_.titled ? "AXStandardWindow" : "AXSystemDialog";
        window_ = openWindow(spec);
    }
    field_.clear();
    if (style_.focus == Focus::activates)
        d.activate(pid());
    else
        d.setKeyFocusOverride(pid());
    d.windowServer().raise(window_);
}

void SystemPanel::close() {
    if (window_)
        desktop().windowServer().close(window_);
}

void SystemPanel::windowClosed(uint32_t window) {
    SimApp::windowClosed(window);
    if (window != window_)
        return;
    window_ = 0;
    releaseFocus();
    if (style_.quitsWhenClosed)
        quit();
}

void SystemPanel::releaseFocus() {
    Desktop& d = desktop();
    if (d.keyFocusPid() == pid() && d.frontmostPid() != pid())
        d.setKeyFocusOverride(std::nullopt);
}

void SystemPanel::keyEvent(const Event& event) {
    if (event.type() != EventType::keyDown || !window_)
        return;
    uint64_t mods = event.flags() & kMods;
    if (event.keyCode() == mac::KeyCode::escape && mods == 0) {
        if (!field_.empty())
            field_.clear();
        else
            close();
        return;
    }
    if (!style_.hasField)
        return;
    if (event.keyCode() == mac::KeyCode::backspace && mods == 0) {
        removeLastCharacter(field_);
    } else if ((mods & (EventFlag::command | EventFlag::control)) == 0 && !event.text().empty() &&
               static_cast<unsigned char>(event.text()[0]) >= 0x20 && event.text() != "\x7F") {
        field_ += event.text();
    } else {
        return;
    }
    desktop().windowServer().contentChanged(window_);
}

std::vector<uint32_t> SystemPanel::axChildren(uint32_t window, uint32_t element) const {
    if (element == 0 && style_.hasField)
        return {1};
    return {};
}

AXResult<AXValue> SystemPanel::axAttribute(uint32_t window, uint32_t element, std::string_view name) const {
    if (element != 1 || !style_.hasField)
        return AXError::invalidUIElement;
    if (name == "AXRole")
        return AXValue(std::string("AXTextField"));
    if (name == "AXValue")
        return AXValue(field_);
    if (name == "AXFocused")
        return AXValue(true);
    return AXError::attributeUnsupported;
}

bool SystemPanel::axIsSettable(uint32_t window, uint32_t element, std::string_view name) const {
    return element == 1 && style_.hasField && name == "AXValue";
}

AXError SystemPanel::axSetAttribute(uint32_t window, uint32_t element, std::string_view name,
                                    const AXValue& value) {
    if (!axIsSettable(window, element, name))
        return AXError::attributeUnsupported;
    const std::string* s = std::get_if<std::string>(&value);
    if (!s)
        return AXError::illegalArgument;
    field_ = *s;
    return AXError::success;
}

ScreenshotTool::ScreenshotTool()
    : SystemPanel(bundleID, "Screenshot",
                  {"Screenshot", {620, 56}, 101, false, false, SystemPanel::Focus::keyOnly, true}) {}

void MissionControlLauncher::didFinishLaunching() {
    if (!desktop().systemUI().missionControlShowing())
        desktop().systemUI().toggleMissionControl();
    quit();
}

void SystemSettings::didFinishLaunching() {
    WindowSpec spec;
    spec.title = "System Settings";
    spec.frame = {200, 120, 715, 600};
    spec.canFullScreen = false;
    window_ = openWindow(spec);
}

bool SystemSettings::openDocument(const std::string& url) {
    constexpr std::string_view scheme = "x-apple.systempreferences:";
    if (url.rfind(scheme, 0) != 0)
        return false;
    panes.push_back(url.substr(scheme.size()));
    if (!desktop().windowServer().window(window_))
        didFinishLaunching();
    desktop().activate(pid());
    return true;
}

}  // namespace mac::sim
