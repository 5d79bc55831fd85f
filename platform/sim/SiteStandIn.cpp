#include "platform/sim/SiteStandIn.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <condition_variable>
#include <fstream>
#include <thread>

#include "platform/Thread.h"
#include "platform/sim/SimNetwork.h"

namespace fs = std::filesystem;

namespace mac::sim {

namespace {

bool addExtension(X509* cert, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (!extension)
        return false;
    bool added = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A fresh P-256 key and a self-signed certificate for `host` and 127.0.0.1, valid for a day.
bool makeCertificate(const std::string& host, const fs::path& certFile, const fs::path& keyFile) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    bool ok = key && cert;
    if (ok) {
        unsigned char serial[8];
        RAND_bytes(serial, sizeof serial);
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), long(serial[0] << 16 | serial[1] << 8 | serial[2]) + 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(host.c_str()), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        ok = addExtension(cert, NID_basic_constraints, "critical,CA:TRUE") &&
             addExtension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign") &&
             addExtension(cert, NID_ext_key_usage, "serverAuth") &&
             addExtension(cert, NID_subject_alt_name, "DNS:" + host + ",IP:127.0.0.1") &&
             X509_sign(cert, key, EVP_sha256()) > 0;
    }
    if (ok) {
        BIO* certOut = BIO_new_file(certFile.c_str(), "w");
        BIO* keyOut = BIO_new_file(keyFile.c_str(), "w");
        ok = certOut && keyOut && PEM_write_bio_X509(certOut, cert) == 1 &&
             PEM_write_bio_PrivateKey(keyOut, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        BIO_free(certOut);
        BIO_free(keyOut);
        std::error_code ec;
        fs::permissions(keyFile, fs::perms::owner_read | fs::perms::owner_write, ec);
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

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
    std::unique_ptr<httplib::SSLServer> http;
    std::thread thread;
    int port = -1;
    mutable std::mutex lock;
    std::condition_variable released;
    bool stopping = false;
    std::map<std::string, Resource> resources;
    std::vector<Request> requests;

    void answer(const httplib::Request& in, httplib::Response& out) {
        Resource resource;
        Request record{in.method, in.path, {}, in.body};
        {
            std::lock_guard guard(lock);
            for (const auto& [key, value] : in.params)
                record.query.emplace_back(key, value);
            for (const auto& [key, value] : in.headers)
                record.headers[key] = value;
            requests.push_back(record);
            auto it = resources.find(in.path);
            if (it == resources.end()) {
                out.status = 404;
                out.set_content("{\"ok\":false,\"error\":\"Not found\"}", "application/json");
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
                std::unique_lock wait(lock);
                released.wait_for(wait, std::chrono::seconds(60), [this] { return stopping; });
                wait.unlock();
                SimNetwork::holdEnd(host);
                out.status = 503;
                return;
            }
            case Failure::serverError:
                out.status = 500;
                out.set_content("{\"ok\":false,\"error\":\"Internal error\"}", "application/json");
                return;
            case Failure::malformedBody:
                out.set_content("{\"items\": [ {\"version\": ", resource.contentType);
                return;
            case Failure::wrongContentType:
                out.set_content("<html><body>Maintenance</body></html>", "text/html");
                return;
            case Failure::cutShort: {
                auto body = std::make_shared<std::string>(std::move(resource.body));
                out.set_content_provider(body->size(), resource.contentType,
                                         [body](size_t offset, size_t, httplib::DataSink& sink) {
                                             if (offset == 0)
                                                 sink.write(body->data(), body->size() / 2);
                                             return offset == 0;
                                         });
                return;
            }
            case Failure::serverErrorPage:
                out.status = 500;
                out.set_content("<html><body>Internal Server Error</body></html>", "text/html");
                return;
            case Failure::none:
                if (resource.reply) {
                    auto [status, body] = resource.reply(record);
                    out.status = status;
                    out.set_content(body, "application/json");
                    return;
                }
                out.status = resource.status;
                out.set_content(resource.body, resource.contentType);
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
    if (!makeCertificate(host_, certificate(), key))
        return;
    server_->http = std::make_unique<httplib::SSLServer>(certificate().c_str(), key.c_str());
    if (!server_->http->is_valid())
        return;
    server_->http->set_keep_alive_max_count(1);
    auto handler = [this](const httplib::Request& in, httplib::Response& out) { server_->answer(in, out); };
    server_->http->Get(R"(/.*)", handler);
    server_->http->Post(R"(/.*)", handler);
    server_->port = server_->http->bind_to_any_port("127.0.0.1");
    if (server_->port <= 0)
        return;
    server_->thread = startThread([server = server_.get()] { server->http->listen_after_bind(); });
    // A stop before the server listens would be lost, so wait until it does.
    while (!server_->http->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SimNetwork::route(host_, {server_->port, certificate()});
    // The site's API accepts feedback, crash reports and reviews.
    for (const char* path : {"/api/feedback", "/api/review"})
        reply(path, 200, R"({"ok":true})");
}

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

void SiteStandIn::presentUntrustedCertificate(bool on) {
    if (!running())
        return;
    // The simulated Mac then trusts another certificate for the host than the one it is shown.
    const fs::path other = folder_ / "other-certificate.pem";
    if (on && !fs::exists(other) && !makeCertificate(host_, other, folder_ / "other-key.pem"))
        return;
    SimNetwork::route(host_, {server_->port, on ? other : certificate()});
}

std::vector<SiteStandIn::Request> SiteStandIn::requests() const {
    std::lock_guard guard(server_->lock);
    return server_->requests;
}

}  // namespace mac::sim
