#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main/switcher/LayoutCheck.h"
#include "platform/Clock.h"

namespace cv {

class FeatureChecks;

// Feature checks 62 to 67: the newsletter's address check and sign-up body, the review note's
// timing, the review form's Send rule and body, and keeping a review written offline. Nothing
// is sent; only check 67 stores something, and it puts the user's own unsent review back.
namespace OutreachChecks {

void add(FeatureChecks& checks);

// The test addresses, all built on one plain address.
struct Addresses {
    static constexpr const char* plain = "ana@example.com";
    static constexpr const char* twoPartEnding = " ana@example.co.uk ";
    static constexpr const char* noDot = "ana@example";
    static constexpr const char* noAt = "ana example.com";
    static constexpr const char* empty = "";
    static constexpr const char* capitalised = " Ana@Example.com ";
};
// The example first names.
inline constexpr const char* firstName = "Ana";
inline constexpr const char* otherFirstName = "Tom";

// One "✓" per case that came out as expected and one "✗" per case that did not.
std::string marks(const std::vector<bool>& asExpected);

// The review note's decision, as `ReviewPrompt::shouldAsk` takes it.
using ShouldAsk = std::function<bool(mac::Date now, mac::Date usingSince, long long fixes, bool sent,
                                     long long askedCount, std::optional<mac::Date> lastAsked)>;

LayoutCheck addressCheck();
LayoutCheck newsPayload();
LayoutCheck reviewTiming(mac::Date now, const ShouldAsk& shouldAsk);
LayoutCheck reviewReady();
LayoutCheck reviewPayload();
LayoutCheck pendingReview();

}  // namespace OutreachChecks

}  // namespace cv
