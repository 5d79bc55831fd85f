// Web requests through libcurl. The simulated Mac's routes send a host to the loopback address
// and trust that route's certificate alone; every other host goes out with the system's trust.
#include "platform/WebRequest.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/RunLoop.h"
#include "platform/Thread.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimNetwork.h"

namespace mac {

namespace {

// libcurl, loaded when the first address is checked or the first request made: it and the
// libraries it needs (TLS, Kerberos, LDAP, SSH, IDN; some twenty) would otherwise load at every
// start, before the first frame, for features that reach the web later if ever.
struct Curl {
    // The library's name for the dynamic loader, of the ABI the headers describe.
    static constexpr const char* soname = "libcurl.so.4";

    CURLcode (*globalInit)(long flags) = nullptr;
    CURL* (*easyInit)() = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyPerform)(CURL*) = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
    void (*slistFreeAll)(curl_slist*) = nullptr;
    CURLU* (*url)() = nullptr;
    CURLUcode (*urlSet)(CURLU*, CURLUPart, const char*, unsigned int) = nullptr;
    CURLUcode (*urlGet)(const CURLU*, CURLUPart, char**, unsigned int) = nullptr;
    void (*urlCleanup)(CURLU*) = nullptr;
    void (*freeMemory)(void*) = nullptr;
    bool loaded = false;

    // The process's one copy, loaded and initialised once; `loaded` is false when the library
    // or one of its functions is missing.
    static const Curl& shared() {
        static const Curl curl = load();
        return curl;
    }

  private:
    template <typename F>
    static bool find(void* library, F& function, const char* name) {
        function = reinterpret_cast<F>(::dlsym(library, name));
        return function != nullptr;
    }

    static Curl load() {
        Curl c;
        void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "WebRequest: cannot load %s: %s\n", soname, ::dlerror());
            return c;
        }
        c.loaded =
            find(library, c.globalInit, "curl_global_init") && find(library, c.easyInit, "curl_easy_init") &&
            find(library, c.easySetopt, "curl_easy_setopt") &&
            find(library, c.easyPerform, "curl_easy_perform") &&
            find(library, c.easyGetinfo, "curl_easy_getinfo") &&
            find(library, c.easyCleanup, "curl_easy_cleanup") &&
            find(library, c.slistAppend, "curl_slist_append") &&
            find(library, c.slistFreeAll, "curl_slist_free_all") && find(library, c.url, "curl_url") &&
            find(library, c.urlSet, "curl_url_set") && find(library, c.urlGet, "curl_url_get") &&
            find(library, c.urlCleanup, "curl_url_cleanup") && find(library, c.freeMemory, "curl_free");
        if (!c.loaded) {
            std::fprintf(stderr, "WebRequest: %s lacks a function: %s\n", soname, ::dlerror());
            return c;
        }
        // Once, before any transfer's thread starts.
        c.loaded = c.globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        return c;
    }
};

struct ParsedAddress {
    std::string scheme;
    std::string host;
    int port = 0;
};

