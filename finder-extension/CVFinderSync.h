#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/FinderSync.h"

// The extension's principal object: it watches the whole file system, adds a "New" submenu to
// the context menu of a folder's background, and tells the application which document the user
// chose for which folder. It keeps no state between calls.
class CVFinderSync : public mac::FinderSync {
  public:
    // The application's service that takes the choice; the message is the kind, "|" and the
    // folder.
    static constexpr const char* messageName = "com.corvalen.mac.newitem";

    // One document entry of the submenu: its title, the kind sent, and the application that
    // must be installed for it to show (empty for none).
    struct Entry {
        const char* title;
        const char* kind;
        const char* neededApp;
    };
    static const std::vector<Entry>& entries();

    CVFinderSync();
    void beginObservingDirectory(const std::filesystem::path& folder) override;
    std::shared_ptr<mac::Menu> menu(mac::FinderSyncMenuKind kind) override;
    // The action of every submenu entry.
    void choose(const mac::MenuItem& item);

    // The kind an entry's title stands for: "more" for any title that is not a document entry.
    static std::string kindForTitle(const std::string& title);
};
