/*
 * Carries signals out of the handler and into the main run loop through a non-blocking pipe. The
 * handler writes the signal's number as one byte, and readSignals later passes it to the callback,
 * where ordinary code may run. The handler's descriptor is shared by the whole process, so one
 * object at a time can be in use.
 */
#include "platform/sim/runner/QuitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace mac::sim {

namespace {

// The handler can reach nothing else: a signal arrives outside any object.
volatile sig_atomic_t signalPipe = -1;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (signalPipe >= 0) {
        ssize_t ignored = ::write(signalPipe, &byte, 1);
        (void)ignored;
    }
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    signalPipe = pipe_[1];
    struct sigaction action {};
    action.sa_handler = sim::onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kSignals)
        ::sigaction(s, &action, nullptr);
    source_ = RunLoop::main().addFdSource(pipe_[0], [this] { readSignals(); });
}

QuitSignals::~QuitSignals() {
    // The handlers go before the pipe, so that no later signal is written to a closed descriptor.
    for (int s : kSignals)
        ::signal(s, SIG_DFL);
    signalPipe = -1;
    if (source_)
        source_->cancel();
    for (int fd : pipe_)
        if (fd >= 0)
            ::close(fd);
}

void QuitSignals::readSignals() {
    unsigned char byte = 0;
    // The reading end does not block: the loop hands over each waiting signal and ends once the
    // pipe is empty.
    while (::read(pipe_[0], &byte, 1) == 1)
        onSignal_(byte);
}

}  // namespace mac::sim