std::optional<ParsedAddress> parse(const std::string& url) {
    const Curl& curl = Curl::shared();
    if (!curl.loaded)
        return std::nullopt;
    CURLU* handle = curl.url();
    if (!handle)
        return std::nullopt;
    std::optional<ParsedAddress> out;
    if (curl.urlSet(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        if (curl.urlGet(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl.urlGet(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK && host[0] != '\0') {
            out = ParsedAddress{scheme, host, 0};
            if (curl.urlGet(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
                out->port = std::atoi(port);
        }
        curl.freeMemory(scheme);
        curl.freeMemory(host);
        curl.freeMemory(port);
    }
    curl.urlCleanup(handle);
    return out;
}

bool isLoopback(const std::string& host) {
    return host == "127.0.0.1" || host == "[::1]" || host == "::1" || host == "localhost";
}

// The system's failure and description for a transfer that ended with `code`, in the words
// the Mac's URL loading uses.
std::pair<WebFailure, std::string> webFailureOf(CURLcode code, const std::string& host) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return {WebFailure::timedOut, "The request timed out."};
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return {WebFailure::noConnection, "A server with the specified hostname could not be found."};
        case CURLE_COULDNT_CONNECT:
            return {WebFailure::noConnection, "Could not connect to the server."};
        case CURLE_PEER_FAILED_VERIFICATION:
            return {WebFailure::secureConnection,
                    "The certificate for this server is invalid. You might be connecting to a server that is "
                    "pretending to be \u201c" +
                        host + "\u201d which could put your confidential information at risk."};
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_USE_SSL_FAILED:
            return {WebFailure::secureConnection,
                    "An SSL error has occurred and a secure connection to the server cannot be made."};
        default:
            return {WebFailure::noConnection, "The network connection was lost."};
    }
}

// The main run loop's real-work token of one transfer: given up while a stand-in holds the
// request, so that virtual time can reach the request's time-out, and taken again then.
struct Waiting {
    std::mutex lock;
    RealWork work;
    bool timedOut = false;
};

// The state of one transfer, on the transfer's thread.
struct Transfer {
    std::shared_ptr<Waiting> waiting;
    std::string host;
    WebRequest request;
    std::shared_ptr<std::atomic<bool>> cancelled;
    RunLoop* loop = nullptr;
    WebResponse response;
    FILE* file = nullptr;
    uint64_t received = 0;
    uint64_t lastReported = 0;
    bool tooLarge = false;

    static size_t write(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        size_t bytes = size * count;
        if (t->received + bytes > t->request.maximumBytes) {
            t->tooLarge = true;
            return 0;
        }
        t->received += bytes;
        if (t->file)
            return std::fwrite(data, 1, bytes, t->file) == bytes ? bytes : 0;
        t->response.body.append(data, bytes);
        return bytes;
    }

    static size_t header(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        std::string line(data, size * count);
        if (line.rfind("HTTP/", 0) == 0) {
            t->response.headers.clear();  // a new reply (after a redirect or a 100)
            return size * count;
        }
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            std::string value = line.substr(colon + 1);
            auto first = value.find_first_not_of(" \t");
            auto last = value.find_last_not_of(" \t\r\n");
            t->response.headers[name] =
                first == std::string::npos ? "" : value.substr(first, last - first + 1);
        }
        return size * count;
    }

    static int progress(void* self, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
        auto* t = static_cast<Transfer*>(self);
        if (t->cancelled->load())
            return 1;
        if (!t->host.empty() && sim::SimNetwork::isHolding(t->host)) {
            std::lock_guard guard(t->waiting->lock);
            if (!t->waiting->timedOut)
                t->waiting->work.end();
        }
        if (t->request.progress && uint64_t(now) != t->lastReported &&
            (uint64_t(now) - t->lastReported >= (64u << 10) || now == total)) {
            t->lastReported = uint64_t(now);
            t->loop->async([f = t->request.progress, now, total] { f(uint64_t(now), uint64_t(total)); });
        }
        return 0;
    }

    void fail(WebFailure failure, std::string description) {
        response.failure = failure;
        response.error = std::move(description);
    }

    // A failed download leaves nothing behind: the file is closed and what it holds removed.
    void discardDownload() {
        if (file)
            std::fclose(file);
        file = nullptr;
        if (request.destination) {
            std::error_code ec;
            std::filesystem::remove(*request.destination, ec);
        }
    }

    void run() {
        if (!Curl::shared().loaded) {
            fail(WebFailure::other, "The network is not available to this application.");
            return;
        }
        auto address = parse(request.url);
        if (!address) {
            fail(WebFailure::other, "unsupported URL");
            return;
        }
        if (!isAllowedWebAddress(request.url)) {
            fail(WebFailure::other,
                 "The resource could not be loaded because the App Transport Security policy "
                 "requires the use of a secure connection.");
            return;
        }
        if (!sim::SimNetwork::isConnected()) {
            fail(WebFailure::noConnection, "The Internet connection appears to be offline.");
            return;
        }
        if (request.destination) {
            int fd = ::open(request.destination->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
            if (!file) {
                if (fd >= 0)
                    ::close(fd);
                fail(WebFailure::other, "The file couldn\u2019t be saved.");
                return;
            }
        }
        const Curl& lib = Curl::shared();
        CURL* curl = lib.easyInit();
        if (!curl) {
            discardDownload();
            fail(WebFailure::other, "The transfer could not be prepared.");
            return;
        }
        curl_slist* headerList = nullptr;
        curl_slist* connectTo = nullptr;
        for (const auto& [name, value] : request.headers)
            headerList = lib.slistAppend(headerList, (name + ": " + value).c_str());
        lib.easySetopt(curl, CURLOPT_URL, request.url.c_str());
        lib.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
        lib.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
        // The request's time-out runs on the run loop's clock (the timer in `start`), which ends
        // the transfer through `progress`. The transfer's own limit is only a backstop for a loop
        // that no longer runs: a short one would end loopback requests that a loaded machine
        // answers late, long before the run loop's clock reached the time-out.
        lib.easySetopt(curl, CURLOPT_TIMEOUT_MS, long(std::max(30.0, request.timeout) * 1000));
        lib.easySetopt(curl, CURLOPT_HTTPHEADER, headerList);
        lib.easySetopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::write);
        lib.easySetopt(curl, CURLOPT_WRITEDATA, this);
        lib.easySetopt(curl, CURLOPT_HEADERFUNCTION, &Transfer::header);
        lib.easySetopt(curl, CURLOPT_HEADERDATA, this);
        lib.easySetopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::progress);
        lib.easySetopt(curl, CURLOPT_XFERINFODATA, this);
        lib.easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
        if (request.method == "POST") {
            lib.easySetopt(curl, CURLOPT_POST, 1L);
            lib.easySetopt(curl, CURLOPT_POSTFIELDS, request.body.data());
            lib.easySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        } else if (request.method != "GET") {
            lib.easySetopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        auto route = sim::SimNetwork::routeFor(address->host);
        if (!route && (address->host == sim::SimHome::siteHost ||
                       address->host.ends_with(std::string(".") + sim::SimHome::siteHost))) {
            // The product's site exists only as its stand-in; without one nothing answers.
            lib.easyCleanup(curl);
            lib.slistFreeAll(headerList);
            discardDownload();
            fail(WebFailure::noConnection, "A server with the specified hostname could not be found.");
            return;
        }
        if (route) {
            host = address->host;
            std::string entry = address->host + ":" + std::to_string(address->port) +
                                ":127.0.0.1:" + std::to_string(route->port);
            connectTo = lib.slistAppend(connectTo, entry.c_str());
            lib.easySetopt(curl, CURLOPT_CONNECT_TO, connectTo);
            lib.easySetopt(curl, CURLOPT_CAINFO, route->trustedCertificate.c_str());
            lib.easySetopt(curl, CURLOPT_CAPATH, nullptr);
        }
        CURLcode code = lib.easyPerform(curl);
        long status = 0;
        lib.easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        lib.easyCleanup(curl);
        lib.slistFreeAll(headerList);
        lib.slistFreeAll(connectTo);
        if (file && std::fclose(file) != 0 && code == CURLE_OK)
            code = CURLE_WRITE_ERROR;
        file = nullptr;
        if (code == CURLE_OK) {
            response.received = true;
            response.status = int(status);
            return;
        }
        if (cancelled->load()) {
            fail(WebFailure::cancelled, "cancelled");
        } else if (tooLarge) {
            // The reply's status and headers came; its body was cut off.
            response.status = int(status);
            response.body.clear();
            fail(WebFailure::tooLarge, "resource exceeds maximum size");
        } else if (code == CURLE_WRITE_ERROR) {
            fail(WebFailure::other, "The file couldn\u2019t be saved.");
        } else {
            auto [failure, description] = webFailureOf(code, address->host);
            fail(failure, std::move(description));
        }
        discardDownload();
    }
};

}  // namespace

bool isAllowedWebAddress(const std::string& url) {
    auto address = parse(url);
    if (!address)
        return false;
    if (address->scheme == "https")
        return true;
    return address->scheme == "http" && isLoopback(address->host);
}

WebTask WebRequest::start(std::function<void(WebResponse)> completion) const {
    // Loaded and initialised on this thread before any transfer's thread uses it.
    Curl::shared();
    RunLoop& loop = RunLoop::main();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // Held from the start until the completion runs, so virtual time waits for the transfer.
    auto waiting = std::make_shared<Waiting>();
    waiting->work = RealWork(loop);
    auto transfer = std::make_shared<Transfer>();
    transfer->request = *this;
    transfer->cancelled = cancelled;
    transfer->loop = &loop;
    transfer->waiting = waiting;
    // The time-out on the run loop's clock, which a held request lets virtual time reach.
    TimerRef timer = loop.scheduleTimer(
        std::max(0.001, timeout), false,
        [waiting, cancelled, &loop](Timer&) {
            std::lock_guard guard(waiting->lock);
            waiting->timedOut = true;
            cancelled->store(true);
            // The transfer still has to end; virtual time waits for that again.
            waiting->work = RealWork(loop);
        },
        RunLoopMode::common);
    startThread([transfer, &loop, timer, completion = std::move(completion)]() mutable {
        transfer->run();
        loop.async([transfer, timer, completion = std::move(completion)]() mutable {
            timer->invalidate();
            bool timedOut = false;
            {
                std::lock_guard guard(transfer->waiting->lock);
                transfer->waiting->work.end();
                timedOut = transfer->waiting->timedOut;
            }
            if (timedOut) {
                transfer->response =
                    WebResponse{.failure = WebFailure::timedOut, .error = "The request timed out."};
            }
            if (completion)
                completion(std::move(transfer->response));
        });
    }).detach();
    return WebTask(std::move(cancelled));
}

}  // namespace mac
