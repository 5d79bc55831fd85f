#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace mac {

// The process at the other end of a connection, as the system vouches for it when the process
// connects: on a Mac from the connection's audit token and the code signature it leads to; here
// from the kernel's credentials of the socket's peer and the program it runs.
struct PeerIdentity {
    int32_t pid = 0;
    uint32_t uid = 0;
    // The peer's main executable; empty when the system could not tell.
    std::filesystem::path executable;
};

// A named service of the user's session that other processes of the same user connect to, to
// send it short text messages; unlike a distributed notification, each message comes with its
// sender's identity, so the receiver can decide whom to trust. On a Mac: a Mach service of the
// application's group served by an XPC listener. Here: a Unix socket in the simulated home's
// private session folder.
class ServiceListener {
  public:
    // What a message may hold at most; longer ones are dropped.
    static constexpr size_t maxMessageSize = 8192;
    using Handler = std::function<void(const std::string& message, const PeerIdentity& sender)>;

    // Offers the service `name` (a reverse-DNS name) and hands each message to `handler` on the
    // main thread. Nothing when the service cannot be offered: no session, or another live
    // process offers it. Call on the main thread.
    static std::unique_ptr<ServiceListener> listen(std::string_view name, Handler handler);
    ~ServiceListener();
    ServiceListener(const ServiceListener&) = delete;
    ServiceListener& operator=(const ServiceListener&) = delete;

    struct State;
    explicit ServiceListener(std::shared_ptr<State> state) : state_(std::move(state)) {}

  private:
    std::shared_ptr<State> state_;
};

namespace ServiceClient {
// Connects to the service `name` of the session, sends one message and returns without waiting
// for it to be handled. False when no process offers the service or the message could not be
// sent whole (empty or longer than `ServiceListener::maxMessageSize`). Any thread.
bool send(std::string_view name, std::string_view message);
}  // namespace ServiceClient

}  // namespace mac
