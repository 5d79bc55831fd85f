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

    WelcomeController() = default;
    ~WelcomeController() {
        if (pollTimer_)
            pollTimer_->invalidate();
    }
    WelcomeController(const WelcomeController&) = delete;
    WelcomeController& operator=(const WelcomeController&) = delete;

    // The stored "welcomeFinished".
    static bool hasFinished();

    // Run once, when the permission page's poll first finds the process trusted.
    std::function<void()> onPermissionGranted;

    void showIfNeeded();
    void show(Page page);

    std::optional<Page> page() const { return page_; }

  private:
    void poll();
    std::optional<Page> page_;
    mac::TimerRef pollTimer_;
};

}  // namespace cv
