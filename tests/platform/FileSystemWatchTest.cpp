/*
 * Changes a watched folder and counts how often the watch calls its handler. Each test opens a
 * watch for certain kinds of change, makes one change at a time through the fixture's helper, and
 * compares the growth of a shared counter. Handlers run from the main run loop, so the loop must
 * run after a change before the counter means anything.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/FileSystemWatch.h"
#include "platform/RunLoop.h"
#include "platform/sim/SimHome.h"

namespace mac {
namespace {

namespace fs = std::filesystem;

class FileSystemWatchTest : public ::testing::Test {
  protected:
    FileSystemWatchTest() {
        // The loop is replaced before a test opens its watch, so that the watch belongs to the
        // loop the test runs.
        RunLoop::resetMain(std::make_unique<VirtualClock>());
        folder = home.root() / "Watched";
        fs::create_directories(folder);
    }
    // Returns only the calls caused by this change, so one counter can serve a whole test.
    int eventsAfter(const std::function<void()>& change) {
        int before = calls;
        change();
        mainLoop().runFor(0.05);
        return calls - before;
    }

    sim::TemporaryHome home;
    fs::path folder;
    int calls = 0;
};

TEST_F(FileSystemWatchTest, AFolderReportsChangesOfItsEntriesOnTheMainThread) {
    auto watch = FileSystemWatch::open(folder, FileSystemWatch::write, [this] { ++calls; });
    ASSERT_TRUE(watch);
    EXPECT_EQ(eventsAfter([&] { std::ofstream(folder / "a.txt") << "x"; }), 1);
    // A rename takes one name away and adds another, yet it counts as one call.
    EXPECT_EQ(eventsAfter([&] { fs::rename(folder / "a.txt", folder / "b.txt"); }), 1);
    EXPECT_EQ(eventsAfter([&] { fs::remove(folder / "b.txt"); }), 1);
    EXPECT_EQ(eventsAfter([&] { std::ofstream(home.root() / "elsewhere.txt") << "x"; }), 0);
    watch->cancel();
    EXPECT_EQ(eventsAfter([&] { std::ofstream(folder / "c.txt") << "x"; }), 0);
}

TEST_F(FileSystemWatchTest, LinkAloneSeesSubfoldersAndRemovalOfTheFolderItself) {
    auto watch =
        FileSystemWatch::open(folder, FileSystemWatch::link | FileSystemWatch::remove, [this] { ++calls; });
    ASSERT_TRUE(watch);
    EXPECT_EQ(eventsAfter([&] { std::ofstream(folder / "a.txt") << "x"; }), 0);
    // A new subfolder raises the folder's link count; the plain file before it does not.
    EXPECT_EQ(eventsAfter([&] { fs::create_directory(folder / "sub"); }), 1);
    // The subfolder goes before the folder does, so more than one call is allowed.
    EXPECT_GE(eventsAfter([&] { fs::remove_all(folder); }), 1);
    EXPECT_FALSE(FileSystemWatch::open(home.root() / "missing", FileSystemWatch::write, [] {}));
}

TEST_F(FileSystemWatchTest, AHandlerMayDropItsOwnWatch) {
    std::unique_ptr<FileSystemWatch> watch;
    watch = FileSystemWatch::open(folder, FileSystemWatch::write, [&] {
        // Counted before the reset, because dropping the watch may destroy the running handler
        // too.
        ++calls;
        watch.reset();
    });
    EXPECT_EQ(eventsAfter([&] { std::ofstream(folder / "a.txt") << "x"; }), 1);
    EXPECT_FALSE(watch);
}

}  // namespace
}  // namespace mac
