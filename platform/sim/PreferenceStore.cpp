#include "platform/sim/PreferenceStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <system_error>
#include <utility>

#include "platform/Preferences.h"
#include "platform/Thread.h"
#include "platform/sim/DiskFlush.h"
#include "platform/sim/PlistCodec.h"
#include "platform/sim/SimHome.h"

namespace mac {

namespace {

// A preferences file larger than this is not one: it is not read, counts as unreadable (so it is
// never replaced) and is reported with its size.
constexpr off_t kMaxFileSize = off_t{4} << 20;
constexpr std::string_view kGlobalFile = ".GlobalPreferences.plist";
constexpr std::string_view kPlistSuffix = ".plist";
// A write goes to ".<file>.corvalen-XXXXXX" first: hidden, and recognisable as ours.
constexpr std::string_view kTemporaryMark = ".corvalen-";
constexpr size_t kTemporaryRandomLength = 6;

std::string temporaryPrefix(const std::string& fileName) {
    return "." + fileName + std::string(kTemporaryMark);
}

// The file name of a domain, or empty when the name cannot name one: it must be a plain file
// name that is not hidden (hidden names are the global domain's file and our temporary files).
std::string fileNameOf(std::string_view name) {
    if (name == Preferences::globalDomain)
        return std::string(kGlobalFile);
    if (name.empty() || name.size() > 200 || name.front() == '.')
        return {};
    for (unsigned char c : name) {
        if (c == '/' || c < 0x20 || c == 0x7f)
            return {};
    }
    return std::string(name) + std::string(kPlistSuffix);
}

FileStamp stampFrom(const struct stat& st) {
    return {true, st.st_dev, st.st_ino, st.st_size,
            int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// Holds a file descriptor and closes it.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::optional<std::string> readAll(int fd, off_t expected) {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(expected));
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return bytes;
        bytes.append(buffer, static_cast<size_t>(n));
        if (static_cast<off_t>(bytes.size()) > kMaxFileSize) {
            errno = EFBIG;
            return std::nullopt;
        }
    }
}

FileStamp stampAt(const std::filesystem::path& path) {
    struct stat st {};
    // A link that leads nowhere readable (a loop) is still a file that is there.
    if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || ::lstat(path.c_str(), &st) != 0))
        return {};
    return stampFrom(st);
}

}  // namespace

// What a domain's file held when read.
struct PreferenceFileContent {
    bool exists = false;
    bool unreadable = false;  // there, but could not be opened
    int error = 0;            // why it could not be opened
    bool broken = false;      // read, but not a property-list dictionary
    off_t tooLarge = 0;       // the size of a file over the cap, which is not read
    // A damaged file moved out of the way under this name (its folder's), and why.
    std::string setAsideAs;
    std::string setAsideReason;
    FileStamp stamp;
    PrefValue::Dictionary values;
};

