#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cv {

// One release in the update feed.
struct UpdateItem {
    // The bundle's short version the archive holds, compared with the running version.
    std::string version;
    // The version as people see it; the version when the feed gives none.
    std::string displayVersion;
    // The archive's address.
    std::string url;
    uint64_t length = 0;
    // The archive's Ed25519 signature in Base64.
    std::string signature;
    std::vector<std::string> notes;
};

// The update feed: a JSON object whose "items" list the releases. An item lacking a version, an
// address or a length is skipped; one without a signature is kept and refused when verified.
struct UpdateFeed {
    // The longest feed that is read.
    static constexpr uint64_t maxBytes = 1024 * 1024;

    std::vector<UpdateItem> items;

    // The feed in `json`; nothing when it is not such a JSON object, is longer than `maxBytes`
    // or nests more deeply than outside JSON may. Each note and display version comes bounded
    // for showing, and an item whose display version leaves nothing readable shows its version.
    static std::optional<UpdateFeed> parse(std::string_view json);
    // The newest item that is newer than `current`; nothing when none is.
    std::optional<UpdateItem> newestNewerThan(std::string_view current) const;
};

}  // namespace cv
