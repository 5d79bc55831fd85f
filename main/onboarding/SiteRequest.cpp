/*
 * Picks the address, builds the JSON POST and reads the reply for requests to the site; invalid
 * UTF-8 going out and malformed JSON coming in raise no exception.
 */
#include "main/onboarding/SiteRequest.h"

#include <nlohmann/json.hpp>

#include "main/core/app/ProductSite.h"
#include "platform/Preferences.h"

namespace cv::SiteRequest {

std::string endpoint(std::string_view overrideKey, std::string_view path) {
    if (auto stored = mac::Preferences::standard().text(overrideKey);
        stored && mac::isAllowedWebAddress(*stored))
        return *stored;
    return ProductSite::root() + std::string(path);
}

mac::WebRequest post(const std::string& url, const nlohmann::json& body, double timeout) {
    mac::WebRequest request;
    request.url = url;
    request.method = "POST";
    request.headers.emplace_back("Content-Type", "application/json");
    // Bytes that are not valid UTF-8 become the replacement character; the default handler would
    // throw.
    request.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    request.timeout = timeout;
    request.maximumBytes = maxReplyBytes;
    return request;
}

nlohmann::json replyObject(const std::string& body) {
    // With exceptions off, a parse error gives a discarded value, which is not an object either.
    auto reply = nlohmann::json::parse(body, nullptr, false);
    return reply.is_object() ? reply : nlohmann::json::object();
}

std::string trimmed(std::string_view text, std::string_view set) {
    const size_t first = text.find_first_not_of(set);
    if (first == std::string_view::npos)
        return {};
    // For "  a b " and a set of one space, first is 2 and last is 4, so 3 characters stay.
    return std::string(text.substr(first, text.find_last_not_of(set) - first + 1));
}

}  // namespace cv::SiteRequest
