#include "platform/sim/BackdropCache.h"

#include <algorithm>

namespace mac::sim {

namespace {

// Past this many areas reported, a window's whole backdrop is taken as changed.
constexpr size_t maxDamage = 64;

// How many closed windows' backdrops are kept.
constexpr size_t maxClosed = 2;

constexpr double everywhere = 1e7;

const BackdropCache::Beneath* findBeneath(const BackdropCache::Summary& s, uint32_t number, size_t& index) {
    for (index = 0; index < s.windows.size(); ++index)
        if (s.windows[index].number == number)
            return &s.windows[index];
    return nullptr;
}

}  // namespace

void BackdropCache::damaged(const Rect& area, uint32_t from) {
    if (area.isEmpty())
        return;
    for (auto& [number, entry] : entries_) {
        if (number == from || entry.damagedEverywhere)
            continue;
        if (entry.damage.size() >= maxDamage) {
            entry.damagedEverywhere = true;
            entry.damage.clear();
            continue;
        }
        entry.damage.emplace_back(area, from);
    }
}

BackdropCache::Changes BackdropCache::changesBeneath(uint32_t number, const Summary& now) {
    std::erase(closed_, number);
    Entry& entry = entries_[number];
    Changes changes{&entry.kept, {}};
    const Summary& then = entry.summary;
    if (entry.damagedEverywhere || then.appearance != now.appearance) {
        changes.areas.push_back({-everywhere, -everywhere, 2 * everywhere, 2 * everywhere});
        return changes;
    }
    // What was reported by a window beneath, then or now, or by no window in particular; a
    // window above draws over the backdrop and changes nothing in it.
    size_t index = 0;
    for (const auto& [area, from] : entry.damage)
        if (from == 0 || findBeneath(then, from, index) || findBeneath(now, from, index))
            changes.areas.push_back(area);
    // A window gone, come, or changed in any way changes what it covered and covers.
    for (const Beneath& old : then.windows) {
        const Beneath* current = findBeneath(now, old.number, index);
        if (!current || !(*current == old))
            changes.areas.push_back(old.extent);
    }
    for (const Beneath& current : now.windows) {
        const Beneath* old = findBeneath(then, current.number, index);
        if (!old || !(*old == current))
            changes.areas.push_back(current.extent);
    }
    // Two windows that swapped places change where they overlap.
    for (size_t i = 0; i < now.windows.size(); ++i) {
        size_t oldI = 0;
        if (!findBeneath(then, now.windows[i].number, oldI))
            continue;
        for (size_t j = i + 1; j < now.windows.size(); ++j) {
            size_t oldJ = 0;
            if (findBeneath(then, now.windows[j].number, oldJ) && oldJ < oldI)
                changes.areas.push_back(now.windows[i].extent.intersection(now.windows[j].extent));
        }
    }
    std::erase_if(changes.areas, [](const Rect& r) { return r.isEmpty(); });
    return changes;
}

void BackdropCache::drawn(uint32_t number, const Summary& now, BackdropBlur::Use use) {
    std::erase(closed_, number);
    Entry& entry = entries_[number];
    if (use != BackdropBlur::Use::reused)
        ++entry.version;
    if (use == BackdropBlur::Use::plain)
        return;
    entry.summary = now;
    entry.damage.clear();
    entry.damagedEverywhere = false;
}

uint64_t BackdropCache::backdropVersion(uint32_t number) const {
    auto it = entries_.find(number);
    return it == entries_.end() ? 0 : it->second.version;
}

void BackdropCache::forget(uint32_t number) {
    if (!entries_.count(number))
        return;
    std::erase(closed_, number);
    closed_.push_back(number);
    if (closed_.size() > maxClosed) {
        entries_.erase(closed_.front());
        closed_.erase(closed_.begin());
    }
}

void BackdropCache::clear() {
    for (auto& [number, entry] : entries_) {
        entry.kept = {};
        entry.summary = {};
        entry.damage.clear();
        entry.damagedEverywhere = false;
        ++entry.version;
    }
}

}  // namespace mac::sim
