#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/core/app/SelfTestState.h"
#include "main/core/fixes/Fix.h"
#include "platform/Clock.h"
#include "platform/DispatchQueue.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"

namespace cv {

// The unit that usage counts: one fix.
struct UsageItem {
    Fix fix;

    // The fix's raw value, the key in every stored map.
    std::string_view key() const { return fix.rawValue(); }
    std::string_view name() const { return fix.name(); }
    static std::vector<UsageItem> all();
    bool operator==(const UsageItem& other) const { return fix == other.fix; }
};

// How often each fix did something for the user, in total and per calendar day for the last
// seven days. Counts are held in memory and written to the preferences by a 30-second timer
// when they changed, and at termination. The writing itself (an atomic file replacement) runs
// off the main thread, in order; `flush` waits for it.
class Usage {
  public:
    struct Ranked {
        UsageItem item;
        int64_t total;
        int64_t week;
    };

    static constexpr std::string_view totalsKey = "usageTotals";
    static constexpr std::string_view daysKey = "usageDays";
    static constexpr std::string_view sinceKey = "usageSince";

    // Loads the counts from `defaults`; stores `now` under "usageSince" when it holds none. While
    // `selfTest` runs, its feature checks run on their own or the UI explorer walks the windows,
    // nothing is counted: those uses are not the user's.
    Usage(mac::Preferences defaults, mac::Date now, const SelfTestState* selfTest = nullptr);
    ~Usage();
    Usage(const Usage&) = delete;
    Usage& operator=(const Usage&) = delete;

    // Counts one use. With a burst above zero, a use less than `burst` seconds after the last
    // counted one of the same item is ignored. The first count starts the save timer.
    void add(UsageItem item, double burst, mac::Date now) {
        if (burst > 0) {
            if (notCounting()) {
                noteRunUse(item);
                return;
            }
            std::optional<mac::Date>& last = lastCounted_[item.fix.index()];
            if (last && now - *last < burst)
                return;
            last = now;
        }
        if (!addQuickly(item, now))
            count(item, now);
    }
    void add(Fix fix, double burst = 0);
    // Counts one use without a burst when that takes a few stores and no call (the item already
    // counted today) or nothing is counted now; false, with nothing changed, when `add` must.
    bool addQuickly(UsageItem item, mac::Date now) {
        if (notCounting()) {
            noteRunUse(item);
            return true;
        }
        // A fix already counted today, as most uses are: the two counts go up in place. Today's
        // slot is set only together with the total's and the save timer, so it alone is asked.
        const size_t i = item.fix.index();
        int64_t* today = todaySlots_[i];
        if (!today || !(now.sinceEpoch >= dayStart_.sinceEpoch && now.sinceEpoch < dayEnd_.sinceEpoch))
            return false;
        ++*totalSlots_[i];
        ++*today;
        dirty_ = true;
        return true;
    }
    // Writes the counts when they changed, keeping only today and the six days before.
    void save(mac::Date now);
    void save();
    // Waits until every write asked for so far is done.
    void flush() { writes_.sync(); }
    // Forgets every count and restarts counting at `now`.
    void reset(mac::Date now);
    // Reads the counts again from the store, for counts that reached it after this counter read
    // it (settings carried over from a former version at launch); asked before anything is
    // counted, for counts held in memory are replaced. Days before the week are left out.
    void reload();

    int64_t total(UsageItem item) const;
    // The sum of the item's counts over the days held.
    int64_t thisWeek(UsageItem item) const;
    mac::Date since(mac::Date now) const;
    // The counted items, most used first; equal totals keep the order of the fixes.
    std::vector<Ranked> ranked() const;
    // The phrases of the leading items joined as "a, b and c"; nothing when nothing is counted.
    std::optional<std::string> summary(int top = 3) const;

    static std::string phrase(UsageItem item, int64_t count);
    // "once" for 1, otherwise the count with its thousands grouped and " times".
    static std::string times(int64_t count);
    static std::string action(UsageItem item);

    // The uses made while self-test runs went on: never stored nor shown, so that a run can see
    // each fix it used counted without counting it for the user.
    int64_t runUses(Fix fix) const { return runUses_[fix.index()]; }

    bool isDirty() const { return dirty_; }
    bool hasTimer() const { return timer_ != nullptr; }

  private:
    using Counts = std::map<std::string, int64_t, std::less<>>;

    // While the self-test runs or the UI explorer walks the windows.
    bool notCounting() const {
        return selfTest_ && (selfTest_->running || selfTest_->exploring || selfTest_->checking);
    }
    // Reads the totals and the days from the store; a value of another shape is left out.
    void load();
    void noteRunUse(UsageItem item) {
        if (selfTest_->running)
            ++runUses_[item.fix.index()];
    }
    // Adds one to the item's total and to today's count.
    void count(UsageItem item, mac::Date now);
    // The calendar day of `now` as stored, worked out once a day.
    const std::string& dayOf(mac::Date now);

    mac::Preferences defaults_;
    const SelfTestState* selfTest_;
    std::string day_;
    mac::Date dayStart_{0};
    mac::Date dayEnd_{0};
    Counts totals_;
    std::map<std::string, Counts, std::less<>> days_;
    bool dirty_ = false;
    mac::TimerRef timer_;
    // Where each fix's total and today's count live in the maps above; none until first used,
    // and today's forgotten when the day changes or old days are dropped.
    std::array<int64_t*, Fix::count> totalSlots_{};
    std::array<int64_t*, Fix::count> todaySlots_{};
    std::array<std::optional<mac::Date>, Fix::count> lastCounted_{};
    std::array<int64_t, Fix::count> runUses_{};
    // Last, so that it goes first and waits for the writes still queued.
    mac::DispatchQueue writes_{"usage writes"};
};

}  // namespace cv
