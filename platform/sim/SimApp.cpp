#include "platform/sim/SimApp.h"

#include "platform/sim/Desktop.h"

namespace mac::sim {

SimApp::SimApp(std::string bundleIdentifier, std::string name, ActivationPolicy policy)
    : bundleIdentifier_(std::move(bundleIdentifier)), name_(std::move(name)), policy_(policy) {}

uint32_t SimApp::openWindow(const WindowSpec& spec) {
    uint32_t number = desktop().windowServer().open(pid_, name_, spec);
    keyWindow_ = number;
    return number;
}

std::vector<uint32_t> SimApp::windows() const {
    return desktop().windowServer().windowsOf(pid_);
}

void SimApp::closeButton(uint32_t window) {
    desktop().windowServer().close(window);
}

void SimApp::minimiseButton(uint32_t window) {
    desktop().windowServer().setMinimised(window, true);
}

void SimApp::greenButton(uint32_t window, bool optionHeld) {
    auto& ws = desktop().windowServer();
    const SimWindow* w = ws.window(window);
    if (!w)
        return;
    if (optionHeld || !w->spec.canFullScreen)
        ws.zoom(window);
    else
        ws.setFullScreen(window, !w->fullScreen);
}

void SimApp::windowClosed(uint32_t window) {
    if (keyWindow_ != window)
        return;
    keyWindow_ = 0;
    auto& ws = desktop().windowServer();
    for (uint32_t n : windows()) {
        if (const SimWindow* w = ws.window(n); w && ws.isOnScreen(*w)) {
            keyWindow_ = n;
            return;
        }
    }
}

HostApp::HostApp() : SimApp("com.corvalen.mac", "Corvalen", ActivationPolicy::accessory) {}

}  // namespace mac::sim
