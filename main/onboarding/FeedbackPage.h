#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/core/look/ClosureButton.h"
#include "main/onboarding/FeedbackKind.h"
#include "main/onboarding/KindCard.h"
#include "main/onboarding/PlaceholderTextView.h"
#include "main/onboarding/ScreenshotDrop.h"
#include "platform/DispatchQueue.h"
#include "platform/RunLoop.h"
#include "platform/WebRequest.h"
#include "platform/ui/Picture.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace cv {

// The form behind the settings window's Feedback page: what the message is about, the message,
// an optional screenshot and address, sent as one JSON request to the product's web site. The
// settings window keeps one for the life of the process and asks it for the page's content at
// every build; the input controls belong to this object, so a rebuild keeps the message.
class FeedbackPage {
  public:
    using Kind = FeedbackKind;
    // The width of the settings pages' content column, where the notes wrap.
    static constexpr double groupWidth = 514;
    static constexpr std::string_view emailKey = "feedbackEmail";
    // The message being written and its kind, kept across a quit until it is sent.
    static constexpr std::string_view draftKey = "feedbackDraft";
    // How long after the last change the draft is stored.
    static constexpr double draftDelay = 1.0;
    static constexpr double maxScreenshotSide = 1600;

    // `showReview` opens the review window; `timeout` is the seconds a request may take.
    explicit FeedbackPage(std::function<void()> showReview, double timeout = 30);
    ~FeedbackPage();
    FeedbackPage(const FeedbackPage&) = delete;
    FeedbackPage& operator=(const FeedbackPage&) = delete;

    // Builds the page's content: a column whose full-width rows are `width` points wide.
    std::shared_ptr<mac::View> makeView(double width);

    // Where feedback and crash reports go: "CVFeedbackURL" when it is an https address with a
    // host (http only to loopback), else the site's "/api/feedback".
    static std::string endpoint();
    // The model identifier and the processor family, "Mac15,3 (Intel)".
    static std::string macModel();
    // The screenshot as sent: at most 1600 pixels on its longer side, JPEG at 0.8.
    static std::optional<std::vector<uint8_t>> jpeg(const mac::Picture& image);
    // What follows "Couldn't send: " for a response that was no success: the system's
    // description of a failed request, else the reply's "error" bounded for showing, else
    // "Please try again in a moment.".
    static std::string failureReason(const mac::WebResponse& response);

    Kind kind = Kind::bug;
    std::optional<mac::Picture> image;
    std::vector<std::shared_ptr<KindCard>> kindCards;
    const std::shared_ptr<PlaceholderTextView> message = std::make_shared<PlaceholderTextView>();
    const std::shared_ptr<mac::TextField> email = mac::TextField::field();
    const std::shared_ptr<mac::TextField> status = mac::TextField::label("");
    const std::shared_ptr<ClosureButton> send = ClosureButton::make("Send", [] {});
    const std::shared_ptr<ScreenshotDrop> drop = ScreenshotDrop::make();

    // Validates the form and sends it; what Send and Return run.
    void submit();
    // Selects a kind, as its card does.
    void choose(Kind chosen);
    // Stores the message and its kind now, or removes the draft when the message is blank; the
    // owner calls it at quit.
    void saveDraft();

  private:
    std::shared_ptr<mac::View> card(std::shared_ptr<mac::View> view, double padding);
    std::shared_ptr<mac::View> note(const std::string& text);
    std::shared_ptr<mac::View> heading(const std::string& text);
    void setStatus(const std::string& text, bool error);
    void finish(bool accepted, const std::string& reason);
    // Puts the stored draft into the form, once: at the page's first build.
    void restoreDraft();
    // Stores the draft `draftDelay` after the last change.
    void draftChanged();

    std::function<void()> showReview_;
    double timeout_;
    mac::TimerRef draftTimer_;
    bool draftRestored_ = false;
    // Whether the status line shows why a picture was refused.
    bool pictureRefused_ = false;
    // Send was chosen while a picture was being decoded; it goes once the picture is attached.
    bool sendAfterDecode_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Work that grows with the screenshot; destroyed first, so it waits for its blocks.
    std::unique_ptr<mac::DispatchQueue> work_ = std::make_unique<mac::DispatchQueue>("com.corvalen.feedback");
};

}  // namespace cv
