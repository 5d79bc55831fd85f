#pragma once

#include <optional>

#include "main/core/keys/InputEnvironment.h"
#include "platform/Clock.h"

namespace cv {

// A tap of Command on its own opens Spotlight, as the Windows key opens Start. The detector sees
// every modifier change; the dispatcher clears the pending tap whenever Command is used for
// something else (a key, a click, a drag).
class StartKey {
  public:
    // How long Command may be held for a tap, exclusive.
    static constexpr double tapLimit = 0.4;

    // Looks at one flags-changed event: `code` is the modifier key that changed.
    void trackCommandTap(int64_t code, uint64_t flags, mac::Date now, InputEnvironment& env);
    void clear() { commandTapStart_.reset(); }
    const std::optional<mac::Date>& commandTapStart() const { return commandTapStart_; }

  private:
    std::optional<mac::Date> commandTapStart_;
};

}  // namespace cv
