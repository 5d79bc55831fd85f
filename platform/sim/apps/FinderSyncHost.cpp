/*
 * Runs the Finder Sync extensions that the pluginkit registry elects, each as a child process
 * spoken to in lines of text over its standard input and output. sync() compares the registry with
 * running_: it reaps what has ended, stops what is no longer elected and starts what is missing. A
 * started extension first has to greet with the folders it watches; takeGreeting() is tried from
 * the run loop, from sync() and before requests. Requests go through an outbox that is written
 * without waiting, and replies come through readLine() under a deadline. stop() leaves a dead
 * entry with pid -1 in running_, so loops check the pid and a later sync() sweeps it out.
 */
#include "platform/sim/apps/FinderSyncHost.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/Bundle.h"
#include "platform/RunLoop.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/apps/FinderSyncReply.h"

// Handed to posix_spawn, so an extension starts with this process's environment.
extern char** environ;

namespace mac::sim {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct Enabled {
    std::string identifier;
    fs::path bundle;
};

// The extensions the registry has both registered and elected for use.
std::vector<Enabled> enabledExtensions() {
    // A registry that is absent, unparsable or of the wrong shape yields an empty list, which
    // makes sync() stop the extensions that run.
    std::vector<Enabled> out;
    std::ifstream in(currentHome().system() / "pluginkit.json");
    if (!in)
        return out;
    // With exceptions turned off, bad JSON comes back as a discarded value, which fails the
    // is_object test below.
    json registry = json::parse(in, nullptr, false);
    if (!registry.is_object() || !registry["plugins"].is_array() || !registry["elections"].is_object())
        return out;
    for (const auto& plugin : registry["plugins"]) {
        if (!plugin.is_object() || !plugin["identifier"].is_string() || !plugin["path"].is_string())
            continue;
        std::string id = plugin["identifier"];
        // An identifier without an election reads as null here and so counts as not elected.
        const json& election = registry["elections"][id];
        if (!election.is_string() || election.get<std::string>() != "use")
            continue;
        // When an identifier is registered more than once, the first entry wins, since the rest of
        // the host looks extensions up by identifier.
        if (std::none_of(out.begin(), out.end(), [&](const Enabled& e) { return e.identifier == id; }))
            out.push_back({id, fs::path(plugin["path"].get<std::string>())});
    }
    return out;
}

// Compares whole path components, not text: /a/b/c is within /a/b, but /a/bc is not, because "bc"
// differs from "b". A folder is within itself. Normalising is purely textual, so symbolic links
// are not followed.
bool isWithin(const fs::path& target, const fs::path& folder) {
    fs::path t = target.lexically_normal(), f = folder.lexically_normal();
    auto ti = t.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++ti) {
        // A folder written with a trailing slash ends in an empty component, which says nothing
        // about the target.
        if (fi->empty())
            continue;
        if (ti == t.end() || *ti != *fi)
            return false;
    }
    return true;
}

// Turns a reply's entries into menu items, calling itself for submenus. An entry with a submenu
// gets no action; a leaf's action holds its own copies of choose and of the title and tag, so it
// does not depend on the entries after this returns.
std::vector<FinderMenuItem> menuOf(const std::vector<FinderSyncMenuEntry>& entries,
                                   const std::function<void(const json&)>& choose) {
    std::vector<FinderMenuItem> out;
    for (const auto& entry : entries) {
        if (entry.separator) {
            out.push_back({"", nullptr, {}, true});
            continue;
        }
        FinderMenuItem m;
        m.title = entry.title;
        if (entry.hasSubmenu) {
            m.submenu = menuOf(entry.submenu, choose);
        } else {
            json chosen = {{"title", entry.title}, {"tag", entry.tag}};
            m.action = [choose, chosen] { choose(chosen); };
        }
        out.push_back(std::move(m));
    }
    return out;
}

// When the registry was last written; the oldest time when there is none.
fs::file_time_type registryStamp() {
    // The error_code form reports a missing file without throwing.
    std::error_code ec;
    auto stamp = fs::last_write_time(currentHome().system() / "pluginkit.json", ec);
    return ec ? fs::file_time_type::min() : stamp;
}

