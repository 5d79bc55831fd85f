/*
 * Tests the counting of how often each fix is used, from the wording shown to the user down to
 * what is stored. Usage keeps totals and counts by day in memory, and a timer or an explicit save
 * writes them to preferences. Saving also drops days older than the week, while totals are kept
 * until a reset. Times are passed in by the tests, which lets them jump over days, clock changes
 * and burst intervals without waiting. The tests flush before they inspect saved counts.
 */
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

#include "main/core/app/SelfTestState.h"
#include "main/core/fixes/Usage.h"
#include "main/core/look/TimeText.h"
#include "tests/core/CoreFixture.h"

namespace cv {
namespace {

using test::CoreFixture;

class UsageTest : public CoreFixture {
  protected:
    // Counts are grouped by local calendar day, so the time zone is fixed to keep day boundaries
    // the same on any machine. A separate suite keeps these counts apart from the standard
    // preferences.
    void SetUp() override {
        CoreFixture::SetUp();
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
        scratch = *mac::Preferences::suite("com.corvalen.test.usage");
    }
    // SetUp replaces this first value before a test body runs.
    mac::Preferences scratch = mac::Preferences::standard();
};

TEST(UsageText, PhrasesAndTimes) {
    // A count of 1 becomes once, and larger ones get commas between thousands. Some fixes are
    // phrased without a number: 9 uses of foldersFirst read the same as one.
    struct Row {
        Fix::Value fix;
        int64_t count;
        const char* phrase;
    } rows[] = {
        {Fix::snapping, 1, "snapped windows once"},
        {Fix::snapping, 2, "snapped windows 2 times"},
        {Fix::snapping, 1234, "snapped windows 1,234 times"},
        {Fix::snapping, 1234567, "snapped windows 1,234,567 times"},
        {Fix::startKey, 0, "opened search with ⌘ 0 times"},
        {Fix::foldersFirst, 9, "listed folders first"},
        {Fix::explorerWindows, 1, "made Finder windows look like Explorer"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Usage::phrase(UsageItem{row.fix}, row.count), row.phrase);
    EXPECT_EQ(Usage::action(UsageItem{Fix::snapping}), "snapped windows");
    EXPECT_EQ(Usage::action(UsageItem{Fix::foldersFirst}), "listed folders first");
    // Runs over all fixes so that a newly added one is checked too: its wording without the count
    // must not end in a space.
    for (Fix fix : Fix::allCases)
        EXPECT_FALSE(Usage::action(UsageItem{fix}).ends_with(" ")) << fix.rawValue();
}

TEST_F(UsageTest, AQuickCountIsMadeOnlyInPlaceAndCountsAsAddDoes) {
    // Usage keeps the address of this object and reads running on each use, so it is declared
    // first and outlives the usage.
    SelfTestState selfTest;
    const mac::Date day{1'800'000'000};
    Usage usage(scratch, day, &selfTest);
    const UsageItem item{Fix::ctrlAsCommand};
    // Not counted today yet: nothing changes, and `add` must count it.
    EXPECT_FALSE(usage.addQuickly(item, day));
    EXPECT_EQ(usage.total(item), 0);
    // This creates the place for the day. The quick count a minute later can then raise it in
    // memory, giving 2 in total and 2 for the week.
    usage.add(item, 0, day);
    EXPECT_TRUE(usage.addQuickly(item, day + 60));
    EXPECT_EQ(usage.total(item), 2);
    EXPECT_EQ(usage.thisWeek(item), 2);
    // The next day has no place yet.
    EXPECT_FALSE(usage.addQuickly(item, day + 86400.0));
    EXPECT_EQ(usage.total(item), 2);
    // While the self-test runs nothing is counted and nothing is left for `add`.
    selfTest.running = true;
    // true means that nothing is left to do, not that something was counted. Returning false here
    // would send the caller on to add.
    EXPECT_TRUE(usage.addQuickly(item, day + 120));
    EXPECT_EQ(usage.total(item), 2);
}

TEST_F(UsageTest, FirstCountWritesNothingUntilTheTimerAndTheTimerSavesOnlyChanges) {
    Usage usage(scratch, now());
    // The start of counting is stored at creation, unlike the counts themselves, which wait for
    // the timer.
    EXPECT_TRUE(scratch.contains(Usage::sinceKey));
    usage.add(UsageItem{Fix::snapping}, 0, now());
    EXPECT_FALSE(scratch.contains(Usage::totalsKey));
    EXPECT_FALSE(scratch.contains(Usage::daysKey));
    ASSERT_TRUE(usage.hasTimer());

    loop().runFor(45);  // the first tick, give or take its tolerance
    usage.flush();
    auto totals = scratch.value(Usage::totalsKey);
    ASSERT_TRUE(totals);
    EXPECT_EQ(totals->asDictionary()->at("snapping"), mac::PrefValue(int64_t{1}));

    // Nothing changed: the next tick writes nothing, so a value put there stays.
    scratch.set(Usage::totalsKey, "untouched");
    loop().runFor(40);
    usage.flush();
    EXPECT_EQ(scratch.text(Usage::totalsKey), "untouched");

    // A new count makes the next tick write again. The result is 2 and not 1, as the total comes
    // from memory and overwrites the marker text in the store.
    usage.add(UsageItem{Fix::snapping}, 0, now());
    loop().runFor(40);
    usage.flush();
    EXPECT_EQ(scratch.value(Usage::totalsKey)->asDictionary()->at("snapping"), mac::PrefValue(int64_t{2}));
}

TEST_F(UsageTest, BurstCountsOncePerInterval) {
    Usage usage(scratch, now());
    UsageItem wheel{Fix::mouseScroll};
    mac::Date t = now();
    // The interval runs from the last use that counted, not from the last call. At 2.0 the
    // previous call was only 0.1 earlier, but the last counted one was at 0, so it counts. At 3.9
    // only 1.9 have passed since then, and at 4.0 the full 2.0 is reached.
    struct Row {
        double at;
        int64_t total;
    } rows[] = {{0, 1}, {1.5, 1}, {1.9, 1}, {2.0, 2}, {3.9, 2}, {4.0, 3}};
    for (const auto& row : rows) {
        usage.add(wheel, 2.0, t + row.at);
        EXPECT_EQ(usage.total(wheel), row.total) << row.at;
    }
    // Without a burst every call counts.
    usage.add(wheel, 0, t + 4.0);
    EXPECT_EQ(usage.total(wheel), 4);
}

TEST_F(UsageTest, SaveKeepsTodayAndTheSixDaysBefore) {
    Usage usage(scratch, now());
    UsageItem item{Fix::altTab};
    mac::Date start{1'800'000'000};  // a Friday, 08:00 UTC
    for (int day = 0; day < 8; ++day)
        usage.add(item, 0, start + day * 86400.0);
    // thisWeek adds up the days still held, so before saving it includes all eight. Dropping old
    // days is the work of save.
    EXPECT_EQ(usage.thisWeek(item), 8);
    // Saving on day 7 keeps days 1 to 7 and drops day 0. The week falls to 7, while the total
    // keeps all 8 uses.
    usage.save(start + 7 * 86400.0);
    usage.flush();
    EXPECT_EQ(usage.thisWeek(item), 7);
    EXPECT_EQ(usage.total(item), 8);
    auto days = scratch.value(Usage::daysKey);
    ASSERT_TRUE(days && days->asDictionary());
    EXPECT_EQ(days->asDictionary()->size(), 7u);
    EXPECT_FALSE(days->asDictionary()->contains(TimeText::dayString(start)));

    // Loaded again from the store, the counts are the same.
    Usage again(scratch, now());
    EXPECT_EQ(again.total(item), 8);
    EXPECT_EQ(again.thisWeek(item), 7);
}

// The counts reached through each fix's remembered place stay right when the day changes, when
// saving drops the day being counted, and after a reset.
TEST_F(UsageTest, CountsStayRightWhenTheDayChangesIsDroppedOrReset) {
    Usage usage(scratch, now());
    UsageItem item{Fix::ctrlAsCommand};
    const mac::Date day{1'800'000'000};
    // The steps build on each other and share one usage, so their order matters. Both expected
    // numbers are the state after the step, not the change it makes.
    struct Row {
        const char* step;
        std::function<void()> act;
        int64_t total;
        int64_t week;
    };
    // With the first day as 0, saving on day 7 keeps days 1 to 7, so one use remains. The use on
    // day 8 makes two. Saving on day 15 keeps days 9 to 15 and so removes both. Going back to day
    // 8 must then create that day anew, because a count made in the dropped place would be lost
    // from the week.
    const std::vector<Row> rows{
        {"two uses",
         [&] {
             usage.add(item, 0, day);
             usage.add(item, 0, day + 60);
         },
         2, 2},
        {"the next day", [&] { usage.add(item, 0, day + 86400.0); }, 3, 3},
        {"saved when the first day is out of the week", [&] { usage.save(day + 7 * 86400.0); }, 3, 1},
        {"a use eight days on", [&] { usage.add(item, 0, day + 8 * 86400.0); }, 4, 2},
        {"saved when both later days are out of the week", [&] { usage.save(day + 15 * 86400.0); }, 4, 0},
        {"the clock went back to the eighth day", [&] { usage.add(item, 0, day + 8 * 86400.0 + 60); }, 5, 1},
        {"reset", [&] { usage.reset(day); }, 0, 0},
        {"a use after the reset", [&] { usage.add(item, 0, day + 1); }, 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step);
        row.act();
        EXPECT_EQ(usage.total(item), row.total);
        EXPECT_EQ(usage.thisWeek(item), row.week);
    }
}

// Days are calendar days of the user's time zone. After the clocks went forward, six days of
// 24 hours before 00:30 reach back into the day seven calendar days before; that day must still
// be dropped, and in the autumn the sixth day before must still be kept.
TEST_F(UsageTest, CalendarDaysAcrossDaylightSavingChanges) {
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    struct Row {
        const char* name;
        mac::Date saveAt;
        const char* firstKeptDay;
        const char* droppedDay;
    } rows[] = {
        // Clocks went forward on 2027-03-28; 2027-03-31 00:30 local is 2027-03-30 22:30 UTC.
        {"spring", mac::Date{1'806'445'800}, "2027-03-25", "2027-03-24"},
        // Clocks went back on 2027-10-31; 2027-11-02 23:30 local is 2027-11-02 22:30 UTC.
        {"autumn", mac::Date{1'825'194'600}, "2027-10-27", "2027-10-26"},
    };
    for (const auto& row : rows) {
        // In spring, six times 24 hours before 03-31 00:30 is 03-24 23:30, a day too early. In
        // autumn the same step from 11-02 23:30 lands on 10-28 00:30, a day too late. Counting
        // calendar days gives 03-25 and 10-27.
        EXPECT_EQ(TimeText::dayStringBefore(row.saveAt, 6), row.firstKeptDay) << row.name;
        // Each row has its own suite, so the autumn usage does not load the days saved in spring.
        auto store = *mac::Preferences::suite(std::string("com.corvalen.test.") + row.name);
        Usage usage(store, row.saveAt);
        // Going back eight steps puts a use on both sides of the limit in either season. In autumn
        // the seventh step falls on 10-27 and only the eighth reaches 10-26, the day that must be
        // dropped.
        for (int back = 0; back <= 8; ++back)
            usage.add(UsageItem{Fix::homeEnd}, 0, row.saveAt - back * 86400.0);
        usage.save(row.saveAt);
        usage.flush();
        auto days = store.value(Usage::daysKey);
        ASSERT_TRUE(days && days->asDictionary());
        // Days are written as year, month and day, so text order is date order and the first key
        // is the oldest day kept.
        EXPECT_EQ(days->asDictionary()->begin()->first, row.firstKeptDay) << row.name;
        EXPECT_FALSE(days->asDictionary()->contains(row.droppedDay)) << row.name;
    }
}

TEST_F(UsageTest, RankingAndSummary) {
    Usage usage(scratch, now());
    EXPECT_EQ(usage.summary(), std::nullopt);
    auto count = [&](Fix::Value fix, int n) {
        for (int i = 0; i < n; ++i)
            usage.add(UsageItem{fix}, 0, now());
    };
    count(Fix::altTab, 2);
    count(Fix::snapping, 2);
    // altTab was counted first, but equal totals follow the order of the fixes, which puts
    // snapping ahead.
    EXPECT_EQ(usage.summary(), "snapped windows 2 times and switched windows 2 times");
    count(Fix::homeEnd, 1);
    count(Fix::grabMove, 5);
    auto ranked = usage.ranked();
    // Fixes that were never used are not ranked. The summary names the top three unless told
    // otherwise, so the single use of homeEnd is ranked but not mentioned.
    ASSERT_EQ(ranked.size(), 4u);
    EXPECT_EQ(ranked[0].item, UsageItem{Fix::grabMove});
    EXPECT_EQ(ranked[1].item, UsageItem{Fix::snapping});  // equal totals keep the fixes' order
    EXPECT_EQ(ranked[2].item, UsageItem{Fix::altTab});
    EXPECT_EQ(
        usage.summary(),
        "moved or resized windows by grabbing them 5 times, snapped windows 2 times and switched windows "
        "2 times");
    EXPECT_EQ(usage.summary(1), "moved or resized windows by grabbing them 5 times");

    mac::Date resetAt = now() + 100;
    usage.reset(resetAt);
    EXPECT_TRUE(usage.ranked().empty());
    // The stored start wins over the argument, which serves as a fallback when nothing is stored.
    EXPECT_EQ(usage.since(now()), resetAt);
    EXPECT_FALSE(scratch.contains(Usage::totalsKey));
}

TEST_F(UsageTest, WrongShapesAreIgnoredAtCreation) {
    // A text stands where a count belongs, and below it a number stands where a day's dictionary
    // belongs. Both must read as 0 rather than fail.
    scratch.set(Usage::totalsKey, mac::PrefValue::Dictionary{{"altTab", "three"}});
    scratch.set(Usage::daysKey, mac::PrefValue::Dictionary{{"2027-01-01", int64_t{3}}});
    Usage usage(scratch, now());
    EXPECT_EQ(usage.total(UsageItem{Fix::altTab}), 0);
    EXPECT_EQ(usage.thisWeek(UsageItem{Fix::altTab}), 0);
    scratch.remove(Usage::sinceKey);
    EXPECT_EQ(usage.since(now()), now());
}

TEST_F(UsageTest, ARunningSelfTestSilencesTheUsageThatFollowsIt) {
    SelfTestState selfTest;
    Usage application(scratch, now(), &selfTest);
    // This one is given no self-test state, so a running self-test does not silence it.
    Usage other(mac::Preferences::standard(), now());
    selfTest.running = true;
    application.add(UsageItem{Fix::altTab}, 0, now());
    other.add(UsageItem{Fix::altTab}, 0, now());
    selfTest.running = false;
    // The use made during the self-test is discarded, not held back: the total is still 0 after
    // running has been cleared, and the next use makes it 1.
    EXPECT_EQ(application.total(UsageItem{Fix::altTab}), 0);
    EXPECT_EQ(other.total(UsageItem{Fix::altTab}), 1);
    application.add(UsageItem{Fix::altTab}, 0, now());
    EXPECT_EQ(application.total(UsageItem{Fix::altTab}), 1);
}

}  // namespace
}  // namespace cv
