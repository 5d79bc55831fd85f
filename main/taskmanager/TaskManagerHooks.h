#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/core/app/HookHandler.h"
#include "platform/ui/Appearance.h"

namespace cv {

class TaskManager;

// The task manager's self-test hooks: pictures of its four pages, a text-size check that logs
// the rebuilt window's state, and a light picture of the Performance page after a delay.
class TaskManagerHooks : public HookHandler {
  public:
    explicit TaskManagerHooks(TaskManager& taskManager) : taskManager_(taskManager) {}

    // "taskmanagersnapshot", "taskmanagersize" and "tmpicture".
    static const std::vector<std::string_view>& names();

    void handleHook(std::string_view name, const mac::DistributedNotification& notification) override;

    // The size hook's index: a whole decimal number that fits an int, else 1.
    static int sizeIndex(const std::optional<std::string>& object);
    // The picture hook's delay: a finite number of seconds from 0 to 600; NaN, infinities,
    // negatives and text that is no number read as 70, more than 600 as 600.
    static double pictureDelay(const std::optional<std::string>& object);
    // The shortest decimal that reads back as `value`, always with a fractional part ("1.0").
    static std::string decimal(double value);

    // Pictures of the four pages, "taskmanager-<page>.png" in `folder`; the window is shown for
    // them and closed afterwards. Takes about 12 seconds, the run loop turning meanwhile.
    void snapshotAll(const std::filesystem::path& folder);
    // Applies text size `index` through the Settings page's action (an index outside the sizes
    // only shows Settings) and, a second later, appends the window's state to
    // "Corvalen-tmsize.log".
    void testTextSize(int index);
    // The line "testTextSize" logs for the window as it is now.
    std::string textSizeLine(int index) const;
    // A light picture of the Performance page, "Corvalen-taskmanager.png", after `delay`
    // seconds, with the meter tip hidden meanwhile. False while an earlier picture is pending:
    // its noted appearance and tip setting are the ones to put back.
    bool takePicture(double delay);
    bool picturePending() const { return pending_.has_value(); }

  private:
    struct Noted {
        bool tipDone = false;
        std::optional<mac::Appearance> appearance;
    };
    TaskManager& taskManager_;
    std::optional<Noted> pending_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
