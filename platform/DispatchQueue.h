#pragma once

#include <functional>
#include <memory>
#include <string>

namespace mac {

// A queue that runs work off the main thread. A serial queue runs one block at a time in the
// order queued; the global queue runs blocks concurrently. While a block waits or runs it counts
// as real work of the main run loop, so virtual time does not jump past it. Results go back to
// the main thread with `RunLoop::main().async`.
class DispatchQueue {
  public:
    explicit DispatchQueue(std::string label, bool concurrent = false);
    ~DispatchQueue();  // waits for queued work to finish
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    static DispatchQueue& global();

    const std::string& label() const;
    void async(std::function<void()> work);
    // Blocks the caller until every block queued so far has run.
    void sync();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mac
