#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cv {

// The message the Finder extension sends when the user chooses an entry of its "New" submenu:
// the kind, one "|", and the folder's path. It goes over the application's service of this
// name, which tells who sent it.
struct NewItemRequest {
    static constexpr std::string_view name = "com.corvalen.mac.newitem";

    std::string kind;
    std::string folder;

    // Splits the text at its first "|"; a folder path that holds "|" stays whole. Nothing unless
    // both pieces are non-empty.
    static std::optional<NewItemRequest> parse(std::string_view message);
};

}  // namespace cv
