#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/PrefValue.h"

namespace cv::ExplorerWindows {

// One preference that Explorer-style windows change, with the value it has while they are on.
struct Setting {
    std::string_view domain;
    std::string_view key;
    mac::PrefValue onValue;
};

// The four preferences, in order.
const std::array<Setting, 4>& settings();

// The current value of one key in one domain.
std::optional<mac::PrefValue> value(std::string_view domain, std::string_view key);

// True when every preference holds its on-value; the switch of the fix.
bool isOn();

// Switches the preferences to their on-values, keeping the user's own values once under
// "explorerWindowsSaved", or puts the kept values back. Nothing when already so.
void set(bool on, bool askToRestart = true);

}  // namespace cv::ExplorerWindows
