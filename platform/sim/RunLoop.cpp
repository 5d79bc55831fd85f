// The main run loop on Linux: timers and queues are kept here, file descriptors are watched with
// poll(2), and other threads wake the loop through an eventfd.
#include "platform/RunLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <deque>
#include <limits>
#include <mutex>
#include <vector>

namespace mac {

namespace {

bool runsIn(RunLoopMode scheduled, RunLoopMode running) {
    return scheduled == RunLoopMode::common || scheduled == running;
}

double wallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Loops replaced by resetMain are kept, not destroyed: handles and tokens handed out by them
// (timers, sources, real-work tokens held by background threads) stay safe to touch.
// The main loop itself is never destroyed either, so background threads that finish during
// exit can still hand back their tokens.
std::vector<std::unique_ptr<RunLoop>>& retiredLoops() {
    static auto* loops = new std::vector<std::unique_ptr<RunLoop>>;
    return *loops;
}

std::unique_ptr<RunLoop>& mainLoopSlot() {
    static auto* loop = new std::unique_ptr<RunLoop>;
    return *loop;
}

constexpr double kNever = std::numeric_limits<double>::infinity();

}  // namespace

// ---- Timer ----

Timer::Timer(Date fireDate, TimeInterval interval, bool repeats, RunLoopMode mode, Callback callback)
    : fireDate_(fireDate),
      interval_(interval),
      repeats_(repeats),
      mode_(mode),
      callback_(std::move(callback)) {}

void Timer::setFireDate(Date d) {
    fireDate_ = d;
}

void Timer::fire() {
    if (!valid_)
        return;
    if (!repeats_)
        valid_ = false;
    auto keep = callback_;  // the callback may invalidate and so release the timer's state
    if (keep)
        keep(*this);
}

// ---- WorkItem ----

struct WorkItem::State {
    std::function<void()> work;
    std::atomic<bool> cancelled{false};
    double due = 0;  // seconds since the epoch on the loop's clock
    uint64_t sequence = 0;
};

void WorkItem::cancel() {
    if (state_)
        state_->cancelled = true;
}

bool WorkItem::isCancelled() const {
    return state_ && state_->cancelled;
}

// ---- FdSource ----

FdSource::FdSource(int fd, RunLoopMode mode, std::function<void()> callback)
    : fd_(fd), mode_(mode), callback_(std::move(callback)) {}

// ---- RealWork ----

RealWork::RealWork(RunLoop& loop) : loop_(&loop) {
    loop_->impl_realWorkBegin();
}

RealWork::RealWork(RealWork&& other) noexcept : loop_(other.loop_) {
    other.loop_ = nullptr;
}

RealWork& RealWork::operator=(RealWork&& other) noexcept {
    if (this != &other) {
        end();
        loop_ = other.loop_;
        other.loop_ = nullptr;
    }
    return *this;
}

RealWork::~RealWork() {
    end();
}

void RealWork::end() {
    if (loop_) {
        loop_->impl_realWorkEnd();
        loop_ = nullptr;
    }
}

// ---- RunLoop ----

struct RunLoop::Impl {
    std::vector<TimerRef> timers;
    uint64_t timerSequence = 0;
    std::deque<std::function<void()>> blocks;

    std::mutex queueMutex;  // guards the main-queue work below
    std::vector<std::shared_ptr<WorkItem::State>> queued;
    uint64_t workSequence = 0;

    std::vector<std::weak_ptr<FdSource>> sources;
    int wakeFd = -1;

    struct Level {
        RunLoopMode mode;
        bool stopped = false;
    };
    std::vector<Level> levels;

