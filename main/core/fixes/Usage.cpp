/*
 * Counts uses in two maps, totals and counts per day, and reaches them through cached pointers so
 * that repeated uses skip the lookup. A use goes from `add` to `addQuickly`, and to `count` when
 * today's pointer is missing or the day has changed. `save` hands copies of the maps to a serial
 * queue, while the queries read the maps in memory. Code that clears or erases from a map must
 * also clear the pointers into it.
 */
#include "main/core/fixes/Usage.h"

#include <algorithm>
#include <cmath>

#include "main/core/app/SelfTestState.h"
#include "main/core/look/TimeText.h"

namespace cv {

namespace {

// Reads a map from strings to integers; nothing when the value has another shape.
std::optional<std::map<std::string, int64_t, std::less<>>> countsFrom(const mac::PrefValue& value) {
    // A single value that is not an integer rejects the whole map, so no partial counts are
    // returned.
    auto dict = value.asDictionary();
    if (!dict)
        return std::nullopt;
    std::map<std::string, int64_t, std::less<>> counts;
    for (const auto& [key, v] : *dict) {
        auto n = v.asInt();
        if (!n)
            return std::nullopt;
        counts.emplace(key, *n);
    }
    return counts;
}

mac::PrefValue::Dictionary stored(const std::map<std::string, int64_t, std::less<>>& counts) {
    mac::PrefValue::Dictionary out;
    for (const auto& [key, n] : counts)
        out.emplace(key, n);
    return out;
}

}  // namespace

std::vector<UsageItem> UsageItem::all() {
    std::vector<UsageItem> items;
    for (Fix fix : Fix::allCases)
        items.push_back(UsageItem{fix});
    return items;
}

Usage::Usage(mac::Preferences defaults, mac::Date now, const SelfTestState* selfTest)
    : defaults_(defaults), selfTest_(selfTest) {
    // Counts are loaded even when no start date is stored; an existing start date is left as it
    // is.
    load();
    if (!defaults_.contains(sinceKey))
        defaults_.set(sinceKey, now);
}

void Usage::reload() {
    // Writes still queued must reach the store first, or `load` would read older counts than those
    // already saved.
    flush();
    totals_.clear();
    days_.clear();
    // The slots point into the maps just cleared, so they must go before the next use is counted.
    totalSlots_.fill(nullptr);
    todaySlots_.fill(nullptr);
    load();
    // Days carried in from elsewhere may lie before the week, which only a save drops.
    const std::string cutoff = TimeText::dayStringBefore(mac::mainLoop().now(), 6);
    std::erase_if(days_, [&](const auto& entry) { return entry.first < cutoff; });
}

void Usage::load() {
    if (auto v = defaults_.value(totalsKey))
        if (auto counts = countsFrom(*v))
            totals_ = std::move(*counts);
    if (auto v = defaults_.value(daysKey)) {
        if (auto dict = v->asDictionary()) {
            // The days are gathered apart and taken over only if each one is well formed; one bad
            // day leaves `days_` as it was. The totals are read independently of this.
            decltype(days_) days;
            bool wellFormed = true;
            for (const auto& [day, perDay] : *dict) {
                auto counts = countsFrom(perDay);
                if (!counts) {
                    wellFormed = false;
                    break;
                }
                days.emplace(day, std::move(*counts));
            }
            if (wellFormed)
                days_ = std::move(days);
        }
    }
}

Usage::~Usage() {
    // The timer's callback holds `this`, so it must not outlive the object. Nothing is saved here:
    // counts still dirty have to be saved beforehand.
    if (timer_)
        timer_->invalidate();
}

void Usage::add(Fix fix, double burst) {
    add(UsageItem{fix}, burst, mac::mainLoop().now());
}

void Usage::count(UsageItem item, mac::Date now) {
    const size_t i = item.fix.index();
    // The counts live in maps keyed by name, as they are stored; the tap counts through the
    // slots found the first time, so a use compares no strings.
    if (!totalSlots_[i])
        totalSlots_[i] = &totals_.try_emplace(std::string(item.key()), 0).first->second;
    // The pointer stays valid while other keys are added, because inserting into a std::map does
    // not move its nodes.
    ++*totalSlots_[i];

    // This has to come before `dayOf`, which moves the bounds to the new day; afterwards
    // yesterday's slots would look current. The bounds start out as 0 and 0, so the first use also
    // lands here.
    if (now < dayStart_ || now >= dayEnd_)
        todaySlots_.fill(nullptr);
    if (!todaySlots_[i]) {
        Counts& today = days_.try_emplace(dayOf(now)).first->second;
        todaySlots_[i] = &today.try_emplace(std::string(item.key()), 0).first->second;
    }
    ++*todaySlots_[i];

    dirty_ = true;
    // Created once and then repeating; a tick with nothing new returns at once from `save`.
    if (!timer_)
        timer_ = mac::mainLoop().scheduleTimer(
            30.0, true, [this](mac::Timer&) { save(); }, mac::RunLoopMode::defaultMode, 10.0);
}

const std::string& Usage::dayOf(mac::Date now) {
    if (now >= dayStart_ && now < dayEnd_)
        return day_;
    day_ = TimeText::dayString(now);
    // The day's bounds, found by halving from points more than a day away (a calendar day lasts
    // at most 25 hours), so a daylight-saving change moves them correctly.
    constexpr double away = 26 * 3600, precision = 1e-3;
    auto edge = [this](double inside, double outside) {
        // Each pass halves the gap while `inside` stays within the day and `outside` beyond it. 26
        // hours are 93,600 seconds, so about 27 passes bring the gap to a millisecond.
        while (std::abs(outside - inside) > precision) {
            const double middle = (inside + outside) / 2;
            (TimeText::dayString(mac::Date{middle}) == day_ ? inside : outside) = middle;
        }
        return inside;
    };
    dayStart_ = mac::Date{edge(now.sinceEpoch, now.sinceEpoch - away)};
    // The search returns a moment still inside the day, so the precision is added to place the
    // exclusive end at or just past midnight.
    dayEnd_ = mac::Date{edge(now.sinceEpoch, now.sinceEpoch + away) + precision};
    return day_;
}

void Usage::save() {
    save(mac::mainLoop().now());
}

void Usage::save(mac::Date now) {
    if (!dirty_)
        return;
    dirty_ = false;
    // Calendar days, not multiples of 24 hours: a daylight-saving change within the week must
    // not keep an eighth day or drop the seventh.
    std::string cutoff = TimeText::dayStringBefore(now, 6);
    // On a Friday the cutoff is the Saturday before, which leaves seven days. Days are compared as
    // text, so their text order must match their date order.
    std::erase_if(days_, [&](const auto& entry) { return entry.first < cutoff; });
    todaySlots_.fill(nullptr);
    mac::PrefValue::Dictionary days;
    for (const auto& [day, counts] : days_)
        days.emplace(day, stored(counts));
    // The task owns copies of the data and does not touch `this`, so counting can go on while it
    // writes.
    writes_.async([defaults = defaults_, totals = stored(totals_), days = std::move(days)]() mutable {
        defaults.set(totalsKey, std::move(totals));
        defaults.set(daysKey, std::move(days));
    });
}

void Usage::reset(mac::Date now) {
    totals_.clear();
    days_.clear();
    totalSlots_.fill(nullptr);
    todaySlots_.fill(nullptr);
    lastCounted_.fill(std::nullopt);
    dirty_ = false;
    // Queued behind earlier saves, so none of them can bring the old counts back after the
    // removal.
    writes_.async([defaults = defaults_, now]() mutable {
        defaults.remove(totalsKey);
        defaults.remove(daysKey);
        defaults.set(sinceKey, now);
    });
    // Makes the reset complete in the store before returning.
    flush();
}

int64_t Usage::total(UsageItem item) const {
    auto it = totals_.find(item.key());
    return it == totals_.end() ? 0 : it->second;
}

int64_t Usage::thisWeek(UsageItem item) const {
    int64_t sum = 0;
    for (const auto& [day, counts] : days_)
        if (auto it = counts.find(item.key()); it != counts.end())
            sum += it->second;
    return sum;
}

mac::Date Usage::since(mac::Date now) const {
    return defaults_.date(sinceKey).value_or(now);
}

std::vector<Usage::Ranked> Usage::ranked() const {
    std::vector<Ranked> entries;
    // Items come in the order of the fixes, which the stable sort keeps for equal totals; items
    // never counted are left out.
    for (UsageItem item : UsageItem::all())
        if (int64_t t = total(item); t >= 1)
            entries.push_back({item, t, thisWeek(item)});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Ranked& a, const Ranked& b) { return a.total > b.total; });
    return entries;
}

