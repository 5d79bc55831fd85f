#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/RunLoop.h"
#include "platform/WebRequest.h"

namespace cv {

// The network side of reviews: whether a review may go, its request body, sending it to the
// product's web site, and keeping a review that met no connection so that it is sent again
// later. The owner starts the resending at launch.
class ReviewSender {
  public:
    // One review as the user filled it in, untrimmed.
    struct Review {
        int rating = 0;
        std::string text;
        std::string firstName;
        std::string switchedFrom;
        bool canPublish = false;
        bool operator==(const Review&) const = default;
    };

    // What came of one sending.
    struct Outcome {
        enum class Kind { rejected, sent, offline };
        // Why an `offline` review waits: no connection, no answer in time, no secure
        // connection, or a site too busy to take it (a status of 500 or more, or 429).
        enum class Delay { noConnection, timedOut, insecure, busy };
        Kind kind = Kind::rejected;
        // For `rejected`: the text to show, bounded for showing.
        std::string message;
        Delay delay = Delay::noConnection;

        static Outcome sent() { return {Kind::sent, {}}; }
        static Outcome offline(Delay why = Delay::noConnection) { return {Kind::offline, {}, why}; }
        static Outcome rejected(std::string message) { return {Kind::rejected, std::move(message)}; }
        bool operator==(const Outcome&) const = default;
        // The case name, and for a rejection the message in parentheses and quotation marks.
        std::string description() const;
    };

    static constexpr size_t minText = 10;
    static constexpr std::string_view pendingKey = "reviewPending";
    static constexpr std::string_view fallbackMessage = "Please try again in a moment.";

    // `timeout` is the seconds a request may take.
    explicit ReviewSender(mac::RunLoop& loop, double timeout = 30);
    ~ReviewSender();
    ReviewSender(const ReviewSender&) = delete;
    ReviewSender& operator=(const ReviewSender&) = delete;

    // "CVReviewURL" when it holds an https address with a host (http only to loopback), else
    // the site's "/api/review".
    static std::string endpoint();
    static bool isReady(int rating, std::string_view text, std::string_view firstName);
    static nlohmann::json payload(const Review& review);
    // The outcome of the site's response to a review.
    static Outcome outcomeOf(const mac::WebResponse& response);
    // Posts the review; `completion` runs once, on the main thread, with the outcome.
    void send(const Review& review, std::function<void(Outcome)> completion);

    // The review that waits to be sent again, kept under "reviewPending".
    static std::optional<Review> pending();
    static void setPending(const std::optional<Review>& review);
    // A pending review as it is stored (JSON bytes), and back: nothing for bytes that do not hold
    // a whole review.
    static std::vector<uint8_t> pendingData(const Review& review);
    static std::optional<Review> reviewFromPendingData(const std::vector<uint8_t>& data);

    // The resends: 60 seconds after launch, then hourly.
    void startRetrying();
    // Sends the pending review again, unless a resend is already on its way.
    void retryPending();

  private:
    mac::RunLoop& loop_;
    double timeout_;
    mac::TimerRef firstRetry_;
    mac::TimerRef retryTimer_;
    bool retrying_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
