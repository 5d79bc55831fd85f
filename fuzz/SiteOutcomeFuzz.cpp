// What the feedback form, the review sender and the newsletter make of a response of the web
// site: each failure text is one line of readable text, never empty, and only a reply of status
// 200 that says "ok" counts as a success.
//
// The input: one byte for the way the request ended (a reply, or one of the failures), two for
// the status, then the system's error text and, after a NUL byte, the reply's body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "main/onboarding/FeedbackPage.h"
#include "main/onboarding/NewsEmails.h"
#include "main/onboarding/ReviewSender.h"

namespace {

// One paragraph to show: something in it, no control characters, no space at either end.
void requireShowable(const std::string& text) {
    if (text.empty() || text.front() == ' ' || text.back() == ' ')
        std::abort();
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    constexpr int failures = int(mac::WebFailure::other) + 1;
    mac::WebResponse response;
    response.failure = mac::WebFailure(data[0] % failures);
    response.received = response.failure == mac::WebFailure::none;
    response.status = (data[1] << 8 | data[2]) % 1000;
    const std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
    const size_t split = rest.find('\0');
    response.error = std::string(rest.substr(0, split));
    if (split != std::string_view::npos)
        response.body = std::string(rest.substr(split + 1));
    const bool mayBeSuccess = response.received && response.status == 200;

    requireShowable(cv::FeedbackPage::failureReason(response));

    const auto review = cv::ReviewSender::outcomeOf(response);
    if (review.kind == cv::ReviewSender::Outcome::Kind::sent && !mayBeSuccess)
        std::abort();
    if (review.kind == cv::ReviewSender::Outcome::Kind::rejected)
        requireShowable(review.message);

    const auto news = cv::NewsEmails::outcomeOf(response);
    if (!news && !mayBeSuccess)
        std::abort();
    if (news)
        requireShowable(*news);
    return 0;
}
