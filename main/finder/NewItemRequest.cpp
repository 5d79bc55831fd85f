#include "main/finder/NewItemRequest.h"

namespace cv {

std::optional<NewItemRequest> NewItemRequest::parse(std::string_view message) {
    // Splitting at most once and dropping empty pieces, as the extension's text is made.
    size_t start = 0;
    while (start < message.size() && message[start] == '|')
        ++start;
    std::string_view rest = message.substr(start);
    size_t bar = rest.find('|');
    if (bar == std::string_view::npos)
        return std::nullopt;
    std::string_view kind = rest.substr(0, bar);
    std::string_view folder = rest.substr(bar + 1);
    if (kind.empty() || folder.empty())
        return std::nullopt;
    return NewItemRequest{std::string(kind), std::string(folder)};
}

}  // namespace cv
