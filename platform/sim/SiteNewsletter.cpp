/*
 * Answers the newsletter endpoints: subscribe and unsubscribe share one handler, which checks the
 * request and stores nothing.
 */
#include "platform/sim/SiteNewsletter.h"

#include <nlohmann/json.hpp>

namespace mac::sim {

namespace {

std::pair<int, std::string> refused(int status, const std::string& error) {
    return {status, nlohmann::json{{"ok", false}, {"error", error}}.dump()};
}

std::pair<int, std::string> reply(const SiteStandIn::Request& request) {
    if (request.method != "POST")
        return refused(405, "Use POST.");
    // With exceptions turned off, bad JSON parses to a discarded value, which fails the object
    // test below.
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object())
        return refused(400, "The request isn't JSON.");
    const auto email = body.value("email", std::string());
    const auto at = email.find('@');
    // An @ at position 0 or without a later dot is refused; a dot before it does not count.
    if (at == std::string::npos || at == 0 || email.find('.', at) == std::string::npos)
        return refused(200, "That email address can't receive mail.");
    if (body.value("app_key", std::string()).size() != 32)
        return refused(200, "The app key is missing.");
    return {200, nlohmann::json{{"ok", true}}.dump()};
}

}  // namespace

void serveNewsletter(SiteStandIn& site) {
    site.answer("/api/subscribe", reply);
    site.answer("/api/unsubscribe", reply);
}

}  // namespace mac::sim
