/*
 * Checks the repair of invalid UTF-8 and the log files that depend on it. Texts are repaired
 * before they are written and pictures are stored byte for byte, both under the logs folder of a
 * temporary home. The last test runs a second process that keeps replacing one file, to show that
 * a reader sees whole contents at all times.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/LogFiles.h"
#include "platform/Utf8.h"
#include "platform/sim/SimHome.h"
#include "tests/support/FileText.h"

namespace fs = std::filesystem;

namespace {

using cv::test::fileText;

}  // namespace

// One replacement stands for the longest start of a valid character. E2 80 could begin a
// three-byte character, so both bytes together give one. C0 can begin nothing, and A0 may not
// follow ED nor 90 follow F4, so in those rows each byte is replaced by itself. The text with a
// zero byte is built with its length, since it would otherwise end there.
TEST(Utf8, InvalidSequencesAreReplacedValidTextIsKept) {
    const std::string r = "\xEF\xBF\xBD";
    struct Row {
        std::string in, out;
    } rows[] = {
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9 \xE2\x80\xBA \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x80\xBA \xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\xC3", r},                          // cut off at the end
        {"\xE2\x80", r},                      // one invalid part, one replacement
        {"\xE2\x80x", r + "x"},               // the next character survives
        {"\xC0\xAF", r + r},                  // overlong form
        {"\xED\xA0\x80", r + r + r},          // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(mac::repairedUtf8(row.in), row.out) << row.in;
}

class LogFilesTest : public ::testing::Test {
  protected:
    mac::sim::TemporaryHome home_;
};

TEST_F(LogFilesTest, WritesReplaceTheWholeFileInUtf8) {
    ASSERT_TRUE(mac::LogFiles::writeText("status", "first, longer line\n"));
    // Shorter than the first text, so any leftover of the old content would show at the end.
    ASSERT_TRUE(mac::LogFiles::writeText("status", "second \xFF\n"));
    const fs::path path = home_.root() / "Library" / "Logs" / "Corvalen-status.log";
    EXPECT_EQ(mac::LogFiles::path("status", ".log"), path);
    EXPECT_EQ(fileText(path), "second \xEF\xBF\xBD\n");

    // The bytes 00 and FF show that a picture is neither cut at a zero nor repaired as text.
    const uint8_t png[] = {0x89, 'P', 'N', 'G', 0x00, 0xFF};
    ASSERT_TRUE(mac::LogFiles::writePicture("taskmanager", png));
    EXPECT_EQ(fileText(home_.root() / "Library" / "Logs" / "Corvalen-taskmanager.png"),
              std::string(reinterpret_cast<const char*>(png), sizeof png));

    // Only the two files: no temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(home_.home().logs()), fs::directory_iterator()), 2);
}

TEST_F(LogFilesTest, RefusesTopicsThatLeaveTheLogsFolderAndFailsWithoutIt) {
    // The last topic is given its length, because as a C string it would end after "a" and be
    // accepted.
    for (std::string_view topic : {std::string_view(""), std::string_view("../escape"),
                                   std::string_view("a/b"), std::string_view("a\0b", 3)})
        EXPECT_FALSE(mac::LogFiles::writeText(topic, "x")) << topic;
    // Writing does not bring the missing folder back; it reports failure.
    fs::remove_all(home_.home().logs());
    EXPECT_FALSE(mac::LogFiles::writeText("status", "x"));
}

// A writer that keeps replacing the file with one of two whole contents is watched by a reader
// and then killed at an arbitrary moment: every read, and the file left behind, is one of them.
TEST_F(LogFilesTest, ReadersAndKilledWritersSeeTheOldOrTheNewFileNeverAPart) {
    // Different letters and lengths make any mixed or cut content differ from both.
    const std::string a(200'000, 'a'), b(300'000, 'b');
    // The file exists before the fork, so the reader never finds it missing.
    ASSERT_TRUE(mac::LogFiles::writeText("race", a));
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // Starts with b, so the first replacement already differs from what the reader knows. The
        // loop ends only when the parent kills the process.
        for (int i = 0;; ++i)
            mac::LogFiles::writeText("race", i % 2 ? a : b);
    }
    const fs::path path = mac::LogFiles::path("race", ".log");
    int changes = 0;
    std::string last = a;
    for (int i = 0; i < 20000 && changes < 10; ++i) {
        std::string seen = fileText(path);
        ASSERT_TRUE(seen == a || seen == b) << "read a partial file of " << seen.size() << " bytes";
        changes += seen != last;
        last = std::move(seen);
    }
    // If no replacement was seen, the reads above prove nothing.
    EXPECT_GT(changes, 0) << "the writer never replaced the file";
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    // Read after the writer has been reaped, so nothing can change the file any more.
    const std::string left = fileText(path);
    EXPECT_TRUE(left == a || left == b) << left.size();
}
