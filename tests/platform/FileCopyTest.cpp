// The file manager's copy: links stay links, so a copy never reaches outside what was copied;
// nothing opened can wait; a folder never goes into itself; a refused copy leaves nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "platform/FileManager.h"
#include "platform/sim/SimHome.h"

namespace fs = std::filesystem;
using mac::FileManager::CopyResult;

namespace {

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as empty text, so a missing file shows up as a failed
// comparison.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts direct entries only. A link counts as one entry and is not followed.
size_t entriesIn(const fs::path& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}));
}

class FileCopy : public ::testing::Test {
  protected:
    FileCopy() {
        std::string pattern = (fs::temp_directory_path() / "corvalen-bait-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            bait = pattern;
        writeText(bait / "secret.txt", "bait");
        root = home.root() / "Documents";
    }
    ~FileCopy() override {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(bait, ec);
    }

    mac::sim::TemporaryHome home;
    fs::path root;
    fs::path bait;  // a folder outside the home that no copy may reach
};

TEST_F(FileCopy, CopiesAsTheFileManagerDoes) {
    struct Row {
        std::string what;
        std::function<void()> make;  // makes "item" in `root`
        CopyResult::Status status;
        std::function<void(const fs::path& copy)> check;
    };
    // A pipe is refused when it is the item itself, but left out when it lies inside a folder, so
    // that the rest of the folder still gets copied. The device row uses /dev/zero, which has no
    // end: a copy that followed the link would never finish.
    const Row rows[] = {
        {"a file keeps its bytes and permissions",
         [&] {
             writeText(root / "item", "hello");
             // Replacing the mode sets exactly 0750 whatever the umask is. The execute bits are
             // the point, since a newly created file would normally lack them.
             fs::permissions(root / "item", fs::perms(0750), fs::perm_options::replace);
         },
         CopyResult::Status::copied,
         [&](const fs::path& copy) {
             EXPECT_EQ(readText(copy), "hello");
             EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::perms(0750));
         }},
        {"a link at the top is copied as the link",
         [&] { fs::create_symlink(bait / "secret.txt", root / "item"); }, CopyResult::Status::copied,
         [&](const fs::path& copy) {
             ASSERT_TRUE(fs::is_symlink(copy));
             // The link must keep its target text unchanged, even though that leads out of the
             // home.
             EXPECT_EQ(fs::read_symlink(copy), bait / "secret.txt");
         }},
        {"a folder holding links out keeps them as links",
         [&] {
             writeText(root / "item" / "inside" / "a.txt", "a");
             // Three ways out: a folder beside the home, the root of the file system, and the
             // folder above the home. Following either of the last two would also lead back into
             // the folder being copied.
             fs::create_directory_symlink(bait, root / "item" / "bait");
             fs::create_directory_symlink("/", root / "item" / "top");
             fs::create_directory_symlink(home.root() / "..", root / "item" / "parent");
         },
         CopyResult::Status::copied,
         [&](const fs::path& copy) {
             EXPECT_EQ(readText(copy / "inside" / "a.txt"), "a");
             // The subfolder and the three links, each counted as one entry.
             EXPECT_EQ(entriesIn(copy), 4u);
             for (const char* link : {"bait", "top", "parent"})
                 EXPECT_TRUE(fs::is_symlink(copy / link)) << link;
             EXPECT_EQ(fs::read_symlink(copy / "top"), "/");
         }},
        {"pipes and sockets inside a folder are left out without waiting",
         [&] {
             writeText(root / "item" / "kept.txt", "k");
             // Opening a pipe for reading waits until somebody opens it for writing, and nobody
             // does here, so a copy that opened it would hang.
             ASSERT_EQ(::mkfifo((root / "item" / "pipe").c_str(), 0600), 0);
             ASSERT_EQ(::mknod((root / "item" / "socket").c_str(), S_IFSOCK | 0600, 0), 0);
         },
         CopyResult::Status::copied,
         [&](const fs::path& copy) {
             EXPECT_EQ(entriesIn(copy), 1u);
             EXPECT_TRUE(fs::is_regular_file(copy / "kept.txt"));
         }},
        {"a pipe at the top is refused", [&] { ASSERT_EQ(::mkfifo((root / "item").c_str(), 0600), 0); },
         CopyResult::Status::failed, nullptr},
        {"a device behind a link at the top is copied as the link",
         [&] { fs::create_symlink("/dev/zero", root / "item"); }, CopyResult::Status::copied,
         [&](const fs::path& copy) { EXPECT_TRUE(fs::is_symlink(copy)); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Starts each row with an empty folder, because every row makes its own kind of "item"
        // under the same name. Removing the folder takes away links without touching what they
        // point to.
        fs::remove_all(root);
        fs::create_directories(root / "Target");
        row.make();
        const CopyResult result = mac::FileManager::copyItem(root / "item", root / "Target" / "item");
        EXPECT_EQ(result.status, row.status) << result.error;
        // There is an error text exactly when the copy did not succeed.
        EXPECT_EQ(result.error.empty(), result.ok());
        if (row.check && result.ok())
            row.check(root / "Target" / "item");
        if (!result.ok()) {
            // A refused copy must not leave an empty or partial item at the destination.
            EXPECT_EQ(entriesIn(root / "Target"), 0u);
        }
        // Checked after every row: a copy that wrote through a link would add an entry to the bait
        // folder or change its one file.
        EXPECT_EQ(entriesIn(bait), 1u);
        EXPECT_EQ(readText(bait / "secret.txt"), "bait");
    }
}

TEST_F(FileCopy, AFolderNeverGoesIntoItself) {
    writeText(root / "Project" / "Sub" / "Deeper" / "a.txt", "a");
    // The destination lies directly in the source, then one and two levels deeper, so comparing
    // only the destination's parent with the source would miss two of the three.
    const fs::path targets[] = {root / "Project", root / "Project" / "Sub",
                                root / "Project" / "Sub" / "Deeper"};
    for (const auto& target : targets) {
        SCOPED_TRACE(target.string());
        const size_t before = entriesIn(target);
        const CopyResult result = mac::FileManager::copyItem(root / "Project", target / "Project copy");
        EXPECT_EQ(result.status, CopyResult::Status::intoItself);
        EXPECT_FALSE(result.error.empty());
        // The refusal has to come before anything is created, or the source would already hold a
        // new entry.
        EXPECT_EQ(entriesIn(target), before);
    }
    // Beside itself is fine.
    EXPECT_TRUE(mac::FileManager::copyItem(root / "Project", root / "Project copy").ok());
    // "Project copy" begins with the same letters as "Project", so a test for nesting that
    // compared the paths as plain text would have refused this copy.
    EXPECT_EQ(readText(root / "Project copy" / "Sub" / "Deeper" / "a.txt"), "a");
}

TEST_F(FileCopy, ANameTakenIsNeverOverwritten) {
    writeText(root / "a.txt", "new");
    writeText(root / "Target" / "a.txt", "old");
    const CopyResult result = mac::FileManager::copyItem(root / "a.txt", root / "Target" / "a.txt");
    EXPECT_EQ(result.status, CopyResult::Status::failed);
    // The error number tells a taken name apart from other failures, and the old text below shows
    // that the existing file was not opened for writing.
    EXPECT_EQ(result.errorNumber, EEXIST);
    EXPECT_EQ(readText(root / "Target" / "a.txt"), "old");
}

}  // namespace
