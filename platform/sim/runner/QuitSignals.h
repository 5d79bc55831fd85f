#pragma once

#include <functional>

#include "platform/RunLoop.h"

namespace mac::sim {

// Control+C (SIGINT), SIGTERM and SIGHUP as a request to quit, handed to the main run loop: the
// signal handler only writes to a pipe, whose reading end is a run-loop source.
class QuitSignals {
  public:
    explicit QuitSignals(std::function<void(int signal)> onSignal);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

  private:
    void readSignals();

    int pipe_[2] = {-1, -1};
    FdSourceRef source_;
    std::function<void(int)> onSignal_;
};

}  // namespace mac::sim
