#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Menu.h"

namespace mac {

// The menus Finder asks a Finder Sync extension for, with the system's numbers.
enum class FinderSyncMenuKind : int {
    contextualMenuForItems = 0,
    contextualMenuForContainer = 1,  // the background of a folder's window
    contextualMenuForSidebar = 2,
    toolbarItemMenu = 3,
};

// What an extension tells Finder and learns from it: the folders it watches and the folder or
// items the user acted on.
class FinderSyncController {
  public:
    // The extension process's one controller.
    static FinderSyncController& defaultController();

    // Finder asks the extension about folders inside these only.
    void setDirectoryURLs(std::vector<std::filesystem::path> folders);
    const std::vector<std::filesystem::path>& directoryURLs() const { return directories_; }

    // The folder whose menu Finder is building or whose entry was chosen; nothing outside a
    // menu.
    const std::optional<std::filesystem::path>& targetedURL() const { return targeted_; }
    // For the implementation, which sets it from Finder's requests.
    void setTargetedURL(std::optional<std::filesystem::path> url) { targeted_ = std::move(url); }

  private:
    std::vector<std::filesystem::path> directories_;
    std::optional<std::filesystem::path> targeted_;
};

// The base of an extension's principal class. Finder calls it on the extension's main thread.
class FinderSync {
  public:
    virtual ~FinderSync() = default;
    // Finder started showing a folder inside a watched folder.
    virtual void beginObservingDirectory(const std::filesystem::path& folder) {}
    // The items the extension adds to one of Finder's menus; nothing adds none. A chosen item's
    // action runs in the extension, with the controller's targeted URL set.
    virtual std::shared_ptr<Menu> menu(FinderSyncMenuKind kind) { return nullptr; }
};

// For the application that owns an extension: whether the process `pid` (the sender the kernel
// names for a message) is one that the system started for the Finder Sync extension at
// `extensionBundle` and still runs. The system has not yet reaped such a process, so its id
// cannot have passed to another; a process that merely runs the extension's executable is not it.
bool isFinderSyncExtensionProcess(int32_t pid, const std::filesystem::path& extensionBundle);

// The extension's entry point: makes the principal object and serves Finder until Finder ends
// the extension. Answers the process's exit status.
int finderSyncMain(const std::function<std::unique_ptr<FinderSync>()>& makePrincipal);

}  // namespace mac
