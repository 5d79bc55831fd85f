#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "main/onboarding/ReviewNoteController.h"
#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "platform/ui/Popover.h"
#include "platform/ui/View.h"

namespace cv {

class Usage;

// Asks for a review once the user has had Corvalen for a week and it has done at least 50
// things for them: a popover under the menu-bar icon, at most twice, the second time 30 days
// after the first, and never once a review was sent.
class ReviewPrompt {
  public:
    static constexpr double minDays = 7 * 86400.0;
    static constexpr long long minFixes = 50;
    static constexpr double againAfterDays = 30 * 86400.0;
    static constexpr double closeAfter = 120;

    struct Environment {
        mac::RunLoop& loop;
        const Usage& usage;
        std::function<bool()> selfTestRunning;
        std::function<bool()> guideFinished;
        std::function<void()> showReview;
        std::function<void()> showFeedback;
    };

    explicit ReviewPrompt(Environment environment);
    ~ReviewPrompt();
    ReviewPrompt(const ReviewPrompt&) = delete;
    ReviewPrompt& operator=(const ReviewPrompt&) = delete;

    // What the popover points at: the status item's button.
    void setAnchor(std::weak_ptr<mac::View> anchor) { anchor_ = std::move(anchor); }
    // The checks: 600 seconds after launch, then every three hours.
    void start();
    void checkNow();
    static bool shouldAsk(mac::Date now, mac::Date usingSince, long long fixes, bool sent,
                          long long askedCount, std::optional<mac::Date> lastAsked);
    long long totalFixes() const;
    static bool sent();
    static void setSent(bool sent);
    // Shows the popover below the anchor; `counting` records the request.
    void show(bool counting);
    void close();
    const mac::Popover* popover() const { return popover_.get(); }
    // The window the popover shows in while it shows.
    mac::Window* window() const { return popover_ && popover_->isShown() ? &popover_->window() : nullptr; }

  private:
    Environment environment_;
    std::weak_ptr<mac::View> anchor_;
    mac::TimerRef firstCheck_;
    mac::TimerRef timer_;
    mac::TimerRef closeTimer_;
    std::unique_ptr<mac::Popover> popover_;
    std::unique_ptr<ReviewNoteController> note_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
