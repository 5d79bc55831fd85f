// The self-test's restore journal, put back at launch when a crash ended a run. Its file may be
// damaged or written by someone else. Putting it back must never crash, reads a journal once
// (put back or set aside, the file is gone), and removes nothing outside the home folder and
// the user's temporary folder, also through a link inside them that points out.
//
// "$HOME" in an input stands for the home folder of the run, which the corpus cannot know.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "main/selftest/RestoreJournal.h"
#include "platform/sim/PreferenceStore.h"

namespace fs = std::filesystem;

namespace {

struct Scene {
    fs::path root;
    fs::path home;
    fs::path outside;
};

// A home folder of its own, beside a folder outside it, made once and removed at exit.
const Scene& scene() {
    static const Scene made = [] {
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "corvalen-journal-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        Scene scene{pattern, fs::path(pattern) / "home", fs::path(pattern) / "outside"};
        fs::create_directories(scene.home / "Library" / "Preferences");
        fs::create_directories(scene.home / "Documents");
        fs::create_directories(scene.outside);
        ::setenv("CORVALEN_HOME", scene.home.c_str(), 1);
        mac::sim::setPreferencesFolder(scene.home / "Library" / "Preferences", false);
        return scene;
    }();
    // Registered once the scene is made, so that it runs before the scene is destroyed.
    static const bool removedAtExit = std::atexit([] {
                                          std::error_code ignored;
                                          fs::remove_all(scene().root, ignored);
                                      }) == 0;
    (void)removedAtExit;
    return made;
}

std::string withHome(std::string text, const std::string& home) {
    for (size_t at = text.find("$HOME"); at != std::string::npos; at = text.find("$HOME", at + home.size()))
        text.replace(at, 5, home);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Scene& s = scene();
    std::error_code ec;
    // Something outside, and a link in the home that points at it.
    const fs::path canary = s.outside / "canary";
    if (!fs::exists(canary, ec))
        fs::create_directories(canary, ec);
    const fs::path link = s.home / "Documents" / "outside";
    if (!fs::is_symlink(fs::symlink_status(link, ec)))
        fs::create_directory_symlink(s.outside, link, ec);

    const fs::path file = s.home / "journal.json";
    if (!cv::JournalFile(file).writeText(
            withHome(std::string(reinterpret_cast<const char*>(data), size), s.home)))
        std::abort();
    cv::RestoreJournal journal(file);
    if (journal.restore() == cv::RestoreJournal::Outcome::none || journal.hasFile() ||
        !fs::exists(canary, ec))
        std::abort();
    // What was set aside is not kept between inputs.
    for (const auto& entry : fs::directory_iterator(s.home, ec))
        if (entry.path().filename().string().starts_with("journal.json."))
            fs::remove(entry.path(), ec);
    return 0;
}
