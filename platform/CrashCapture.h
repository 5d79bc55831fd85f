#pragma once

#include <string>

namespace mac {

// The process's own crash capture: fatal signals and uncaught exceptions append a block to a
// log file that was opened before any crash could happen. The handlers only use calls that are
// safe in signal context, run on an alternate signal stack that every thread has (so a stack
// overflow is still logged), write the stack of every thread of the process, and end the
// process by the same signal afterwards. Frames name their image by file name only.
namespace CrashCapture {

// What an exception's block passes through before it is written (to keep paths out of the log).
using TextFilter = std::string (*)(const std::string& text);

// Installs the signal handlers for SIGSEGV, SIGBUS, SIGILL, SIGABRT, SIGFPE and SIGTRAP and
// the uncaught-exception handler, writing to `fd` (nothing is written while it is negative).
// Called once, on the main thread; later calls only change the descriptor and the filter.
void install(int fd, TextFilter filter = nullptr);

// Points the handlers at another descriptor (-1: write nothing), for an owner that closes its
// log before the process ends.
void setLogDescriptor(int fd);

// Gives the calling thread its own alternate signal stack, which a thread does not inherit. Every
// thread started after crash capture was linked in gets one as it starts; doing it twice does
// nothing.
void prepareThread();

}  // namespace CrashCapture

}  // namespace mac
