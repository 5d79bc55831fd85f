/*
 * Stands in for the site with a local HTTPS server whose paths, bodies and failures the owner
 * sets. The constructor makes a certificate, binds the server, runs it on its own thread and only
 * then routes the host to it in SimNetwork. From then on the setters write the resources table
 * while Server::answer reads it for each request, with one mutex between them. The destructor
 * takes the route away, releases held requests, stops the server and joins the thread.
 */
#include "platform/sim/SiteStandIn.h"

#include <condition_variable>
#include <fstream>
#include <thread>

#include "platform/Thread.h"
#include "platform/sim/SimNetwork.h"
#include "platform/sim/SiteServer.h"

namespace fs = std::filesystem;

namespace mac::sim {

namespace {

// What one path answers. A reply function wins over file, and file over body; a failure other than
// none wins over all three.
struct Resource {
    std::string body;
    std::optional<fs::path> file;
    std::string contentType;
    SiteStandIn::Reply reply;
    int status = 200;
    SiteStandIn::Failure failure = SiteStandIn::Failure::none;
};

}  // namespace

struct SiteStandIn::Server {
    std::string host;
    std::unique_ptr<SiteServer> http;
    std::thread thread;
    int port = -1;
    // Guards stopping, resources and requests. host, http and port are set before the thread
    // starts and then only read, so they need no lock.
    mutable std::mutex lock;
    std::condition_variable released;
    bool stopping = false;
    std::map<std::string, Resource> resources;
    std::vector<Request> requests;

