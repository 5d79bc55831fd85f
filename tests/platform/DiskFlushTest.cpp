// Files that a restart does not keep are not flushed to the disk; every other file still is.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/sim/DiskFlush.h"

namespace {

namespace fs = std::filesystem;

TEST(DiskFlush, OnlyTheTemporaryFolderIsLostOnRestart) {
    struct Row {
        const char* path;
        const char* tmpdir;
        bool survives;
    };
    const Row rows[] = {
        {"/var/tmp/run-1/home/Library/Preferences/a.plist", "/var/tmp/run-1", false},
        {"/var/tmp/run-1", "/var/tmp/run-1/", false},
        {"/tmp/corvalen-home-x/Library/Preferences", "", false},
        {"/tmp/corvalen-home-x/Library/Preferences", "/var/tmp/run-1", false},
        {"/tmp", "", false},
        // Siblings whose names start with a temporary folder's name.
        {"/tmpfoo/a.plist", "", true},
        {"/var/tmp/run-10/a.plist", "/var/tmp/run-1", true},
        // Out of /tmp again by name.
        {"/tmp/corvalen-home-x/../../home/ann/a.plist", "", true},
        // Where a relative path lands is not known.
        {"tmp/a.plist", "", true},
        {"a.plist", "/tmp", true},
        // A real home.
        {"/home/ann/.local/share/Corvalen/Library/Preferences/a.plist", "", true},
        {"/home/ann/.local/share/Corvalen/Library/Preferences/a.plist", "/var/tmp/run-1", true},
        // A TMPDIR that names no folder of its own.
        {"/home/ann/a.plist", "tmp", true},
        {"/home/ann/a.plist", "/", true},
        {"/home/ann/a.plist", "/.", true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(mac::sim::survivesRestart(row.path, row.tmpdir), row.survives)
            << row.path << " with TMPDIR " << row.tmpdir;
    // The process's own temporary folder is the one the standard library names.
    EXPECT_FALSE(mac::sim::survivesRestart(fs::temp_directory_path() / "a.plist"));
}

// A pipe cannot be flushed, so the flush's failure shows that it was done.
TEST(DiskFlush, FlushesWhatSurvivesARestartAndSkipsTheRest) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    errno = 0;
    EXPECT_FALSE(
        mac::sim::flushToDisk(ends[1], "/home/ann/.local/share/Corvalen/Library/Preferences/a.plist"));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_TRUE(mac::sim::flushToDisk(ends[1], fs::temp_directory_path() / "a.plist"));
    ::close(ends[0]);
    ::close(ends[1]);
}

}  // namespace
