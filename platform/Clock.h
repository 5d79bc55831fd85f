#pragma once

#include <atomic>
#include <compare>
#include <memory>

namespace mac {

// A span of time in seconds.
using TimeInterval = double;

// A moment in time: seconds since 1970-01-01 00:00:00 UTC.
struct Date {
    double sinceEpoch = 0;

    Date operator+(TimeInterval t) const { return {sinceEpoch + t}; }
    Date operator-(TimeInterval t) const { return {sinceEpoch - t}; }
    TimeInterval operator-(Date other) const { return sinceEpoch - other.sinceEpoch; }
    auto operator<=>(const Date&) const = default;
};

// Where the run loop and everything above it take the time from. Logic is handed the time by
// its caller; only the edges of the program (run loop, timers, event time stamps) ask the clock.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
    // True when the clock only moves when told to (tests, headless runs).
    virtual bool isVirtual() const = 0;
};

// The wall clock.
class RealClock final : public Clock {
  public:
    Date now() const override;
    bool isVirtual() const override { return false; }
};

// A clock that moves only when advanced. The run loop advances it to the next timer when
// nothing can run and no real work (child process, HTTP request, background task) is pending;
// while such work is pending it follows the wall clock.
class VirtualClock final : public Clock {
  public:
    explicit VirtualClock(Date start = Date{1'798'761'600});  // 2027-01-01 00:00:00 UTC
    Date now() const override { return current_; }
    bool isVirtual() const override { return true; }
    void advance(TimeInterval t) {
        if (t > 0)
            current_.sinceEpoch += t;
    }
    void set(Date d) {
        if (d > current_)
            current_ = d;
    }

  private:
    Date current_;
};

}  // namespace mac
