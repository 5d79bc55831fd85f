// The site stand-in's HTTPS server: cpp-httplib over OpenSSL, built as a module of its own
// (see platform/sim/SiteServer.h).
#include "platform/sim/SiteServer.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace fs = std::filesystem;

namespace mac::sim {

namespace {

// The value string uses OpenSSL's configuration syntax, such as "critical,CA:TRUE", and text that
// can't be parsed gives a null extension and a false return.
bool addExtension(X509* cert, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate stands as both issuer and subject, because it signs itself.
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (!extension)
        return false;
    // X509_add_ext stores a copy and -1 appends it at the end, so the local extension is freed
    // whether or not the add succeeded.
    bool added = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// Makes a self-signed certificate for the host and writes it and its key as two PEM files. Any
// failed step clears ok, and control still falls through to the frees at the end.
bool makeCertificate(const std::string& host, const fs::path& certFile, const fs::path& keyFile) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    bool ok = key && cert;
    if (ok) {
        unsigned char serial[8];
        RAND_bytes(serial, sizeof serial);
        // The version field counts from zero: 2 means X.509 v3, the version that allows
        // extensions.
        X509_set_version(cert, 2);
        // Three bytes give 0 to 16777215, and adding one keeps the serial above zero: bytes 1, 2,
        // 3 give 66051, then 66052.
        ASN1_INTEGER_set(X509_get_serialNumber(cert), long(serial[0] << 16 | serial[1] << 8 | serial[2]) + 1);
        // Validity starts an hour back, so a client whose clock runs slightly behind still accepts
        // it, and ends a day from now.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(host.c_str()), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        // Signing comes last because the signature covers the extensions. X509_sign returns the
        // signature's length, hence the test against zero.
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
        // BIO_free accepts null, so this also serves when only one file could be opened.
        BIO_free(certOut);
        BIO_free(keyOut);
        std::error_code ec;
        fs::permissions(keyFile, fs::perms::owner_read | fs::perms::owner_write, ec);
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

class HttplibServer : public SiteServer {
  public:
    HttplibServer(const fs::path& certificate, const fs::path& key, Handler handler)
        : http_(certificate.c_str(), key.c_str()), handler_(std::move(handler)) {}

    // Must succeed before listen(). It fails if the certificate or key didn't load, or if no port
    // could be bound.
    bool bind() {
        if (!http_.is_valid())
            return false;
        http_.set_keep_alive_max_count(1);
        // The handlers capture this, so the object has to stay at one address while the server
        // runs.
        auto answer = [this](const httplib::Request& in, httplib::Response& out) { this->answer(in, out); };
        http_.Get(R"(/.*)", answer);
        http_.Post(R"(/.*)", answer);
        // The system picks a free loopback port; a negative result means failure.
        port_ = http_.bind_to_any_port("127.0.0.1");
        return port_ > 0;
    }

    int port() const override { return port_; }
    // Blocks the calling thread until stop() is called.
    void listen() override { http_.listen_after_bind(); }
    bool isListening() const override { return http_.is_running(); }
    void stop() override { http_.stop(); }

  private:
    // Runs on httplib's worker threads, so the handler can be entered by several requests at once.
    void answer(const httplib::Request& in, httplib::Response& out) {
        Request request{in.method, in.path, {}, in.body, {}};
        for (const auto& [key, value] : in.params)
            request.query.emplace_back(key, value);
        // A header sent more than once keeps only its last value here, whereas repeated query
        // parameters are all kept.
        for (const auto& [key, value] : in.headers)
            request.headers[key] = value;
        Response response;
        handler_(request, response);
        out.status = response.status;
        if (response.cutShort) {
            // The content provider runs after this method returns, so the lambda shares ownership
            // of the body.
            auto body = std::make_shared<std::string>(std::move(response.body));
            // The full size is announced but only half is sent: for 10 bytes, the first call
            // writes 5, and the next, at offset 5, returns false, which ends the connection early.
            out.set_content_provider(body->size(), response.contentType,
                                     [body](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0)
                                             sink.write(body->data(), body->size() / 2);
                                         return offset == 0;
                                     });
        } else if (!response.body.empty() || !response.contentType.empty()) {
            out.set_content(response.body, response.contentType);
        }
    }

    httplib::SSLServer http_;
    Handler handler_;
    int port_ = -1;
};

std::unique_ptr<SiteServer> bindServer(const fs::path& certificate, const fs::path& key,
                                       SiteServer::Handler handler) {
    auto server = std::make_unique<HttplibServer>(certificate, key, std::move(handler));
    if (!server->bind())
        return nullptr;
    return server;
}

}  // namespace

}  // namespace mac::sim

// C linkage keeps the symbol name unmangled, so it can be looked up by name at run time.
extern "C" __attribute__((visibility("default"))) const mac::sim::SiteServer::Module*
corvalenSiteServerModule() {
    static const mac::sim::SiteServer::Module module{&mac::sim::makeCertificate, &mac::sim::bindServer};
    return &module;
}