namespace {

// Moves a damaged preferences file out of the way, keeping its bytes: "<name>.damaged", or
// "<name>.damaged 2" and on when taken. Only the file that was read (`st`) moves, never one put in
// its place meanwhile. The new name, or empty when it stays.
std::string setAside(const std::filesystem::path& path, const struct stat& st) {
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)
        return {};
    for (int number = 1; number <= 100; ++number) {
        std::string name = path.filename().string() + ".damaged";
        if (number > 1)
            name += " " + std::to_string(number);
        const std::filesystem::path aside = path.parent_path() / name;
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return name;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

PreferenceFileContent readDomainFile(const std::filesystem::path& path) {
    PreferenceFileContent c;
    // Without O_NONBLOCK a FIFO named like the domain would hold the reader (and the folder's
    // lock) until someone writes into it.
    Fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd < 0) {
        if (errno == ENOENT)
            return c;
        c.error = errno;
        c.exists = true;
        c.unreadable = true;
        c.stamp = stampAt(path);
        return c;
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0)
        return c;
    c.exists = true;
    c.stamp = stampFrom(st);
    // Only a regular file is read; anything else (a FIFO, a device, a folder) is broken and left
    // where it is. A regular file that is not a property-list dictionary, or is over the cap (also
    // one that grows past it while read), is damaged: it is set aside and the domain starts from
    // its defaults.
    if (!S_ISREG(st.st_mode)) {
        c.broken = true;
        return c;
    }
    std::optional<std::string> bytes;
    if (st.st_size <= kMaxFileSize) {
        bytes = readAll(file.fd, st.st_size);
        if (!bytes && errno != EFBIG) {
            c.error = errno;
            c.unreadable = true;
            return c;
        }
    }
    if (bytes) {
        auto content = sim::decodePlist(*bytes);
        if (content && content->asDictionary()) {
            c.values = std::move(*content->asDictionary());
            return c;
        }
        c.setAsideReason = "it is not a property-list dictionary";
    } else {
        c.tooLarge = std::max<off_t>(st.st_size, kMaxFileSize + 1);
        c.setAsideReason = "it holds " + std::to_string(c.tooLarge) + " bytes, more than the " +
                           std::to_string(kMaxFileSize >> 20) + " MiB a preferences file may hold";
    }
    c.setAsideAs = setAside(path, st);
    if (c.setAsideAs.empty()) {
        // It could not be moved: it reads as empty, and is kept as long as it cannot be read.
        c.broken = !c.tooLarge;
        c.unreadable = c.tooLarge != 0;
        return c;
    }
    c.exists = false;
    c.stamp = {};
    return c;
}

// At most this many writes wait for the disk; a caller that writes faster than the disk takes
// them waits for room rather than filling memory.
constexpr size_t kMaxQueued = 256;

}  // namespace

void PreferenceEdit::apply(PrefValue::Dictionary& to, bool& exists) const {
    switch (kind) {
        case Kind::set:
            to.insert_or_assign(key, value);
            exists = true;
            break;
        case Kind::remove:
            if (auto it = to.find(key); it != to.end())
                to.erase(it);
            break;
        case Kind::replace:
            to = values;
            exists = true;
            break;
        case Kind::removeDomain:
            to.clear();
            exists = false;
            break;
    }
}

void PreferenceDomain::setValues(PrefValue::Dictionary values) {
    values_ = std::move(values);
    index_.clear();
    index_.reserve(values_.size());
    for (const auto& [key, value] : values_)
        index_.emplace(key, &value);
}

bool PreferenceDomain::setValue(std::string_view key, PrefValue value) {
    if (auto it = values_.find(key); it != values_.end()) {
        if (it->second == value)
            return false;
        it->second = std::move(value);
        return true;
    }
    auto node = values_.emplace(std::string(key), std::move(value)).first;
    index_.emplace(node->first, &node->second);
    return true;
}

bool PreferenceDomain::eraseValue(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end())
        return false;
    index_.erase(std::string_view(it->first));
    values_.erase(it);
    return true;
}

PreferenceStore& PreferenceStore::shared() {
    // Kept for the whole process: domain handles point into it, also from other threads while
    // the process ends.
    static PreferenceStore* store = new PreferenceStore();
    return *store;
}

PreferenceStore::PreferenceStore() {
    // The end of the process waits for the writes still queued. A forked child lets go of the
    // parent's writer and of the folder's lock it may have inherited.
    std::atexit([] { shared().flush(); });
    ::pthread_atfork([] { shared().forkPrepare(); }, [] { shared().forkParent(); },
                     [] { shared().forkChild(); });
}

void PreferenceStore::forkPrepare() {
    forkGuard_.lock();
    mutex_.lock();
    stampMutex_.lock();
}

void PreferenceStore::forkParent() {
    stampMutex_.unlock();
    mutex_.unlock();
    forkGuard_.unlock();
}

void PreferenceStore::forkChild() {
    if (writerLockFd_ >= 0)
        ::close(writerLockFd_);
    writerLockFd_ = -1;
    // The writer thread and the waits on it stay behind in the parent; the parent writes what
    // was queued.
    writer_ = nullptr;
    // The parent's writer may have been waiting for the mutex; no one here waits.
    writerWaiting_.store(0);
    jobs_.clear();
    queuedWork_.end();
    for (auto& [name, d] : domains_)
        d->writingStamp = {};  // the writer that set it stayed in the parent
    stampMutex_.unlock();
    mutex_.unlock();
    forkGuard_.unlock();
}

