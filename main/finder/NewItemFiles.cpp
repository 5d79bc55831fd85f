#include "main/finder/NewItemFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "main/core/app/BreakTable.h"
#include "platform/FileManager.h"
#include "platform/TextCompare.h"
#include "platform/Utf8.h"

namespace cv::NewItemFiles {

namespace {

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (BreakTable::isBroken(FeatureBreak::newItemLeavesOpen))
            return;
        if (fd >= 0)
            ::close(fd);
    }
};

// Opens a folder one component at a time from the root, each through the handle of the one
// before and never through a link, so that a path longer than the system's limit opens too.
// A negative descriptor, with errno set, when a component is missing, not a folder or a link.
int openFolderByComponents(const fs::path& folder) {
    if (!folder.is_absolute()) {
        errno = EINVAL;
        return -1;
    }
    int dir = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const fs::path& part : folder.relative_path()) {
        if (dir < 0)
            return dir;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            ::close(dir);
            errno = EINVAL;
            return -1;
        }
        const int next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        ::close(dir);
        errno = error;
        dir = next;
    }
    return dir;
}

// Whether a path is too long for the calls that take a whole path.
bool beyondPathLimit(const fs::path& path) {
    return path.native().size() >= PATH_MAX;
}

// The folder of a request whose path is too long to resolve in one call: taken as written, with
// "." and ".." worked out in the text, it must lie inside the home folder (as given or resolved)
// and open by components without meeting a link, so the text is already the resolved path.
std::optional<fs::path> longRequestFolder(const fs::path& path, const fs::path& home,
                                          const fs::path& homeResolved) {
    fs::path normal = path.lexically_normal();
    if (!normal.empty() && normal.filename().empty())
        normal = normal.parent_path();
    auto under = [](const fs::path& p, const fs::path& root) -> std::optional<fs::path> {
        const fs::path rest = p.lexically_relative(root);
        if (rest.empty() || *rest.begin() == "..")
            return std::nullopt;
        return rest;
    };
    std::optional<fs::path> rest = under(normal, homeResolved);
    if (!rest)
        rest = under(normal, home.lexically_normal());
    if (!rest)
        return std::nullopt;
    const fs::path folder = *rest == "." ? homeResolved : homeResolved / *rest;
    Fd dir{openFolderByComponents(folder)};
    if (dir.fd < 0)
        return std::nullopt;
    return folder;
}

