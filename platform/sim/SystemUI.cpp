#include "platform/sim/SystemUI.h"
#include "platform/KeyCodes.h"

#include "platform/sim/Desktop.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/apps/SystemApps.h"

namespace mac::sim {

namespace {

constexpr uint64_t kMods = EventFlag::shift | EventFlag::control | EventFlag::option | EventFlag::command;

}  // namespace

SystemUI::SystemUI(Desktop& desktop) : desktop_(desktop) {
    desktop_.hid().addSystemKeyHandler([this](const Event& e) { return handleKey(e); });
}

bool SystemUI::handleKey(const Event& e) {
    uint64_t mods = e.flags() & kMods;
    uint16_t key = e.keyCode();
    using F = uint64_t;
    constexpr F cmd = EventFlag::command, opt = EventFlag::option, ctrl = EventFlag::control,
                shift = EventFlag::shift;
    if (key == mac::KeyCode::escape && mods == (opt | cmd)) {
        showForceQuit();
        return true;
    }
    if (key == mac::KeyCode::space && mods == cmd) {
        toggleSpotlight();
        return true;
    }
    if (key == mac::KeyCode::space && mods == (ctrl | cmd)) {
        toggleEmojiPicker();
        return true;
    }
    if ((key == mac::KeyCode::three || key == mac::KeyCode::four || key == mac::KeyCode::five) &&
        mods == (shift | cmd)) {
        screenshot(key == mac::KeyCode::three ? 3 : key == mac::KeyCode::four ? 4 : 5);
        return true;
    }
    if ((key == mac::KeyCode::up && mods == ctrl) ||
        (key == mac::KeyCode::missionControl && (mods & ~ctrl) == 0)) {
        toggleMissionControl();
        return true;
    }
    if (key == mac::KeyCode::escape && mods == 0 && missionControlShowing()) {
        toggleMissionControl();
        return true;
    }
    return false;
}

SimApp* SystemUI::process(const std::string& name) const {
    for (const auto& a : desktop_.apps())
        if (a->name() == name)
            return a.get();
    return nullptr;
}

SimApp& SystemUI::ensureProcess(const std::string& name, const std::string& bundleIdentifier) {
    if (SimApp* a = process(name))
        return *a;
    SystemPanel::Style style;
    if (name == forceQuitOwner)
        style = {"Force Quit Applications", {420, 360}, 3, true, false, SystemPanel::Focus::activates, false};
    else if (name == spotlightOwner)
        style = {"Spotlight", {680, 56}, 101, false, true, SystemPanel::Focus::keyOnly, false};
    else
        style = {"Characters", {340, 380}, 101, false, true, SystemPanel::Focus::keyOnly, false};
    return desktop_.addApp(std::make_unique<SystemPanel>(bundleIdentifier, name, style));
}

void SystemUI::showForceQuit() {
    static_cast<SystemPanel&>(ensureProcess(forceQuitOwner, "com.apple.loginwindow")).show();
}

void SystemUI::toggleSpotlight() {
    auto& p = static_cast<SystemPanel&>(ensureProcess(spotlightOwner, "com.apple.Spotlight"));
    if (p.isShowing())
        p.close();
    else
        p.show();
}

void SystemUI::toggleEmojiPicker() {
    auto& p = static_cast<SystemPanel&>(ensureProcess(emojiOwner, "com.apple.CharacterPaletteIM"));
    if (p.isShowing())
        p.close();
    else
        p.show();
}

void SystemUI::screenshot(int key) {
    if (key == 3) {
        ++screenshotsTaken;
        return;
    }
    for (const auto& a : desktop_.apps())
        if (a->bundleIdentifier() == ScreenshotTool::bundleID) {
            static_cast<ScreenshotTool&>(*a).show();
            return;
        }
    if (const InstalledApp* a = desktop_.workspace().installed(ScreenshotTool::bundleID))
        desktop_.workspace().open(*a, {});
}

void SystemUI::toggleMissionControl() {
    auto& ws = desktop_.windowServer();
    if (!missionControlWindows_.empty()) {
        for (uint32_t n : missionControlWindows_)
            ws.close(n);
        missionControlWindows_.clear();
        return;
    }
    // Mission Control belongs to the Dock: one overlay per screen over everything else.
    for (const SimScreen& s : desktop_.screens()) {
        WindowSpec spec;
        spec.title = "Mission Control";
        spec.frame = s.frame;
        spec.layer = 1000;
        spec.titled = false;
        spec.canFullScreen = false;
        spec.allSpaces = true;
        spec.axSubrole = "AXSystemDialog";
        missionControlWindows_.push_back(ws.open(Desktop::dockPid, "Dock", spec));
    }
}

}  // namespace mac::sim