void PreferenceStore::configure() {
    configured_ = true;
    // Without a folder set, the preferences live in the simulated home in use.
    folder_ = sim::currentHome().preferences();
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    startWatching();
}

void PreferenceStore::setFolder(const std::filesystem::path& folder, bool watchForChanges) {
    std::unique_lock lock(mutex_);
    // What was asked of the old folder goes there first.
    while (!jobs_.empty() && writer_)
        writer_->done.wait(lock);
    configured_ = true;
    ++folderGeneration_;
    stopWatching();
    folder_ = folder;
    reportedNoFolder_ = false;
    for (auto& [name, d] : domains_) {
        d->loaded = false;
        d->retired = false;
        d->setValues({});
        d->reportedBroken = {};
        d->stamp = {};
        d->fileValues.reset();
        d->fileExists = false;
        d->unreadable = false;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (watchForChanges)
        startWatching();
}

void PreferenceStore::startWatching() {
    if (folder_.empty())
        return;
    watchFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watchFd_ < 0)
        return;
    // A write by another process ends either in a rename into the folder (atomic replace) or in
    // closing a file written in place; a removal or a new file changes the domain too.
    uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_DELETE_SELF |
                    IN_MOVE_SELF | IN_ONLYDIR;
    if (::inotify_add_watch(watchFd_, folder_.c_str(), mask) < 0) {
        report("Cannot watch the preferences folder " + folder_.string() + ": " + std::strerror(errno));
        ::close(watchFd_);
        watchFd_ = -1;
        return;
    }
    watchPending_ = true;
}

void PreferenceStore::joinRunLoop() {
    watchPending_ = false;
    RunLoop::main().async([this, generation = watchGeneration_] {
        std::lock_guard lock(mutex_);
        if (generation == watchGeneration_ && watchFd_ >= 0 && !watchSource_)
            watchSource_ = RunLoop::main().addFdSource(watchFd_, [this] { handleFolderEvents(); });
    });
}

void PreferenceStore::stopWatching() {
    ++watchGeneration_;
    if (watchSource_) {
        watchSource_->cancel();
        watchSource_.reset();
    }
    if (watchFd_ >= 0) {
        ::close(watchFd_);
        watchFd_ = -1;
    }
}

std::filesystem::path PreferenceStore::folder() {
    std::lock_guard lock(mutex_);
    prepare();
    return folder_;
}

std::filesystem::path PreferenceStore::fileOf(std::string_view domain) {
    std::string file = fileNameOf(domain);
    if (file.empty())
        return {};
    return folder() / file;
}

void PreferenceStore::retire(PreferenceDomain& d) {
    std::lock_guard lock(mutex_);
    d.retired = true;
}

void PreferenceStore::setReporter(std::function<void(const std::string&)> reporter) {
    std::lock_guard lock(mutex_);
    reporter_ = std::move(reporter);
}

void PreferenceStore::report(const std::string& message) {
    if (reporter_)
        reporter_(message);
    else
        std::cerr << "Corvalen: " << message << std::endl;
}

PreferenceDomain* PreferenceStore::domain(std::string_view name) {
    auto lock = lockForCaller();
    auto it = domains_.find(name);
    if (it == domains_.end()) {
        auto d = std::make_unique<PreferenceDomain>();
        d->name = std::string(name);
        d->fileName = fileNameOf(name);
        it = domains_.emplace(d->name, std::move(d)).first;
    }
    return it->second.get();
}

FileStamp PreferenceStore::stampOf(const PreferenceDomain& d) const {
    if (d.fileName.empty() || folder_.empty())
        return {};
    return stampAt(folder_ / d.fileName);
}

void PreferenceStore::ensureLoaded(PreferenceDomain& d) {
    if (!d.loaded)
        load(d);
}

