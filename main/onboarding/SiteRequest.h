#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/WebRequest.h"

namespace cv {

// What the requests to the product's web site share: their address with its hidden override,
// a JSON POST, the reply as an object, and the trimming of what the user typed.
namespace SiteRequest {

inline constexpr std::string_view whitespace = " \t";
// The longest reply of the site's API that is read; a longer one counts as a reply without "ok"
// or "error".
inline constexpr uint64_t maxReplyBytes = 64 * 1024;
inline constexpr std::string_view whitespaceAndNewlines = " \t\n\r\v\f";

// The address stored under `overrideKey` when it is an https address with a host (http only to
// the loopback address); anything else falls back to the site's own address with `path`.
std::string endpoint(std::string_view overrideKey, std::string_view path);
// A POST of `body` as JSON, with the header "Content-Type" "application/json", whose reply is
// read up to `maxReplyBytes`.
mac::WebRequest post(const std::string& url, const nlohmann::json& body, double timeout);
// The reply body when it is a JSON object; an empty object for no body, other JSON or none.
nlohmann::json replyObject(const std::string& body);
// `text` without the characters of `set` at either end.
std::string trimmed(std::string_view text, std::string_view set);

}  // namespace SiteRequest

}  // namespace cv
