#include "platform/sim/SimNetwork.h"

#include <map>
#include <mutex>

namespace mac::sim::SimNetwork {

namespace {
// The machine's routes: read by transfers on other threads, hence the lock.
struct Routes {
    std::mutex lock;
    std::map<std::string, Route> byHost;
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
}

std::optional<Route> routeFor(const std::string& host) {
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
