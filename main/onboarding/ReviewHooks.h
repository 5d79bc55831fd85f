#pragma once

#include <string_view>
#include <vector>

#include "main/core/app/HookHandler.h"
#include "platform/RunLoop.h"

namespace cv {

class ReviewPrompt;
class ReviewSender;
class ReviewWindow;

// The review hooks: "reviewsnapshot" draws the review window's pictures into
// "Library/Logs/Corvalen-review", "reviewnote" shows the request popover without counting it,
// and "reviewsendcheck" posts a test review to the server "CVReviewURL" names and writes the
// outcome to "Library/Logs/Corvalen-reviewsend.log".
class ReviewHooks : public HookHandler {
  public:
    ReviewHooks(mac::RunLoop& loop, ReviewWindow& window, ReviewPrompt& prompt, ReviewSender& sender);
    ~ReviewHooks() override;
    ReviewHooks(const ReviewHooks&) = delete;
    ReviewHooks& operator=(const ReviewHooks&) = delete;

    static const std::vector<std::string_view>& names();
    static bool handles(std::string_view name);
    void handleHook(std::string_view name, const mac::DistributedNotification& notification) override;

    // The hooks' work, run as the queued blocks do.
    void snapshot();
    void note();
    void sendCheck();

  private:
    mac::RunLoop& loop_;
    ReviewWindow& window_;
    ReviewPrompt& prompt_;
    ReviewSender& sender_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
