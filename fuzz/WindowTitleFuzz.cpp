// A window's title, read through Accessibility from whatever application owns the window, as the
// switcher's type-to-search matches it. Matching must never crash, keeps only entries of the
// list, and keeps a window whose title holds the query as it was typed.
//
// The input: the query, a NUL byte, then the title.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "main/switcher/SwitcherSearch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    if (split == std::string_view::npos)
        return 0;
    const std::string_view query = input.substr(0, split);
    cv::SwitchableWindow window;
    window.title = std::string(input.substr(split + 1));
    const auto kept = cv::SwitcherSearch::filter({window}, query, "en_US");
    if (kept.size() > 1 || (kept.size() == 1 && kept.front().title != window.title))
        std::abort();
    // A query of plain letters and digits, found as it stands in the title, always matches.
    const bool plain = !query.empty() && query.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") ==
                                             std::string_view::npos;
    if (plain && window.title.find(query) != std::string::npos && kept.empty())
        std::abort();
    return 0;
}
