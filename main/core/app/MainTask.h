#pragma once

#include <coroutine>
#include <exception>
#include <utility>

#include "platform/RunLoop.h"

namespace cv {

// A routine on the main thread that waits without holding it: between its steps it is
// suspended, and a one-shot run-loop timer resumes it, so timers, taps and windows keep working
// while it waits. It follows the run loop's clock, so virtual time jumps over its waits.
//
// A task starts when it is awaited by another task, or when its owner calls `start`. Dropping
// a task that has not finished ends it where it waits: its pending wake-up never fires.
class MainTask {
  public:
    struct promise_type {
        std::coroutine_handle<> continuation;

        MainTask get_return_object() {
            return MainTask(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                auto next = h.promise().continuation;
                return next ? next : std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        // Errors are values here: an exception escaping a task is a fault.
        void unhandled_exception() { std::terminate(); }
    };

    MainTask() = default;
    MainTask(MainTask&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    MainTask& operator=(MainTask&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    MainTask(const MainTask&) = delete;
    MainTask& operator=(const MainTask&) = delete;
    ~MainTask() { reset(); }

    // Runs a task that nothing awaits up to its first wait.
    void start() {
        if (handle_ && !handle_.done())
            handle_.resume();
    }
    bool done() const { return !handle_ || handle_.done(); }

    // Awaiting a task runs it; the awaiting task goes on when it has finished.
    bool await_ready() const noexcept { return done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
        handle_.promise().continuation = awaiting;
        return handle_;
    }
    void await_resume() const noexcept {}

  private:
    explicit MainTask(std::coroutine_handle<promise_type> h) : handle_(h) {}
    void reset() {
        if (handle_)
            handle_.destroy();
        handle_ = {};
    }
    std::coroutine_handle<promise_type> handle_;
};

// `co_await sleepFor(seconds)`: suspends the task for that long on the main run loop's clock.
// The wake-up timer runs in every mode; a task destroyed while asleep cancels it.
class SleepFor {
  public:
    explicit SleepFor(double seconds) : seconds_(seconds) {}
    SleepFor(const SleepFor&) = delete;
    SleepFor& operator=(const SleepFor&) = delete;
    ~SleepFor() {
        if (timer_)
            timer_->invalidate();
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> task) {
        timer_ = mac::mainLoop().scheduleTimer(
            seconds_ > 0 ? seconds_ : 0, false, [task](mac::Timer&) { task.resume(); },
            mac::RunLoopMode::common);
    }
    void await_resume() const noexcept {}

  private:
    double seconds_;
    mac::TimerRef timer_;
};

inline SleepFor sleepFor(double seconds) {
    return SleepFor(seconds);
}

}  // namespace cv
