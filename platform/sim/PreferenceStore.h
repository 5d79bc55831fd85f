#pragma once

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/PrefValue.h"
#include "platform/RunLoop.h"

namespace mac {

// What identifies one version of a domain's file: a change by another process gives a new inode
// (atomic replace) or a new modification time or size (edit in place).
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// A domain as the store holds it. Everything but the names is guarded by the store's mutex.
struct PreferenceDomain {
    std::string name;
    std::string fileName;  // empty for a name that cannot name a domain
    bool loaded = false;   // `values` reflects the file of `stamp`
    bool exists = false;   // the file was there when last read
    // The file is there but could not be read (no permission, ...): it is never replaced, as
    // its keys are unknown.
    bool unreadable = false;
    // Removed for good (by an uninstall): every later write is refused until the folder changes.
    bool retired = false;
    FileStamp stamp;
    FileStamp reportedBroken;  // the broken file last reported, so each is reported once

    const PrefValue::Dictionary& values() const { return values_; }
    void setValues(PrefValue::Dictionary values);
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
        std::lock_guard lock(mutex_);
        prepare();
        ensureLoaded(d);
        return read(static_cast<const PreferenceDomain&>(d));
    }
    // Changes the domain and writes it: `change` edits a copy of the values and answers whether
    // anything changed. The file is read again first when another process changed it.
    bool modify(PreferenceDomain& d, const std::function<bool(PrefValue::Dictionary&)>& change);
    // Replaces the whole domain, or removes it (and its file) when given nothing.
    bool replace(PreferenceDomain& d, const std::optional<PrefValue::Dictionary>& values);
    void synchronize(PreferenceDomain& d);
    // Refuses every later write to the domain.
    void retire(PreferenceDomain& d);

    // Drains the folder watch: forgets the values of every domain whose file changed.
    void handleFolderEvents();

  private:
    PreferenceStore() = default;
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
    bool mayReplace(const PreferenceDomain& d);
    bool writeFile(PreferenceDomain& d, const PrefValue::Dictionary& values, int folderFd);
    // Removes what interrupted writes of the domain left behind. Called with the folder locked,
    // when no other writer can be midway.
    void removeStaleTemporaries(const PreferenceDomain& d, int folderFd);
    void report(const std::string& message);
    // Watches the folder for changes by other processes. The watch reaches the main run loop
    // through its queue, from any thread; changes made meanwhile wait in the watch.
    void startWatching();
    void stopWatching();

    std::mutex mutex_;
    bool configured_ = false;
    std::filesystem::path folder_;
    bool reportedNoFolder_ = false;
    std::map<std::string, std::unique_ptr<PreferenceDomain>, std::less<>> domains_;
    std::function<void(const std::string&)> reporter_;
    int watchFd_ = -1;
    FdSourceRef watchSource_;
    bool watchPending_ = false;     // a new watch waits to join the main run loop
    uint64_t watchGeneration_ = 0;  // tells a queued registration that its watch was replaced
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
// Receives the one-line reports of broken preference files; the default writes to stderr.
inline void setPreferencesReporter(std::function<void(const std::string&)> reporter) {
    PreferenceStore::shared().setReporter(std::move(reporter));
}

}  // namespace sim
}  // namespace mac
