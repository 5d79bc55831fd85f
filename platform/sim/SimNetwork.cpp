/*
 * Keeps one process-wide table, behind one mutex, of the routes, on-demand starters, held hosts
 * and connection state. routeFor answers with a copy of a host's route, first running the starter
 * from routeOnDemand when no route exists yet. It does not look at the connection state, which
 * callers ask through isConnected.
 */
#include "platform/sim/SimNetwork.h"

#include <map>
#include <memory>
#include <mutex>

namespace mac::sim::SimNetwork {

namespace {
// The machine's routes: read by transfers on other threads, hence the lock.
struct Routes {
    std::mutex lock;
    std::map<std::string, Route> byHost;
    // Stand-ins started by the first request for their host; each once, every other request
    // for the host waiting meanwhile.
    struct Starter {
        std::once_flag once;
        std::function<void()> start;
    };
    std::map<std::string, std::shared_ptr<Starter>> onDemand;
    // Holds may overlap, so they are counted; a host without a hold has no entry.
    std::map<std::string, int> held;
    bool offline = false;
};
Routes& routes() {
    static Routes r;
    return r;
}
}  // namespace

void route(const std::string& host, Route r) {
    std::lock_guard guard(routes().lock);
    routes().byHost[host] = std::move(r);
}

void removeRoute(const std::string& host) {
    std::lock_guard guard(routes().lock);
    routes().byHost.erase(host);
    routes().onDemand.erase(host);
}

void routeOnDemand(const std::string& host, std::function<void()> start) {
    auto starter = std::make_shared<Routes::Starter>();
    starter->start = std::move(start);
    std::lock_guard guard(routes().lock);
    routes().onDemand[host] = std::move(starter);
}

std::optional<Route> routeFor(const std::string& host) {
    // A shared pointer, so the starter outlives a removeRoute that runs during its start.
    std::shared_ptr<Routes::Starter> starter;
    {
        std::lock_guard guard(routes().lock);
        if (auto it = routes().byHost.find(host); it != routes().byHost.end())
            return it->second;
        if (auto it = routes().onDemand.find(host); it != routes().onDemand.end())
            starter = it->second;
    }
    if (!starter)
        return std::nullopt;
    // Outside the lock: the stand-in routes its host as it starts.
    std::call_once(starter->once, [&] { starter->start(); });
    // Looked up again because `start` stores its route through route(), which takes this same
    // mutex. If it stored none, the answer is nothing.
    std::lock_guard guard(routes().lock);
    auto it = routes().byHost.find(host);
    if (it == routes().byHost.end())
        return std::nullopt;
    return it->second;
}

void holdBegin(const std::string& host) {
    std::lock_guard guard(routes().lock);
    ++routes().held[host];
}

void holdEnd(const std::string& host) {
    std::lock_guard guard(routes().lock);
    // After two holdBegin calls, the first holdEnd leaves 1 and the host stays held; the second
    // erases it.
    if (--routes().held[host] <= 0)
        routes().held.erase(host);
}

bool isHolding(const std::string& host) {
    std::lock_guard guard(routes().lock);
    return routes().held.count(host) > 0;
}

void setConnected(bool connected) {
    std::lock_guard guard(routes().lock);
    routes().offline = !connected;
}

bool isConnected() {
    std::lock_guard guard(routes().lock);
    return !routes().offline;
}

}  // namespace mac::sim::SimNetwork
