// The message the Finder extension posts for a new document: "kind|folder". Reading it must never
// crash, and a request read from it must be made of the message's own two pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "main/finder/NewItemRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view message(reinterpret_cast<const char*>(data), size);
    auto request = cv::NewItemRequest::parse(message);
    if (!request)
        return 0;
    const std::string joined = request->kind + "|" + request->folder;
    if (request->kind.empty() || request->folder.empty() || request->kind.find('|') != std::string::npos ||
        !message.ends_with(joined) ||
        message.substr(0, message.size() - joined.size()).find_first_not_of('|') != std::string_view::npos)
        std::abort();
    return 0;
}
