#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "main/core/app/HookHandler.h"

namespace cv {

class SettingsController;

// The hooks that ask for pictures of the settings window: "settingssnapshot" writes every page
// into "Library/Logs/Corvalen-settings", "appearancecheck" the window in dark and light into
// "Library/Logs/Corvalen-appearance".
class SettingsHooks : public HookHandler {
  public:
    explicit SettingsHooks(SettingsController& settings) : settings_(settings) {}

    static const std::vector<std::string_view>& names();
    // Whether `name` is one of these hooks.
    static bool answers(std::string_view name);

    void handleHook(std::string_view name, const mac::DistributedNotification& notification) override;

  private:
    SettingsController& settings_;
};

}  // namespace cv
