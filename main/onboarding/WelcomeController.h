#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/RunLoop.h"

namespace cv {

// The welcome guide. This holds what the core uses of it until the guide is built: which page
// shows, and the permission page's 1-second poll that reports when Accessibility arrives.
class WelcomeController {
  public:
    enum class Page : uint8_t { welcome, permission, done, tryIt };

    static WelcomeController& shared();
    // The stored "welcomeFinished".
    static bool hasFinished();

    // Run once, when the permission page's poll first finds the process trusted.
    std::function<void()> onPermissionGranted;

    void showIfNeeded();
    void show(Page page);

    std::optional<Page> page() const { return page_; }

  private:
    WelcomeController() = default;
    void poll();
    std::optional<Page> page_;
    mac::TimerRef pollTimer_;
};

}  // namespace cv
