/*
 * Reads and stores the switch of each fix. isSwitchedOn gives the user's choice, isOn whether the
 * fix may act at this moment, and setOn stores a choice and then tells the part concerned.
 */
#include "main/core/FixSwitches.h"

#include "main/core/AppDelegate.h"
#include "main/core/ClipboardHistory.h"
#include "main/core/ExcludedApps.h"
#include "main/core/Pause.h"
#include "main/finder/DesktopArrange.h"
#include "main/finder/ExplorerWindows.h"
#include "main/finder/FoldersFirst.h"
#include "main/finder/NewItem.h"
#include "main/placement/KeepOnTop.h"
#include "platform/DispatchQueue.h"
#include "platform/Preferences.h"

namespace cv {

bool isSwitchedOn(Fix fix) {
    switch (fix) {
        case Fix::explorerWindows:
            return ExplorerWindows::isOn();
        case Fix::foldersFirst:
            return FoldersFirst::isOn();
        default:
            // A switch that was never stored falls back to the fix's own default.
            return mac::Preferences::standard().boolean(fix.rawValue()).value_or(fix.defaultOn());
    }
}

// A pause or an excluded front application turns every fix off here without altering its stored
// switch.
bool isOn(Fix fix) {
    return isSwitchedOn(fix) && !Pause::isPaused() && !ExcludedApps::shared().frontIsExcluded();
}

void setOn(Fix fix, bool on) {
    if (fix == Fix::explorerWindows) {
        ExplorerWindows::set(on, true);
        return;
    }
    if (fix == Fix::foldersFirst) {
        FoldersFirst::set(on);
        return;
    }
    // Stored before the parts are told, because ClipboardHistory::settingChanged reads the new
    // value back through isOn.
    mac::Preferences::standard().set(fix.rawValue(), on);
    switch (fix) {
        case Fix::clipboardHistory:
            ClipboardHistory::shared().settingChanged();
            break;
        case Fix::keepOnTop:
            // Windows already pinned would otherwise stay pinned with the fix off.
            if (!on)
                KeepOnTop::shared().unpinAll();
            break;
        case Fix::newItem:
            // Runs on a background queue, so the caller does not wait for it.
            mac::DispatchQueue::global().async([] { NewItem::syncExtension(); });
            break;
        case Fix::desktopTopLeft:
            if (!delegate)
                break;
            if (on)
                delegate->desktopArrange().switchedOn();
            else
                delegate->desktopArrange().refresh();
            break;
        default:
            break;
    }
}

}  // namespace cv
