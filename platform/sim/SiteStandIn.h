#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/SiteServer.h"

namespace mac::sim {

// The product's web site, stood in for by a local HTTPS server on the loopback address. Its
// certificate is made at start for the site's host and the loopback address, and only the
// simulated Mac trusts it: the simulated network routes the host here while the stand-in runs.
// It serves what it is given, records every request, and can be told to fail.
class SiteStandIn {
  public:
    enum class Failure {
        none,
        // Holds the request without answering until the stand-in stops.
        timeOut,
        serverError,
        malformedBody,
        wrongContentType,
        // Announces the whole length, sends half and closes the connection.
        cutShort,
        // Status 500 with a page that is not JSON, as a proxy in front of the site gives.
        serverErrorPage,
    };

    // A request as it came: method, path, query in order, body and headers as sent.
    using Request = SiteServer::Request;

    // Starts the stand-in for `host`, keeping its certificate and key in `folder` (made when
    // missing). `running()` is false when the server could not start.
    SiteStandIn(std::string host, std::filesystem::path folder);
    ~SiteStandIn();
    SiteStandIn(const SiteStandIn&) = delete;
    SiteStandIn& operator=(const SiteStandIn&) = delete;

    bool running() const;
    int port() const;
    const std::string& host() const { return host_; }
    // "https://" and the host.
    std::string root() const { return "https://" + host_; }
    std::filesystem::path certificate() const;

    // Serves `body` at `path` (without query) for GET.
    void serve(const std::string& path, std::string body, std::string contentType);
    // Serves the file's bytes at `path`, read when requested.
    void serveFile(const std::string& path, std::filesystem::path file, std::string contentType);
    // Answers requests at `path` with what `reply` makes of each: a status and a JSON body.
    using Reply = std::function<std::pair<int, std::string>(const Request&)>;
    void answer(const std::string& path, Reply reply);
    void fail(const std::string& path, Failure failure);
    // Answers requests to `path` with this status and JSON body, as the site's API does, in
    // place of an `answer` given before. The stand-in starts with "/api/feedback" and
    // "/api/review" answering 200 and {"ok":true}.
    void reply(const std::string& path, int status, std::string body);
    std::vector<Request> requests() const;
    // While on, the site presents a certificate that the simulated Mac does not trust, as a
    // network that intercepts the connection would: no request reaches the stand-in.
    void presentUntrustedCertificate(bool on);

  private:
    struct Server;
    std::string host_;
    std::filesystem::path folder_;
    std::unique_ptr<Server> server_;
};

}  // namespace mac::sim