void logToStandardError(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

FinderSyncHost::FinderSyncHost() : log_(logToStandardError) {}

// Stopping also cancels the run loop sources and timers, whose callbacks hold this pointer.
FinderSyncHost::~FinderSyncHost() {
    stopAll();
}

// An empty function brings back standard error, so log_ can be called without a check.
void FinderSyncHost::setLog(std::function<void(const std::string&)> log) {
    log_ = log ? std::move(log) : logToStandardError;
}

void FinderSyncHost::sync() {
    // Reap extensions that ended by themselves. Such an extension stays down until its entry in
    // the registry is written again (as disabling and enabling it does), as on a Mac.
    // The registry's time is taken as last seen while the extension still ran, so that a write
    // between its end and this pass counts.
    const fs::file_time_type stamp = registryStamp();
    // The pid is cleared before stop() because the process is already reaped: stop() then only
    // closes pipes and ends the greeting wait, and signals no process group.
    for (auto& e : running_) {
        int status = 0;
        if (e.pid > 0 && ::waitpid(e.pid, &status, WNOHANG) == e.pid) {
            e.pid = -1;
            stop(e);
            fallen_[e.identifier] = e.registrySeen;
        } else {
            e.registrySeen = stamp;
        }
    }
    // If the registry read time 5 while the extension ran and reads 7 now, its entry goes and the
    // extension may start again in this same pass. This comes before the greetings below, so one
    // stopped there stays down.
    std::erase_if(fallen_, [&](const auto& entry) { return entry.second != stamp; });
    for (auto& e : running_)
        if (e.pid > 0)
            takeGreeting(e);
    std::erase_if(running_, [](const Extension& e) { return e.pid <= 0; });
    std::vector<Enabled> enabled = enabledExtensions();
    // An extension whose bundle path changed is stopped as well. It does not enter fallen_, so the
    // loop below starts it from the new path at once.
    for (auto& e : running_) {
        bool keep = std::any_of(enabled.begin(), enabled.end(), [&](const Enabled& x) {
            return x.identifier == e.identifier && x.bundle == e.bundle;
        });
        if (!keep)
            stop(e);
    }
    std::erase_if(running_, [](const Extension& e) { return e.pid <= 0; });
    for (const auto& x : enabled) {
        bool runs = std::any_of(running_.begin(), running_.end(),
                                [&](const Extension& e) { return e.identifier == x.identifier; });
        if (runs || fallen_.contains(x.identifier))
            continue;
        Extension e;
        e.identifier = x.identifier;
        e.bundle = x.bundle;
        e.registrySeen = stamp;
        // A failed start is not recorded in fallen_, so the next sync() tries again.
        if (start(e))
            running_.push_back(std::move(e));
    }
}

// Only reports a greeting already taken; it reads nothing from the pipe.
bool FinderSyncHost::greeted(pid_t pid) const {
    return std::any_of(running_.begin(), running_.end(),
                       [&](const Extension& e) { return pid > 0 && e.pid == pid && e.greeted; });
}

// Callbacks look an extension up by pid because its entry may have been moved or stopped since
// they were made. Null means it no longer runs.
FinderSyncHost::Extension* FinderSyncHost::runningExtension(pid_t pid) {
    for (auto& e : running_)
        if (pid > 0 && e.pid == pid)
            return &e;
    return nullptr;
}

// Fills in the pid and pipe ends only once the spawn has succeeded; earlier failures close what
// was opened and return false. The parent closes its copies of the child's ends, as an open copy
// of the output's write end would keep readLine() from ever seeing the end of the stream.
bool FinderSyncHost::start(Extension& e) {
    auto executable = Bundle(e.bundle).executablePath();
    std::error_code ec;
    if (!executable || !fs::is_regular_file(*executable, ec))
        return false;
    // in carries Finder's requests to the child, out its replies. Close-on-exec keeps the original
    // descriptors out of spawned programs; the copies that adddup2 makes at 0 and 1 do not carry
    // the flag and stay open.
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // A process group of its own, so that stopping it ends whatever it started too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered like the child's pid, which is why stop() can signal
    // -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    std::string program = executable->string();
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return false;
    }
    // Writes to the extension never wait: what it has not taken yet waits in the outbox.
    ::fcntl(in[1], F_SETFL, ::fcntl(in[1], F_GETFL) | O_NONBLOCK);
    e.pid = pid;
    e.toChild = in[1];
    e.fromChild = out[0];
    // The greeting is taken as it comes; nothing waits for it.
    RunLoop& loop = RunLoop::main();
    e.starting = RealWork(loop);
    // Captures the pid and not e, because sync() moves the entry into running_ after start()
    // returns.
    e.greetingSource = loop.addFdSource(e.fromChild, [this, pid] {
        if (Extension* x = runningExtension(pid))
            takeGreeting(*x);
    });
    e.greetingDeadline = loop.scheduleTimer(
        greetingTimeLimit, false,
        [this, pid](Timer&) {
            // One last look at the pipe comes before giving up. takeGreeting() may itself stop an
            // extension that closed its output, hence the second pid check.
            Extension* x = runningExtension(pid);
            if (x && !takeGreeting(*x) && x->pid > 0)
                stopForBreakingProtocol(*x, "did not greet in time");
        },
        RunLoopMode::common);
    return true;
}

