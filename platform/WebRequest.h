#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clock.h"

namespace mac {

// Why a web request got no reply, so that each caller can say so in its own words.
enum class WebFailure {
    none,
    // No network, an unknown or unreachable host, or the connection lost on the way.
    noConnection,
    // No answer within the request's time-out.
    timedOut,
    // No secure connection: a certificate the system does not trust, or a failed handshake.
    secureConnection,
    // The reply was longer than the request's `maximumBytes`; `status` and `headers` are the
    // reply's, `body` is empty.
    tooLarge,
    // The request's task was cancelled.
    cancelled,
    // The request could not be made: an address that is not allowed, or a destination file
    // that could not be written.
    other,
};

// What came back from a web request.
struct WebResponse {
    // False when no reply arrived; `failure` then says why and `error` gives the system's
    // description of it.
    bool received = false;
    WebFailure failure = WebFailure::none;
    int status = 0;
    // Header names in lower case; the last value wins.
    std::map<std::string, std::string> headers;
    // The body, unless it went to the request's destination file.
    std::string body;
    std::string error;
};

// Cancels the request it was handed out for; the completion then reports `WebFailure::cancelled`.
class WebTask {
  public:
    WebTask() = default;
    explicit WebTask(std::shared_ptr<std::atomic<bool>> cancelled) : cancelled_(std::move(cancelled)) {}
    void cancel() {
        if (cancelled_)
            cancelled_->store(true);
    }

  private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

// One request of the system's URL loading: https only, plain http only to the loopback
// address. The transfer runs off the main thread and counts as real work of the main run loop;
// progress and the completion come back on the main thread.
struct WebRequest {
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    TimeInterval timeout = 60;
    // The reply body goes into this file instead of `WebResponse::body`; the file is created
    // readable by this user only and removed again when no reply arrived.
    std::optional<std::filesystem::path> destination;
    // A reply body larger than this ends the transfer with `WebFailure::tooLarge`.
    uint64_t maximumBytes = 256ull << 20;
    // Bytes received so far and the length the server announced (0 when unknown).
    std::function<void(uint64_t received, uint64_t expected)> progress;

    WebTask start(std::function<void(WebResponse)> completion) const;
};

// Whether requests may go to `url`: an absolute https address with a host, or http to the
// loopback address ("127.0.0.1", "::1", "localhost").
bool isAllowedWebAddress(const std::string& url);

}  // namespace mac
