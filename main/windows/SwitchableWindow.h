#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Accessibility.h"
#include "platform/Workspace.h"

namespace mac {
class Window;
}

namespace cv {

// One thing the user can switch to: a window of another application, read through
// Accessibility or known only from the window server (on another Space, or of an application
// that did not answer), an application without windows, or one of Corvalen's own windows.
// Copies share what they refer to.
struct SwitchableWindow {
    // The window's element; the owning application's element for entries known only from the
    // window server, windowless applications and Corvalen's own windows.
    mac::AXElement element;
    // The window server's number; absent when nothing told it, for a minimised own window and
    // for windowless applications.
    std::optional<uint32_t> windowID;
    mac::RunningApplication app;
    std::string title;
    bool minimised = false;
    // Set only for Corvalen's own windows.
    std::shared_ptr<mac::Window> ownWindow;
    bool appOnly = false;
    bool otherSpace = false;
    // An on-screen window of an application that did not answer Accessibility in time.
    bool unanswered = false;

    // Known only from the window server: it can be raised through its application, not
    // closed or placed through its element.
    bool windowServerOnly() const { return otherSpace || unanswered; }

    // Whether two entries name the same thing: applications by process, windows by number, or
    // by element when one of them has no number. An application never equals a window.
    bool sameEntry(const SwitchableWindow& other) const;
};

}  // namespace cv
