// A review kept to be sent later, as it is stored in the preferences. Reading it must never
// crash, and a review it gives is stored again as the same review.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "main/onboarding/ReviewSender.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using cv::ReviewSender;
    const auto review = ReviewSender::reviewFromPendingData(std::vector<uint8_t>(data, data + size));
    if (!review)
        return 0;
    if (ReviewSender::reviewFromPendingData(ReviewSender::pendingData(*review)) != review)
        std::abort();
    return 0;
}