void PreferenceStore::load(PreferenceDomain& d) {
    d.loaded = true;
    d.exists = false;
    d.unreadable = false;
    d.stamp = {};
    d.fileValues.reset();
    d.fileExists = false;
    d.setValues({});
    if (d.fileName.empty())
        return;
    if (folder_.empty()) {
        if (!reportedNoFolder_) {
            reportedNoFolder_ = true;
            report("No preferences folder is set; preferences read as empty and are not saved.");
        }
        return;
    }
    noteFile(d, readDomainFile(folder_ / d.fileName));
    applyQueued(d);
}

void PreferenceStore::noteFile(PreferenceDomain& d, PreferenceFileContent content) {
    d.stamp = content.stamp;
    d.fileExists = content.exists;
    d.unreadable = content.unreadable;
    d.fileValues = std::make_shared<const PrefValue::Dictionary>(std::move(content.values));
    std::filesystem::path path = folder_ / d.fileName;
    if (!content.setAsideAs.empty()) {
        report("Preferences file " + path.string() + " could not be read: " + content.setAsideReason +
               ". It was set aside as " + content.setAsideAs + " and the domain starts from its defaults.");
        return;
    }
    if (!content.unreadable && !content.broken)
        return;
    // A broken file that is not a regular one reads as an empty domain and stays as it is until
    // this domain is written; one that cannot be read is never replaced. Each version of the file
    // is reported once.
    if (d.reportedBroken == d.stamp)
        return;
    d.reportedBroken = d.stamp;
    if (content.tooLarge)
        report("Cannot read preferences file " + path.string() + ": " + content.setAsideReason +
               "; it reads as empty and is not replaced.");
    else if (content.unreadable)
        report("Cannot read preferences file " + path.string() + ": " + std::strerror(content.error) +
               "; it reads as empty and is not replaced.");
    else
        report("Preferences file " + path.string() +
               " is not a property-list dictionary; it reads as empty until the domain is written.");
}

void PreferenceStore::applyQueued(PreferenceDomain& d) {
    PrefValue::Dictionary values = d.fileValues ? *d.fileValues : PrefValue::Dictionary{};
    bool exists = d.fileExists;
    for (const auto& job : jobs_) {
        if (job.domain == &d)
            for (const auto& edit : job.edits)
                edit.apply(values, exists);
    }
    d.setValues(std::move(values));
    d.exists = exists;
}

bool PreferenceStore::mayReplace(PreferenceDomain& d) {
    // The file may have been replaced by a readable one since it was read.
    if (d.unreadable && stampOf(d) != d.stamp)
        load(d);
    if (!d.unreadable)
        return true;
    report("Cannot write preferences file " + (folder_ / d.fileName).string() +
           ": it exists but cannot be read, so writing it would lose its keys.");
    return false;
}

bool PreferenceStore::mayWrite(const PreferenceDomain& d, const PrefValue& value) {
    if (auto problem = sim::unwritableReason(value)) {
        report("Cannot write preferences file " + (folder_ / d.fileName).string() + ": " + *problem + ".");
        return false;
    }
    return true;
}

void PreferenceStore::removeStaleTemporaries(const std::string& fileName, int folderFd) {
    int listFd = ::dup(folderFd);
    if (listFd < 0)
        return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    // Taken whole before removing anything, as removing while reading may skip entries.
    const std::string prefix = temporaryPrefix(fileName);
    std::vector<std::string> stale;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        if (name.size() == prefix.size() + kTemporaryRandomLength && name.starts_with(prefix))
            stale.emplace_back(name);
    }
    ::closedir(dir);
    for (const auto& name : stale)
        ::unlinkat(folderFd, name.c_str(), 0);
}

