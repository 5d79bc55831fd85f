#pragma once

#include <functional>
#include <memory>
#include <string>

#include "main/blocks/ClosureSwitch.h"
#include "main/taskmanager/TaskManagerSettings.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace cv {

class TMFont;

// The task manager's Settings page: always on top and the text size in one card, the start
// page, the update speed and the Dock CPU meter in another. Every control reads its setting when
// the page is made and acts at once through the task manager's handlers.
class TaskSettingsPage : public mac::View {
  public:
    struct Actions {
        std::function<void(bool)> alwaysOnTopSwitched;
        std::function<void(bool)> cpuMeterSwitched;
        std::function<void(mac::SegmentedControl&)> textSizeChanged;
        std::function<void(mac::PopUpButton&)> startPageChanged;
        std::function<void(mac::SegmentedControl&)> speedChanged;
    };

    TaskSettingsPage(TMFont& fonts, TaskManagerSettings settings, Actions actions);

    // The segment of the first size whose scale is exactly `scale`, else Medium.
    static int textSizeSegment(double scale);

    std::shared_ptr<mac::TextField> title;
    std::shared_ptr<mac::TextField> windowHeading;
    std::shared_ptr<mac::TextField> openingHeading;
    std::shared_ptr<mac::View> windowCard;
    std::shared_ptr<mac::View> openingCard;
    std::shared_ptr<ClosureSwitch> alwaysOnTop;
    std::shared_ptr<mac::SegmentedControl> textSize;
    std::shared_ptr<mac::PopUpButton> startPage;
    std::shared_ptr<mac::SegmentedControl> speed;
    std::shared_ptr<ClosureSwitch> cpuMeter;

    bool isFlipped() const override { return true; }
    void layout() override;
    std::string className() const override { return "TaskSettingsPage"; }
};

}  // namespace cv
