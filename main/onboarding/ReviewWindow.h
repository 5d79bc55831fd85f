#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/core/look/ClosureButton.h"
#include "main/onboarding/PlaceholderTextView.h"
#include "main/onboarding/ReviewSender.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace cv {

// The review form: one to five stars, a few lines, a first name and optionally the system the
// user came from, and whether the review may be published. After sending it thanks the user,
// saying whether the review went out now or goes out once the Mac is back online. One window,
// made on first use and kept; every `show` starts a fresh form.
class ReviewWindow {
  public:
    static constexpr double width = 470;
    static constexpr double windowWidth = 522;
    static constexpr double windowHeight = 520;
    static constexpr std::string_view firstNameKey = "reviewFirstName";

    explicit ReviewWindow(ReviewSender& sender);
    ~ReviewWindow();
    ReviewWindow(const ReviewWindow&) = delete;
    ReviewWindow& operator=(const ReviewWindow&) = delete;

    void show();
    bool isShowing() const { return window_ && window_->isVisible(); }
    // Writes "review-form", "review-thanks", "review-thanks-offline" and "review-note" (".png")
    // into `folder`, made when missing.
    void snapshot(const std::filesystem::path& folder);

    std::shared_ptr<mac::View> formView();
    // The thanks for a review that was sent, or that waits to be sent later for `delay`.
    std::shared_ptr<mac::View> thanksView(std::optional<ReviewSender::Outcome::Delay> delay);
    static std::string ratingWord(int rating);

    mac::Window* window() const { return window_.get(); }
    int rating() const { return rating_; }
    const std::vector<std::shared_ptr<ClosureButton>>& starButtons() const { return starButtons_; }
    PlaceholderTextView& text() { return *text_; }
    mac::TextField& firstName() { return *firstName_; }
    mac::TextField& switchedFrom() { return *switchedFrom_; }
    mac::Button& publish() { return *publish_; }
    mac::TextField& status() { return *status_; }
    ClosureButton& sendButton() { return *send_; }
    mac::TextField& ratingWordLabel() { return *ratingWord_; }

    // What a star button and Send Review do.
    void choose(int rating);
    void submit();

  private:
    void build();
    void updateStars();
    void updateSend();
    void finished(const ReviewSender::Outcome& outcome, const ReviewSender::Review& review, bool sameForm);
    std::shared_ptr<mac::View> padded(std::shared_ptr<mac::View> view, double vertical);

    ReviewSender& sender_;
    std::shared_ptr<mac::Window> window_;
    int rating_ = 0;
    std::vector<std::shared_ptr<ClosureButton>> starButtons_;
    std::shared_ptr<PlaceholderTextView> text_ = std::make_shared<PlaceholderTextView>();
    std::shared_ptr<mac::TextField> firstName_ = mac::TextField::field();
    std::shared_ptr<mac::TextField> switchedFrom_ = mac::TextField::field();
    std::shared_ptr<mac::Button> publish_;
    std::shared_ptr<mac::TextField> status_ = mac::TextField::wrappingLabel("");
    std::shared_ptr<ClosureButton> send_ = ClosureButton::make("Send Review", [] {});
    std::shared_ptr<mac::TextField> ratingWord_ = mac::TextField::label("");
    // One review at a time: while one is on its way, no form sends another.
    bool inFlight_ = false;
    // Moves on with every fresh form, so an answer knows whether its form is still shown.
    int formGeneration_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
