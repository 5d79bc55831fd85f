// A reply body from the maker's web site. Reading it must never crash, and it always gives a
// JSON object (an empty one for anything else).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "main/onboarding/SiteRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto reply = cv::SiteRequest::replyObject(std::string(reinterpret_cast<const char*>(data), size));
    if (!reply.is_object())
        std::abort();
    return 0;
}
