#include "main/core/keys/PendingKeyUps.h"

namespace cv {

std::optional<PendingUp> PendingKeyUps::findLarge(int64_t code) const {
    auto it = large_.find(code);
    if (it == large_.end())
        return std::nullopt;
    return it->second;
}

void PendingKeyUps::setLarge(int64_t code, const PendingUp& entry) {
    large_.insert_or_assign(code, entry);
}

size_t PendingKeyUps::size() const {
    size_t n = large_.size();
    for (const auto& e : small_)
        n += e.has_value();
    return n;
}

}  // namespace cv
