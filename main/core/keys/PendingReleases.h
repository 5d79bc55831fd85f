#pragma once

#include <bitset>
#include <cstdint>

namespace cv {

// The one-shot release swallows of the pointer road, one per mouse button: a press the road took
// swallows the release of that same button, and only that one.
class PendingReleases {
  public:
    static constexpr int64_t buttons = 32;

    void swallowNext(int64_t button) {
        if (valid(button))
            pending_.set(static_cast<size_t>(button));
    }
    // A press that goes through owns its release: a swallow left from a release the tap never saw
    // must not eat it.
    void clear(int64_t button) {
        if (valid(button))
            pending_.reset(static_cast<size_t>(button));
    }
    // Whether the release of `button` is to be dropped; the entry is used up.
    bool take(int64_t button) {
        if (!valid(button) || !pending_.test(static_cast<size_t>(button)))
            return false;
        pending_.reset(static_cast<size_t>(button));
        return true;
    }
    bool isPending(int64_t button) const {
        return valid(button) && pending_.test(static_cast<size_t>(button));
    }

  private:
    static bool valid(int64_t button) { return button >= 0 && button < buttons; }
    std::bitset<buttons> pending_;
};

}  // namespace cv
