// The update feed as the site serves it. Reading it must never crash, every item kept must have
// what an install needs, and the newest item offered must be one of the feed's own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "main/onboarding/UpdateFeed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view json(reinterpret_cast<const char*>(data), size);
    auto feed = cv::UpdateFeed::parse(json);
    if (!feed)
        return 0;
    for (const auto& item : feed->items)
        if (item.version.empty() || item.url.empty() || item.displayVersion.empty())
            std::abort();
    auto newest = feed->newestNewerThan("1.0");
    if (newest && std::none_of(feed->items.begin(), feed->items.end(),
                               [&](const cv::UpdateItem& item) { return item.version == newest->version; }))
        std::abort();
    return 0;
}
