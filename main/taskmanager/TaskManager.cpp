#include "main/taskmanager/TaskManager.h"

#include "platform/Preferences.h"
#include "platform/Workspace.h"

namespace cv {

bool TaskManager::useActivityMonitor() {
    return mac::Preferences::standard().boolean("taskManagerUsesActivityMonitor").value_or(false);
}

void TaskManager::openActivityMonitor() {
    if (auto path = mac::Workspace::urlForApplication("com.apple.ActivityMonitor"))
        mac::Workspace::openApplication(*path);
}

}  // namespace cv
