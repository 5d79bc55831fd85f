// A new file made whole or not at all, and never over an item of any kind.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/AtomicFile.h"
#include "tests/support/FileText.h"

namespace {

namespace fs = std::filesystem;

using cv::test::fileText;

TEST(AtomicFile, ANewFileTakesOnlyAFreeName) {
    std::string pattern = (fs::temp_directory_path() / "atomic-file-test.XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    const fs::path folder = pattern;
    std::ofstream(folder / "taken.txt") << "the user's";
    fs::create_directory(folder / "a folder");
    fs::create_symlink(folder / "nowhere", folder / "dangling");

    EXPECT_TRUE(mac::writeNewFileAtomically(folder / "free.txt", "new"));
    EXPECT_EQ(fileText(folder / "free.txt"), "new");
    for (const char* name : {"taken.txt", "a folder", "dangling", "free.txt"})
        EXPECT_FALSE(mac::writeNewFileAtomically(folder / name, "over it")) << name;
    EXPECT_EQ(fileText(folder / "taken.txt"), "the user's");
    EXPECT_EQ(fileText(folder / "free.txt"), "new");
    EXPECT_TRUE(fs::is_symlink(folder / "dangling"));
    EXPECT_FALSE(fs::exists(folder / "nowhere"));
    // No temporary file is left behind either way.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++entries;
    EXPECT_EQ(entries, 4);
    fs::remove_all(folder);
}

}  // namespace
