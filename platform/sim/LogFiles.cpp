/*
 * Writes logs and pictures into the logs folder, one file per topic. Each write replaces the file
 * atomically; appending therefore reads the old text, joins the new to it and writes the whole
 * again.
 */
#include "platform/LogFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/AtomicFile.h"
#include "platform/FileLocations.h"
#include "platform/Utf8.h"

namespace mac {

namespace {

// The topic becomes part of a file name: a slash would lead into another folder, and a NUL would
// cut the path short.
bool isPlainTopic(std::string_view topic) {
    return !topic.empty() && topic.find('/') == std::string_view::npos &&
           topic.find('\0') == std::string_view::npos;
}

}  // namespace

std::filesystem::path LogFiles::path(std::string_view topic, std::string_view extension) {
    return FileLocations::logs() / ("Corvalen-" + std::string(topic) + std::string(extension));
}

bool LogFiles::writeText(std::string_view topic, std::string_view text) {
    if (!isPlainTopic(topic))
        return false;
    return writeFileAtomically(path(topic, ".log"), repairedUtf8(text));
}

bool LogFiles::appendText(std::string_view topic, std::string_view text) {
    if (!isPlainTopic(topic))
        return false;
    // What the log holds so far, read without following a link; a file with a second name (a
    // hard link, perhaps to one outside) is not taken up: the new log starts afresh.
    std::string kept;
    // O_NONBLOCK keeps the open from waiting if the name belongs to a pipe; the check below then
    // passes over anything but a regular file.
    const int fd = ::open(path(topic, ".log").c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1) {
            char block[16384];
            for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0 && kept.size() < maxAppendedLog;)
                kept.append(block, size_t(n));
        }
        ::close(fd);
    }
    // The last block read can overshoot the limit. The cut may split a UTF-8 character, which is
    // why the joined text goes through writeText and its repair.
    kept.resize(std::min(kept.size(), maxAppendedLog));
    return writeText(topic, kept + std::string(text));
}

bool LogFiles::writePicture(std::string_view topic, std::span<const uint8_t> png) {
    if (!isPlainTopic(topic))
        return false;
    return writeFileAtomically(path(topic, ".png"),
                               std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

}  // namespace mac
