/*
 * Lists mounted volumes, reads files up to a size limit and moves items to the Bin, with failures
 * returned as text in the result. Workspace::recycle() does its moves on a background queue
 * through trashItem(), then hands all the results to the main run loop, where the completion runs.
 */
#include "platform/FileManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/DispatchQueue.h"
#include "platform/RunLoop.h"
#include "platform/Workspace.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimRoot.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/apps/FinderNames.h"

namespace fs = std::filesystem;

namespace mac {

namespace FileManager {

std::vector<fs::path> mountedVolumes() {
    std::vector<fs::path> out;
    // Without a desktop there are no volumes to report and the list is empty.
    if (sim::Desktop::exists())
        for (const sim::MountedVolume& volume : sim::Desktop::shared().workspace().volumes())
            out.push_back(volume.path);
    return out;
}

ReadResult readRegularFile(const std::filesystem::path& path, size_t limit) {
    // Opened without waiting, so that a pipe without a writer cannot hold the caller; nothing is
    // read before the type and size are known.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {std::nullopt, std::strerror(errno)};
    // Closes the descriptor on each of the returns below.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return {std::nullopt, std::strerror(errno)};
    if (!S_ISREG(info.st_mode))
        return {std::nullopt, "It isn't a regular file."};
    if (static_cast<uint64_t>(info.st_size) > limit)
        return {std::nullopt, "The file is too large."};
    std::string bytes;
    // One byte above the limit tells a full file from an oversized one. With a limit of 100, a
    // file of exactly 100 bytes ends with `got` at 100 and passes; one that has grown fills all
    // 101 and is refused.
    bytes.resize(limit + 1);
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {std::nullopt, std::strerror(errno)};
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    // A file that grew while it was read is refused too.
    if (got > limit)
        return {std::nullopt, "The file is too large."};
    bytes.resize(got);
    return {std::move(bytes), {}};
}

// The simulated user's Bin is the home's ".Trash", the folder Finder and the Dock show.
FileResult trashItem(const fs::path& item) {
    const std::string name = item.filename().string();
    std::error_code ec;
    // A path ending in a slash has an empty filename and is refused here as well.
    if (!sim::SimRoot::current().holdsItem(item) || name.empty())
        return {std::nullopt,
                "\u201c" + name + "\u201d can't be moved to the Bin because it isn't on this Mac."};
    // The link itself is examined, not its target, so a link to something missing still counts as
    // existing and can be moved.
    const fs::file_type type = fs::symlink_status(item, ec).type();
    if (type == fs::file_type::not_found || type == fs::file_type::none)
        return {std::nullopt,
                "\u201c" + name + "\u201d couldn't be moved to the Bin because it doesn't exist."};
    const fs::path bin = sim::currentHome().root() / ".Trash";
    // The error is not tested here because rename() sets `ec` anew, and fails itself if the Bin
    // could not be made.
    fs::create_directories(bin, ec);
    // rename() silently replaces a file already at the target, so a name is asked for before the
    // move.
    const fs::path target = bin / sim::FinderNames::unusedName(bin, name);
    fs::rename(item, target, ec);
    if (ec)
        return {std::nullopt, "\u201c" + name + "\u201d couldn't be moved to the Bin: " + ec.message() + "."};
    return {target, {}};
}

}  // namespace FileManager

namespace Workspace {

void recycle(const std::vector<std::string>& paths, std::function<void(std::vector<FileResult>)> completion) {
    DispatchQueue::global().async([paths, completion = std::move(completion)] {
        std::vector<FileResult> results;
        // A failure doesn't stop the rest: there is one result per path, in the order given. An
        // empty list still reaches the completion, with no results.
        for (const auto& path : paths)
            results.push_back(FileManager::trashItem(path));
        RunLoop::main().async([results = std::move(results), completion] { completion(results); });
    });
}

}  // namespace Workspace

}  // namespace mac