std::optional<FileStamp> PreferenceStore::writeFile(PreferenceDomain& d, const std::filesystem::path& folder,
                                                    const PrefValue::Dictionary& values, int folderFd,
                                                    std::string& problem) {
    const std::filesystem::path path = folder / d.fileName;
    auto bytes = sim::encodePlist(PrefValue(values), sim::PlistFormat::binary, &problem);
    if (!bytes) {
        problem = "Cannot write preferences file " + path.string() + ": " + problem + ".";
        return std::nullopt;
    }
    removeStaleTemporaries(d.fileName, folderFd);
    std::string temp =
        (folder / (temporaryPrefix(d.fileName) + std::string(kTemporaryRandomLength, 'X'))).string();
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    bool ok = fd >= 0;
    Fd file(fd);
    struct stat st {};
    ok = ok && ::fchmod(fd, 0600) == 0 && writeAll(fd, *bytes) && sim::flushToDisk(fd, temp) &&
         ::fstat(fd, &st) == 0;
    if (ok) {
        // The watch may see the new file before the writer records it: it is ours.
        std::lock_guard lock(stampMutex_);
        d.writingStamp = stampFrom(st);
    }
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        problem = "Cannot write preferences file " + path.string() + ": " + std::strerror(errno);
        if (fd >= 0)
            ::unlink(temp.c_str());
        return std::nullopt;
    }
    return stampFrom(st);
}

bool PreferenceStore::modify(PreferenceDomain& d, PreferenceEdit edit) {
    auto lock = lockForCaller();
    waitForRoom(lock);
    prepare();
    if (d.fileName.empty() || folder_.empty() || d.retired)
        return false;
    if (edit.kind == PreferenceEdit::Kind::set && !sim::isWritableKey(edit.key)) {
        report("Cannot write preferences file " + (folder_ / d.fileName).string() +
               ": a key is not valid UTF-8 or holds a NUL character.");
        return false;
    }
    if (edit.kind == PreferenceEdit::Kind::set && !mayWrite(d, edit.value))
        return false;
    ensureLoaded(d);
    if (!mayReplace(d))
        return false;
    bool changed = edit.kind == PreferenceEdit::Kind::set ? d.setValue(edit.key, edit.value) || !d.exists
                                                          : d.eraseValue(edit.key);
    if (!changed)
        return true;
    if (edit.kind == PreferenceEdit::Kind::set)
        d.exists = true;
    enqueue(d, std::move(edit));
    return true;
}

bool PreferenceStore::replace(PreferenceDomain& d, const std::optional<PrefValue::Dictionary>& values) {
    auto lock = lockForCaller();
    waitForRoom(lock);
    prepare();
    if (d.fileName.empty() || folder_.empty() || (d.retired && values))
        return false;
    if (!values) {
        // The domain reads as gone at once, whatever its file held.
        d.loaded = true;
        d.exists = false;
        d.setValues({});
        enqueue(d, {.kind = PreferenceEdit::Kind::removeDomain});
        return true;
    }
    if (!mayWrite(d, PrefValue(*values)))
        return false;
    ensureLoaded(d);
    if (!mayReplace(d))
        return false;
    d.setValues(*values);
    d.exists = true;
    enqueue(d, {.kind = PreferenceEdit::Kind::replace, .values = *values});
    return true;
}

void PreferenceStore::waitForRoom(std::unique_lock<std::mutex>& lock) {
    while (jobs_.size() >= kMaxQueued && writer_)
        writer_->done.wait(lock);
}

void PreferenceStore::enqueue(PreferenceDomain& d, PreferenceEdit edit) {
    if (!writer_) {
        writer_ = new Writer;
        writer_->thread = startThread([this, writer = writer_] { runWriter(writer); });
        writer_->thread.detach();
    }
    if (jobs_.empty())
        queuedWork_ = RealWork(RunLoop::main());
    // A domain's waiting job takes the new edit in place of any it makes pointless, so the queue
    // holds at most one waiting job per domain of at most one edit per key.
    for (auto job = jobs_.rbegin(); job != jobs_.rend(); ++job) {
        if (job->domain != &d || job->writing)
            continue;
        auto& edits = job->edits;
        if (edit.kind == PreferenceEdit::Kind::replace || edit.kind == PreferenceEdit::Kind::removeDomain)
            edits.clear();
        else
            std::erase_if(edits, [&](const PreferenceEdit& e) {
                return (e.kind == PreferenceEdit::Kind::set || e.kind == PreferenceEdit::Kind::remove) &&
                       e.key == edit.key;
            });
        edits.push_back(std::move(edit));
        return;
    }
    // The writer sleeps only while nothing is queued.
    const bool wasEmpty = jobs_.empty();
    jobs_.push_back({&d, {}});
    jobs_.back().edits.push_back(std::move(edit));
    if (wasEmpty)
        writer_->wake.notify_one();
}

