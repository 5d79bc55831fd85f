#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mac::sim {

// The HTTPS server behind the site stand-in (SiteStandIn.h). It lives in a module of its own
// (platform/sim/siteserver/HttplibSiteServer.cpp), opened when a stand-in first starts: the HTTP and TLS
// libraries it needs then load into the process that stands in for the site, and into no other.
class SiteServer {
  public:
    struct Request {
        std::string method;
        std::string path;
        // Query parameters in the order they came.
        std::vector<std::pair<std::string, std::string>> query;
        std::string body;
        std::map<std::string, std::string> headers;
    };
    struct Response {
        int status = 200;
        std::string body;
        std::string contentType;
        // Announces the whole body, sends only its first half and closes the connection.
        bool cutShort = false;
    };
    using Handler = std::function<void(const Request&, Response&)>;

    virtual ~SiteServer() = default;
    // The port it is bound to on 127.0.0.1.
    virtual int port() const = 0;
    // Serves until `stop`; run on a thread of the caller's.
    virtual void listen() = 0;
    virtual bool isListening() const = 0;
    virtual void stop() = 0;

    // The module's entry points.
    struct Module {
        // A fresh P-256 key and a self-signed certificate for `host` and 127.0.0.1, valid for a
        // day, written to the two files (the key readable by its owner only).
        bool (*makeCertificate)(const std::string& host, const std::filesystem::path& certificate,
                                const std::filesystem::path& key);
        // A server with that certificate and key bound to a free port of 127.0.0.1, answering GET
        // and POST through `handler`; nothing when it cannot bind or read them.
        std::unique_ptr<SiteServer> (*bind)(const std::filesystem::path& certificate,
                                            const std::filesystem::path& key, Handler handler);
    };
    // The module, opened once; nothing (with a line on standard error) when it cannot be.
    static const Module* module();
    // The module's file in the build, and the function it exports, which answers its `Module`.
    static constexpr const char* moduleFile = "libcorvalen_site_server.so";
    static constexpr const char* moduleFunction = "corvalenSiteServerModule";
};

}  // namespace mac::sim
