#include "main/core/keys/PendingKeyUps.h"

namespace cv {

void PendingKeyUps::set(int64_t code, PendingUp entry) {
    if (code >= 0 && code < direct)
        small_[code] = entry;
    else
        large_.insert_or_assign(code, entry);
}

std::optional<PendingUp> PendingKeyUps::find(int64_t code) const {
    if (code >= 0 && code < direct)
        return small_[code];
    auto it = large_.find(code);
    if (it == large_.end())
        return std::nullopt;
    return it->second;
}

std::optional<PendingUp> PendingKeyUps::take(int64_t code) {
    auto entry = find(code);
    clear(code);
    return entry;
}

void PendingKeyUps::clear(int64_t code) {
    if (code >= 0 && code < direct)
        small_[code].reset();
    else if (!large_.empty())
        large_.erase(code);
}

size_t PendingKeyUps::size() const {
    size_t n = large_.size();
    for (const auto& e : small_)
        n += e.has_value();
    return n;
}

}  // namespace cv
