#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "main/core/app/HookHandler.h"

namespace cv {

class UpdatedWindow;
class WhatsNewController;

// The hooks of the self-test and of the scripts that drive the running application. Until the
// self-test is built only the release-note hooks do something; the others do nothing.
class SelfTestHooks : public HookHandler {
  public:
    SelfTestHooks(UpdatedWindow& updatedWindow, WhatsNewController& whatsNew)
        : updatedWindow_(updatedWindow), whatsNew_(whatsNew) {}

    // The hooks that run the self-test or a part of it.
    static const std::vector<std::string_view>& runHooks();
    // The hooks that write the state and windows of the application for a check.
    static const std::vector<std::string_view>& snapshotHooks();
    // The hooks that drive and check single features.
    static const std::vector<std::string_view>& featureHooks();

    void handleHook(std::string_view name, const mac::DistributedNotification& notification) override;

    // "updatedpreview": shows the updated window for the releases after `lastVersion` (none when
    // empty), writes its items and, a second later, its card sizes to "Corvalen-updated.log" and
    // its picture to "Corvalen-updated.png".
    void updatedPreview(const std::string& lastVersion);
    // "whatsnewsnapshot": the release notes' content as "Corvalen-whatsnew.png", 480 × 480 points.
    void whatsNewSnapshot();

  private:
    UpdatedWindow& updatedWindow_;
    WhatsNewController& whatsNew_;
};

}  // namespace cv
