#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace mac::sim {

// The simulated Mac's network settings: a host name routed to a port on the loopback address
// (as a hosts entry would), together with the certificate that the simulated Mac trusts for it.
// Nothing else on this machine trusts that certificate.
namespace SimNetwork {

struct Route {
    int port = 0;
    std::filesystem::path trustedCertificate;
};

void route(const std::string& host, Route route);
void removeRoute(const std::string& host);
// A host whose stand-in `start` starts (and routes) when a request first asks the host's route:
// once, on the requesting thread; `removeRoute` forgets it. Its libraries then load only when
// the simulated Mac first reaches it.
void routeOnDemand(const std::string& host, std::function<void()> start);
std::optional<Route> routeFor(const std::string& host);

// A stand-in holds a request to `host` without answering, from `holdBegin` to `holdEnd`. A
// transfer waiting on a held request is no real work: virtual time may run on to its time-out.
void holdBegin(const std::string& host);
void holdEnd(const std::string& host);
bool isHolding(const std::string& host);

// Whether the simulated Mac has a network connection (it has one from the start). Without one
// every request fails at once as the system's URL loading fails offline.
void setConnected(bool connected);
bool isConnected();

}  // namespace SimNetwork

}  // namespace mac::sim
