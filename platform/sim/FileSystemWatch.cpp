// File-system object watches on Linux's inotify, delivered through the main run loop.
#include "platform/FileSystemWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include "platform/RunLoop.h"

namespace mac {

// The run loop's callback holds a plain pointer to this object, so the source has to be cancelled
// before the object goes away; the watch's destructor sees to that through close().
struct FileSystemWatch::Impl {
    int fd = -1;
    uint32_t entryMask = 0;  // inotify events that count for the chosen mask
    bool wantsLink = false;
    std::function<void()> handler;
    FdSourceRef source;

    void close() {
        // The source goes before the descriptor, so the loop doesn't keep watching a number the
        // system may hand out again. Resetting both makes a second call harmless, as when cancel()
        // is followed by the destructor.
        if (source)
            source->cancel();
        source.reset();
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    // Reads every pending event; answers whether one of them was chosen.
    bool drain() {
        // Aligned because the records are read in place as inotify_event.
        alignas(inotify_event) char buffer[4096];
        bool chosen = false;
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            // The descriptor is non-blocking, so an empty queue ends the loop here instead of
            // holding up the main run loop.
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->mask & entryMask)
                    chosen = true;
                // A subfolder added or removed changes the folder's link count.
                if (wantsLink && (e->mask & IN_ISDIR) &&
                    (e->mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)))
                    chosen = true;
                // Records vary in length: a 16-byte header with `len` 16 puts the next one 32
                // bytes further on.
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return chosen;
    }
};

FileSystemWatch::FileSystemWatch() : impl_(std::make_unique<Impl>()) {}

FileSystemWatch::~FileSystemWatch() {
    impl_->close();
}

void FileSystemWatch::cancel() {
    impl_->close();
}

std::unique_ptr<FileSystemWatch> FileSystemWatch::open(const std::filesystem::path& path, unsigned events,
                                                       std::function<void()> handler) {
    uint32_t mask = 0;
    if (events & write)
        mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    if (events & remove)
        mask |= IN_DELETE_SELF;
    if (events & rename)
        mask |= IN_MOVE_SELF;
    if (events & link)
        mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;
    // With no known event chosen or no handler there is nothing to deliver, and the caller gets
    // null, as when inotify refuses the path.
    if (mask == 0 || !handler)
        return nullptr;
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (inotify_add_watch(fd, path.c_str(), mask) < 0) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<FileSystemWatch> watch(new FileSystemWatch());
    Impl* impl = watch->impl_.get();
    impl->fd = fd;
    // For `link` without `write`, entry events are requested from inotify but taken out of this
    // mask. A new file is then read and ignored, while a new subfolder still counts through
    // `wantsLink`. With `write` chosen too, both count.
    impl->entryMask = mask & ~((events & link) && !(events & write)
                                   ? uint32_t(IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)
                                   : 0u);
    impl->wantsLink = events & link;
    impl->handler = std::move(handler);
    impl->source = RunLoop::main().addFdSource(fd, [impl] {
        // A copy, since the handler may drop the watch.
        if (impl->drain() && impl->handler) {
            auto handler = impl->handler;
            handler();
        }
    });
    return watch;
}

}  // namespace mac
