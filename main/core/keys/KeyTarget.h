#pragma once

#include <cstdint>
#include <optional>

#include "platform/Accessibility.h"

namespace cv {

// Where a key that Corvalen posts for the user after a delay must land: the application that was
// in front and the element that had its keys when the work began. A key is posted only while
// both still hold; otherwise the chain of keys ends and nothing is posted, so a Return meant for
// Finder never reaches the application the user switched to.
class KeyTarget {
  public:
    // The frontmost application and its focused element now; nothing when no application is in
    // front.
    static std::optional<KeyTarget> front();
    // Application `pid` and its focused element now; nothing unless `pid` is in front.
    static std::optional<KeyTarget> of(int32_t pid);

    // Whether the application is still in front and the same element still has its keys. An
    // application that named no focused element at the start must still name none.
    bool holds() const;

    int32_t pid() const { return pid_; }

  private:
    KeyTarget(int32_t pid, std::optional<mac::AXElement> focused) : pid_(pid), focused_(std::move(focused)) {}

    int32_t pid_;
    std::optional<mac::AXElement> focused_;
};

}  // namespace cv
