#include "main/onboarding/NewsEmails.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <random>
#include <string_view>

#include "main/core/app/OutsideText.h"
#include "main/core/app/ProductSite.h"
#include "main/onboarding/SiteRequest.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/WebRequest.h"
#include "platform/Workspace.h"
#include "platform/ui/Alert.h"
#include "platform/ui/TextField.h"

namespace cv::NewsEmails {

namespace {

constexpr std::string_view newsChoiceKey = "newsChoice";

mac::Preferences prefs() {
    return mac::Preferences::standard();
}

// Spaces and tabs off both ends; line breaks stay, so an address with one is refused.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c < 0x80 ? char(std::tolower(c)) : char(c); });
    return text;
}

bool isAppKey(const std::string& key) {
    return key.size() == 32 && std::all_of(key.begin(), key.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// A random identifier in the form of a UUID without its dashes.
std::string newAppKey() {
    std::random_device device;
    std::string key;
    static constexpr char digits[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i)
        key += digits[device() & 15];
    // Version 4, variant 1, as a random UUID has them.
    key[12] = '4';
    key[16] = digits[8 + (std::string_view(digits).find(key[16]) & 3)];
    return key;
}

// The site root only when it is an https address with a host (http only to loopback) and
// nothing after the host but a port.
std::optional<std::string> endpoint(const std::string& path) {
    const std::string root = site();
    const size_t scheme = root.find("://");
    if (scheme == std::string::npos)
        return std::nullopt;
    const std::string rest = root.substr(scheme + 3);
    if (rest.empty() || rest.find_first_of("/?#@ \t\r\n\\") != std::string::npos)
        return std::nullopt;
    std::string url = root + path;
    if (!mac::isAllowedWebAddress(url))
        return std::nullopt;
    return url;
}

// Every sign-up and sign-off the user starts is numbered under "newsChoice", so that a reply
// that comes after a newer choice leaves that choice alone.
int64_t newNewsChoice() {
    const int64_t choice = prefs().integer(newsChoiceKey).value_or(0) + 1;
    prefs().set(newsChoiceKey, choice);
    return choice;
}

bool isNewestNewsChoice(int64_t choice) {
    return prefs().integer(newsChoiceKey).value_or(0) == choice;
}

void post(const std::string& path, const nlohmann::json& body, std::function<void(Outcome)> done) {
    auto url = endpoint(path);
    if (!url) {
        done(badAddressText);
        return;
    }
    mac::WebRequest request;
    request.url = *url;
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = body.dump();
    request.timeout = timeout;
    request.maximumBytes = SiteRequest::maxReplyBytes;
    request.start([done = std::move(done)](mac::WebResponse reply) { done(outcomeOf(reply)); });
}

}  // namespace

std::optional<std::string> email() {
    return prefs().text(emailKey);
}

bool isOn() {
    return prefs().boolean(onKey).value_or(false) && email().has_value();
}

std::optional<mac::Date> signedUpAt() {
    return prefs().date(signedUpAtKey);
}

std::string site() {
    return prefs().text("CVNewsURL").value_or(ProductSite::root());
}

std::string appKey() {
    auto stored = prefs().text("newsAppKey");
    if (stored && isAppKey(*stored))
        return *stored;
    std::string key = newAppKey();
    prefs().set("newsAppKey", key);
    return key;
}

bool isValid(const std::string& address) {
    // The shape "name@host.domain": no white space, exactly one "@" with something before it,
    // and a dot in the host part that is neither its first nor its last character.
    const std::string text = trimmed(address);
    if (text.size() > 254 || text.find_first_of(" \t\n\v\f\r") != std::string::npos)
        return false;
    const size_t at = text.find('@');
    if (at == std::string::npos || at == 0)
        return false;
    const std::string_view host = std::string_view(text).substr(at + 1);
    if (host.find('@') != std::string_view::npos)
        return false;
    const size_t dot = host.find('.', 1);
    return dot != std::string_view::npos && dot + 1 < host.size();
}

nlohmann::json payload(const std::string& address) {
    return {{"email", lowered(trimmed(address))}, {"source", "app"}, {"app_key", appKey()}};
}

Outcome outcomeOf(const mac::WebResponse& response) {
    if (!response.received) {
        switch (response.failure) {
            case mac::WebFailure::noConnection:
                return offlineText;
            case mac::WebFailure::timedOut:
                return timedOutText;
            case mac::WebFailure::secureConnection:
                return insecureText;
            default:
                // A reply too long to read counts as one without "ok" or "error".
                return tryAgainText;
        }
    }
    const nlohmann::json reply = SiteRequest::replyObject(response.body);
    if (response.status == 200) {
        auto ok = reply.find("ok");
        if (ok != reply.end() && ok->is_boolean() && ok->get<bool>())
            return std::nullopt;
    }
    auto error = reply.find("error");
    if (error != reply.end() && error->is_string())
        return OutsideText::shownOrTryAgain(error->get_ref<const std::string&>());
    return tryAgainText;
}

void subscribe(const std::string& address, Done done) {
    const std::string clean = lowered(trimmed(address));
    const int64_t choice = newNewsChoice();
    post("/api/subscribe", payload(clean), [clean, choice, done = std::move(done)](Outcome outcome) {
        if (!isNewestNewsChoice(choice)) {
            // The user chose again while this sign-up was on its way: the newer choice stands.
            // An address the site has just signed up is signed off again at once, unless the
            // newer choice signed that same address up.
            if (!outcome && !(isOn() && email() == clean))
                post("/api/unsubscribe", {{"email", clean}, {"app_key", appKey()}}, [](Outcome) {});
            return;
        }
        if (!outcome) {
            prefs().set(emailKey, clean);
            prefs().set(onKey, true);
            prefs().set(signedUpAtKey, mac::mainLoop().now());
        }
        if (done)
            done(outcome);
    });
}

void unsubscribe(Done done) {
    const int64_t choice = newNewsChoice();
    auto stored = email();
    if (!stored) {
        prefs().set(onKey, false);
        if (done)
            done(std::nullopt);
        return;
    }
    nlohmann::json body = {{"email", *stored}, {"app_key", appKey()}};
    post("/api/unsubscribe", body, [choice, address = *stored, done = std::move(done)](Outcome outcome) {
        if (!isNewestNewsChoice(choice)) {
            // The user chose again while this sign-off was on its way: the newer choice stands.
            // When it keeps this address signed up, the site, which may have taken the sign-off
            // after that sign-up, is asked to sign it up again.
            if (!outcome && isOn() && email() == address)
                post("/api/subscribe", payload(address), [](Outcome) {});
            return;
        }
        if (!outcome)
            prefs().set(onKey, false);
        if (done)
            done(outcome);
    });
}

void change(const std::string& address, Done done) {
    const std::optional<std::string> old = email();
    const bool wasOn = isOn();
    subscribe(address, [old, wasOn, done = std::move(done)](Outcome outcome) {
        const std::optional<std::string> now = email();
        if (outcome || !wasOn || !old || old == now) {
            if (done)
                done(outcome);
            return;
        }
        // The new address is signed up and stored; the old one goes off the list.
        nlohmann::json body = {{"email", *old}, {"app_key", appKey()}};
        post("/api/unsubscribe", body, [done](Outcome signOff) {
            if (done)
                done(signOff);
        });
    });
}

std::optional<std::string> askForEmail(const std::string& title, const std::optional<std::string>& current) {
    mac::Alert alert;
    alert.messageText = title;
    alert.informativeText =
        "A short email when there's something new worth telling you. We'll send one email first to confirm "
        "it's you. Unsubscribe with one click.";
    auto field = mac::TextField::field(current.value_or(""));
    field->setPlaceholderString("name@example.com");
    field->setFixedWidth(280);
    field->setFixedHeight(24);
    alert.accessoryView = field;
    alert.initialFirstResponder = field;
    alert.addButton("Sign Up");
    alert.addButton("Cancel");
    mac::RunningApplication::current().activate();
    while (alert.runModal() == mac::AlertResponse::firstButton) {
        if (isValid(field->stringValue()))
            return field->stringValue();
        alert.informativeText = "That email address doesn't look right. Please check it and try again.";
    }
    return std::nullopt;
}

}  // namespace cv::NewsEmails
