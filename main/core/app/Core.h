#pragma once

#include "main/core/app/HookRegistry.h"
#include "main/core/app/SelfTestState.h"
#include "main/core/clipboard/ClipboardHistory.h"
#include "main/core/fixes/ExcludedApps.h"
#include "main/core/fixes/FixSwitches.h"
#include "main/core/fixes/Usage.h"
#include "main/core/keys/EventDispatcher.h"
#include "main/core/keys/EventTaps.h"
#include "main/core/keys/ForceQuit.h"
#include "main/core/keys/LiveInputEnvironment.h"
#include "main/core/keys/PlainPaste.h"
#include "main/core/menu/StatusMenu.h"
#include "main/core/shortcuts/Shortcuts.h"
#include "platform/Preferences.h"

namespace cv {

// The core of the running application, built in dependency order and owned by the application
// delegate: the switches and usage of the fixes, the shortcuts, the event dispatcher and its
// taps, clipboard history and the status menu's model. Subsystems plug into it through its
// interfaces: key steps and pointer watchers on `dispatcher`, fix-switch listeners and external
// switches on `switches`, work behind shortcut actions on `shortcuts`, contributors on
// `statusMenu` and handlers on `hooks`.
class Core {
  public:
    explicit Core(mac::Preferences defaults = mac::Preferences::standard());
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    mac::Preferences defaults;
    SelfTestState selfTest;
    ExcludedApps excludedApps{defaults};
    FixSwitches switches{defaults, excludedApps};
    Usage usage;
    Shortcuts shortcuts;
    ForceQuit forceQuit;
    LiveInputEnvironment environment{switches, usage, selfTest};
    EventDispatcher dispatcher{environment, shortcuts, forceQuit};
    EventTaps taps{dispatcher};
    ClipboardHistory clipboardHistory{switches, usage, shortcuts};
    PlainPaste plainPaste;
    StatusMenu statusMenu{switches, excludedApps, taps};
    HookRegistry hooks;
};

}  // namespace cv