bool isBundle(const fs::path& component) {
    auto ext = component.extension().string();
    return ext == ".app" || ext == ".appex";
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies the source's bytes into the open target; false with errno set on failure. The source is
// opened without waiting and without following a link, and checked through its handle: a link
// (also one put in the template's place after the menu was built), a pipe, socket or device is
// refused without ever being read, and so is a file with a second name (a hard link), which may
// be one from outside the home.
bool copyInto(int target, const fs::path& source) {
    Fd in{::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW)};
    if (in.fd < 0)
        return false;
    struct stat st {};
    if (::fstat(in.fd, &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (st.st_nlink > 1) {
        errno = EMLINK;
        return false;
    }
    char buffer[64 * 1024];
    while (true) {
        ssize_t n = ::read(in.fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!writeAll(target, buffer, static_cast<size_t>(n)))
            return false;
    }
}

// The parts of `folder` below `home`, when it lies inside it (the home itself gives none).
std::optional<std::vector<std::string>> partsBelowHome(const fs::path& folder, const fs::path& home) {
    const fs::path f = folder.lexically_normal(), h = home.lexically_normal();
    auto fi = f.begin();
    for (auto hi = h.begin(); hi != h.end(); ++hi, ++fi) {
        if (hi->empty() && std::next(hi) == h.end())
            break;  // a trailing separator
        if (fi == f.end() || *fi != *hi)
            return std::nullopt;
    }
    std::vector<std::string> parts;
    for (; fi != f.end(); ++fi) {
        std::string part = fi->string();
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return std::nullopt;
        parts.push_back(std::move(part));
    }
    return parts;
}

// Opens the folder to create in. Inside the home it is reached from a handle on the home, one
// part at a time without following a link, so a part swapped for a link after the folder was
// checked leads nowhere; elsewhere it is opened by its path, its last part not followed.
int openCreationFolder(const fs::path& home, const fs::path& folder) {
    std::optional<std::vector<std::string>> parts;
    fs::path base = home;
    char resolved[PATH_MAX];
    if (!home.empty() && ::realpath(home.c_str(), resolved)) {
        base = resolved;
        parts = partsBelowHome(folder, base);
        if (!parts) {
            base = home;
            parts = partsBelowHome(folder, base);
        }
    }
    if (!parts) {
        // A folder deeper than the system's path limit is opened one component at a time.
        return beyondPathLimit(folder)
                   ? openFolderByComponents(folder)
                   : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    Fd current{::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    for (const auto& part : *parts) {
        if (current.fd < 0)
            break;
        Fd next{::openat(current.fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
        std::swap(current.fd, next.fd);
    }
    const int fd = current.fd;
    current.fd = -1;
    return fd;
}

}  // namespace

std::string numberedName(std::string_view name, int number) {
    if (number <= 1)
        return std::string(name);
    // The extension is the text after the last dot, unless that dot starts the name.
    size_t dot = name.rfind('.');
    std::string_view base = name, extension;
    if (dot != std::string_view::npos && dot > 0) {
        base = name.substr(0, dot);
        extension = name.substr(dot + 1);
    }
    std::string out = std::string(base) + " (" + std::to_string(number) + ")";
    if (!extension.empty())
        out += "." + std::string(extension);
    return out;
}

fs::path uniqueURL(std::string_view name, const fs::path& folder) {
    for (int number = 1;; ++number) {
        fs::path candidate = folder / numberedName(name, number);
        struct stat st {};
        if (::lstat(candidate.c_str(), &st) != 0 && errno == ENOENT)
            return candidate;
    }
}

std::optional<fs::path> requestFolder(const std::string& path, const fs::path& home) {
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
        return std::nullopt;
    char homeResolved[PATH_MAX];
    if (!::realpath(home.c_str(), homeResolved))
        return std::nullopt;
    const fs::path root(homeResolved);
    fs::path folder;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) {
        folder = resolved;
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return std::nullopt;
    } else if (errno == ENAMETOOLONG || beyondPathLimit(path)) {
        auto found = longRequestFolder(path, home, root);
        if (!found)
            return std::nullopt;
        folder = *found;
    } else {
        return std::nullopt;
    }
    auto f = folder.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++f)
        if (f == folder.end() || *f != *r)
            return std::nullopt;
    for (; f != folder.end(); ++f)
        if (isBundle(*f))
            return std::nullopt;
    return folder;
}

Made create(const fs::path& home, const fs::path& folder, std::string_view name,
            const std::optional<fs::path>& source) {
    Made made;
    Fd dir{openCreationFolder(home, folder)};
    if (dir.fd < 0) {
        made.error = std::string("The folder can't be opened: ") + std::strerror(errno) + ".";
        return made;
    }
    std::error_code ec;
    const bool folderTemplate = source && fs::is_directory(fs::symlink_status(*source, ec));
    Fd sourceFolder;
    if (folderTemplate) {
        sourceFolder.fd = ::open(source->parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (sourceFolder.fd < 0) {
            made.error = std::string("The template can't be opened: ") + std::strerror(errno) + ".";
            return made;
        }
    }
    for (int number = 1; number <= maxNumber; ++number) {
        std::string candidate = numberedName(name, number);
        struct stat taken {};
        if (::fstatat(dir.fd, candidate.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (folderTemplate) {
            // A folder template is copied whole as Finder copies: its links as links, no pipes
            // or devices, never into the template itself. A failed copy leaves nothing.
            const auto copied =
                mac::FileManager::copyItemAt(sourceFolder.fd, source->filename().string(), dir.fd, candidate);
            if (copied.ok()) {
                made.path = folder / candidate;
                return made;
            }
            if (copied.errorNumber == EEXIST)
                continue;
            made.error = copied.error;
            return made;
        }
        const mode_t mode = BreakTable::isBroken(FeatureBreak::newItemMode) ? 0755 : 0644;
        Fd file{
            ::openat(dir.fd, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode)};
        if (file.fd < 0) {
            if (errno == EEXIST)
                continue;
            made.error = "The file “" + candidate + "” couldn't be made: " + std::strerror(errno) + ".";
            return made;
        }
        if (source && !copyInto(file.fd, *source)) {
            made.error = "The file “" + candidate + "” couldn't be copied: " + std::strerror(errno) + ".";
            ::unlinkat(dir.fd, candidate.c_str(), 0);
            return made;
        }
        // A copy starts with the dates of now, not the template's.
        ::futimens(file.fd, nullptr);
        made.path = folder / candidate;
        return made;
    }
    made.error = "Every name up to “" + numberedName(name, maxNumber) + "” is taken.";
    return made;
}

std::vector<fs::path> userTemplates(const fs::path& folder, std::string_view locale) {
    struct Entry {
        std::string key;
        fs::path path;
    };
    const mac::TextComparer order(mac::CompareOption::caseInsensitive, locale);
    std::vector<Entry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.' || name == aboutFileName)
            continue;
        // Only regular files and folders are templates: a link, pipe, socket or device is not.
        const fs::file_type type = it->symlink_status(ec).type();
        if (ec || (type != fs::file_type::regular && type != fs::file_type::directory)) {
            ec.clear();
            continue;
        }
        entries.push_back({order.sortKey(name), it->path()});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.key != b.key ? a.key < b.key : a.path.filename() < b.path.filename();
    });
    std::vector<fs::path> out;
    out.reserve(entries.size());
    for (Entry& e : entries)
        out.push_back(std::move(e.path));
    return out;
}

}  // namespace cv::NewItemFiles
