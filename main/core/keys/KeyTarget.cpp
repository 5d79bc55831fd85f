/*
 * Records which application is in front and which element has its focus, then asks the same two
 * questions again in `holds` and compares the answers.
 */
#include "main/core/keys/KeyTarget.h"
#include "main/core/app/AXHelpers.h"

#include "platform/Workspace.h"

namespace cv {

namespace {

// How long the application may take to name its focused element.
constexpr double keyTargetTimeout = mainThreadTimeout;

std::optional<int32_t> frontPid() {
    auto front = mac::Workspace::frontmostApplication();
    if (!front)
        return std::nullopt;
    return front->processIdentifier();
}

std::optional<mac::AXElement> focusedElement(int32_t pid) {
    const mac::AXElement app = mac::AXElement::application(pid);
    app.setMessagingTimeout(keyTargetTimeout);
    return app.get<mac::AXElement>("AXFocusedUIElement");
}

}  // namespace

std::optional<KeyTarget> KeyTarget::front() {
    auto pid = frontPid();
    if (!pid)
        return std::nullopt;
    return KeyTarget(*pid, focusedElement(*pid));
}

std::optional<KeyTarget> KeyTarget::of(int32_t pid) {
    // With nothing in front the optional is empty and differs from every pid, so this returns here
    // too.
    if (frontPid() != pid)
        return std::nullopt;
    return KeyTarget(pid, focusedElement(pid));
}

bool KeyTarget::holds() const {
    // The pid is compared first, so an application that left the front is not asked over
    // Accessibility.
    if (frontPid() != pid_)
        return false;
    return focusedElement(pid_) == focused_;
}

}  // namespace cv
