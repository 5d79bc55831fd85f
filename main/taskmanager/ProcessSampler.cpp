/*
 * Samples processes, derives their CPU shares from the growth of their processor time between
 * passes, and groups them by bundle or name. A pass has three steps: `surroundings` collects on
 * the main thread what has to come from there, `measure` computes shares and sums on either
 * thread, and `finish` adds names, icons and the responding state on the main thread. The first
 * pass has no earlier reading to compare with, so its shares are zero. Probes for hung
 * applications run beside the passes on their own queue, and their answers show up in a later
 * pass. Work that returns to the main thread reaches the sampler through a weak reference to
 * `self_`.
 */
#include "main/taskmanager/ProcessSampler.h"

#include <algorithm>

#include "main/taskmanager/ProcessRows.h"
#include "platform/Accessibility.h"
#include "platform/RunLoop.h"
#include "platform/Utf8.h"
#include "platform/WindowList.h"

namespace cv {

namespace {

// Every ".app" taken out of a display name.
std::string withoutAppSuffixes(std::string name) {
    // The search starts over after each removal, so a ".app" that forms when the text closes up
    // goes as well: "x.a.apppp" becomes "x.app", then "x".
    for (size_t at; (at = name.find(".app")) != std::string::npos;)
        name.erase(at, 4);
    return name;
}

}  // namespace

// `cores_` is a divisor in `measure`, so a count of zero or less becomes 1. `self_` is a shared
// box around the raw pointer: queued blocks hold it weakly and can tell whether the sampler still
// exists.
ProcessSampler::ProcessSampler(const mac::ProcessStatistics& statistics, int cores)
    : statistics_(statistics),
      cores_(cores > 0 ? cores : 1),
      self_(std::make_shared<ProcessSampler*>(this)),
      checkQueue_(std::make_unique<mac::DispatchQueue>("com.corvalen.task-manager.responding")),
      sampleQueue_(std::make_unique<mac::DispatchQueue>("com.corvalen.task-manager.sampler")) {}

// The pointer is cleared first, so blocks already waiting on the main run loop find nothing to
// call. The queues are then drained while the mutex and the maps that a running pass uses are
// still alive.
ProcessSampler::~ProcessSampler() {
    *self_ = nullptr;
    sampleQueue_.reset();  // waits for a pass in progress, which reads this sampler
    checkQueue_.reset();   // waits for a probe in progress
}

std::vector<ProcessSampler::Raw> ProcessSampler::rawProcesses(const mac::ProcessStatistics& statistics) {
    return rawProcesses(statistics, statistics.listAllPids());
}

std::vector<ProcessSampler::Raw> ProcessSampler::rawProcesses(const mac::ProcessStatistics& statistics,
                                                              const std::vector<int32_t>& pids) {
    std::vector<Raw> out;
    out.reserve(pids.size());
    const uint32_t uid = statistics.currentUid();
    const mac::Timebase timebase = statistics.timebase();
    // The denominator is kept from zero because every processor time below is divided by it.
    const uint64_t denom = timebase.denom == 0 ? 1 : timebase.denom;
    for (int32_t pid : pids) {
        if (pid < 1)
            continue;
        // A pid without a record is dropped, so the result can be shorter than `pids`. Callers
        // must match readings by `Raw::pid`, not by position.
        auto record = statistics.record(pid, uid);
        if (!record)
            continue;
        const mac::ProcessBsdInfo* info = &record->info;
        const mac::ProcessResourceUsage* usage = &record->usage;
        Raw raw;
        raw.pid = pid;
        raw.path = mac::repairedUtf8(record->path.value_or(""));
        size_t slash = raw.path.rfind('/');
        raw.name = slash == std::string::npos ? raw.path : raw.path.substr(slash + 1);
        // Without a usable path the kernel's own name stands in, cut at the first NUL or after 32
        // bytes. When there is no NUL, `find` returns the largest size and the minimum picks 32.
        if (raw.name.empty())
            raw.name = mac::repairedUtf8(info->name.substr(0, std::min(info->name.find('\0'), size_t(32))));
        // Converts ticks to nanoseconds, multiplying first so that the division loses less. With a
        // timebase of 125/3, 24 ticks give 24 * 125 / 3 = 1000 ns.
        raw.cpuTime = (usage->userTime + usage->systemTime) * timebase.numer / denom;
        raw.memory = info->zombie ? 0 : usage->physFootprint;
        raw.startTime = info->startTime;
        // At least one thread, because `measure` uses this count as the ceiling of the share: zero
        // would hide all CPU use.
        raw.threads = std::max<uint32_t>(1, usage->threadCount);
        raw.exited = info->zombie;
        out.push_back(std::move(raw));
    }
    return out;
}

// The first ".app/" decides, so a nested helper counts towards its outer application:
// "/Applications/A.app/Contents/B.app/Contents/MacOS/b" gives "/Applications/A.app".
std::optional<std::string> ProcessSampler::appBundle(const std::string& path) {
    if (size_t at = path.find(".app/"); at != std::string::npos)
        return path.substr(0, at) + ".app";
    if (path.ends_with(".app"))
        return path;
    return std::nullopt;
}

std::map<int32_t, int> ProcessSampler::windowCounts() {
    std::map<int32_t, int> counts;
    for (const mac::WindowInfo& w : mac::copyWindowList(mac::WindowListOption::excludeDesktopElements))
        if (w.layer == 0 && w.bounds.width() >= 120 && w.bounds.height() >= 80)
            ++counts[w.ownerPid];
    return counts;
}

std::vector<ProcessGroup> ProcessSampler::sample(double now) {
    Surroundings around = surroundings();
    std::vector<Raw> raws = rawProcesses(statistics_, statistics_.otherPids());
    // The readings taken on the main thread go last, so they come after the others in each group's
    // `pids`, and a group without a main process takes its first pid from the others if it can.
    raws.insert(raws.end(), around.mainRaws.begin(), around.mainRaws.end());
    std::vector<Entry> entries = measure(std::move(raws), around);
    return finish(std::move(entries), around, now);
}

// The block on the queue uses `this` directly because the destructor waits for it. The block on
// the main thread is not waited for, so it has to go through `weak`.
void ProcessSampler::sampleAsync(double now, std::function<void(std::vector<ProcessGroup>)> done) {
    auto around = std::make_shared<Surroundings>(surroundings());
    std::weak_ptr<ProcessSampler*> weak = self_;
    // The queue is emptied before the sampler goes, so the pass may use it directly.
    sampleQueue_->async([this, weak, around, now, done = std::move(done)] {
        std::vector<Raw> raws = rawProcesses(statistics_, statistics_.otherPids());
        raws.insert(raws.end(), around->mainRaws.begin(), around->mainRaws.end());
        // Held by pointer so that the inner block, whose captures are const, can still move the
        // entries into `finish` instead of copying them.
        auto entries = std::make_shared<std::vector<Entry>>(measure(std::move(raws), *around));
        mac::RunLoop::main().async([weak, around, entries, now, done] {
            auto self = weak.lock();
            if (!self || !*self)
                return;
            done((*self)->finish(std::move(*entries), *around, now));
        });
    });
}

ProcessSampler::Surroundings ProcessSampler::surroundings() const {
    Surroundings around;
    for (const mac::RunningApplication& app : mac::Workspace::runningApplications()) {
        if (app.activationPolicy() != mac::ApplicationActivationPolicy::regular || app.isTerminated())
            continue;
        // `apps.size()` is read before the `push_back` below, so it is the index this application
        // is about to get. When two running instances share a bundle path, the later one replaces
        // the earlier.
        if (app.bundlePath())
            around.appsByPath.insert_or_assign(
                *app.bundlePath(), AppAt{around.apps.size(), app.processIdentifier(), app.localizedName()});
        around.apps.push_back(app);
    }
    around.windows = windowCounts();
    around.mainRaws = rawProcesses(statistics_, statistics_.mainThreadPids());
    return around;
}

std::vector<ProcessSampler::Entry> ProcessSampler::measure(std::vector<Raw> raws,
                                                           const Surroundings& around) {
    std::map<int32_t, double> share;
    {
        // `sample` on the main thread and a queued pass may overlap. The lock covers the whole
        // step of reading the old values, computing and storing the new ones; the grouping further
        // down works on locals and needs none.
        std::lock_guard lock(measuring_);
        const uint64_t time = statistics_.uptimeNanoseconds();
        // Zero on the first pass and when the clock has not moved. With an earlier reading
        // present, zero counts as too short a step; on the first pass the other branch runs,
        // stores the readings and yields no shares.
        const double elapsed = lastTime_ != 0 && time > lastTime_ ? static_cast<double>(time - lastTime_) : 0;
        if (lastTime_ != 0 && elapsed < minimumStep * 1e9) {
            // Too short a step to measure: the shares of the last full step stand, and its readings
            // stay the base of the next one.
            for (const Raw& r : raws)
                if (auto s = lastShare_.find(r.pid); s != lastShare_.end())
                    share.insert(*s);
        } else {
            std::map<int32_t, uint64_t> cpuNow;
            double total = 0;
            for (const Raw& r : raws) {
                cpuNow[r.pid] = r.cpuTime;
                auto old = lastCPU_.find(r.pid);
                // A pid seen for the first time has nothing to be compared with. A processor time
                // below the old one means that the pid now belongs to another process, and the
                // unsigned subtraction would wrap.
                if (elapsed > 0 && old != lastCPU_.end() && old->second <= r.cpuTime) {
                    const double delta = static_cast<double>(r.cpuTime - old->second);
                    // A jump of twice the machine's capacity or more is a reused pid, not work.
                    if (delta < elapsed * cores_ * 2) {
                        // A thread runs on one processor at a time, whatever the kernel's ticks say.
                        const double most = std::min<double>(r.threads, cores_) / cores_ * 100;
                        // With 8 cores, 2 s of processor time in a 1 s step is 2 / 1 / 8 * 100 =
                        // 25 %. A process with a single thread is held to 1 / 8 * 100 = 12.5 %.
                        share[r.pid] = std::min(delta / elapsed / cores_ * 100, most);
                        total += share[r.pid];
                    }
                }
            }
            // Together never more than the whole machine.
            if (total > 100)
                for (auto& [pid, value] : share)
                    value *= 100 / total;
            // The map is replaced whole rather than updated, so ended processes drop out. Readings
            // and time have to change together, or the next step would divide by the wrong span.
            lastCPU_ = std::move(cpuNow);
            lastTime_ = time;
            lastShare_ = share;
        }
    }

    std::vector<Entry> entries;
    std::map<std::string, size_t> index;
    std::map<int32_t, uint64_t> memory;
    for (const Raw& r : raws) {
        std::optional<std::string> bundle = appBundle(r.path);
        std::string key = bundle ? *bundle : "proc:" + r.name;
        // The position offered is the one a new entry would get, so `index` is right as soon as
        // the entry is pushed. For a known key nothing is inserted and `it` leads to the existing
        // entry.
        auto [it, added] = index.try_emplace(key, entries.size());
        if (added) {
            Entry e;
            e.key = std::move(key);
            e.bundle = bundle;
            e.name = r.name;
            e.mainPID = r.pid;
            if (bundle)
                if (auto app = around.appsByPath.find(*bundle); app != around.appsByPath.end())
                    e.app = app->second;
            entries.push_back(std::move(e));
        }
        // Taken only after the `push_back` above, which can move the entries in memory.
        Entry& e = entries[it->second];
        e.pids.push_back(r.pid);
        e.startTimes.push_back(r.startTime);
        // Starts out true, so a single living process is enough to make the group count as
        // running.
        e.exited = e.exited && r.exited;
        if (e.app && e.app->pid == r.pid)
            e.mainPID = r.pid;
        memory.try_emplace(r.pid, r.memory);
    }

    for (Entry& e : entries)
        for (int32_t pid : e.pids) {
            if (auto s = share.find(pid); s != share.end())
                e.cpu += s->second;
            e.memory += memory[pid];
            // Windows are summed over all pids of the group, helpers included, but only for a
            // running regular application. Other groups stay at zero.
            if (e.app)
                if (auto w = around.windows.find(pid); w != around.windows.end())
                    e.windows += w->second;
        }
    return entries;
}

std::vector<ProcessGroup> ProcessSampler::finish(std::vector<Entry> entries, const Surroundings& around,
                                                 double now) {
    // Only starts probes. The state read below comes from cycles that have already reported back.
    checkResponding(around.apps, now);

    std::vector<ProcessGroup> groups;
    groups.reserve(entries.size());
    for (Entry& e : entries) {
        ProcessGroup g;
        if (e.bundle) {
            if (e.app && e.app->localizedName)
                e.name = *e.app->localizedName;
            else
                e.name = withoutAppSuffixes(mac::Workspace::displayName(*e.bundle));
            // An icon is fetched once per bundle path and then shared by every later pass, which
            // spares a lookup for each group on the main thread.
            auto cached = iconCache_.find(*e.bundle);
            if (cached == iconCache_.end())
                cached =
                    iconCache_
                        .emplace(*e.bundle,
                                 std::make_shared<const mac::Image>(mac::Workspace::iconForFile(*e.bundle)))
                        .first;
            g.icon = cached->second;
        }
        g.key = std::move(e.key);
        // Escaped last, whichever source the name came from. The key keeps the unescaped text.
        g.name = ProcessRows::shownName(e.name);
        g.cpu = e.cpu;
        g.memory = e.memory;
        g.windows = e.windows;
        g.pids = std::move(e.pids);
        g.startTimes = std::move(e.startTimes);
        g.mainPID = e.mainPID;
        g.isApp = e.app.has_value();
        g.exited = e.exited;
        g.notResponding = g.isApp && notResponding_.count(g.mainPID) > 0;
        // The index belongs to the `apps` of the same `Surroundings` that `measure` was given;
        // entries from another pass must not be mixed in.
        if (e.app)
            g.app = around.apps[e.app->index];
        groups.push_back(std::move(g));
    }
    return groups;
}

void ProcessSampler::checkResponding(const std::vector<mac::RunningApplication>& apps, double now) {
    if (lastRespondingCheck_ && now - *lastRespondingCheck_ <= probeInterval)
        return;
    // Leaves before the time is noted, so the next pass asks again and probing starts soon after
    // permission is granted.
    if (!mac::Accessibility::isProcessTrusted())
        return;
    lastRespondingCheck_ = now;
    std::vector<int32_t> pids;
    // `insert` reports false for a pid whose probe is still out, which keeps a hung application
    // from piling up probes.
    for (const auto& app : apps)
        if (probing_.insert(app.processIdentifier()).second)
            pids.push_back(app.processIdentifier());
    std::weak_ptr<ProcessSampler*> weak = self_;
    checkQueue_->async([weak, pids] {
        std::vector<int32_t> unanswered;
        for (int32_t pid : pids) {
            mac::AXElement app = mac::AXElement::application(pid);
            // Each probe may block for the whole time-out, one after the other: ten hung
            // applications hold this queue for about ten seconds. That is why it runs off the main
            // thread and may outlast the interval between cycles.
            app.setMessagingTimeout(probeTimeout);
            // Only a probe that could not complete counts as unanswered. Another error is still a
            // reply.
            if (app.attribute("AXRole").error() == mac::AXError::cannotComplete)
                unanswered.push_back(pid);
        }
        // The counts and sets are changed on the main thread only, where `finish` reads them, so
        // they need no lock.
        mac::RunLoop::main().async([weak, pids, unanswered] {
            auto self = weak.lock();
            if (!self || !*self)
                return;
            ProcessSampler& sampler = **self;
            std::map<int32_t, int> counts;
            // The map is built afresh, so an application that answered is absent from it and
            // starts again from zero.
            for (int32_t pid : unanswered)
                counts[pid] = (sampler.unanswered_.count(pid) ? sampler.unanswered_[pid] : 0) + 1;
            // Has to come before the loop below, which takes whatever is left in `probing_` as
            // belonging to other cycles.
            for (int32_t pid : pids)
                sampler.probing_.erase(pid);
            // A pid whose earlier probe is still out was skipped by this cycle: it keeps its count.
            for (int32_t pid : sampler.probing_)
                if (auto it = sampler.unanswered_.find(pid); it != sampler.unanswered_.end())
                    counts.insert(*it);
            sampler.unanswered_ = std::move(counts);
            sampler.notResponding_.clear();
            // One missed probe may be a brief stall; a second in a row marks the application as
            // not responding.
            for (const auto& [pid, count] : sampler.unanswered_)
                if (count >= 2)
                    sampler.notResponding_.insert(pid);
        });
    });
}

}  // namespace cv
