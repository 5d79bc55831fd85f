/*
 * Turns the server's JSON into a list of releases and picks the one to offer. Parsing is strict
 * about the document but lenient about its entries: a malformed document gives nothing, while an
 * unusable entry is skipped and the rest still count. An object whose list is empty therefore
 * parses to an empty feed, and choosing from that gives nothing.
 */
#include "main/onboarding/UpdateFeed.h"

#include <nlohmann/json.hpp>

#include "main/core/app/OutsideText.h"
#include "main/onboarding/WhatsNewController.h"

namespace cv {

namespace {

// A missing key, a value of another type and an empty string all come out as nothing, so callers
// have one case to test.
std::optional<std::string> text(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::optional<UpdateFeed> UpdateFeed::parse(std::string_view json) {
    // Both limits are checked before a tree is built.
    if (json.size() > maxBytes || !OutsideText::nestsWithin(json))
        return std::nullopt;
    // With exceptions turned off, malformed text yields a discarded value instead of throwing.
    nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    auto items = document.find("items");
    if (items == document.end() || !items->is_array())
        return std::nullopt;
    UpdateFeed feed;
    for (const auto& entry : *items) {
        if (!entry.is_object())
            continue;
        auto version = text(entry, "version");
        auto url = text(entry, "url");
        auto signature = text(entry, "signature");
        auto length = entry.find("length");
        // Only a non-negative whole number counts as unsigned here: -5 or 12.0 drops the entry.
        if (!version || !url || length == entry.end() || !length->is_number_unsigned())
            continue;
        // An item without a signature stays, so that it is refused with a clear message. One whose
        // version shows as nothing (spaces, or markup only) cannot be offered, and is left out.
        std::string shownVersion = OutsideText::bounded(text(entry, "displayVersion").value_or(""));
        if (shownVersion.empty())
            shownVersion = OutsideText::bounded(*version);
        if (shownVersion.empty())
            continue;
        UpdateItem item{
            *version, std::move(shownVersion), *url, length->get<uint64_t>(), signature.value_or(""), {}};
        if (auto notes = entry.find("notes"); notes != entry.end() && notes->is_array())
            for (const auto& note : *notes)
                if (note.is_string())
                    if (std::string shown = OutsideText::bounded(note.get_ref<const std::string&>());
                        !shown.empty())
                        item.notes.push_back(std::move(shown));
        feed.items.push_back(std::move(item));
    }
    return feed;
}

// Both comparisons are strict, so a version equal to the running one is never offered, and of two
// equal newest items the first listed wins. With 1.2 running and 1.1, 1.4 and 1.3 listed, 1.4 is
// returned, as a copy that doesn't depend on the feed's lifetime.
std::optional<UpdateItem> UpdateFeed::newestNewerThan(std::string_view current) const {
    const UpdateItem* best = nullptr;
    for (const auto& item : items)
        if (WhatsNewController::compare(item.version, current) > 0 &&
            (!best || WhatsNewController::compare(item.version, best->version) > 0))
            best = &item;
    if (!best)
        return std::nullopt;
    return *best;
}

}  // namespace cv
