#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/PrefValue.h"
#include "platform/RunLoop.h"

namespace mac {

// What identifies one version of a domain's file: a change by another process gives a new inode
// (atomic replace) or a new modification time or size (edit in place).
struct PreferenceFileContent;

struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// One change asked of a domain, kept until it is on disk: a key set or removed, the whole
// domain replaced or the domain removed.
struct PreferenceEdit {
    enum class Kind { set, remove, replace, removeDomain };
    Kind kind;
    std::string key;               // set, remove
    PrefValue value{false};        // set
    PrefValue::Dictionary values;  // replace

    // Applies the edit to a domain's values and whether its file exists.
    void apply(PrefValue::Dictionary& to, bool& exists) const;
};

// A domain as the store holds it. Everything but the names is guarded by the store's mutex.
struct PreferenceDomain {
    std::string name;
    std::string fileName;  // empty for a name that cannot name a domain
    // `values` reflect the file of `stamp` with the edits not yet written applied on top.
    bool loaded = false;
    bool exists = false;  // the domain exists, counting the edits not yet written
    // The file is there but could not be read (no permission, ...): it is never replaced, as
    // its keys are unknown.
    bool unreadable = false;
    // Removed for good (by an uninstall): every later write is refused until the folder changes.
    bool retired = false;
    FileStamp stamp;
    FileStamp reportedBroken;  // the broken file last reported, so each is reported once
    // What the file of `stamp` holds, so that a write need not read it again.
    std::shared_ptr<const PrefValue::Dictionary> fileValues;
    bool fileExists = false;
    // The version of the file the writer is putting in place: our own, not another process's.
    // Guarded by the store's stamp mutex.
    FileStamp writingStamp;
    uint64_t failedWrites = 0;

    const PrefValue::Dictionary& values() const { return values_; }
    void setValues(PrefValue::Dictionary values);
    // Change one key in place; false when that changes nothing.
    bool setValue(std::string_view key, PrefValue value);
    bool eraseValue(std::string_view key);
    // The value under `key`, found through a hash index without allocating.
    const PrefValue* find(std::string_view key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : it->second;
    }

  private:
    PrefValue::Dictionary values_;
    // Points into the nodes of `values_`, which stay put until the values are replaced.
    std::unordered_map<std::string_view, const PrefValue*> index_;
};

// The simulated Mac's preferences: one property-list file per domain in the preferences folder,
// cached in memory, written atomically and watched for changes by other processes.
//
// A write changes the values in memory at once and queues the edit; one writer thread puts the
// queued edits on disk, the edits of one domain in the order asked and folded into one file write
// while they wait (a later write of a key replaces the earlier one still waiting).
// Under the folder's lock it reads the file again when another process changed it and applies
// this process's edits on top, so nothing another process wrote is lost. `flush` waits for the
// queue, and so does the end of the process.
class PreferenceStore {
  public:
    static PreferenceStore& shared();

    // Uses `folder` from now on, creating it if needed, and forgets every value held. With
    // `watchForChanges` the folder is watched for other processes' changes; the watch joins the
    // main run loop in use at the next read or write. A tool that lives for one command needs no
    // watch.
    void setFolder(const std::filesystem::path& folder, bool watchForChanges);
    std::filesystem::path folder();
    std::filesystem::path fileOf(std::string_view domain);
    void setReporter(std::function<void(const std::string&)> reporter);

    PreferenceDomain* domain(std::string_view name);

    // Runs `read` on the domain's values, loading them first when needed.
    template <typename F>
    auto read(PreferenceDomain& d, F&& read) {
        auto lock = lockForCaller();
        prepare();
        ensureLoaded(d);
        return read(static_cast<const PreferenceDomain&>(d));
    }
    // Sets or removes one key: the values held change at once and the file follows on the
    // writer thread. False, after a report where it helps, when the domain cannot be written.
    bool modify(PreferenceDomain& d, PreferenceEdit edit);
    // Replaces the whole domain, or removes it (and its file) when given nothing, in the same
    // order as the other writes.
    bool replace(PreferenceDomain& d, const std::optional<PrefValue::Dictionary>& values);
    void synchronize(PreferenceDomain& d);
    // Refuses every later write to the domain.
    void retire(PreferenceDomain& d);
    // Waits until every write asked so far is on disk or has failed and been reported; false
    // when a write failed since the last flush.
    bool flush();

    // Drains the folder watch: forgets the values of every domain whose file changed.
    void handleFolderEvents();

  private:
    // The writer thread and what it waits on. A forked child has no writer thread: it leaves
    // the parent's to the parent and starts its own when it writes.
    struct Writer {
        std::condition_variable_any wake;  // work was queued
        std::condition_variable done;      // queued work was finished
        std::thread thread;
    };
    // The edits of one domain waiting for one file write. A domain has at most one job that the
    // writer has not started, and a new edit folds into it: the file written holds the latest
    // state, so the disk lags at most one write behind what was reported done.
    struct Job {
        PreferenceDomain* domain;
        std::vector<PreferenceEdit> edits;
        bool writing = false;  // the writer is putting it on disk; it takes no more edits
    };