    void answer(const SiteServer::Request& in, SiteServer::Response& out) {
        Resource resource;
        {
            std::lock_guard guard(lock);
            requests.push_back(in);
            auto it = resources.find(in.path);
            if (it == resources.end()) {
                out.status = 404;
                out.body = "{\"ok\":false,\"error\":\"Not found\"}";
                out.contentType = "application/json";
                return;
            }
            resource = it->second;
        }
        if (resource.file) {
            std::ifstream file(*resource.file, std::ios::binary);
            resource.body.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        switch (resource.failure) {
            case Failure::timeOut: {
                SimNetwork::holdBegin(host);
                // The wait gives up the lock while it sleeps, so other requests go on. It ends
                // after 60 seconds or when the destructor sets stopping, and the answer is then
                // 503.
                std::unique_lock wait(lock);
                released.wait_for(wait, std::chrono::seconds(60), [this] { return stopping; });
                wait.unlock();
                SimNetwork::holdEnd(host);
                out.status = 503;
                return;
            }
            case Failure::serverError:
                out.status = 500;
                out.body = "{\"ok\":false,\"error\":\"Internal error\"}";
                out.contentType = "application/json";
                return;
            case Failure::malformedBody:
                out.body = "{\"items\": [ {\"version\": ";
                out.contentType = resource.contentType;
                return;
            case Failure::wrongContentType:
                out.body = "<html><body>Maintenance</body></html>";
                out.contentType = "text/html";
                return;
            case Failure::cutShort:
                out.body = std::move(resource.body);
                out.contentType = resource.contentType;
                out.cutShort = true;
                return;
            case Failure::serverErrorPage:
                out.status = 500;
                out.body = "<html><body>Internal Server Error</body></html>";
                out.contentType = "text/html";
                return;
            case Failure::none:
                if (resource.reply) {
                    auto [status, body] = resource.reply(in);
                    out.status = status;
                    out.body = std::move(body);
                    out.contentType = "application/json";
                    return;
                }
                out.status = resource.status;
                out.body = std::move(resource.body);
                out.contentType = resource.contentType;
                return;
        }
    }
};

SiteStandIn::SiteStandIn(std::string host, fs::path folder)
    : host_(std::move(host)), folder_(std::move(folder)), server_(std::make_unique<Server>()) {
    server_->host = host_;
    std::error_code ec;
    fs::create_directories(folder_, ec);
    const fs::path key = folder_ / "site-key.pem";
    const SiteServer::Module* module = SiteServer::module();
    // On failure the port stays -1 and no thread starts, so running is false. The setters still
    // work, as server_ exists already.
    if (!module || !module->makeCertificate(host_, certificate(), key))
        return;
    server_->http =
        module->bind(certificate(), key,
                     [server = server_.get()](const SiteServer::Request& in, SiteServer::Response& out) {
                         server->answer(in, out);
                     });
    if (!server_->http)
        return;
    server_->port = server_->http->port();
    // The closure holds a plain pointer to the Server, which stays valid because the destructor
    // joins the thread before server_ is freed.
    server_->thread = startThread([server = server_.get()] { server->http->listen(); });
    // A stop before the server listens would be lost, so wait until it does.
    while (!server_->http->isListening())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SimNetwork::route(host_, {server_->port, certificate()});
    // The site's API accepts feedback, crash reports and reviews.
    for (const char* path : {"/api/feedback", "/api/review"})
        reply(path, 200, R"({"ok":true})");
}

// The route goes first, so that no new connection is sent here. stopping is set under the lock so
// that a held request cannot miss it between its check and its sleep; without the wake-up, the
// join could last until the 60 seconds are over.
SiteStandIn::~SiteStandIn() {
    SimNetwork::removeRoute(host_);
    {
        std::lock_guard guard(server_->lock);
        server_->stopping = true;
    }
    server_->released.notify_all();
    if (server_->http)
        server_->http->stop();
    if (server_->thread.joinable())
        server_->thread.join();
}

bool SiteStandIn::running() const {
    return server_->port > 0 && server_->thread.joinable();
}

int SiteStandIn::port() const {
    return server_->port;
}

fs::path SiteStandIn::certificate() const {
    return folder_ / "site-certificate.pem";
}

// Replaces the body and type only: a status, failure or reply function set earlier for the path
// stays in force.
void SiteStandIn::serve(const std::string& path, std::string body, std::string contentType) {
    std::lock_guard guard(server_->lock);
    auto& resource = server_->resources[path];
    resource.body = std::move(body);
    resource.file.reset();
    resource.contentType = std::move(contentType);
}

void SiteStandIn::serveFile(const std::string& path, fs::path file, std::string contentType) {
    std::lock_guard guard(server_->lock);
    auto& resource = server_->resources[path];
    resource.body.clear();
    resource.file = std::move(file);
    resource.contentType = std::move(contentType);
}

void SiteStandIn::answer(const std::string& path, Reply reply) {
    std::lock_guard guard(server_->lock);
    server_->resources[path].reply = std::move(reply);
}

// Holds until it is set to none or reply is called. A path not served before gets an entry, and so
// fails in the chosen way instead of giving 404.
void SiteStandIn::fail(const std::string& path, Failure failure) {
    std::lock_guard guard(server_->lock);
    server_->resources[path].failure = failure;
}

void SiteStandIn::reply(const std::string& path, int status, std::string body) {
    std::lock_guard guard(server_->lock);
    auto& resource = server_->resources[path];
    resource.body = std::move(body);
    resource.file.reset();
    resource.contentType = "application/json";
    resource.status = status;
    resource.failure = Failure::none;
    resource.reply = nullptr;
}

// The server keeps showing its own certificate; just the trusted one in the route changes. The
// other certificate is made on first use and then reused. module needs no null check here, because
// running implies that it loaded.
void SiteStandIn::presentUntrustedCertificate(bool on) {
    if (!running())
        return;
    // The simulated Mac then trusts another certificate for the host than the one it is shown.
    const fs::path other = folder_ / "other-certificate.pem";
    if (on && !fs::exists(other) &&
        !SiteServer::module()->makeCertificate(host_, other, folder_ / "other-key.pem"))
        return;
    SimNetwork::route(host_, {server_->port, on ? other : certificate()});
}

std::vector<SiteStandIn::Request> SiteStandIn::requests() const {
    std::lock_guard guard(server_->lock);
    return server_->requests;
}

}  // namespace mac::sim
