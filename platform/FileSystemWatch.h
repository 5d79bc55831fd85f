#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace mac {

// A watch on one file-system object, opened for event notification only: the handler runs on
// the main thread whenever one of the chosen events happens to it. Dropping the watch (or
// `cancel`) stops it and closes the object.
class FileSystemWatch {
  public:
    // The events a watch can choose, as a mask. On a folder, `write` is a change of its
    // entries (an item added, removed or renamed), `link` a change of its link count (a
    // subfolder added or removed); `rename` and `remove` concern the object itself.
    enum Event : unsigned { write = 1, remove = 2, rename = 4, link = 8 };

    // Nothing when the object cannot be opened.
    static std::unique_ptr<FileSystemWatch> open(const std::filesystem::path& path, unsigned events,
                                                 std::function<void()> handler);
    ~FileSystemWatch();
    FileSystemWatch(const FileSystemWatch&) = delete;
    FileSystemWatch& operator=(const FileSystemWatch&) = delete;

    void cancel();

  private:
    FileSystemWatch();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mac
