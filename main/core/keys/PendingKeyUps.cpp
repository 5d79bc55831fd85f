/*
 * Keeps the entries for codes outside 0 to 127 in a map, which the inline methods turn to when the
 * array does not apply.
 */
#include "main/core/keys/PendingKeyUps.h"

namespace cv {

std::optional<PendingUp> PendingKeyUps::findLarge(int64_t code) const {
    auto it = large_.find(code);
    if (it == large_.end())
        return std::nullopt;
    return it->second;
}

std::optional<PendingUp> PendingKeyUps::takeLarge(int64_t code) {
    auto node = large_.extract(code);
    if (!node)
        return std::nullopt;
    return node.mapped();
}

void PendingKeyUps::clearLarge(int64_t code) {
    large_.erase(code);
}

void PendingKeyUps::setLarge(int64_t code, PendingUp::Kind kind, int64_t replacement, uint64_t flags,
                             bool toAddressBar) {
    // A repeated key-down replaces the entry still waiting, as `set` does in the array.
    large_.insert_or_assign(code, PendingUp{kind, replacement, flags, toAddressBar});
}

size_t PendingKeyUps::size() const {
    size_t n = large_.size();
    // Each filled slot adds 1, so two array entries and one map entry give 3.
    for (const auto& e : small_)
        n += e.has_value();
    return n;
}

}  // namespace cv
