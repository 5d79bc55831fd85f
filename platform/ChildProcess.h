#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace mac {

// Where a child's standard output or standard error goes.
enum class ChildOutput { capture, discard, inherit };

// What became of a child process.
struct ChildResult {
    // False when the program could not be started; nothing else is then set.
    bool started = false;
    // True when the time limit ran out and the child's process group was killed.
    bool timedOut = false;
    // The exit status when the child exited normally.
    std::optional<int> exitStatus;
    // The signal that ended the child, when one did.
    std::optional<int> signal;
    // What the child wrote, up to `maxCapturedBytes` of each stream; the rest is read and
    // dropped, and the flag says that it was cut.
    std::string standardOutput;
    std::string standardError;
    bool standardOutputCut = false;
    bool standardErrorCut = false;

    bool succeeded() const { return exitStatus == 0; }
};

// A program run as a child process with an argument vector; no command text is ever built or
// parsed. The child gets this process's environment with `environment` applied on top (a value
// of nothing removes the variable) and its own process group, so a time limit ends the child
// together with everything it started. Mac tool paths such as "/usr/bin/pluginkit" run the
// system's tool; others run as given.
struct ChildProcess {
    // How much of each captured stream is kept.
    static constexpr size_t maxCapturedBytes = 16 << 20;

    std::string executable;
    std::vector<std::string> arguments;
    std::map<std::string, std::optional<std::string>> environment;
    // Bytes written to the child's standard input, which is then closed; without them the
    // child reads from the null device.
    std::optional<std::string> standardInput;
    ChildOutput standardOutput = ChildOutput::capture;
    ChildOutput standardError = ChildOutput::capture;
    // Wall-clock seconds the child may run; none waits as long as it takes.
    std::optional<TimeInterval> timeLimit;
    // The child's working folder; empty keeps this process's.
    std::string workingDirectory;

    // Runs the child and waits for it to end (or for the time limit). Once the child has ended,
    // what its pipes hold is taken and nothing more is waited for, even when something it
    // started still holds them.
    ChildResult run() const;

    // Runs the child off the main thread and calls `completion` on the main run loop when it has
    // ended. Call on the main thread. While the child runs, the main run loop counts it as real
    // work, so virtual time does not move past it.
    void runAsync(std::function<void(ChildResult)> completion) const;

    // Starts the child in a session of its own and does not wait for it (output to the null
    // device unless inherited); it is reaped in the background. False when it could not start.
    bool launch() const;
};

}  // namespace mac