bool PreferenceStore::flush() {
    std::unique_lock lock(mutex_);
    while (!jobs_.empty() && writer_)
        writer_->done.wait(lock);
    return !std::exchange(failedSinceFlush_, false);
}

void PreferenceStore::WriterSide::lock() {
    store->writerWaiting_.store(1, std::memory_order_release);
    // A caller holds the mutex for a moment only: the writer waits for it on the processor it
    // has, as falling asleep for it costs a wake-up, which takes milliseconds on a busy machine.
    bool locked = false;
    for (int i = 0; i < 4096 && !(locked = store->mutex_.try_lock()); ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    if (!locked)
        store->mutex_.lock();
    store->writerWaiting_.store(0, std::memory_order_release);
    store->writerWaiting_.notify_all();
}

void PreferenceStore::runWriter(Writer* writer) {
    WriterSide side{this};
    std::unique_lock lock(side);
    for (;;) {
        writer->wake.wait(lock, [&] { return !jobs_.empty(); });
        writeQueuedJobs(lock);
        if (jobs_.empty())
            queuedWork_.end();
        writer->done.notify_all();
    }
}

// One domain's part of a pass of the writer: its edits, what was known of its file when they were
// taken, and what came of writing them.
struct PreferenceStore::PassItem {
    PreferenceDomain* domain;
    std::vector<const PreferenceEdit*> edits;
    FileStamp known;
    std::shared_ptr<const PrefValue::Dictionary> knownValues;
    bool knownExists = false, knownUnreadable = false;
    std::optional<PreferenceFileContent> fresh;
    std::optional<FileStamp> written;
    PrefValue::Dictionary next;
    bool nextExists = false;
    std::string problem;
};

void PreferenceStore::writeQueuedJobs(std::unique_lock<WriterSide>& lock) {
    const std::filesystem::path folder = folder_;
    const uint64_t generation = folderGeneration_;
    lock.unlock();
    int lockFd = -1;
    {
        std::lock_guard guard(forkGuard_);
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        lockFd = writerLockFd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    bool locked = lockFd >= 0;
    while (locked && ::flock(lockFd, LOCK_EX) != 0)
        locked = errno == EINTR;
    auto unlockFolder = [&] {
        std::lock_guard guard(forkGuard_);
        if (lockFd >= 0)
            ::close(lockFd);  // closing releases the lock
        writerLockFd_ = -1;
    };
    lock.lock();
    if (generation != folderGeneration_ || jobs_.empty()) {
        // The folder changed meanwhile: the caller starts again with the new one.
        lock.unlock();
        unlockFolder();
        lock.lock();
        return;
    }

    // Everything queued now goes into this pass, each domain's edits in the order asked. The jobs
    // stay queued, and in place, while the file work runs: a reload of a domain meanwhile still
    // applies them, and callers only add jobs behind them.
    const size_t count = jobs_.size();
    std::vector<PassItem> items;
    for (size_t i = 0; i < count; ++i) {
        Job& job = jobs_[i];
        job.writing = true;
        auto item = std::find_if(items.begin(), items.end(),
                                 [&](const PassItem& it) { return it.domain == job.domain; });
        if (item == items.end()) {
            PreferenceDomain& d = *job.domain;
            item = items.insert(items.end(), PassItem{.domain = &d,
                                                      .known = d.stamp,
                                                      .knownValues = d.fileValues,
                                                      .knownExists = d.fileExists,
                                                      .knownUnreadable = d.unreadable});
        }
        for (const auto& edit : job.edits)
            item->edits.push_back(&edit);
    }
    lock.unlock();

    bool changedFolder = false;
    for (auto& item : items) {
        const std::filesystem::path path = folder / item.domain->fileName;
        if (!locked) {
            item.problem = "Cannot write preferences file " + path.string() +
                           ": the preferences folder cannot be locked.";
            continue;
        }
        // Another process may have written the domain since it was read.
        bool unreadable = item.knownUnreadable;
        if (stampAt(path) == item.known) {
            item.next = item.knownValues ? *item.knownValues : PrefValue::Dictionary{};
            item.nextExists = item.knownExists;
        } else {
            item.fresh = readDomainFile(path);
            item.next = item.fresh->values;
            item.nextExists = item.fresh->exists;
            unreadable = item.fresh->unreadable;
        }
        if (unreadable && item.edits.front()->kind != PreferenceEdit::Kind::removeDomain) {
            item.problem = "Cannot write preferences file " + path.string() +
                           ": it exists but cannot be read, so writing it would lose its keys.";
            continue;
        }
        for (const auto* edit : item.edits)
            edit->apply(item.next, item.nextExists);
        if (item.nextExists) {
            item.written = writeFile(*item.domain, folder, item.next, lockFd, item.problem);
        } else if (::unlink(path.c_str()) == 0 || errno == ENOENT) {
            item.written = FileStamp{};
        } else {
            item.problem = "Cannot remove preferences file " + path.string() + ": " + std::strerror(errno);
        }
        changedFolder = changedFolder || item.written;
    }
    // One sync of the folder makes every rename and removal of the pass last.
    if (changedFolder)
        sim::flushToDisk(lockFd, folder);

    lock.lock();
    for (auto& item : items) {
        PreferenceDomain& d = *item.domain;
        if (generation == folderGeneration_) {
            if (item.fresh)
                noteFile(d, std::move(*item.fresh));
            if (item.written) {
                d.stamp = *item.written;
                d.fileValues = std::make_shared<const PrefValue::Dictionary>(std::move(item.next));
                d.fileExists = item.nextExists;
                d.unreadable = false;
            }
        }
        if (!item.problem.empty()) {
            report(item.problem);
            failedSinceFlush_ = true;
            ++d.failedWrites;
        }
        std::lock_guard stampLock(stampMutex_);
        d.writingStamp = {};
    }
    jobs_.erase(jobs_.begin(), jobs_.begin() + static_cast<std::ptrdiff_t>(count));
    // Another process changed a file: the values held follow it, with what is still queued on
    // top. After a failed write the values held stay until the domain is read again.
    for (auto& item : items) {
        PreferenceDomain& d = *item.domain;
        if (item.fresh && d.loaded && generation == folderGeneration_) {
            if (item.written)
                applyQueued(d);
            else
                d.loaded = false;
        }
    }
    lock.unlock();
    unlockFolder();
    lock.lock();
}

void PreferenceStore::synchronize(PreferenceDomain& d) {
    auto lock = lockForCaller();
    prepare();
    if (d.loaded && changedElsewhere(d))
        d.loaded = false;
}

bool PreferenceStore::changedElsewhere(const PreferenceDomain& d) const {
    FileStamp now = stampOf(d);
    std::lock_guard lock(stampMutex_);
    return now != d.stamp && (d.writingStamp == FileStamp{} || now != d.writingStamp);
}

void PreferenceStore::handleFolderEvents() {
    std::lock_guard lock(mutex_);
    if (watchFd_ < 0)
        return;
    alignas(inotify_event) char buffer[8192];
    bool all = false;
    for (;;) {
        ssize_t n = ::read(watchFd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                all = true;
                continue;
            }
            if (event->len == 0)
                continue;
            std::string_view file(event->name);
            for (auto& [name, d] : domains_) {
                // Our own writes leave the stamp we recorded; only another writer's change
                // makes the values stale. A reload keeps the writes still queued.
                if (d->loaded && d->fileName == file && changedElsewhere(*d))
                    d->loaded = false;
            }
        }
    }
    if (all) {
        for (auto& [name, d] : domains_)
            d->loaded = false;
    }
}

}  // namespace mac
