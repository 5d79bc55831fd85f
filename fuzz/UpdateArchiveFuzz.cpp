// An update archive, unpacked with tar into a private folder beside the installed bundle and
// checked to hold that bundle's next version. Its signature was checked before, but unpacking
// must hold whatever the archive is: it never crashes, writes nothing outside its private
// folder, leaves nothing behind when it fails, and a bundle it prepares lies in that folder with
// the installed bundle's identifier and the item's version.
//
// The input is the archive's tar stream, compressed here as the archive is (gzip).
#include <stdlib.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "main/onboarding/UpdateInstaller.h"
#include "platform/Bundle.h"
#include "platform/RunLoop.h"

namespace fs = std::filesystem;

namespace {

// An installed bundle of version 1.0 in a folder of its own, made once and removed at exit.
const fs::path& root() {
    static const fs::path made = [] {
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "corvalen-archive-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        const fs::path contents = fs::path(pattern) / "Applications" / "Corvalen.app" / "Contents";
        fs::create_directories(contents);
        std::ofstream(contents / "Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleIdentifier</key><string>com.example.corvalen</string>"
               "<key>CFBundleShortVersionString</key><string>1.0</string></dict></plist>\n";
        return fs::path(pattern);
    }();
    // Registered once the folder is made, so that it runs before the path is destroyed.
    static const bool removedAtExit = std::atexit([] {
                                          std::error_code ignored;
                                          fs::remove_all(root(), ignored);
                                      }) == 0;
    (void)removedAtExit;
    return made;
}

// Every name under `folder`, links not followed, but for `skipped`.
std::set<fs::path> namesUnder(const fs::path& folder, const fs::path& skipped = {}) {
    std::set<fs::path> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path() == skipped) {
            it.disable_recursion_pending();
            continue;
        }
        names.insert(it->path());
    }
    return names;
}

bool writeGzip(const fs::path& path, const uint8_t* data, size_t size) {
    gzFile file = gzopen(path.c_str(), "wb1");
    if (!file)
        return false;
    const bool written = size == 0 || gzwrite(file, data, unsigned(size)) == int(size);
    return gzclose(file) == Z_OK && written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& folder = root();
    const fs::path installed = folder / "Applications" / "Corvalen.app";
    const fs::path archive = folder / "update.tar.gz";
    if (!writeGzip(archive, data, size))
        std::abort();
    const auto before = namesUnder(folder);

    cv::UpdateItem item;
    item.version = "2.0";
    bool done = false;
    std::optional<cv::UpdateInstaller::Prepared> prepared;
    cv::UpdateInstaller::unpack(archive, item, installed,
                                [&](std::optional<cv::UpdateInstaller::Prepared> result, std::string) {
                                    prepared = std::move(result);
                                    done = true;
                                });
    if (!mac::RunLoop::main().runUntil([&] { return done; }, 300))
        std::abort();

    if (namesUnder(folder, prepared ? prepared->folder : fs::path()) != before)
        std::abort();
    if (prepared) {
        const mac::Bundle bundle(prepared->bundle);
        if (prepared->folder.parent_path() != installed.parent_path() ||
            prepared->bundle.parent_path() != prepared->folder ||
            bundle.identifier() != std::optional<std::string>("com.example.corvalen") ||
            bundle.shortVersion() != std::optional<std::string>("2.0"))
            std::abort();
        cv::UpdateInstaller::discard(*prepared);
        if (namesUnder(folder) != before)
            std::abort();
    }
    return 0;
}
