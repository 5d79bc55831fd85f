#pragma once

#include <functional>

namespace cv {

class DesktopArranger;
class OnboardingOptions;
class PlacementOptions;
class SwitcherOptions;
class TaskManagerChoice;

// What the settings window's own pages use of the other subsystems, wired by the application
// owner. A missing piece leaves its row doing nothing.
struct SettingsServices {
    // The crash-report choice, the feedback form, the welcome guide, the news emails and the
    // updates, for the General, Update, Help and Feedback pages.
    OnboardingOptions* onboarding = nullptr;
    // The desktop order, for the Desktop card's state and arranges.
    DesktopArranger* desktop = nullptr;
    // Which task manager its shortcut opens, for the Tools card and the key lists.
    TaskManagerChoice* taskManager = nullptr;
    // Snapping's view of macOS tiling and keep on top's limit and style, for their cards.
    PlacementOptions* placement = nullptr;
    // The switcher's and the Dock previews' options, for their cards.
    SwitcherOptions* switcher = nullptr;
    // Whether the active event tap is installed.
    std::function<bool()> tapRunning;
    // Asks and uninstalls.
    std::function<void()> uninstall;
    // Restyles the pinned windows after their options changed.
    std::function<void()> restylePins;
};

}  // namespace cv