// Can run more than once for one extension. It has to come before fromChild is closed, or the run
// loop would still watch a descriptor number that may be reused.
void FinderSyncHost::endGreetingWait(Extension& e) {
    if (e.greetingSource)
        e.greetingSource->cancel();
    if (e.greetingDeadline)
        e.greetingDeadline->invalidate();
    e.greetingSource.reset();
    e.greetingDeadline.reset();
    e.starting.end();
}

// Blocks for up to stopTimeLimit while the process ends, longer if it must be killed. The entry
// stays in running_ with pid -1, so callers can stop extensions while looping over it.
void FinderSyncHost::stop(Extension& e) {
    endGreetingWait(e);
    e.unobserved.clear();
    if (e.toChild >= 0)
        ::close(e.toChild);
    if (e.fromChild >= 0)
        ::close(e.fromChild);
    e.toChild = e.fromChild = -1;
    if (e.pid > 0) {
        // Asked to end first; one that ignores it is killed with its group after a while.
        ::kill(-e.pid, SIGTERM);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(stopTimeLimit);
        int status = 0;
        pid_t ended = 0;
        while ((ended = ::waitpid(e.pid, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (ended == 0) {
            log_("Finder Sync: " + e.identifier + " did not end when asked; killing it");
            ::kill(-e.pid, SIGKILL);
            ::waitpid(e.pid, &status, 0);
        }
    }
    e.pid = -1;
}

// Recording the registry time in fallen_ keeps sync() from restarting the extension until the
// registry is written again. Callers must look at e.pid again afterwards.
void FinderSyncHost::stopForBreakingProtocol(Extension& e, const std::string& why) {
    log_("Finder Sync: " + e.identifier + " " + why + "; stopping it");
    stop(e);
    fallen_[e.identifier] = e.registrySeen;
}

// Leaves fallen_ as it is: a later sync() can start the extensions stopped here, but not those
// that had fallen.
void FinderSyncHost::stopAll() {
    for (auto& e : running_)
        stop(e);
    running_.clear();
}

// Includes extensions that have not greeted yet.
std::vector<pid_t> FinderSyncHost::runningPids() const {
    std::vector<pid_t> out;
    for (const auto& e : running_)
        if (e.pid > 0)
            out.push_back(e.pid);
    return out;
}

bool FinderSyncHost::startedExtension(pid_t pid, const fs::path& bundle) const {
    if (pid <= 0)
        return false;
    for (const auto& e : running_) {
        if (e.pid != pid)
            continue;
        // equivalent() accepts another path to the same bundle, such as one through a symbolic
        // link; with an error code, a path that does not exist gives false and no exception.
        std::error_code ec;
        return e.bundle.lexically_normal() == bundle.lexically_normal() ||
               fs::equivalent(e.bundle, bundle, ec);
    }
    return false;
}

// True means queued, not delivered: the rest of a line may still wait in the outbox. Going over
// the limit stops the extension, so e.pid may be -1 on return.
bool FinderSyncHost::send(Extension& e, const std::string& line) {
    if (e.pid <= 0 || e.toChild < 0)
        return false;
    if (e.outbox.size() + line.size() + 1 > outboxLimit) {
        stopForBreakingProtocol(e, "does not read what Finder sends");
        return false;
    }
    e.outbox += line;
    e.outbox += '\n';
    return drainOutbox(e);
}

bool FinderSyncHost::drainOutbox(Extension& e) {
    // A broken pipe must not end Finder.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    bool gone = false;
    size_t done = 0;
    // If the outbox holds 10 bytes and the pipe takes 6 before it is full, those 6 are erased and
    // 4 wait for the next send() or for readLine() to find the pipe writable.
    while (done < e.outbox.size()) {
        ssize_t n = ::write(e.toChild, e.outbox.data() + done, e.outbox.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        if (n <= 0) {
            gone = true;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
    e.outbox.erase(0, done);
    // With the reader gone the rest can't be delivered, and an outbox left full would make
    // readLine() keep polling the broken pipe.
    if (gone)
        e.outbox.clear();
    return !gone;
}

// Takes one line, without its newline, out of pending, reading more until the deadline. With
// "a\nb" pending it returns "a" and keeps "b" for the next call. False means time ran out, reading
// failed or the output was closed; an unfinished line stays in pending.
bool FinderSyncHost::readLine(Extension& e, std::string& line, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // What has come is always looked at, also with no time left.
    bool looked = false;
    while (true) {
        const size_t nl = e.pending.find('\n');
        const bool tooLong = (nl == std::string::npos ? e.pending.size() : nl) > lineLimit;
        // The flag lives in the extension, so a long line spread over several calls is logged
        // once.
        if (tooLong && !e.skippingLine) {
            log_("Finder Sync: dropped a line of more than " + std::to_string(lineLimit >> 20) +
                 " MiB from " + e.identifier);
            e.skippingLine = true;
        }
        if (nl != std::string::npos) {
            // A line over the limit counts as the answer it was, with nothing in it: what comes
            // after it is read as usual.
            line = e.skippingLine ? std::string() : e.pending.substr(0, nl);
            e.skippingLine = false;
            e.pending.erase(0, nl + 1);
            return true;
        }
        // Dropping the part read so far keeps an endless line from filling memory; only its
        // newline still matters.
        if (e.skippingLine)
            e.pending.clear();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if ((left.count() <= 0 && looked) || e.fromChild < 0)
            return false;
        looked = true;
        // The extension may be waiting for the rest of a request before it answers.
        pollfd p[2] = {{e.fromChild, POLLIN, 0}, {e.outbox.empty() ? -1 : e.toChild, POLLOUT, 0}};
        // poll skips a negative descriptor, so the input pipe is watched only while something
        // waits to be sent. The time is kept at zero or above because a negative one would wait
        // forever.
        if (::poll(p, 2, static_cast<int>(std::max<int64_t>(left.count(), 0))) <= 0)
            return false;
        if (p[1].revents & (POLLOUT | POLLERR | POLLHUP))
            drainOutbox(e);
        if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buffer[16384];
        ssize_t n = ::read(e.fromChild, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) {
            // The extension closed its end: nothing more will come, and nothing waits for it.
            endGreetingWait(e);
            ::close(e.fromChild);
            e.fromChild = -1;
        }
        if (n <= 0)
            return false;
        e.pending.append(buffer, static_cast<size_t>(n));
    }
}

// Takes the greeting if its line has come, without waiting. False means either not yet or stopped
// for closing its output; e.pid tells which.
bool FinderSyncHost::takeGreeting(Extension& e) {
    if (e.greeted)
        return true;
    std::string line;
    if (e.pid <= 0)
        return false;
    if (!readLine(e, line, 0)) {
        if (e.fromChild < 0)
            stopForBreakingProtocol(e, "closed its output without greeting");
        return false;
    }
    // Set before the line is parsed, so a malformed greeting still ends the wait. The extension
    // then keeps running with its directories unchanged.
    e.greeted = true;
    endGreetingWait(e);
    std::string error;
    if (auto directories = FinderSyncReply::greeting(line, error))
        e.directories = std::move(*directories);
    else
        log_("Finder Sync: dropped the greeting of " + e.identifier + ": " + error);
    // The folders windows started showing before the extension could hear of them.
    const auto folders = std::move(e.unobserved);
    // The loop walks a local list because send() can stop the extension, which clears unobserved;
    // the pid check then skips the remaining folders.
    e.unobserved.clear();
    for (const auto& folder : folders)
        if (e.pid > 0 && watches(e, folder))
            send(e, json{{"op", "observe"}, {"folder", folder.string()}}.dump());
    return true;
}

// An extension that has not greeted watches nothing yet. The call may stop the extension through
// takeGreeting().
bool FinderSyncHost::watches(Extension& e, const fs::path& target) {
    if (!takeGreeting(e))
        return false;
    return std::any_of(e.directories.begin(), e.directories.end(),
                       [&](const fs::path& d) { return isWithin(target, d); });
}

// Asks the extensions one after another, so the caller can wait up to replyTimeLimit for each. One
// that fails or answers badly adds no items and does not hold back the others.
std::vector<FinderMenuItem> FinderSyncHost::menuItems(int kind, const fs::path& target) {
    std::vector<FinderMenuItem> out;
    for (auto& e : running_) {
        if (e.pid <= 0 || !watches(e, target))
            continue;
        if (!send(e, json{{"op", "menu"}, {"kind", kind}, {"target", target.string()}}.dump()))
            continue;
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(replyTimeLimit);
        bool answered = false;
        while (true) {
            double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
            if (!readLine(e, line, left))
                break;
            // Replies carry no number and are matched by order. With lateReplies at 1, the first
            // line answers an earlier request and is dropped, bringing the count to 0; the second
            // is this menu. Both share one deadline.
            if (e.lateReplies == 0) {
                answered = true;
                break;
            }
            --e.lateReplies;
        }
        if (!answered) {
            // The reply is still owed and has to be skipped if it turns up later.
            ++e.lateReplies;
            if (++e.missedInARow >= missedRepliesLimit)
                stopForBreakingProtocol(e, "missed the deadline of its replies twice in a row");
            else
                log_("Finder Sync: " + e.identifier + " did not answer a menu request in time");
            continue;
        }
        // A malformed reply still counts as answered, so it ends the run of misses.
        e.missedInARow = 0;
        std::string error;
        auto entries = FinderSyncReply::menu(line, error);
        if (!entries) {
            log_("Finder Sync: dropped a menu reply of " + e.identifier + ": " + error);
            continue;
        }
        std::string id = e.identifier;
        std::string targetText = target.string();
        // Holds the identifier, not a reference, as the entry may be gone by the time the user
        // chooses. A restarted extension with the same identifier gets the choice; with none
        // running, nothing happens. The host must outlive the menu items.
        auto choose = [this, id, targetText](const json& chosen) {
            for (auto& x : running_)
                if (x.identifier == id && x.pid > 0) {
                    json message = chosen;
                    message["op"] = "choose";
                    message["target"] = targetText;
                    // The extension answers once the item's work is done (a message it posts
                    // is then on its way); an answer that comes too late is skipped later.
                    std::string answer;
                    // The answer's text is ignored. If an older reply is read here instead,
                    // lateReplies stays right: one line was taken and one is still owed.
                    if (send(x, message.dump()) && !readLine(x, answer, replyTimeLimit))
                        ++x.lateReplies;
                }
        };
        auto items = menuOf(*entries, choose);
        out.insert(out.end(), items.begin(), items.end());
    }
    return out;
}

// Sends the folder to each extension that watches it and waits for no reply.
void FinderSyncHost::observe(const fs::path& folder) {
    for (auto& e : running_) {
        if (e.pid <= 0)
            continue;
        if (!takeGreeting(e)) {
            // Told once the extension has greeted; the newest folders are kept.
            if (e.pid <= 0)
                continue;
            // Showing a folder again moves it to the newest end: A, B and then A leaves B, A. Past
            // the limit the front one, the oldest, is dropped.
            std::erase(e.unobserved, folder);
            e.unobserved.push_back(folder);
            if (e.unobserved.size() > unobservedLimit)
                e.unobserved.erase(e.unobserved.begin());
            continue;
        }
        if (watches(e, folder))
            send(e, json{{"op", "observe"}, {"folder", folder.string()}}.dump());
    }
}

}  // namespace mac::sim
