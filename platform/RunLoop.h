#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Clock.h"

namespace mac {

// The modes a run loop runs in. A timer or source scheduled for `common` runs in all three;
// one scheduled for `defaultMode` waits while, say, a menu is tracked (`eventTracking`).
enum class RunLoopMode : uint8_t { defaultMode, modalPanel, eventTracking, common };

class RunLoop;
namespace sim {
class HidSystem;
}

// A timer on the main run loop. Handles are shared: the run loop keeps a valid timer alive,
// and `invalidate` removes it. A repeating timer keeps its cadence: after a late firing the next
// fire date is the first multiple of the interval after now.
class Timer {
  public:
    using Callback = std::function<void(Timer&)>;

    void invalidate() { valid_ = false; }
    bool isValid() const { return valid_; }
    Date fireDate() const { return fireDate_; }
    void setFireDate(Date d);
    TimeInterval interval() const { return interval_; }
    bool repeats() const { return repeats_; }
    // How late the timer may fire; the loop may gather timers within it into one wake-up.
    TimeInterval tolerance() const { return tolerance_; }
    void setTolerance(TimeInterval t) { tolerance_ = t < 0 ? 0 : t; }
    RunLoopMode mode() const { return mode_; }
    // Fires the timer now, outside its schedule; a one-shot timer is then invalid.
    void fire();

  private:
    friend class RunLoop;
    Timer(Date fireDate, TimeInterval interval, bool repeats, RunLoopMode mode, Callback callback);

    Date fireDate_;
    TimeInterval interval_;
    bool repeats_;
    RunLoopMode mode_;
    TimeInterval tolerance_ = 0;
    Callback callback_;
    bool valid_ = true;
    uint64_t sequence_ = 0;  // orders timers with the same fire date by scheduling
};
using TimerRef = std::shared_ptr<Timer>;

// Work queued on the main queue; `cancel` keeps it from running if it has not run yet.
class WorkItem {
  public:
    WorkItem() = default;
    void cancel();
    bool isCancelled() const;
    explicit operator bool() const { return state_ != nullptr; }

  private:
    friend class RunLoop;
    struct State;
    explicit WorkItem(std::shared_ptr<State> s) : state_(std::move(s)) {}
    std::shared_ptr<State> state_;
};

// A file descriptor watched for reading. The callback runs on the main thread in the source's
// mode whenever the descriptor is readable; `cancel` (or dropping the last handle) stops it.
// The descriptor stays the caller's to close.
class FdSource {
  public:
    ~FdSource() = default;
    void cancel() { active_ = false; }
    int fd() const { return fd_; }

  private:
    friend class RunLoop;
    FdSource(int fd, RunLoopMode mode, std::function<void()> callback);
    int fd_;
    RunLoopMode mode_;
    std::function<void()> callback_;
    bool active_ = true;
};
using FdSourceRef = std::shared_ptr<FdSource>;

// Held while real work is under way (a child process, an HTTP request, a background task):
// virtual time then follows the wall clock instead of jumping to the next timer.
class RealWork {
  public:
    RealWork() = default;
    explicit RealWork(RunLoop& loop);
    RealWork(RealWork&& other) noexcept;
    RealWork& operator=(RealWork&& other) noexcept;
    RealWork(const RealWork&) = delete;
    RealWork& operator=(const RealWork&) = delete;
    ~RealWork();
    void end();

  private:
    RunLoop* loop_ = nullptr;
};

// The main thread's run loop. Everything but `async`, `asyncAfter` and `wake` must be called on
// the thread that owns the loop.
class RunLoop {
  public:
    // The process's main run loop, created on first use with a real clock.
    static RunLoop& main();
    // Replaces the main run loop with a fresh one on the given clock (tests, headless runs). Any
    // timers, sources and queued work of the old loop are dropped.
    static RunLoop& resetMain(std::unique_ptr<Clock> clock);

    explicit RunLoop(std::unique_ptr<Clock> clock);
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    Clock& clock() { return *clock_; }
    Date now() const { return clock_->now(); }

    // Timers. The callback runs on the main thread when the loop runs in a mode the timer was
    // scheduled for.
    TimerRef scheduleTimer(TimeInterval interval, bool repeats, Timer::Callback callback,
                           RunLoopMode mode = RunLoopMode::defaultMode, TimeInterval tolerance = 0);

    // A block performed after the current callback returns, in the order queued, in every mode.
    void performBlock(std::function<void()> block);

    // Main-queue work: safe to call from any thread. It runs on the main thread in every mode.
    WorkItem async(std::function<void()> work);
    WorkItem asyncAfter(TimeInterval delay, std::function<void()> work);

    FdSourceRef addFdSource(int fd, std::function<void()> onReadable, RunLoopMode mode = RunLoopMode::common);

    // Runs the loop in `mode` for `seconds` of clock time, also from inside a callback (a nested
    // run). Returns early when `stop` is called.
    void runFor(TimeInterval seconds, RunLoopMode mode = RunLoopMode::defaultMode);
    // Runs until `done` answers true or `limit` seconds pass; answers `done()` at the end.
    bool runUntil(const std::function<bool()>& done, TimeInterval limit,
                  RunLoopMode mode = RunLoopMode::defaultMode);
    // Runs until `stop`.
    void run();
    // Ends the innermost `run`, `runFor` or `runUntil`.
    void stop();
    // Runs whatever is ready now without waiting or moving virtual time.
    void drain(RunLoopMode mode = RunLoopMode::defaultMode);

    // The mode of the innermost run, or defaultMode when the loop is not running.
    RunLoopMode currentMode() const;
    bool isRunning() const;

    // Safe from any thread: makes a waiting loop look at its queues again.
    void wake();
    // Number of RealWork tokens alive.
    int pendingRealWork() const;

    // For benchmarks and tests: timers waiting.
    size_t timerCount() const;

  private:
    friend class Timer;
    friend class FdSource;
    friend class RealWork;
    friend class WorkItem;
    // The simulated event stream hands this process one event at a time, as the window server
    // does: the blocks its tap queued for an event run before the tap sees the next one.
    friend class sim::HidSystem;
    bool hasBlocks() const;
    struct Impl;
    bool turn(RunLoopMode mode, double limit, bool mayWait);
    void runLevel(RunLoopMode mode, double end, const std::function<bool()>* done);
    bool hasWork(RunLoopMode mode) const;
    void impl_realWorkBegin();
    void impl_realWorkEnd();

    std::unique_ptr<Clock> clock_;
    std::unique_ptr<Impl> impl_;
};

// Shorthands for the main run loop.
inline RunLoop& mainLoop() {
    return RunLoop::main();
}

}  // namespace mac
