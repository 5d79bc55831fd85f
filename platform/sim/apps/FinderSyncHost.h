#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/sim/apps/Finder.h"

namespace mac::sim {

// Runs the enabled Finder Sync extensions as child processes and asks them for menu items.
//
// Each extension is the executable of its bundle, started with no arguments. Host and extension
// speak one JSON object per line, the host on the extension's standard input and the extension
// on its standard output:
//   extension, once started:  {"directories": ["/", ...]}     the folders it watches
//   host:                     {"op": "menu", "kind": K, "target": "/folder"}
//   extension, in reply:      {"items": [ITEM, ...]}   ITEM = {"title": T, "tag": S,
//                             "items": [ITEM, ...]} or {"separator": true}
//   host, when one is chosen: {"op": "choose", "title": T, "tag": S, "target": "/folder"}
//   host, when a window starts showing a watched folder: {"op": "observe", "folder": "/folder"}
// Menu kinds: 0 the items' context menu, 1 a folder's background, 2 the sidebar, 3 the toolbar.
// Every name and path travels as a JSON string, never as code. A line with a part missing or of
// the wrong type is dropped with one log line: the extension then watches nothing (greeting) or
// adds nothing to that menu (reply). An extension that does not greet in time, or misses the
// deadline of its replies twice in a row (a line it never finishes, or silence), is stopped and
// started again as one that crashed.
//
// Nothing waits for a greeting: it is taken from the run loop as it comes. Until then the
// extension watches nothing, so a right-click in the meantime shows Finder's own items only, and
// a window that starts showing a folder is told to it once the greeting has come.
class FinderSyncHost {
  public:
    // How long a running extension has to answer a menu request or a choice: a right-click
    // never waits longer for it. One that misses this twice in a row is stopped.
    static constexpr double replyTimeLimit = 0.1;
    static constexpr int missedRepliesLimit = 2;
    // How long a newly started extension has to greet: a cold start of its process, under load
    // or in an instrumented build, takes far longer than one reply. Never waited for: one that
    // has not greeted in this time is stopped.
    static constexpr double greetingTimeLimit = 10.0;
    // The most folders kept to tell an extension of once it has greeted.
    static constexpr size_t unobservedLimit = 32;
    // How long an extension has to end when stopped before it is killed.
    static constexpr double stopTimeLimit = 1.0;
    // What may wait for an extension to read it; an extension that lets more pile up is stopped.
    static constexpr size_t outboxLimit = 256 * 1024;
    // The longest line an extension may send; a longer one is dropped to its end.
    static constexpr size_t lineLimit = 1 << 20;

    FinderSyncHost();
    ~FinderSyncHost();
    FinderSyncHost(const FinderSyncHost&) = delete;
    FinderSyncHost& operator=(const FinderSyncHost&) = delete;

    // Starts the extensions the registry has enabled that are not running, and stops those that
    // are no longer enabled or registered. An extension that ended by itself is started again
    // only once the registry has been written since. Takes the greetings that have come.
    void sync();
    // Whether the extension running as `pid` has greeted (and so can add to menus).
    bool greeted(pid_t pid) const;
    // Menu items of every running extension that watches `target`, for one menu kind.
    std::vector<FinderMenuItem> menuItems(int kind, const std::filesystem::path& target);
    // Tells every running extension that watches `folder` that a window now shows it.
    void observe(const std::filesystem::path& folder);
    std::vector<pid_t> runningPids() const;
    // Whether `pid` is an extension this host started from `bundle` and has not reaped yet.
    bool startedExtension(pid_t pid, const std::filesystem::path& bundle) const;
    void stopAll();
    // Where the host's log lines go; standard error by default.
    void setLog(std::function<void(const std::string&)> log);

  private:
    struct Extension {
        std::string identifier;
        std::filesystem::path bundle;
        pid_t pid = -1;
        int toChild = -1;
        int fromChild = -1;
        std::string pending;  // bytes read past the last line
        // Dropping a line over the limit up to its end.
        bool skippingLine = false;
        // Messages written but not yet taken by the extension; never more than `outboxLimit`.
        std::string outbox;
        std::vector<std::filesystem::path> directories;
        bool greeted = false;
        // Until the greeting: the source that takes it as it comes, the timer that stops an
        // extension that has not greeted in time, the real work that keeps virtual time from
        // running past its start, and the folders windows started showing meanwhile.
        FdSourceRef greetingSource;
        TimerRef greetingDeadline;
        RealWork starting;
        std::vector<std::filesystem::path> unobserved;
        // Menu replies that came too late: they are still on their way and are skipped, so a
        // later request never takes an earlier request's answer.
        int lateReplies = 0;
        // Replies missed one after the other.
        int missedInARow = 0;
        // The registry's write time when this extension was last seen running.
        std::filesystem::file_time_type registrySeen;
    };
    bool start(Extension& e);
    void stop(Extension& e);
    // Stops an extension that broke the protocol, saying why once; it stays down, as one that
    // ended by itself, until the registry is written again.
    void stopForBreakingProtocol(Extension& e, const std::string& why);
    // Queues a line for the extension and writes what it takes without waiting; an extension
    // whose outbox is full is stopped. False when the line will not reach it.
    bool send(Extension& e, const std::string& line);
    // Writes what the outbox holds while the extension takes it; false when it went away.
    bool drainOutbox(Extension& e);
    bool readLine(Extension& e, std::string& line, double seconds);
    // Takes the extension's greeting if it has come, without waiting, and then tells it of the
    // folders shown meanwhile. False until greeted.
    bool takeGreeting(Extension& e);
    // Ends what waits for the greeting: its source, deadline and real work.
    static void endGreetingWait(Extension& e);
    // The running extension started as `pid`; null when it has gone.
    Extension* runningExtension(pid_t pid);
    bool watches(Extension& e, const std::filesystem::path& target);

    std::vector<Extension> running_;
    // Extensions that ended by themselves, with the registry's write time when they were found.
    std::map<std::string, std::filesystem::file_time_type> fallen_;
    std::function<void(const std::string&)> log_;
};

}  // namespace mac::sim
