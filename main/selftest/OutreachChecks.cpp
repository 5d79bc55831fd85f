/*
 * Checks the news sign-up and the review request: which input is accepted, when the user is asked,
 * and exactly which fields would be sent. Payloads are built and inspected here, not sent. Each
 * function returns its title, verdict and detail, and add() registers them as rows 62 to 67. Two
 * checks touch the user's real preferences, so they note what was there first and put it back
 * before returning.
 */
#include "main/selftest/OutreachChecks.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "main/onboarding/NewsEmails.h"
#include "main/onboarding/ReviewPrompt.h"
#include "main/onboarding/ReviewSender.h"
#include "main/selftest/CheckTable.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"

namespace cv::OutreachChecks {

namespace {

// In seconds, the unit in which dates are added and subtracted here.
constexpr double day = 86400;

std::vector<std::string> sortedKeys(const nlohmann::json& payload) {
    std::vector<std::string> keys;
    if (payload.is_object())
        for (const auto& [key, value] : payload.items())
            keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Both lists are sorted, so the order doesn't matter, but one field too many or too few fails. A
// payload that is not an object gives no keys at all.
bool hasKeys(const nlohmann::json& payload, std::vector<std::string> expected) {
    std::sort(expected.begin(), expected.end());
    return sortedKeys(payload) == expected;
}

// The text under `key`, or nothing when it is missing or not a text.
std::optional<std::string> textAt(const nlohmann::json& payload, const char* key) {
    if (!payload.is_object() || !payload.contains(key) || !payload[key].is_string())
        return std::nullopt;
    return payload[key].get<std::string>();
}

bool isHexKey(const std::string& text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

}  // namespace

// One mark per case in the order of the list, so {true, false, true} reads "✓✗✓" and shows which
// case failed.
std::string marks(const std::vector<bool>& asExpected) {
    std::string out;
    for (bool ok : asExpected)
        out += ok ? "✓" : "✗";
    return out;
}

// The refused addresses are negated, so true means "as expected" in every place and one all_of can
// judge them together.
LayoutCheck addressCheck() {
    using A = Addresses;
    const std::vector<bool> cases = {
        NewsEmails::isValid(A::plain), NewsEmails::isValid(A::twoPartEnding), !NewsEmails::isValid(A::noDot),
        !NewsEmails::isValid(A::noAt), !NewsEmails::isValid(A::empty),
    };
    return {"What's new emails: checks the address before signing up",
            std::all_of(cases.begin(), cases.end(), [](bool ok) { return ok; }), marks(cases)};
}

LayoutCheck newsPayload() {
    // The payload makes this Mac's code when there is none yet; a code made only for the check
    // is removed again.
    auto defaults = mac::Preferences::standard();
    // Has to be read before the payload is built, since building it may store a code.
    const bool hadKey = defaults.contains("newsAppKey");
    const nlohmann::json payload = NewsEmails::payload(Addresses::capitalised);
    // The address goes in with capitals and must come out equal to the plain one, so this also
    // checks that it is normalised.
    bool passed =
        hasKeys(payload, {"email", "source", "app_key"}) && textAt(payload, "email") == Addresses::plain;
    if (passed) {
        const auto key = textAt(payload, "app_key");
        passed = key && isHexKey(*key) && *key == NewsEmails::appKey();
    }
    // Comes after the last call to appKey(), so that the comparison above still sees the code the
    // payload was made with.
    if (!hadKey)
        defaults.remove("newsAppKey");
    return {"What's new emails: only the address and this Mac's unsubscribe code are sent", passed,
            joinedTexts(sortedKeys(payload), ", ")};
}

// The time and the rule are both passed in, so the cases depend neither on the real clock nor on
// one particular function.
LayoutCheck reviewTiming(mac::Date now, const ShouldAsk& shouldAsk) {
    struct Case {
        double usingDays;
        long long fixes;
        bool sent;
        long long asked;
        std::optional<double> lastAskedDays;
        bool expected;
    };
    // Only the first and sixth cases may ask. The others each miss on one point: 6 days of use, 49
    // fixes, a review already sent, last asked 10 days ago, or asked twice already. The sixth was
    // asked once, 31 days ago, just past the 30 days.
    const Case cases[] = {
        {8, 60, false, 0, std::nullopt, true},   {6, 500, false, 0, std::nullopt, false},
        {30, 49, false, 0, std::nullopt, false}, {30, 500, true, 0, std::nullopt, false},
        {30, 500, false, 1, 10, false},          {60, 500, false, 1, 31, true},
        {90, 500, false, 2, 40, false},
    };
    std::vector<bool> results;
    for (const Case& c : cases) {
        std::optional<mac::Date> lastAsked;
        if (c.lastAskedDays)
            lastAsked = now - *c.lastAskedDays * day;
        // Days become dates before now: 8 days of use means a start 691200 seconds ago.
        results.push_back(shouldAsk(now, now - c.usingDays * day, c.fixes, c.sent, c.asked, lastAsked) ==
                          c.expected);
    }
    return {"Reviews: the note asks after 7 days and 50 fixes, once more after 30 days, never after a review",
            std::all_of(results.begin(), results.end(), [](bool ok) { return ok; }), marks(results)};
}

LayoutCheck reviewReady() {
    // One complete review, then three that each spoil a single field. "  short  " looks long
    // enough only through its spaces, and the last name is nothing but spaces, so both show that
    // padding is not counted.
    const std::vector<bool> cases = {
        ReviewSender::isReady(4, "Works really well", firstName),
        !ReviewSender::isReady(0, "Works really well", firstName),
        !ReviewSender::isReady(5, "  short  ", firstName),
        !ReviewSender::isReady(5, "Works really well", "  "),
    };
    return {"Reviews: Send needs a rating, a few words and a first name",
            std::all_of(cases.begin(), cases.end(), [](bool ok) { return ok; }), marks(cases)};
}

LayoutCheck reviewPayload() {
    // The text and the name are padded on purpose and must come out trimmed. The previous system
    // is left unset, yet its field is still expected among the keys.
    const nlohmann::json payload = ReviewSender::payload({.rating = 5,
                                                          .text = " Great app \n",
                                                          .firstName = std::string(" ") + firstName + " ",
                                                          .canPublish = true});
    const bool passed = hasKeys(payload, {"rating", "text", "first_name", "switched_from", "can_publish",
                                          "source", "version", "macos"}) &&
                        textAt(payload, "source") == "app" && textAt(payload, "text") == "Great app" &&
                        textAt(payload, "first_name") == firstName;
    return {"Reviews: only the review and the app and macOS versions are sent", passed,
            joinedTexts(sortedKeys(payload), ", ")};
}

LayoutCheck pendingReview() {
    // The stored object itself, so that even one this version cannot read goes back unchanged.
    auto defaults = mac::Preferences::standard();
    const auto before = defaults.value(ReviewSender::pendingKey);
    const ReviewSender::Review kept{.rating = 3,
                                    .text = "Kept for later, sent when online",
                                    .firstName = otherFirstName,
                                    .switchedFrom = "Windows 10",
                                    .canPublish = false};
    // This overwrites the user's own unsent review for a moment, so nothing may return between
    // here and the restore below.
    ReviewSender::setPending(kept);
    // Read before the old value goes back, or the comparison would see the user's review instead
    // of the sample.
    const auto readBack = ReviewSender::pending();
    // The user's own unsent review, or its absence, goes back.
    if (before)
        defaults.set(ReviewSender::pendingKey, *before);
    else
        defaults.remove(ReviewSender::pendingKey);
    return {"Reviews: a review written offline is kept to send later", readBack == kept,
            readBack ? readBack->firstName + ", " + std::to_string(readBack->rating) + " stars" : "not kept"};
}

// The timing row takes the current time when it runs, not when it is registered.
void add(FeatureChecks& checks) {
    addCheckTable(
        checks,
        {
            checkRow(62, "What's new emails: checks the address before signing up", addressCheck),
            checkRow(63, "What's new emails: only the address and this Mac's unsubscribe code are sent",
                     newsPayload),
            checkRow(64,
                     "Reviews: the note asks after 7 days and 50 fixes, once more after 30 days, never after "
                     "a review",
                     [] { return reviewTiming(mac::mainLoop().now(), &ReviewPrompt::shouldAsk); }),
            checkRow(65, "Reviews: Send needs a rating, a few words and a first name", reviewReady),
            checkRow(66, "Reviews: only the review and the app and macOS versions are sent", reviewPayload),
            checkRow(67, "Reviews: a review written offline is kept to send later", pendingReview),
        });
}

}  // namespace cv::OutreachChecks
