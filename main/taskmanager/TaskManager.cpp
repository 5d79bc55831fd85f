#include "main/taskmanager/TaskManager.h"

#include "main/core/fixes/Fix.h"
#include "main/core/fixes/Usage.h"
#include "platform/Preferences.h"

namespace cv {

TaskManager& TaskManager::shared() {
    static TaskManager instance;
    return instance;
}

bool TaskManager::useActivityMonitor() {
    return mac::Preferences::standard().boolean("taskManagerUsesActivityMonitor").value_or(false);
}

void TaskManager::show(std::optional<Page> page) {
    if (!showing_)
        Usage::shared().add(Fix::taskManager);
    showing_ = true;
}

void TaskManager::openFromShortcut() {
    // Opening the system's monitor instead comes with the task manager itself.
    shared().show();
}

}  // namespace cv
