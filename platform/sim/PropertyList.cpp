#include "platform/PropertyList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/sim/PlistCodec.h"

namespace mac {

std::optional<PrefValue> PropertyList::decode(std::string_view bytes) {
    return sim::decodePlist(bytes);
}

std::optional<PrefValue> PropertyList::readFile(const std::filesystem::path& path, uint64_t maxBytes) {
    // Opened without blocking, so a FIFO with no writer cannot hold the caller; then checked on
    // the open descriptor, so nothing can be swapped in between the check and the read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return decode(bytes);
}

}  // namespace mac
