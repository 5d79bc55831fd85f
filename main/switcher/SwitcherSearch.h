#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/windows/SwitchableWindow.h"

namespace cv {

// Type-to-search in the switcher: which keys type a character, and which entries match a query.
struct SwitcherSearch {
    // The lower-case character a key types on the current layout: Space gives " "; keys with a
    // fixed name and keys that type no single visible character give nothing.
    static std::optional<std::string> character(int64_t code);
    // The entries whose application name or title contains the query (trimmed of spaces and
    // tabs), ignoring case and accents whether they are typed composed or decomposed, in the
    // user's locale (or `locale`). An empty query keeps the list.
    static std::vector<SwitchableWindow> filter(const std::vector<SwitchableWindow>& list,
                                                std::string_view query, std::string_view locale = {});
};

}  // namespace cv
