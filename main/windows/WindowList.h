#pragma once

#include <cstdint>
#include <vector>

#include "main/core/app/AXHelpers.h"
#include "main/windows/SwitchableWindow.h"

namespace cv {

// The list of everything the user can switch to, in switcher order: windows on the current
// Space front to back, then full-screen windows on other Spaces, minimised and hidden windows,
// and applications without windows; each band ordered by how recently its application was
// active. The focused window comes first. The list is whole: whoever draws it cuts it, after any
// filtering. Main thread only: each application gets `messagingTimeout` to answer, and one that
// does not keeps its on-screen windows in the list as the window server knows them. Windows
// whose titles the window server withholds (no Screen Recording) are listed under their
// applications' names.
class WindowList {
  public:
    static constexpr double messagingTimeout = mainThreadTimeout;

    // `appOrder`: process identifiers, most recently activated first. An empty order gives every
    // application the same place, so entries keep the order in which they were found.
    static std::vector<SwitchableWindow> current(const std::vector<int32_t>& appOrder);

    // Whether the frontmost application is another one and its focused window is full screen.
    static bool frontIsFullScreen();

    // The option "altTabWindowlessApps": applications without windows are listed. Missing or
    // not a Boolean reads as true.
    static constexpr std::string_view windowlessKey = "altTabWindowlessApps";
    static bool showWindowlessApps();
    static void setShowWindowlessApps(bool on);
};

}  // namespace cv
