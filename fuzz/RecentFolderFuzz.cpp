// Finder's recent folders, read from Finder's preferences to find the folder of a window whose
// folder cannot be read, by its title. The preference file and the bookmarks in it are Finder's,
// so anything may be in them. Reading must never crash, and a folder found is an existing folder
// named by an absolute path.
//
// The input: the window's title, a newline, then the bytes of Finder's preference file.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "main/finder/NewItem.h"
#include "platform/AtomicFile.h"
#include "platform/sim/PreferenceStore.h"

namespace fs = std::filesystem;

namespace {

// The preferences folder of a home of its own, made once and removed at exit.
const fs::path& preferencesFolder() {
    static const fs::path root = [] {
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "corvalen-recent-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        ::setenv("CORVALEN_HOME", pattern.c_str(), 1);
        return fs::path(pattern);
    }();
    // Registered once the root is made, so that it runs before the root is destroyed.
    static const bool removedAtExit = std::atexit([] {
                                          std::error_code ignored;
                                          fs::remove_all(root, ignored);
                                      }) == 0;
    (void)removedAtExit;
    static const fs::path folder = [] {
        fs::path preferences = root / "Library" / "Preferences";
        fs::create_directories(preferences);
        mac::sim::setPreferencesFolder(preferences, false);
        return preferences;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    if (newline == std::string_view::npos)
        return 0;
    // Replaced as Finder replaces it, so that the preferences read it again.
    if (!mac::writeFileAtomically(preferencesFolder() / "com.apple.finder.plist", input.substr(newline + 1)))
        std::abort();
    const auto folder = cv::NewItem::recentFolder(input.substr(0, newline));
    std::error_code ec;
    // A damaged file was set aside beside it: not kept between inputs.
    for (const auto& entry : fs::directory_iterator(preferencesFolder(), ec))
        if (entry.path().filename() != "com.apple.finder.plist")
            fs::remove(entry.path(), ec);
    if (folder && (!folder->is_absolute() || !fs::is_directory(*folder, ec)))
        std::abort();
    return 0;
}
