/*
 * Feeds JSON text to UpdateFeed::parse and checks which texts are refused as a whole and how the
 * items of an accepted feed are trimmed. The helpers build one well-formed item and wrap it in a
 * feed, and each case then spoils or stretches a single part, so that a failure points at that
 * part. A refused feed gives no value, while an item that can't be shown merely drops out of a
 * feed that is still read.
 */
#include "main/onboarding/UpdateFeed.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace cv {
namespace {

nlohmann::json updateFeedItem(const std::string& displayVersion, nlohmann::json notes) {
    return {{"version", "2.0"},
            {"displayVersion", displayVersion},
            {"url", "https://corvalen.app/updates/Corvalen-2.0.tar.gz"},
            {"length", 1000},
            {"signature", "c2ln"},
            {"notes", std::move(notes)}};
}

std::string updateFeedOf(const nlohmann::json& item) {
    return nlohmann::json{{"items", nlohmann::json::array({item})}}.dump();
}

// A feed is refused by its length and depth before it is parsed; what it says for people to
// read comes bounded.
TEST(UpdateFeedLimits, SizeAndDepthAreRefusedAndTextsAreBounded) {
    const std::string wellFormed =
        updateFeedOf(updateFeedItem("2.0", nlohmann::json::array({"Faster Alt-Tab"})));
    std::string padded = wellFormed;
    // Goes in just before the closing brace, the last character of the dump, so the text stays
    // valid JSON. The padding alone is maxBytes long, which puts the whole over the limit by its
    // length and by nothing else. The nested texts are made the same way.
    padded.insert(padded.size() - 1, ",\"padding\":\"" + std::string(UpdateFeed::maxBytes, 'p') + "\"");
    std::string nested = wellFormed;
    nested.insert(nested.size() - 1, ",\"deep\":[[[[[[[[1]]]]]]]]");
    std::string nestedAtLimit = wellFormed;
    nestedAtLimit.insert(nestedAtLimit.size() - 1, ",\"deep\":[[[[[[1]]]]]]");
    struct Row {
        const char* what;
        std::string json;
        bool read;
    } rows[] = {
        {"a small feed", wellFormed, true},
        {"over the size limit", padded, false},
        {"nine levels deep", nested, false},
        {"eight levels deep", nestedAtLimit, true},
        {"a million brackets", std::string(1'000'000, '['), false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(UpdateFeed::parse(row.json).has_value(), row.read) << row.what;

    auto feed = UpdateFeed::parse(updateFeedOf(
        {updateFeedItem(std::string(10'000, '9'), {"Line one\nline two", std::string(5'000, 'n'), "<br>",
                                                   "Snap :: <b>remembers</b> your layout"})}));
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->items.size(), 1u);
    const UpdateItem& item = feed->items[0];
    EXPECT_EQ(item.displayVersion, std::string(300, '9') + "…");
    // Four notes go in and three come out: the line break turns into a space, 5,000 letters are
    // cut to 300 plus an ellipsis, and "<br>" is nothing once its tag is gone, so that note is
    // dropped. The " :: " stays in the text, since the notes list splits on it later.
    EXPECT_EQ(item.notes, (std::vector<std::string>{"Line one line two", std::string(300, 'n') + "…",
                                                    "Snap :: remembers your layout"}));

    // A display version with nothing readable shows the version.
    feed = UpdateFeed::parse(updateFeedOf(updateFeedItem("<i></i>\n", nlohmann::json::array())));
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->items.at(0).displayVersion, "2.0");

    // An item whose version shows as nothing, whatever its display version, is left out.
    for (const auto& [version, shown] : {std::pair{"   ", "  "}, std::pair{"<b></b>", "<i> </i>"}}) {
        auto item = updateFeedItem(shown, nlohmann::json::array());
        item["version"] = version;
        feed = UpdateFeed::parse(updateFeedOf(item));
        // The feed itself must still be read: one item without a visible version can't cost the
        // user the others.
        ASSERT_TRUE(feed);
        EXPECT_TRUE(feed->items.empty()) << version;
    }
}

}  // namespace
}  // namespace cv
