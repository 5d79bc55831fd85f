// Copying files and folders as the file manager does: through open folder handles, one name at a
// time, never following a link, so that a copy stays inside what was copied.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/FileManager.h"

namespace mac::FileManager {

namespace {

using Status = CopyResult::Status;

// Closes a descriptor when it goes out of scope.
struct FileCopyFd {
    // The value -1 means nothing is held. The destructor closes only numbers from 0 up, so a
    // failed open can be stored here and tested through `fd`.
    int fd = -1;
    FileCopyFd() = default;
    explicit FileCopyFd(int f) : fd(f) {}
    // Two owners would close the same number twice, and the second close could hit a descriptor
    // opened in between.
    FileCopyFd(const FileCopyFd&) = delete;
    FileCopyFd& operator=(const FileCopyFd&) = delete;
    ~FileCopyFd() {
        if (fd >= 0)
            ::close(fd);
    }
};

std::string quotedName(std::string_view name) {
    return "\u201c" + std::string(name) + "\u201d";
}

// `number` stays 0 for failures that did not come from errno.
CopyResult fileCopyFailure(std::string_view name, const std::string& why, int number = 0) {
    return {Status::failed, quotedName(name) + " couldn't be copied: " + why + ".", number};
}

// A failure the system reported through errno.
CopyResult fileCopyErrno(std::string_view name) {
    // Saved first, since the string work that follows may change errno. Call this straight after
    // the failing call, before anything else that can set errno.
    const int number = errno;
    return fileCopyFailure(name, std::strerror(number), number);
}

// Whether the folder open as `folder` is the folder (`device`, `inode`) or lies inside it: its
// parents are walked up to the top of the file system.
bool fileCopyFolderWithin(int folder, dev_t device, ino_t inode) {
    // The walk closes each level it leaves, so it works on a duplicate and the caller's `folder`
    // stays open.
    FileCopyFd current(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    // A folder tree deeper than this cannot be walked by path anyway.
    for (int step = 0; current.fd >= 0 && step < 4096; ++step) {
        struct stat here {};
        if (::fstat(current.fd, &here) != 0)
            return false;
        // Inode numbers are unique only within one file system, so the device must match too. The
        // first round tests `folder` itself, which catches a copy placed directly in its own
        // source.
        if (here.st_dev == device && here.st_ino == inode)
            return true;
        FileCopyFd parent(::openat(current.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat up {};
        if (parent.fd < 0 || ::fstat(parent.fd, &up) != 0)
            return false;
        // At the root, ".." leads back to the root, so a parent with the same identity ends the
        // walk.
        if (up.st_dev == here.st_dev && up.st_ino == here.st_ino)
            return false;  // the top of the file system
        // After the swap `parent` holds the level just examined and closes it at the end of the
        // round, so descriptors don't pile up on the way up.
        std::swap(current.fd, parent.fd);
    }
    return false;
}

bool fileCopyWriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // A write may take less than it was offered: if 40000 of 65536 bytes go out, the next
        // round offers the remaining 25536.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Removes what a failed copy made: a folder with everything in it, links as links.
void fileCopyRemoveAt(int folder, const std::string& name) {
    struct stat st {};
    // Cleanup is best effort: what can't be examined or removed stays, and nothing is reported,
    // because the caller already has the copy's own failure to return.
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlinkat(folder, name.c_str(), 0);
        return;
    }
    // If the folder was swapped for a link since it was examined, O_NOFOLLOW makes this fail
    // instead of emptying the folder the link points to.
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    // On success the stream owns `fd` and closedir() closes it; only on failure must it be closed
    // by hand.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    // The names are gathered first because removing entries while readdir() runs makes its further
    // results unspecified. The children then go before the folder, as AT_REMOVEDIR takes only an
    // empty one.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        std::string child = entry->d_name;
        if (child != "." && child != "..")
            names.push_back(child);
    }
    for (const auto& child : names)
        fileCopyRemoveAt(::dirfd(dir), child);
    ::closedir(dir);
    ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
}

// Copies one entry. `created` tells whether `toName` was made, so that a failure can remove it.
CopyResult fileCopyEntry(int fromFolder, const std::string& name, int toFolder, const std::string& toName,
                         bool top, bool& created) {
    struct stat st {};
    if (::fstatat(fromFolder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return fileCopyErrno(name);

    if (S_ISLNK(st.st_mode)) {
        // The two extra bytes are one for the terminator and one to notice growth. A link of 10
        // characters gets 12 bytes and a read of up to 11: 10 passes, while 11 means the link
        // became longer.
        std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
        const ssize_t n = ::readlinkat(fromFolder, name.c_str(), target.data(), target.size() - 1);
        if (n < 0)
            return fileCopyErrno(name);
        if (static_cast<size_t>(n) >= target.size() - 1)
            return fileCopyFailure(name, "the link changed while it was copied");
        target[static_cast<size_t>(n)] = '\0';
        // The target text is copied unchanged, so a relative link is resolved from its new folder.
        if (::symlinkat(target.data(), toFolder, toName.c_str()) != 0)
            return fileCopyErrno(name);
        created = true;
        return {Status::copied, {}};
    }

    if (S_ISREG(st.st_mode)) {
        // Opened without waiting and checked through the handle: the entry may have been
        // swapped for a pipe since it was looked at.
        FileCopyFd in(
            ::openat(fromFolder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (in.fd < 0)
            return fileCopyErrno(name);
        struct stat opened {};
        if (::fstat(in.fd, &opened) != 0)
            return fileCopyErrno(name);
        // Inside a folder such an entry is skipped and counts as copied, so one pipe doesn't fail
        // the whole tree; only the item asked for by name reports it.
        if (!S_ISREG(opened.st_mode))
            return top ? fileCopyFailure(name, "it isn't a file or a folder")
                       : CopyResult{Status::copied, {}};
        // O_EXCL refuses a name that is already taken, before `created` is set, so an existing
        // item is neither overwritten nor removed by the cleanup. The umask may narrow the mode
        // given here, which is why fchmod() sets it again after the data.
        FileCopyFd out(::openat(toFolder, toName.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, opened.st_mode & 0777));
        if (out.fd < 0)
            return fileCopyErrno(name);
        created = true;
        char buffer[64 * 1024];
        while (true) {
            const ssize_t n = ::read(in.fd, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n < 0)
                return fileCopyErrno(name);
            if (n == 0)
                break;
            if (!fileCopyWriteAll(out.fd, buffer, static_cast<size_t>(n)))
                return fileCopyErrno(name);
        }
        ::fchmod(out.fd, opened.st_mode & 0777);
        return {Status::copied, {}};
    }

    if (S_ISDIR(st.st_mode)) {
        FileCopyFd in(::openat(fromFolder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened {};
        if (in.fd < 0 || ::fstat(in.fd, &opened) != 0)
            return fileCopyErrno(name);
        // This must come before mkdirat(): the names are listed after the new folder exists, so a
        // copy into itself would find its own output and keep descending.
        if (top && fileCopyFolderWithin(toFolder, opened.st_dev, opened.st_ino))
            return {Status::intoItself, quotedName(name) + " can't be copied into itself.", EINVAL};
        // The folder starts as 0700 so that children can be written even when the source is
        // read-only, such as 0555; the source's permissions are applied once they are all in.
        if (::mkdirat(toFolder, toName.c_str(), 0700) != 0)
            return fileCopyErrno(name);
        created = true;
        FileCopyFd out(::openat(toFolder, toName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (out.fd < 0)
            return fileCopyErrno(name);
        // closedir() closes the descriptor it was given, while `in` is still needed to open the
        // children, so the listing gets a duplicate.
        const int listFd = ::fcntl(in.fd, F_DUPFD_CLOEXEC, 0);
        DIR* list = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (!list) {
            if (listFd >= 0)
                ::close(listFd);
            return fileCopyErrno(name);
        }
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(list)) {
            std::string child = entry->d_name;
            if (child != "." && child != "..")
                names.push_back(std::move(child));
        }
        ::closedir(list);
        for (const auto& child : names) {
            // This flag is not passed on: after a failure copyItemAt() removes the top entry with
            // everything in it, so children need no cleanup of their own.
            bool childCreated = false;
            CopyResult r = fileCopyEntry(in.fd, child, out.fd, child, false, childCreated);
            if (!r.ok())
                return r;
        }
        ::fchmod(out.fd, opened.st_mode & 0777);
        return {Status::copied, {}};
    }

    // A pipe, socket or device: never opened.
    return top ? fileCopyFailure(name, "it isn't a file or a folder") : CopyResult{Status::copied, {}};
}

}  // namespace

CopyResult copyItemAt(int fromFolder, std::string_view name, int toFolder, std::string_view toName) {
    const std::string from(name), to(toName);
    // A slash or ".." would lead out of the open folder handles, so both names must be single
    // entries.
    if (from.empty() || to.empty() || from.find('/') != std::string::npos ||
        to.find('/') != std::string::npos || from == "." || from == ".." || to == "." || to == "..")
        return fileCopyFailure(name, "the name isn't valid");
    bool created = false;
    CopyResult result = fileCopyEntry(fromFolder, from, toFolder, to, true, created);
    if (!result.ok() && created)
        fileCopyRemoveAt(toFolder, to);
    return result;
}

CopyResult copyItem(const std::filesystem::path& from, const std::filesystem::path& to) {
    auto folderOf = [](const std::filesystem::path& p) {
        // A bare name such as "a.txt" has no parent path, and its folder is then the working
        // directory.
        return p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
    };
    FileCopyFd fromFolder(::open(folderOf(from).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fromFolder.fd < 0)
        return fileCopyErrno(from.filename().string());
    FileCopyFd toFolder(::open(folderOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (toFolder.fd < 0)
        return fileCopyErrno(from.filename().string());
    // A path ending in a slash has an empty filename, which copyItemAt() refuses.
    return copyItemAt(fromFolder.fd, from.filename().string(), toFolder.fd, to.filename().string());
}

}  // namespace mac::FileManager