std::optional<std::string> Usage::summary(int top) const {
    auto entries = ranked();
    // With five entries and `top` 3, the last two are erased. A negative `top` is treated as 0 and
    // gives no summary.
    if (top < static_cast<int>(entries.size()))
        entries.erase(entries.begin() + std::max(top, 0), entries.end());
    if (entries.empty())
        return std::nullopt;
    std::string text;
    for (size_t i = 0; i < entries.size(); ++i) {
        // For three entries the separators are ", " before the second and " and " before the
        // third; two entries get just " and ".
        if (i > 0)
            text += i + 1 == entries.size() ? " and " : ", ";
        text += phrase(entries[i].item, entries[i].total);
    }
    return text;
}

std::string Usage::phrase(UsageItem item, int64_t count) {
    std::string text(item.fix.usagePhrase());
    if (!item.fix.usagePhraseTakesCount())
        return text;
    return text + " " + times(count);
}

std::string Usage::times(int64_t count) {
    return count == 1 ? "once" : TimeText::grouped(count) + " times";
}

std::string Usage::action(UsageItem item) {
    // A count of 2 avoids the special word "once", leaving a fixed tail to cut off. A phrase that
    // takes no count normally passes through unchanged.
    std::string text = phrase(item, 2);
    constexpr std::string_view tail = " 2 times";
    if (text.ends_with(tail))
        text.erase(text.size() - tail.size());
    return text;
}

}  // namespace cv
