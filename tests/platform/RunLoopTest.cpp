/*
 * Checks the order and the conditions in which the main run loop performs its work, on a virtual
 * clock that lets waits of many seconds pass in little real time. Each test queues timers, blocks,
 * delayed work or descriptor sources, then drives the loop with runFor or runUntil. Callbacks
 * record what they did in locals of the test, which are checked after the run returns. Some
 * callbacks run the loop again from inside, to show what a nested run serves and when it ends.
 */
#include "platform/RunLoop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/DispatchQueue.h"

using namespace mac;

namespace {

// gtest builds a new fixture for each test, so each starts on a loop just reset, with its clock at
// Date 1000. elapsed() subtracts that same date, so the two constants must change together.
class RunLoopTest : public ::testing::Test {
  protected:
    RunLoop& loop = RunLoop::resetMain(std::make_unique<VirtualClock>(Date{1000}));
    double elapsed() { return loop.now() - Date{1000}; }
};

TEST_F(RunLoopTest, TimersFireInOrderOfTheirFireDatesWithinTolerance) {
    struct Row {
        double interval, tolerance;
        std::string name;
    };
    // The window of b reaches from 2 to 12 seconds, past c at 3, yet b is expected first:
    // tolerance allows a late firing but does not change the order of the fire dates.
    std::vector<Row> rows = {{3, 0, "c"}, {1, 0.5, "a"}, {2, 10, "b"}, {2, 0, "b2"}};
    std::vector<std::pair<std::string, double>> fired;
    std::vector<TimerRef> timers;
    for (auto& row : rows)
        timers.push_back(loop.scheduleTimer(
            row.interval, false, [&, row](Timer&) { fired.emplace_back(row.name, elapsed()); },
            RunLoopMode::defaultMode, row.tolerance));
    loop.runFor(5);
    ASSERT_EQ(fired.size(), 4u);
    EXPECT_EQ(fired[0].first, "a");
    EXPECT_EQ(fired[1].first, "b");  // same fire date: scheduling order
    EXPECT_EQ(fired[2].first, "b2");
    EXPECT_EQ(fired[3].first, "c");
    for (size_t i = 0; i < fired.size(); ++i) {
        auto& row =
            *std::find_if(rows.begin(), rows.end(), [&](auto& r) { return r.name == fired[i].first; });
        EXPECT_GE(fired[i].second, row.interval);
        EXPECT_LE(fired[i].second, row.interval + row.tolerance);
    }
    for (auto& t : timers)
        EXPECT_FALSE(t->isValid());
}

TEST_F(RunLoopTest, TimersFireOnlyInTheModesTheyWereScheduledFor) {
    int defaultFired = 0, commonFired = 0, trackingFired = 0;
    loop.scheduleTimer(1, false, [&](Timer&) { ++defaultFired; });
    loop.scheduleTimer(
        1, false, [&](Timer&) { ++commonFired; }, RunLoopMode::common);
    loop.scheduleTimer(
        1, false, [&](Timer&) { ++trackingFired; }, RunLoopMode::eventTracking);

    loop.runFor(2, RunLoopMode::eventTracking);  // a menu being tracked
    EXPECT_EQ(defaultFired, 0);
    EXPECT_EQ(commonFired, 1);
    EXPECT_EQ(trackingFired, 1);

    // The timer was due at 1 and the clock has already passed it, so a short run is enough.
    loop.runFor(0.1);
    EXPECT_EQ(defaultFired, 1);  // late, once the loop is back in the default mode
}

TEST_F(RunLoopTest, RepeatingTimerKeepsCadenceUntilInvalidated) {
    std::vector<double> at;
    // The run of 20 seconds has room for about ten firings; invalidating inside the third callback
    // must stop the rest and take the timer out of the loop's count.
    auto timer = loop.scheduleTimer(2, true, [&](Timer& t) {
        at.push_back(elapsed());
        if (at.size() == 3)
            t.invalidate();
    });
    loop.runFor(20);
    EXPECT_EQ(at, (std::vector<double>{2, 4, 6}));
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST_F(RunLoopTest, NestedRunFromACallbackLetsOtherTimersFire) {
    bool innerFired = false;
    double innerAt = -1;
    loop.scheduleTimer(0.5, false, [&](Timer&) {
        loop.scheduleTimer(1, false, [&](Timer&) {
            innerFired = true;
            innerAt = elapsed();
        });
        // Begun at 0.5, this run lasts until 2.5, so the timer due at 0.5 + 1 = 1.5 must fire
        // before it returns.
        loop.runFor(2);  // the basis of pause(): timers keep working
        EXPECT_TRUE(innerFired);
    });
    loop.runFor(3);
    EXPECT_TRUE(innerFired);
    EXPECT_DOUBLE_EQ(innerAt, 1.5);
}

// A modal session begun by queued work or a descriptor's callback runs a nested loop: the work
// queued behind it and the other descriptors are served there, and only once.
TEST_F(RunLoopTest, NestedRunFromQueuedWorkOrASourcePerformsWhatWaitsBehindIt) {
    int fds[2], trigger[2];
    // Non-blocking, so that a second callback on the drained pipe gets an error from read and
    // fails the check instead of hanging the test.
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    ASSERT_EQ(pipe(trigger), 0);
    std::vector<std::string> order;
    int reads = 0;
    bool behindRan = false;
    // The pair of entries brackets the nested run: whatever lands between name and "done" was
    // performed inside it. The run ends once the work behind has run and the pipe was read exactly
    // once; 5 seconds is only the limit if that does not happen.
    auto nest = [&](const std::string& name) {
        order.push_back(name);
        loop.runUntil([&] { return behindRan && reads == 1; }, 5, RunLoopMode::modalPanel);
        order.push_back(name + " done");
    };
    // Watched first, so that its callback runs before the other's in a turn that finds both.
    auto triggerSource = loop.addFdSource(trigger[0], [&] {
        char c;
        EXPECT_EQ(read(trigger[0], &c, 1), 1);
        nest("source");
    });
    auto pipeSource = loop.addFdSource(fds[0], [&] {
        char c;
        ++reads;
        EXPECT_EQ(read(fds[0], &c, 1), 1);  // nothing to read: a spurious callback
    });

    // Queued work: the item queued behind the one that nests runs inside it.
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    loop.async([&] { nest("work"); });
    loop.async([&] {
        order.push_back("behind");
        behindRan = true;
    });
    loop.runFor(0.1);
    EXPECT_EQ(order, (std::vector<std::string>{"work", "behind", "work done"}));
    EXPECT_EQ(reads, 1);

    // A descriptor's callback: the other readable descriptor is served by the nested run, and the
    // outer turn does not call it again.
    order.clear();
    // behindRan is still true from the first half, so the nested run now ends as soon as the pipe
    // has been read.
    reads = 0;
    ASSERT_EQ(write(fds[1], "y", 1), 1);
    ASSERT_EQ(write(trigger[1], "t", 1), 1);
    loop.runFor(0.1);
    EXPECT_EQ(order, (std::vector<std::string>{"source", "source done"}));
    EXPECT_EQ(reads, 1);
    for (int fd : {fds[0], fds[1], trigger[0], trigger[1]})
        close(fd);
}

TEST_F(RunLoopTest, VirtualTimeJumpsInsteadOfWaiting) {
    bool fired = false;
    loop.scheduleTimer(30, false, [&](Timer&) { fired = true; });
    auto wallStart = std::chrono::steady_clock::now();
    loop.runUntil([&] { return fired; }, 60);
    auto wall = std::chrono::steady_clock::now() - wallStart;
    EXPECT_TRUE(fired);
    EXPECT_DOUBLE_EQ(elapsed(), 30);
    EXPECT_LT(wall, std::chrono::seconds(10));  // jumped, rather than slept 30 seconds
}

TEST_F(RunLoopTest, BlocksRunAfterTheCurrentCallbackInTheOrderQueued) {
    std::vector<std::string> order;
    loop.scheduleTimer(1, false, [&](Timer&) {
        loop.performBlock([&] {
            order.push_back("first");
            // Queued by a running block, this goes behind "second" but still ahead of the other
            // timer due at the same instant.
            loop.performBlock([&] { order.push_back("queued by first"); });
        });
        loop.performBlock([&] { order.push_back("second"); });
        order.push_back("callback");
    });
    loop.scheduleTimer(1, false, [&](Timer&) { order.push_back("next timer"); });
    loop.runFor(2);
    EXPECT_EQ(order,
              (std::vector<std::string>{"callback", "first", "second", "queued by first", "next timer"}));
}

TEST_F(RunLoopTest, MainQueueWorkRunsInOrderAndCanBeCancelled) {
    std::vector<int> order;
    loop.asyncAfter(2, [&] { order.push_back(3); });
    // Left alone, 99 would land between 2 and 3.
    auto cancelled = loop.asyncAfter(1, [&] { order.push_back(99); });
    loop.async([&] { order.push_back(1); });
    loop.async([&] { order.push_back(2); });
    cancelled.cancel();
    loop.runFor(5);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(cancelled.isCancelled());
}

TEST_F(RunLoopTest, BackgroundResultsComeBackOnTheMainThread) {
    auto mainThread = std::this_thread::get_id();
    DispatchQueue queue("test.serial");
    std::vector<int> order;
    bool onMain = false;
    for (int i = 0; i < 5; ++i)
        queue.async([&, i] {
            order.push_back(i);  // a serial queue runs one block at a time
            // Posted after the last push, so by the time stop() ends the run the queue has
            // finished writing order and the main thread can read it.
            if (i == 4)
                loop.async([&] {
                    onMain = std::this_thread::get_id() == mainThread;
                    loop.stop();
                });
        });
    loop.runFor(60);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(RunLoopTest, RealWorkHoldsVirtualTimeBack) {
    bool timerFired = false, workDone = false, timerFiredBeforeWork = false;
    loop.scheduleTimer(1, false, [&](Timer&) {
        timerFired = true;
        timerFiredBeforeWork = !workDone;
    });
    DispatchQueue queue("test.work");
    // The sleep takes real time while the timer waits in virtual time: a clock that jumped
    // straight to 1 would fire the timer before workDone is set.
    queue.async([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        loop.async([&] { workDone = true; });
    });
    loop.runUntil([&] { return workDone && timerFired; }, 10);
    EXPECT_TRUE(workDone);
    EXPECT_TRUE(timerFired);
    EXPECT_FALSE(timerFiredBeforeWork);
}

TEST_F(RunLoopTest, FileDescriptorSourcesRunWhenReadableInTheirModes) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string got;
    auto source = loop.addFdSource(
        fds[0],
        [&] {
            char buf[16];
            auto n = read(fds[0], buf, sizeof buf);
            if (n > 0)
                got.append(buf, n);
        },
        RunLoopMode::defaultMode);
    ASSERT_EQ(write(fds[1], "ab", 2), 2);
    // The pipe is readable during this run, but the source belongs to another mode, so the bytes
    // stay there for the next run.
    loop.runFor(0.1, RunLoopMode::modalPanel);
    EXPECT_EQ(got, "");
    loop.runUntil([&] { return !got.empty(); }, 1);
    EXPECT_EQ(got, "ab");

    source->cancel();
    ASSERT_EQ(write(fds[1], "c", 1), 1);
    loop.runFor(0.1);
    EXPECT_EQ(got, "ab");
    close(fds[0]);
    close(fds[1]);
}

TEST_F(RunLoopTest, StopEndsOnlyTheInnermostRun) {
    bool outerContinued = false;
    loop.scheduleTimer(1, false, [&](Timer&) {
        loop.scheduleTimer(1, false, [&](Timer&) { loop.stop(); });
        // Begun at 1, this run is stopped at 2 by the inner timer, far short of its 100 seconds;
        // the outer run must still reach the timer at 5.
        loop.runFor(100);
        EXPECT_DOUBLE_EQ(elapsed(), 2);
    });
    loop.scheduleTimer(5, false, [&](Timer&) { outerContinued = true; });
    loop.runFor(10);
    EXPECT_TRUE(outerContinued);
}

}  // namespace
