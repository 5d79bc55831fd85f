/*
 * Copies isOn(Fix::clipboardHistory) into a flag in start() and again in settingChanged(), which
 * setOn calls after storing the switch.
 */
#include "main/core/ClipboardHistory.h"

#include "main/core/FixSwitches.h"

namespace cv {

ClipboardHistory& ClipboardHistory::shared() {
    static ClipboardHistory instance;
    return instance;
}

void ClipboardHistory::start() {
    watching_ = isOn(Fix::clipboardHistory);
}

void ClipboardHistory::settingChanged() {
    ++settingChangedCalls;
    watching_ = isOn(Fix::clipboardHistory);
}

void ClipboardHistory::open() {}

}  // namespace cv
