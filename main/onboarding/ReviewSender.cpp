/*
 * Posts a review as JSON, sorts the reply into sent, offline or rejected, and keeps one review in
 * the preferences for another try. `send` never touches the stored review: `setPending` writes it,
 * and `retryPending` reads it, sends it and clears it unless the outcome was offline. Timed
 * retries begin only once `startRetrying` has been called. Stored data is checked field by field
 * on reading, so a damaged entry counts as no review.
 */
#include "main/onboarding/ReviewSender.h"

#include <nlohmann/json.hpp>

#include "main/core/app/OutsideText.h"
#include "main/core/app/ProductSite.h"
#include "main/onboarding/SiteRequest.h"
#include "platform/Bundle.h"
#include "platform/Preferences.h"
#include "platform/System.h"
#include "platform/Utf8.h"
#include "platform/WebRequest.h"

namespace cv {

std::string ReviewSender::Outcome::description() const {
    switch (kind) {
        case Kind::sent:
            return "sent";
        case Kind::offline:
            return "offline";
        case Kind::rejected:
            break;
    }
    return "rejected(\"" + message + "\")";
}

ReviewSender::ReviewSender(mac::RunLoop& loop, double timeout) : loop_(loop), timeout_(timeout) {}

ReviewSender::~ReviewSender() {
    *alive_ = false;
    for (auto* timer : {&firstRetry_, &retryTimer_})
        if (*timer)
            (*timer)->invalidate();
}

std::string ReviewSender::endpoint() {
    return SiteRequest::endpoint("CVReviewURL", "/api/review");
}

bool ReviewSender::isReady(int rating, std::string_view text, std::string_view firstName) {
    // The text and name are trimmed as `payload` trims them, so padding can't make up the minimum
    // length and a name of spaces fails. `send` doesn't repeat this check.
    return rating >= 1 && rating <= 5 &&
           mac::characterCount(SiteRequest::trimmed(text, SiteRequest::whitespaceAndNewlines)) >= minText &&
           !SiteRequest::trimmed(firstName, SiteRequest::whitespace).empty();
}

nlohmann::json ReviewSender::payload(const Review& review) {
    using SiteRequest::trimmed;
    return {{"rating", review.rating},
            {"text", trimmed(review.text, SiteRequest::whitespaceAndNewlines)},
            {"first_name", trimmed(review.firstName, SiteRequest::whitespace)},
            {"switched_from", trimmed(review.switchedFrom, SiteRequest::whitespace)},
            {"can_publish", review.canPublish},
            {"source", "app"},
            {"version", mac::Bundle::main().shortVersion().value_or("?")},
            {"macos", mac::System::operatingSystemVersionString()}};
}

void ReviewSender::send(const Review& review, std::function<void(Outcome)> completion) {
    mac::WebRequest request = SiteRequest::post(endpoint(), payload(review), timeout_);
    request.headers.emplace_back("X-Corvalen", "app");
    // The callback holds the completion but not `this`, so a caller that may go away first needs
    // its own guard, as in `retryPending`.
    request.start(
        [completion = std::move(completion)](mac::WebResponse response) { completion(outcomeOf(response)); });
}

ReviewSender::Outcome ReviewSender::outcomeOf(const mac::WebResponse& response) {
    using Delay = Outcome::Delay;
    // The kind of failure decides the review's fate: the offline cases leave it pending, while an
    // unlisted failure is rejected with the error's text.
    if (!response.received) {
        switch (response.failure) {
            case mac::WebFailure::noConnection:
                return Outcome::offline(Delay::noConnection);
            case mac::WebFailure::timedOut:
                return Outcome::offline(Delay::timedOut);
            case mac::WebFailure::secureConnection:
                return Outcome::offline(Delay::insecure);
            case mac::WebFailure::tooLarge:
                // A reply too long to read counts as one without "ok" or "error", below.
                break;
            default:
                return Outcome::rejected(OutsideText::shownOrTryAgain(response.error));
        }
    }
    // A failing or overloaded server, like a missing connection, means the review should wait
    // for a better moment.
    if (response.status >= 500 || response.status == 429)
        return Outcome::offline(Delay::busy);
    // A 408 is a timeout reported by the server, so it is worth another try. Other statuses in the
    // 400s, such as 404, go on to be rejected; 429 was handled above.
    if (response.status == 408)
        return Outcome::offline(Delay::timedOut);
    const nlohmann::json reply = SiteRequest::replyObject(response.body);
    // A reply that was too long also gets this far, and the `received` test keeps it from counting
    // as sent even with status 200. "ok" must be the boolean true: a number or string there
    // doesn't match.
    if (response.received && response.status == 200 && reply.value("ok", nlohmann::json()) == true)
        return Outcome::sent();
    // An "error" that is absent or isn't a string gives the fallback message.
    auto error = reply.find("error");
    return Outcome::rejected(error != reply.end() && error->is_string()
                                 ? OutsideText::shownOrTryAgain(error->get_ref<const std::string&>())
                                 : std::string(fallbackMessage));
}

std::optional<ReviewSender::Review> ReviewSender::pending() {
    auto stored = mac::Preferences::standard().value(pendingKey);
    const auto* bytes = stored ? stored->asData() : nullptr;
    if (!bytes)
        return std::nullopt;
    return reviewFromPendingData(*bytes);
}

std::optional<ReviewSender::Review> ReviewSender::reviewFromPendingData(const std::vector<uint8_t>& data) {
    // With exceptions turned off, malformed JSON gives a discarded value, which isn't an object
    // and so is refused on the next line.
    auto object = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (!object.is_object())
        return std::nullopt;
    // Gives a pointer into `object`, or null when the key is missing or has the wrong type, so the
    // `get` calls below can't throw a type error. A rating of 4.5 is refused, for example, as it
    // isn't an integer.
    auto field = [&](const char* key, auto check) {
        auto it = object.find(key);
        return it != object.end() && check(*it) ? &*it : nullptr;
    };
    auto isString = [](const nlohmann::json& v) { return v.is_string(); };
    const auto* rating = field("rating", [](const nlohmann::json& v) { return v.is_number_integer(); });
    const auto* text = field("text", isString);
    const auto* firstName = field("firstName", isString);
    const auto* switchedFrom = field("switchedFrom", isString);
    const auto* canPublish = field("canPublish", [](const nlohmann::json& v) { return v.is_boolean(); });
    if (!rating || !text || !firstName || !switchedFrom || !canPublish)
        return std::nullopt;
    return Review{rating->get<int>(), text->get<std::string>(), firstName->get<std::string>(),
                  switchedFrom->get<std::string>(), canPublish->get<bool>()};
}

void ReviewSender::setPending(const std::optional<Review>& review) {
    auto defaults = mac::Preferences::standard();
    if (!review) {
        defaults.remove(pendingKey);
        return;
    }
    defaults.set(pendingKey, mac::PrefValue(pendingData(*review)));
}

std::vector<uint8_t> ReviewSender::pendingData(const Review& review) {
    // `reviewFromPendingData` reads these same keys, so they must change together. They aren't the
    // ones the server gets: `firstName` here is `first_name` in `payload`. The text is stored
    // untrimmed, and invalid UTF-8 is replaced because `dump` would otherwise throw on it.
    const std::string encoded = nlohmann::json{
        {"rating", review.rating},
        {"text", review.text},
        {"firstName", review.firstName},
        {"switchedFrom", review.switchedFrom},
        {"canPublish",
         review.canPublish}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return std::vector<uint8_t>(encoded.begin(), encoded.end());
}

void ReviewSender::startRetrying() {
    std::weak_ptr<bool> alive = alive_;
    auto retry = [this, alive](mac::Timer&) {
        if (alive.lock())
            retryPending();
    };
    // One early try after 60 seconds, then one every hour; both do nothing while no review is
    // pending.
    firstRetry_ = loop_.scheduleTimer(60, false, retry);
    retryTimer_ = loop_.scheduleTimer(3600, true, retry, mac::RunLoopMode::defaultMode, 300);
}

void ReviewSender::retryPending() {
    auto review = pending();
    if (!review || retrying_)
        return;
    // Stops a timer from sending the same review again while a request is still under way. It is
    // cleared on every outcome, or retries would stop for good.
    retrying_ = true;
    std::weak_ptr<bool> alive = alive_;
    // The callback keeps its own copy of the review, to compare with what is stored when the reply
    // comes. A rejected review is cleared like a sent one, since sending it again unchanged would
    // likely be refused again.
    send(*review, [this, alive, sent = *review](Outcome outcome) {
        if (!alive.lock())
            return;
        retrying_ = false;
        // A review kept for later while this one was on its way stays for the next resend.
        if (outcome.kind != Outcome::Kind::offline && pending() == sent)
            setPending(std::nullopt);
    });
}

}  // namespace cv
