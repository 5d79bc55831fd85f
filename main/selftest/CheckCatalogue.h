#pragma once

#include <array>
#include <string_view>

namespace cv {

struct RunningApp;
class FeatureChecks;

// Adds every feature check to `checks` in number order, each calling the operations of the
// subsystems `app` owns.
void addFeatureChecks(FeatureChecks& checks, RunningApp& app);

// The feature files whose behaviour the self-test's scripted parts and feature checks follow on
// the path a person uses: a one-line break in any of them must fail a line of the gate. The
// mutation run (tools/mutate) breaks them one line at a time to show it.
inline constexpr std::array coveredFeatureFiles = {
    std::string_view("main/core/clipboard/ClipboardHistory.cpp"),
    std::string_view("main/core/fixes/ExcludedApps.cpp"),
    std::string_view("main/core/fixes/FixGate.cpp"),
    std::string_view("main/core/fixes/FixSwitches.cpp"),
    std::string_view("main/core/fixes/Pause.cpp"),
    std::string_view("main/core/fixes/Usage.cpp"),
    std::string_view("main/core/keys/CloseQuits.cpp"),
    std::string_view("main/core/keys/ConfigurableShortcuts.cpp"),
    std::string_view("main/core/keys/CtrlAsCommand.cpp"),
    std::string_view("main/core/keys/DockDigits.cpp"),
    std::string_view("main/core/keys/EventDispatcher.cpp"),
    std::string_view("main/core/keys/FinderKeys.cpp"),
    std::string_view("main/core/keys/ForceQuit.cpp"),
    std::string_view("main/core/keys/HomeEnd.cpp"),
    std::string_view("main/core/keys/MouseScroll.cpp"),
    std::string_view("main/core/keys/PendingKeyUps.cpp"),
    std::string_view("main/core/keys/PlainPaste.cpp"),
    std::string_view("main/core/keys/SectionDelete.cpp"),
    std::string_view("main/core/keys/StartKey.cpp"),
    std::string_view("main/core/keys/WheelVolume.cpp"),
    std::string_view("main/core/keys/WindowsShortcuts.cpp"),
    std::string_view("main/core/shortcuts/Shortcuts.cpp"),
    std::string_view("main/finder/CopyPath.cpp"),
    std::string_view("main/finder/DesktopArrange.cpp"),
    std::string_view("main/finder/DesktopLayout.cpp"),
    std::string_view("main/finder/ExplorerWindows.cpp"),
    std::string_view("main/finder/FinderAddressBar.cpp"),
    std::string_view("main/finder/FoldersFirst.cpp"),
    std::string_view("main/finder/NewItem.cpp"),
    std::string_view("main/finder/NewItemFiles.cpp"),
    std::string_view("main/onboarding/Uninstaller.cpp"),
    std::string_view("main/placement/DragSnap.cpp"),
    std::string_view("main/placement/GrabMove.cpp"),
    std::string_view("main/placement/GreenButton.cpp"),
    std::string_view("main/placement/KeepOnTop.cpp"),
    std::string_view("main/placement/PinnedWindow.cpp"),
    std::string_view("main/placement/SnapAssist.cpp"),
    std::string_view("main/placement/SnapMove.cpp"),
    std::string_view("main/placement/WindowPlacement.cpp"),
    std::string_view("main/selftest/InputLock.cpp"),
    std::string_view("main/settings/SettingsBackup.cpp"),
    std::string_view("main/switcher/DockNewWindow.cpp"),
    std::string_view("main/switcher/DockPreviews.cpp"),
    std::string_view("main/switcher/LivePreviews.cpp"),
    std::string_view("main/switcher/SwitcherSearch.cpp"),
    std::string_view("main/switcher/WindowSwitcher.cpp"),
    std::string_view("main/taskmanager/TaskManager.cpp"),
    std::string_view("main/windows/WindowList.cpp"),
    std::string_view("main/windows/WindowRaiser.cpp"),
};

}  // namespace cv
