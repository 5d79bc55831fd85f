#pragma once

#include "main/core/app/Core.h"
#include "main/core/menu/StatusItem.h"
#include "main/finder/CopyPath.h"
#include "main/finder/DesktopArrange.h"
#include "main/finder/FinderAddressBar.h"
#include "main/finder/NewItem.h"
#include "main/onboarding/AboutWindow.h"
#include "main/onboarding/ReviewPrompt.h"
#include "main/onboarding/ReviewWindow.h"
#include "main/onboarding/UpdatedWindow.h"
#include "main/onboarding/Updater.h"
#include "main/onboarding/WelcomeController.h"
#include "main/onboarding/WhatsNewController.h"
#include "main/placement/KeepOnTop.h"
#include "main/placement/WindowPlacement.h"
#include "main/selftest/SelfTestDriver.h"
#include "main/settings/SettingsController.h"
#include "main/switcher/DockPreviews.h"
#include "main/switcher/WindowSwitcher.h"
#include "main/taskmanager/TaskManager.h"
#include "main/windows/WindowPreviews.h"
#include "main/windows/WindowRaiser.h"

namespace cv {

// The running application as the self-test's checks, the scripted tests and the UI explorer see
// it: the subsystems they drive and read back. The owner is one, and its members of the same
// names stand behind these references, so the checks never include the owner itself.
struct RunningApp {
    Core& core;
    SelfTestDriver& selfTest;
    SettingsController& settings;
    WelcomeController& welcome;
    WhatsNewController& whatsNew;
    AboutWindow& about;
    Updater& updater;
    ReviewWindow& review;
    TaskManager& taskManager;
    WindowPreviews& previews;
    WindowRaiser& raiser;
    WindowSwitcher& switcher;
    DockPreviews& dockPreviews;
    KeepOnTop& keepOnTop;
    WindowPlacement& placement;
    FinderAddressBar& addressBar;
    CopyPath& copyPath;
    NewItem& newItem;
    DesktopArrange& desktopArrange;
    UpdatedWindow& updatedWindow;
    ReviewPrompt& reviewPrompt;
    StatusItem& statusItem;
};

}  // namespace cv
