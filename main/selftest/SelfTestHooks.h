#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "main/core/app/HookHandler.h"

namespace cv {

class SelfTestDriver;
class UpdatedWindow;
class WhatsNewController;

// The hooks that run and stop the self-test, report the application's state and relaunch it,
// and the release-note hooks that were routed here.
class SelfTestHooks : public HookHandler {
  public:
    // What "status" and "relaunch" read of the application.
    struct Environment {
        std::function<bool()> tapInstalled;
        std::function<bool()> previewsPermitted;
        std::function<bool()> previewsEnabled;
        // Asks the application to end through its normal termination path.
        std::function<void()> terminate;
    };

    SelfTestHooks(SelfTestDriver& driver, Environment environment, UpdatedWindow& updatedWindow,
                  WhatsNewController& whatsNew)
        : driver_(driver),
          environment_(std::move(environment)),
          updatedWindow_(updatedWindow),
          whatsNew_(whatsNew) {}

    void handleHook(std::string_view name, const mac::DistributedNotification& notification) override;

    // The part names of a "selftestpart" object: split at every comma, empty pieces dropped,
    // nothing trimmed.
    static std::set<std::string> partNames(std::string_view object);
    // Presses Escape three times as the user would (no marker of Corvalen's own), 0.15 seconds
    // apart.
    static void pressEscapeThreeTimes();
    // The one line of "Corvalen-status.log".
    std::string statusLine() const;
    // Quits and opens the bundle again a second later.
    void relaunch();

    // "updatedpreview": shows the updated window for the releases after `lastVersion` (none when
    // empty), writes its items and, a second later, its card sizes to "Corvalen-updated.log" and
    // its picture to "Corvalen-updated.png".
    void updatedPreview(const std::string& lastVersion);
    // "whatsnewsnapshot": the release notes' content as "Corvalen-whatsnew.png", 480 × 480 points.
    void whatsNewSnapshot();
    // A version as the release notes write it: digits and dots only.
    static bool isVersionText(std::string_view text);

  private:
    SelfTestDriver& driver_;
    Environment environment_;
    UpdatedWindow& updatedWindow_;
    WhatsNewController& whatsNew_;
};

}  // namespace cv
