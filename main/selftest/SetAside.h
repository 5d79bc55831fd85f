#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Preferences.h"

namespace cv {

// One stored setting of the user's, set aside while a body runs and then written back exactly:
// an absent one stays absent, and one that already had the body's value is left untouched.
class SetAside {
  public:
    SetAside(mac::Preferences domain, std::string_view key)
        : domain_(std::move(domain)), key_(key), was_(domain_.value(key_)) {}

    // Removes the setting, or sets `value` (the user's own value puts it back); answers whether
    // anything changed.
    bool lift(std::optional<mac::PrefValue> value = std::nullopt) {
        if (was_ == value)
            return putBack();
        lifted_ = value ? domain_.set(key_, *value) : domain_.remove(key_);
        return lifted_;
    }
    // Writes it back as it was; answers whether anything changed.
    bool putBack() {
        if (!lifted_)
            return false;
        lifted_ = false;
        return was_ ? domain_.set(key_, *was_) : domain_.remove(key_);
    }

  private:
    mac::Preferences domain_;
    std::string key_;
    std::optional<mac::PrefValue> was_;
    bool lifted_ = false;
};

}  // namespace cv
