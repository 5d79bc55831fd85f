#pragma once

#include <functional>
#include <string>

#include "main/core/options/DesktopArrangeStatus.h"

namespace cv {

// What the settings window drives of the desktop order (the fix `desktopTopLeft`): its state,
// auto arrange and the arranges the user asks for. The desktop order implements it and the owner
// hands it to the settings window. Main thread only.
class DesktopArranger {
  public:
    using Status = DesktopArrangeStatus;

    static constexpr const char* autoArrangeKey = "desktopAutoArrange";
    // The option "desktopAutoArrange" of the application's preferences, off when missing.
    static bool autoArrange();
    // Opens the Automation page of the system's privacy settings.
    static const std::string& automationSettingsURL();

    virtual ~DesktopArranger() = default;
    virtual const Status& status() const = 0;
    // Failed, not allowed or Stacks: the settings window marks the fix.
    virtual bool needsAttention() const = 0;
    // Runs `changed` after every change of `status`, in place of the one given before.
    virtual void watchStatus(std::function<void()> changed) = 0;
    // Stores auto arrange; when on, arranges the whole desktop at once.
    virtual void setAutoArrange(bool on) = 0;
    // Asks for the permission again, then arranges the whole desktop.
    virtual void switchedOn() = 0;
    // A full arrange at once.
    virtual void sortNow(std::function<void(const Status&)> completion = {}) = 0;
    // One arrange after `delay` seconds, replacing any that is waiting.
    virtual void arrangeSoon(double delay) = 0;
};

}  // namespace cv
