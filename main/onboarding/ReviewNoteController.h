#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace cv {

// The content of the review request popover: the count of what Corvalen fixed, "Not Now",
// "Leave a Review…" and a link to the feedback page instead.
class ReviewNoteController {
  public:
    struct Actions {
        std::function<void()> notNow;
        std::function<void()> leaveReview;
        std::function<void()> tellUs;
    };

    static constexpr double width = 352;

    ReviewNoteController(long long fixes, Actions actions);

    const long long fixes;
    // "How are you finding Corvalen?" for no fixes, else the count with grouping separators.
    static std::string headline(long long fixes);
    // Builds the view once and answers it.
    std::shared_ptr<mac::View> view();

  private:
    std::shared_ptr<mac::View> loadView();

    Actions actions_;
    std::shared_ptr<mac::View> view_;
};

}  // namespace cv
