// A journal's file: private and whole at every write, set aside once when it cannot be read.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "main/selftest/DesktopJournal.h"
#include "main/selftest/JournalFile.h"
#include "main/selftest/RestoreJournal.h"
#include "platform/sim/SimHome.h"
#include "tests/support/FileText.h"

namespace cv::test {
namespace {

namespace fs = std::filesystem;

// The files in `folder` whose names start with `prefix`.
std::vector<fs::path> filesStartingWith(const fs::path& folder, const std::string& prefix) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(prefix))
            out.push_back(entry.path());
    return out;
}

TEST(JournalFileTest, WritesAPrivateFileInAFolderItMakesAndReadsItBack) {
    mac::sim::TemporaryHome home;
    const JournalFile file(home.root() / "Support" / "Corvalen" / "journal.json");
    EXPECT_FALSE(file.exists());
    EXPECT_TRUE(file.read().is_discarded());

    ASSERT_TRUE(file.write(nlohmann::json{{"format", 1}}));
    EXPECT_EQ(fs::status(file.path()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(file.read(), (nlohmann::json{{"format", 1}}));
    EXPECT_EQ(file.text(), "{\n \"format\": 1\n}");

    file.remove();
    EXPECT_FALSE(file.exists());
    file.remove();
}

TEST(JournalFileTest, AWriteThatCannotBeMadeLeavesTheOldFileWhole) {
    mac::sim::TemporaryHome home;
    // A name the file system takes, but not with the temporary file's longer name beside it, so
    // no new file can be written there.
    const JournalFile file(home.root() / std::string(250, 'j'));
    std::ofstream(file.path()) << "old\n";
    EXPECT_FALSE(file.writeText("new\n"));
    EXPECT_EQ(fileText(file.path()), "old\n");
    EXPECT_EQ(filesStartingWith(home.root(), ".jjj").size(), 0u) << "no temporary file is left";
}

// A journal that is not what it should be is moved aside with its bytes, reported once, and
// nothing of it is applied; the next restore finds nothing.
TEST(JournalFileTest, AnUnreadableJournalIsSetAsideOnceWithItsBytes) {
    mac::sim::TemporaryHome home;
    const fs::path path = home.root() / "journal.json";
    for (const char* bytes :
         {"{\"format\": 1, \"paths\": [\"/etc\"]}", "{\"format\": 2}", "{\"format\": \"1\"}", "not json"}) {
        ASSERT_TRUE(JournalFile(path).writeText(bytes));
        RestoreJournal journal(path);
        EXPECT_EQ(journal.restore(), RestoreJournal::Outcome::setAside) << bytes;
        EXPECT_FALSE(fs::exists(path)) << bytes;
        EXPECT_EQ(journal.restore(), RestoreJournal::Outcome::none) << bytes;

        const auto aside = filesStartingWith(home.root(), "journal.json.unreadable-");
        ASSERT_EQ(aside.size(), 1u) << bytes;
        EXPECT_EQ(fileText(aside[0]), bytes);
        fs::remove(aside[0]);
    }
}

// The desktop's journal too: a format of another kind (text, a list) is refused, the file set
// aside, never an error thrown at launch.
TEST(JournalFileTest, ADesktopJournalOfAnotherFormatIsSetAside) {
    mac::sim::TemporaryHome home;
    const fs::path path = home.root() / "desktop.json";
    for (const char* bytes : {"{\"format\": \"1\"}", "{\"format\": [1]}", "{\"format\": 2}"}) {
        ASSERT_TRUE(JournalFile(path).writeText(bytes));
        EXPECT_EQ(DesktopJournal(path).restore(), DesktopJournal::Outcome::none) << bytes;
        EXPECT_FALSE(fs::exists(path)) << bytes;
        EXPECT_EQ(filesStartingWith(home.root(), "desktop.json.unreadable-").size(), 1u) << bytes;
        for (const auto& aside : filesStartingWith(home.root(), "desktop.json.unreadable-"))
            fs::remove(aside);
    }
}

}  // namespace
}  // namespace cv::test