    std::atomic<int> realWork{0};
    // Counts turns, so that a turn can tell a nested run happened inside one of its callbacks.
    uint64_t turns = 0;
};

RunLoop& RunLoop::main() {
    auto& slot = mainLoopSlot();
    if (!slot)
        slot = std::make_unique<RunLoop>(std::make_unique<RealClock>());
    return *slot;
}

RunLoop& RunLoop::resetMain(std::unique_ptr<Clock> clock) {
    auto& slot = mainLoopSlot();
    if (slot)
        retiredLoops().push_back(std::move(slot));
    slot = std::make_unique<RunLoop>(std::move(clock));
    return *slot;
}

RunLoop::RunLoop(std::unique_ptr<Clock> clock) : clock_(std::move(clock)), impl_(std::make_unique<Impl>()) {
    impl_->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

RunLoop::~RunLoop() {
    if (impl_->wakeFd >= 0)
        close(impl_->wakeFd);
}

void RunLoop::impl_realWorkBegin() {
    impl_->realWork.fetch_add(1, std::memory_order_relaxed);
}

void RunLoop::impl_realWorkEnd() {
    impl_->realWork.fetch_sub(1, std::memory_order_relaxed);
    wake();
}

int RunLoop::pendingRealWork() const {
    return impl_->realWork.load(std::memory_order_relaxed);
}

size_t RunLoop::timerCount() const {
    return std::count_if(impl_->timers.begin(), impl_->timers.end(),
                         [](const TimerRef& t) { return t->isValid(); });
}

TimerRef RunLoop::scheduleTimer(TimeInterval interval, bool repeats, Timer::Callback callback,
                                RunLoopMode mode, TimeInterval tolerance) {
    if (!(interval >= 0))
        interval = 0;
    // A repeating timer with no interval would spin; the loop treats it like a 0.1 ms timer.
    if (repeats && interval < 0.0001)
        interval = 0.0001;
    TimerRef timer(new Timer(now() + interval, interval, repeats, mode, std::move(callback)));
    timer->setTolerance(tolerance);
    timer->sequence_ = ++impl_->timerSequence;
    impl_->timers.push_back(timer);
    return timer;
}

bool RunLoop::hasBlocks() const {
    return !impl_->blocks.empty();
}

void RunLoop::performBlock(std::function<void()> block) {
    if (block)
        impl_->blocks.push_back(std::move(block));
}

WorkItem RunLoop::async(std::function<void()> work) {
    return asyncAfter(0, std::move(work));
}

WorkItem RunLoop::asyncAfter(TimeInterval delay, std::function<void()> work) {
    auto state = std::make_shared<WorkItem::State>();
    state->work = std::move(work);
    state->due = now().sinceEpoch + (delay > 0 ? delay : 0);
    {
        std::lock_guard lock(impl_->queueMutex);
        state->sequence = ++impl_->workSequence;
        impl_->queued.push_back(state);
    }
    wake();
    return WorkItem(state);
}

FdSourceRef RunLoop::addFdSource(int fd, std::function<void()> onReadable, RunLoopMode mode) {
    FdSourceRef source(new FdSource(fd, mode, std::move(onReadable)));
    impl_->sources.push_back(source);
    return source;
}

void RunLoop::wake() {
    if (impl_->wakeFd >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] auto n = write(impl_->wakeFd, &one, sizeof one);
    }
}

RunLoopMode RunLoop::currentMode() const {
    return impl_->levels.empty() ? RunLoopMode::defaultMode : impl_->levels.back().mode;
}

bool RunLoop::isRunning() const {
    return !impl_->levels.empty();
}

void RunLoop::stop() {
    if (!impl_->levels.empty())
        impl_->levels.back().stopped = true;
}

// One turn of the loop: perform what is ready, then wait for the next thing (at most until
// `limit`, and not at all when `mayWait` is false). Answers whether anything ran.
bool RunLoop::turn(RunLoopMode mode, double limit, bool mayWait) {
    Impl& d = *impl_;
    bool ran = false;
    ++d.turns;

    auto performBlocks = [&] {
        while (!d.blocks.empty()) {
            auto block = std::move(d.blocks.front());
            d.blocks.pop_front();
            block();
            ran = true;
        }
    };
    performBlocks();

    // Main-queue work that is due, in the order due and queued. Items are taken one at a time, so
    // that a nested run begun by one of them (a modal session) performs those still waiting.
    {
        const double t = now().sinceEpoch;
        uint64_t last = 0;
        {
            std::lock_guard lock(d.queueMutex);
            last = d.workSequence;
        }
        for (;;) {
            std::shared_ptr<WorkItem::State> item;
            {
                std::lock_guard lock(d.queueMutex);
                auto next = d.queued.end();
                for (auto it = d.queued.begin(); it != d.queued.end(); ++it) {
                    const auto& s = *it;
                    if (s->sequence > last || (s->due > t && !s->cancelled))
                        continue;
                    if (next == d.queued.end() || s->due < (*next)->due ||
                        (s->due == (*next)->due && s->sequence < (*next)->sequence))
                        next = it;
                }
                if (next == d.queued.end())
                    break;
                item = std::move(*next);
                d.queued.erase(next);
            }
            if (item->cancelled.exchange(true))
                continue;  // a run item counts as done
            auto work = std::move(item->work);
            if (work)
                work();
            ran = true;
            performBlocks();
        }
    }

    // Timers that are due in this mode, earliest first.
    {
        d.timers.erase(
            std::remove_if(d.timers.begin(), d.timers.end(), [](const TimerRef& t) { return !t->valid_; }),
            d.timers.end());
        Date t = now();
        std::vector<TimerRef> due;
        for (auto& timer : d.timers)
            if (timer->fireDate_ <= t && runsIn(timer->mode_, mode))
                due.push_back(timer);
        std::sort(due.begin(), due.end(), [](const TimerRef& a, const TimerRef& b) {
            return a->fireDate_ != b->fireDate_ ? a->fireDate_ < b->fireDate_ : a->sequence_ < b->sequence_;
        });
        for (auto& timer : due) {
            if (!timer->valid_ || timer->fireDate_ > now())
                continue;  // changed by an earlier callback
            if (timer->repeats_) {
                // Keep the cadence; skip the firings that were missed.
                Date next = timer->fireDate_ + timer->interval_;
                Date current = now();
                if (next <= current) {
                    double missed = std::floor((current - timer->fireDate_) / timer->interval_);
                    next = timer->fireDate_ + (missed + 1) * timer->interval_;
                }
                timer->fireDate_ = next;
            } else {
                timer->valid_ = false;
            }
            auto keep = timer;  // the callback may drop the last outside handle
            if (keep->callback_)
                keep->callback_(*keep);
            ran = true;
            performBlocks();
        }
    }

    // What to wait for: the next timer in this mode, the next delayed work, or the limit.
    double deadline = limit;
    for (auto& timer : d.timers)
        if (timer->valid_ && runsIn(timer->mode_, mode))
            deadline = std::min(deadline,
                                timer->fireDate_.sinceEpoch + (clock_->isVirtual() ? 0 : timer->tolerance_));
    bool workReady = !d.blocks.empty();
    {
        std::lock_guard lock(d.queueMutex);
        double t = now().sinceEpoch;
        for (auto& s : d.queued) {
            if (s->cancelled)
                continue;
            if (s->due <= t)
                workReady = true;
            deadline = std::min(deadline, s->due);
        }
    }

    // Poll the descriptors. Waiting happens here, in wall time.
    std::vector<std::shared_ptr<FdSource>> watched;
    d.sources.erase(std::remove_if(d.sources.begin(), d.sources.end(),
                                   [](const std::weak_ptr<FdSource>& w) {
                                       auto s = w.lock();
                                       return !s || !s->active_;
                                   }),
                    d.sources.end());
    std::vector<pollfd> fds;
    fds.push_back({d.wakeFd, POLLIN, 0});
    for (auto& weak : d.sources) {
        auto s = weak.lock();
        if (s && s->active_ && runsIn(s->mode_, mode)) {
            watched.push_back(s);
            fds.push_back({s->fd_, POLLIN, 0});
        }
    }

    bool virtualTime = clock_->isVirtual();
    int timeoutMs = 0;
    double waitSeconds = 0;
    if (mayWait && !workReady && !ran) {
        double remaining = deadline - now().sinceEpoch;
        if (virtualTime) {
            // Virtual time waits only while real work is in flight, in short real slices.
            waitSeconds = pendingRealWork() > 0 ? std::min(remaining, 0.01) : 0;
        } else {
            waitSeconds = remaining;
        }
        if (waitSeconds == kNever) {
            timeoutMs = -1;
        } else if (waitSeconds > 0) {
            timeoutMs = static_cast<int>(std::ceil(std::min(waitSeconds, 3600.0) * 1000));
        }
    }
    double before = wallSeconds();
    int n = poll(fds.data(), fds.size(), timeoutMs);
    double waited = wallSeconds() - before;

    if (n > 0) {
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] auto r = read(d.wakeFd, &count, sizeof count);
        }
        const uint64_t turnsBefore = d.turns;
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            auto& s = watched[i - 1];
            if (!s->active_)
                continue;
            // A nested run inside an earlier callback may have read this descriptor already.
            if (d.turns != turnsBefore) {
                pollfd again{fds[i].fd, POLLIN, 0};
                if (poll(&again, 1, 0) <= 0 || !(again.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
            }
            auto callback = s->callback_;
            if (callback)
                callback();
            ran = true;
            performBlocks();
        }
    }

