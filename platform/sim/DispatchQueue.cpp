// Background queues on plain threads. Each queued block holds a real-work token of the main run
// loop from the moment it is queued until it has run.
#include "platform/DispatchQueue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/Thread.h"

namespace mac {

struct DispatchQueue::Impl {
    std::string label;
    size_t width;  // threads: 1 for a serial queue
    std::mutex mutex;
    std::condition_variable wakeWorkers;
    std::condition_variable idle;
    std::deque<std::pair<std::function<void()>, RealWork>> work;
    std::vector<std::thread> threads;
    size_t running = 0;
    bool stopping = false;

    void workerLoop() {
        std::unique_lock lock(mutex);
        for (;;) {
            wakeWorkers.wait(lock, [&] { return stopping || !work.empty(); });
            if (work.empty())
                return;  // stopping, and everything queued has run
            auto item = std::move(work.front());
            work.pop_front();
            ++running;
            lock.unlock();
            item.first();
            item.second.end();
            lock.lock();
            --running;
            if (work.empty() && running == 0)
                idle.notify_all();
        }
    }
};

DispatchQueue::DispatchQueue(std::string label, bool concurrent) : impl_(std::make_unique<Impl>()) {
    impl_->label = std::move(label);
    impl_->width = concurrent ? std::max(2u, std::thread::hardware_concurrency()) : 1;
}

DispatchQueue::~DispatchQueue() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wakeWorkers.notify_all();
    for (auto& t : impl_->threads)
        t.join();
}

DispatchQueue& DispatchQueue::global() {
    static DispatchQueue queue("com.corvalen.global", true);
    return queue;
}

const std::string& DispatchQueue::label() const {
    return impl_->label;
}

void DispatchQueue::async(std::function<void()> work) {
    RealWork token(RunLoop::main());
    {
        std::lock_guard lock(impl_->mutex);
        impl_->work.emplace_back(std::move(work), std::move(token));
        // Threads start as work arrives, up to the queue's width.
        if (impl_->threads.size() < impl_->width &&
            impl_->threads.size() < impl_->work.size() + impl_->running)
            impl_->threads.push_back(startThread([impl = impl_.get()] { impl->workerLoop(); }));
    }
    impl_->wakeWorkers.notify_one();
}

void DispatchQueue::sync() {
    std::unique_lock lock(impl_->mutex);
    impl_->idle.wait(lock, [&] { return impl_->work.empty() && impl_->running == 0; });
}

}  // namespace mac
