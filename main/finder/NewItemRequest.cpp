#include "main/finder/NewItemRequest.h"

#include <sys/stat.h>

#include "platform/ProcessPath.h"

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

bool NewItemRequest::sentBy(std::optional<int32_t> senderPid,
                            const std::filesystem::path& extensionExecutable) {
    if (!senderPid)
        return false;
    auto running = mac::processExecutablePath(*senderPid);
    if (!running)
        return false;
    struct stat a {
    }, b{};
    if (::stat(running->c_str(), &a) != 0 || ::stat(extensionExecutable.c_str(), &b) != 0)
        return false;
    return S_ISREG(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace cv
