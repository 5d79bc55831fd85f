#pragma once

#include <cstdint>

namespace cv {

// The window switcher as the key road sees it: every modifier change and the key-downs that
// earlier steps left. The application owner plugs the switcher in; without one no key is taken.
class SwitcherKeys {
  public:
    virtual ~SwitcherKeys() = default;
    // Never takes the event.
    virtual void modifiersChanged(uint64_t flags) = 0;
    // True takes the key-down (and its key-up).
    virtual bool handleKey(int64_t code, uint64_t flags) = 0;
};

}  // namespace cv