    PreferenceStore();
    // Takes the mutex for a reader or writer of values. While the writer thread waits for the
    // mutex it goes first: a thread that reads or writes in a loop would otherwise retake the
    // mutex each time the writer is woken for it, and the disk would fall behind for as long.
    std::unique_lock<std::mutex> lockForCaller() {
        while (writerWaiting_.load(std::memory_order_acquire))
            writerWaiting_.wait(1, std::memory_order_acquire);
        return std::unique_lock(mutex_);
    }
    // The mutex as the writer thread takes it: ahead of the callers waiting at `lockForCaller`.
    struct WriterSide {
        PreferenceStore* store;
        void lock();
        void unlock() { store->mutex_.unlock(); }
    };
    // Waits while the queue is full.
    void waitForRoom(std::unique_lock<std::mutex>& lock);
    // Queues an edit the values in memory already hold, starting the writer when needed.
    void enqueue(PreferenceDomain& d, PreferenceEdit edit);
    void runWriter(Writer* writer);
    struct PassItem;
    // Locks the folder, then puts every queued job on disk, one file per domain: the edits are
    // taken once the folder is locked, so each file written holds the latest state there is when
    // the writer can write. Called, and returns, with the mutex held; releases it around the
    // file work.
    void writeQueuedJobs(std::unique_lock<WriterSide>& lock);
    // Makes the values held those of the domain's file with every queued edit applied.
    void applyQueued(PreferenceDomain& d);
    // Records what the domain's file holds, reporting a broken or unreadable one once.
    void noteFile(PreferenceDomain& d, PreferenceFileContent content);
    // Whether the file changed since it was read, other than by the write under way.
    bool changedElsewhere(const PreferenceDomain& d) const;
    void forkPrepare();
    void forkParent();
    void forkChild();
    // Called on every access: takes the folder of the home in use when none was set, and hands
    // a new watch to the main run loop.
    void prepare() {
        if (!configured_)
            configure();
        if (watchPending_)
            joinRunLoop();
    }
    void configure();
    void joinRunLoop();
    void ensureLoaded(PreferenceDomain& d);
    void load(PreferenceDomain& d);
    FileStamp stampOf(const PreferenceDomain& d) const;
    // Whether the domain's file may be replaced: false, after a report, when it could not be read.
    bool mayReplace(PreferenceDomain& d);
    // Whether the file format can hold `value`: false after a report.
    bool mayWrite(const PreferenceDomain& d, const PrefValue& value);
    // Writes the file through a temporary one, without the mutex: the new file's stamp, or
    // nothing with `problem` set.
    std::optional<FileStamp> writeFile(PreferenceDomain& d, const std::filesystem::path& folder,
                                       const PrefValue::Dictionary& values, int folderFd,
                                       std::string& problem);
    // Removes what interrupted writes of the domain left behind. Called with the folder locked,
    // when no other writer can be midway.
    static void removeStaleTemporaries(const std::string& fileName, int folderFd);
    void report(const std::string& message);
    // Watches the folder for changes by other processes. The watch reaches the main run loop
    // through its queue, from any thread; changes made meanwhile wait in the watch.
    void startWatching();
    void stopWatching();

    std::mutex mutex_;
    std::atomic<int> writerWaiting_{0};  // the writer thread waits for `mutex_`
    // Guards the domains' `writingStamp`, which the writer sets midway through a file write
    // without waiting for `mutex_`; taken inside `mutex_` or alone.
    mutable std::mutex stampMutex_;
    bool configured_ = false;
    std::filesystem::path folder_;
    bool reportedNoFolder_ = false;
    std::map<std::string, std::unique_ptr<PreferenceDomain>, std::less<>> domains_;
    std::function<void(const std::string&)> reporter_;
    int watchFd_ = -1;
    FdSourceRef watchSource_;
    bool watchPending_ = false;     // a new watch waits to join the main run loop
    uint64_t watchGeneration_ = 0;  // tells a queued registration that its watch was replaced

    std::deque<Job> jobs_;  // the writer works on the front ones while they stay queued
    Writer* writer_ = nullptr;
    RealWork queuedWork_;            // held while jobs are queued, so virtual time waits for the disk
    uint64_t folderGeneration_ = 0;  // tells the writer that the folder changed under it
    // Held by the writer while it opens or closes the folder's lock, and across a fork, so that
    // a forked child knows the descriptor it inherited and lets go of the lock.
    std::mutex forkGuard_;
    int writerLockFd_ = -1;
    bool failedSinceFlush_ = false;
};

namespace sim {

// Where the simulated Mac keeps its preference files. Until set, the folder is the Preferences
// folder of the simulated home in use (`currentHome()`). An empty path leaves domains empty and
// unwritable.
inline void setPreferencesFolder(const std::filesystem::path& folder, bool watchForChanges = true) {
    PreferenceStore::shared().setFolder(folder, watchForChanges);
}
inline std::filesystem::path preferencesFolder() {
    return PreferenceStore::shared().folder();
}
// The file that holds a domain (empty for a name that cannot name one).
inline std::filesystem::path preferencesFile(std::string_view domain) {
    return PreferenceStore::shared().fileOf(domain);
}
// Waits until every preference write asked so far is on disk.
inline bool flushPreferences() {
    return PreferenceStore::shared().flush();
}
// Receives the one-line reports of broken preference files; the default writes to stderr.
inline void setPreferencesReporter(std::function<void(const std::string&)> reporter) {
    PreferenceStore::shared().setReporter(std::move(reporter));
}

}  // namespace sim
}  // namespace mac
