#include "main/core/keys/LiveInputEnvironment.h"
#include "main/core/app/AXHelpers.h"

#include <algorithm>

#include "main/core/app/Coordinates.h"
#include "main/core/app/SelfTestState.h"
#include "main/core/fixes/FixSwitches.h"
#include "main/core/fixes/Usage.h"
#include "platform/Accessibility.h"
#include "platform/KeyFocus.h"
#include "platform/Pasteboard.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/Workspace.h"

namespace cv {

namespace {

// Inside the tap callback no application may take longer than this to answer Accessibility.
constexpr double tapTimeout = mainThreadTimeout;
// The system status bar's thickness.
constexpr double statusBarThickness = 24;

}  // namespace

LiveInputEnvironment::LiveInputEnvironment(const FixSwitches& switches, Usage& usage,
                                           const SelfTestState& selfTest)
    : InputEnvironment(selfTest.running, switches.gate()) {
    countUsesIn(usage);
}

LiveInputEnvironment::~LiveInputEnvironment() {
    if (screensHandler_)
        mac::Screens::removeChangeHandler(screensHandler_);
    if (focusHandler_)
        mac::KeyFocus::removeChangeHandler(focusHandler_);
}

const std::optional<KeyApp>& LiveInputEnvironment::keyApplication() {
    // Asking costs messages to other processes on every key; the answer only changes when the
    // focus moves, and the platform says when it may have.
    if (!focusHandler_)
        focusHandler_ = mac::KeyFocus::addChangeHandler([this] {
            keyAppKnown_ = false;
            holdKeyApplication(nullptr);
        });
    if (!keyAppKnown_) {
        keyApp_ = lookUpKeyApplication();
        keyAppKnown_ = true;
        holdKeyApplication(&keyApp_);
    }
    return keyApp_;
}

std::optional<KeyApp> LiveInputEnvironment::lookUpKeyApplication() const {
    // The system answers which application has the keys; the time-out is set on that
    // application's element only, since one set on the system-wide element would change every
    // later Accessibility call of the process.
    if (auto app = mac::AXElement::systemWide().get<mac::AXElement>("AXFocusedApplication")) {
        app->setMessagingTimeout(tapTimeout);
        int32_t pid = 0;
        if (auto focused = app->get<mac::AXElement>("AXFocusedUIElement"))
            if (auto owner = focused->pid())
                pid = *owner;
        if (pid == 0)
            if (auto owner = app->pid())
                pid = *owner;
        if (pid != 0)
            if (auto running = mac::RunningApplication::withPid(pid); running && !running->isTerminated())
                return KeyApp{pid, running->bundleIdentifier().value_or("")};
    }
    if (auto front = mac::Workspace::frontmostApplication())
        return KeyApp{front->processIdentifier(), front->bundleIdentifier().value_or("")};
    return std::nullopt;
}

bool LiveInputEnvironment::isEditingText(int32_t pid) {
    mac::AXElement app = mac::AXElement::application(pid);
    app.setMessagingTimeout(tapTimeout);
    auto focused = app.get<mac::AXElement>("AXFocusedUIElement");
    if (!focused)
        return false;
    focused->setMessagingTimeout(tapTimeout);
    auto role = focused->get<std::string>("AXRole");
    return role && (*role == "AXTextField" || *role == "AXTextArea" || *role == "AXComboBox");
}

bool LiveInputEnvironment::readNaturalScrolling() {
    return mac::Preferences::global().boolean("com.apple.swipescrolldirection").value_or(true);
}

int64_t LiveInputEnvironment::pasteboardChangeCount() {
    return mac::Pasteboard::general().changeCount();
}

void LiveInputEnvironment::queue(std::function<void()> work) {
    mac::mainLoop().performBlock(std::move(work));
}

void LiveInputEnvironment::learnMenuBars() {
    if (!screensHandler_)
        screensHandler_ = mac::Screens::addChangeHandler([this] { forgetMenuBars(); });
    const std::vector<mac::ScreenInfo> screens = mac::Screens::all();
    const double height = Coordinates::primaryHeight(screens);
    std::vector<MenuBar> bars;
    for (const mac::ScreenInfo& s : screens) {
        const mac::Rect f = Coordinates::flip(s.frame, height);
        const double bar = std::max({24.0, s.frame.maxY() - s.visibleFrame.maxY(), statusBarThickness});
        bars.push_back({f.minX(), f.maxX(), f.minY(), f.maxY(), f.minY() + bar});
    }
    setMenuBars(std::move(bars));
}

}  // namespace cv
