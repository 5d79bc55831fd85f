#pragma once

namespace cv {

// Which task manager the task manager's shortcut opens: Corvalen's own or the Mac's Activity
// Monitor. The task manager's settings implement it; the owner hands it to the settings window,
// whose Tools card offers the choice and whose key lists follow it.
class TaskManagerChoice {
  public:
    virtual ~TaskManagerChoice() = default;
    virtual bool useActivityMonitor() const = 0;
    virtual void setUseActivityMonitor(bool on) = 0;
};

}  // namespace cv
