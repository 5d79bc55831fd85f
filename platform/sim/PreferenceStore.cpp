#include "platform/sim/PreferenceStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <system_error>

#include "platform/Preferences.h"
#include "platform/sim/PlistCodec.h"
#include "platform/sim/SimHome.h"

namespace mac {

namespace {

// A preferences file larger than this is not one; it reads as broken rather than filling memory.
constexpr off_t kMaxFileSize = 64 << 20;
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
        if (static_cast<off_t>(bytes.size()) > kMaxFileSize)
            return std::nullopt;
    }
}

}  // namespace

void PreferenceDomain::setValues(PrefValue::Dictionary values) {
    values_ = std::move(values);
    index_.clear();
    index_.reserve(values_.size());
    for (const auto& [key, value] : values_)
        index_.emplace(key, &value);
}

PreferenceStore& PreferenceStore::shared() {
    // Kept for the whole process: domain handles point into it, also from other threads while
    // the process ends.
    static PreferenceStore* store = new PreferenceStore();
    return *store;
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
    std::lock_guard lock(mutex_);
    configured_ = true;
    stopWatching();
    folder_ = folder;
    reportedNoFolder_ = false;
    for (auto& [name, d] : domains_) {
        d->loaded = false;
        d->retired = false;
        d->setValues({});
        d->reportedBroken = {};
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
    std::lock_guard lock(mutex_);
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
    struct stat st {};
    if (d.fileName.empty() || folder_.empty())
        return {};
    std::filesystem::path path = folder_ / d.fileName;
    // A link that leads nowhere readable (a loop) is still a file that is there.
    if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || ::lstat(path.c_str(), &st) != 0))
        return {};
    return stampFrom(st);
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
    std::filesystem::path path = folder_ / d.fileName;
    // Without O_NONBLOCK a FIFO named like the domain would hold the reader (and the folder's
    // lock) until someone writes into it.
    Fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd < 0) {
        if (errno == ENOENT)
            return;
        int error = errno;
        d.exists = true;
        d.unreadable = true;
        d.stamp = stampOf(d);
        if (d.reportedBroken != d.stamp) {
            d.reportedBroken = d.stamp;
            report("Cannot read preferences file " + path.string() + ": " + std::strerror(error) +
                   "; it reads as empty and is not replaced.");
        }
        return;
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0)
        return;
    d.exists = true;
    d.stamp = stampFrom(st);
    std::optional<PrefValue> content;
    // Only a regular file is read; anything else (a FIFO, a device, a folder) is broken.
    if (S_ISREG(st.st_mode) && st.st_size <= kMaxFileSize) {
        if (auto bytes = readAll(file.fd, st.st_size))
            content = sim::decodePlist(*bytes);
    }
    if (content && content->asDictionary()) {
        d.setValues(*content->asDictionary());
        return;
    }
    // A broken or foreign file reads as an empty domain and stays as it is until this domain is
    // written. Each version of the file is reported once.
    if (d.reportedBroken != d.stamp) {
        d.reportedBroken = d.stamp;
        report("Preferences file " + path.string() +
               " is not a property-list dictionary; it reads as empty until the domain is written.");
    }
}

bool PreferenceStore::mayReplace(const PreferenceDomain& d) {
    if (!d.unreadable)
        return true;
    report("Cannot write preferences file " + (folder_ / d.fileName).string() +
           ": it exists but cannot be read, so writing it would lose its keys.");
    return false;
}

void PreferenceStore::removeStaleTemporaries(const PreferenceDomain& d, int folderFd) {
    int listFd = ::dup(folderFd);
    if (listFd < 0)
        return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    // Taken whole before removing anything, as removing while reading may skip entries.
    const std::string prefix = temporaryPrefix(d.fileName);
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

bool PreferenceStore::writeFile(PreferenceDomain& d, const PrefValue::Dictionary& values, int folderFd) {
    std::string problem;
    auto bytes = sim::encodePlist(PrefValue(values), sim::PlistFormat::binary, &problem);
    if (!bytes) {
        report("Cannot write preferences file " + (folder_ / d.fileName).string() + ": " + problem + ".");
        return false;
    }
    removeStaleTemporaries(d, folderFd);
    std::string temp =
        (folder_ / (temporaryPrefix(d.fileName) + std::string(kTemporaryRandomLength, 'X'))).string();
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    Fd file(fd);
    struct stat st {};
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, *bytes) && ::fsync(fd) == 0 && ::fstat(fd, &st) == 0 &&
              ::rename(temp.c_str(), (folder_ / d.fileName).c_str()) == 0;
    if (!ok) {
        report("Cannot write preferences file " + (folder_ / d.fileName).string() + ": " +
               std::strerror(errno));
        ::unlink(temp.c_str());
        return false;
    }
    ::fsync(folderFd);
    d.stamp = stampFrom(st);
    d.exists = true;
    d.loaded = true;
    return true;
}

// Holds the folder's lock, which orders the read-modify-write of domains among processes.
struct FolderLock {
    int fd = -1;
    explicit FolderLock(const std::filesystem::path& folder) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd);
                fd = -1;
                return;
            }
        }
    }
    ~FolderLock() {
        if (fd >= 0)
            ::close(fd);  // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
};

bool PreferenceStore::modify(PreferenceDomain& d, const std::function<bool(PrefValue::Dictionary&)>& change) {
    std::lock_guard lock(mutex_);
    prepare();
    if (d.fileName.empty() || folder_.empty() || d.retired)
        return false;
    FolderLock folderLock(folder_);
    if (folderLock.fd < 0)
        return false;
    // Another process may have written the domain since the watch last told us.
    if (!d.loaded || stampOf(d) != d.stamp)
        load(d);
    if (!mayReplace(d))
        return false;
    PrefValue::Dictionary next = d.values();
    if (!change(next))
        return true;
    if (!writeFile(d, next, folderLock.fd))
        return false;
    d.setValues(std::move(next));
    return true;
}

bool PreferenceStore::replace(PreferenceDomain& d, const std::optional<PrefValue::Dictionary>& values) {
    std::lock_guard lock(mutex_);
    prepare();
    if (d.fileName.empty() || folder_.empty() || (d.retired && values))
        return false;
    FolderLock folderLock(folder_);
    if (folderLock.fd < 0)
        return false;
    if (values) {
        if (!d.loaded || stampOf(d) != d.stamp)
            load(d);
        if (!mayReplace(d) || !writeFile(d, *values, folderLock.fd))
            return false;
        d.setValues(*values);
        return true;
    }
    if (::unlink((folder_ / d.fileName).c_str()) != 0 && errno != ENOENT)
        return false;
    ::fsync(folderLock.fd);
    d.loaded = true;
    d.exists = false;
    d.stamp = {};
    d.setValues({});
    return true;
}

void PreferenceStore::synchronize(PreferenceDomain& d) {
    std::lock_guard lock(mutex_);
    prepare();
    if (d.loaded && stampOf(d) != d.stamp)
        d.loaded = false;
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
                // makes the values stale.
                if (d->loaded && d->fileName == file && stampOf(*d) != d->stamp)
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