    if (virtualTime && mayWait && !ran && !workReady) {
        auto& vclock = static_cast<VirtualClock&>(*clock_);
        double t = now().sinceEpoch;
        if (pendingRealWork() > 0) {
            vclock.advance(std::min(waited, std::max(0.0, deadline - t)));
        } else if (n <= 0 && deadline != kNever && deadline > t) {
            vclock.set(Date{deadline});
        }
    }
    return ran;
}

void RunLoop::runLevel(RunLoopMode mode, double end, const std::function<bool()>* done) {
    if (mode == RunLoopMode::common)
        mode = RunLoopMode::defaultMode;
    impl_->levels.push_back({mode});
    size_t level = impl_->levels.size() - 1;
    while (!impl_->levels[level].stopped) {
        if (done && (*done)())
            break;
        if (now().sinceEpoch >= end) {
            // Let what became due at the very end run once more before leaving.
            turn(mode, end, false);
            break;
        }
        bool ranSomething = turn(mode, end, true);
        // With nothing to run, nothing to wait for and no clock to move, the loop is finished.
        if (!ranSomething && end == kNever && clock_->isVirtual() && pendingRealWork() == 0 &&
            !hasWork(mode) && impl_->sources.empty())
            break;
    }
    impl_->levels.pop_back();
}

bool RunLoop::hasWork(RunLoopMode mode) const {
    if (!impl_->blocks.empty())
        return true;
    for (auto& timer : impl_->timers)
        if (timer->valid_ && runsIn(timer->mode_, mode))
            return true;
    std::lock_guard lock(impl_->queueMutex);
    for (auto& s : impl_->queued)
        if (!s->cancelled)
            return true;
    return false;
}

void RunLoop::runFor(TimeInterval seconds, RunLoopMode mode) {
    runLevel(mode, now().sinceEpoch + std::max(0.0, seconds), nullptr);
}

bool RunLoop::runUntil(const std::function<bool()>& done, TimeInterval limit, RunLoopMode mode) {
    runLevel(mode, now().sinceEpoch + std::max(0.0, limit), &done);
    return done();
}

void RunLoop::run() {
    runLevel(RunLoopMode::defaultMode, kNever, nullptr);
}

void RunLoop::drain(RunLoopMode mode) {
    if (mode == RunLoopMode::common)
        mode = RunLoopMode::defaultMode;
    impl_->levels.push_back({mode});
    while (turn(mode, now().sinceEpoch, false)) {
    }
    impl_->levels.pop_back();
}

}  // namespace mac
