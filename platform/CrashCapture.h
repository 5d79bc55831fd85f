#pragma once

namespace mac {

// The process's own crash capture: fatal signals and uncaught exceptions append a block to a
// log file that was opened before any crash could happen. The handlers only use calls that are
// safe in signal context, run on an alternate signal stack (so a stack overflow is still
// logged), and end the process by the same signal afterwards.
namespace CrashCapture {

// Installs the signal handlers for SIGSEGV, SIGBUS, SIGILL, SIGABRT, SIGFPE and SIGTRAP and
// the uncaught-exception handler, writing to `fd` (nothing is written while it is negative).
// Called once, on the main thread; later calls only change the descriptor.
void install(int fd);

// Points the handlers at another descriptor (-1: write nothing), for an owner that closes its
// log before the process ends.
void setLogDescriptor(int fd);

// Gives the calling thread its own alternate signal stack, which a thread does not inherit.
// Threads the platform starts call it themselves; doing it twice does nothing.
void prepareThread();

}  // namespace CrashCapture

}  // namespace mac
