// The self-test's hooks as a script on the same Mac posts them.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "main/selftest/ResultLog.h"
#include "main/selftest/SelfTestHooks.h"
#include "platform/ChildProcess.h"
#include "platform/LogFiles.h"
#include "platform/sim/NotificationDatagram.h"
#include "platform/sim/NotificationSocket.h"
#include "tests/app/HookScene.h"
#include "tests/support/FileText.h"

namespace cv::test {
namespace {

namespace fs = std::filesystem;

// Posts notifications to the running application and checks the log files it leaves behind. Each
// test launches the application, posts a hook, calls deliver and only then reads a file, because
// the hook's work is done inside the loop that deliver runs. Most posts go through post, whose
// result of 0 is asserted first; the last test sends its datagram from a forked child under
// another user id.
class SelfTestHooksTest : public HookScene {
  protected:
    // Runs the loop until the hook has come in and its queued work is done.
    // The tool has ended, so its datagram waits in the application's socket: the first drain
    // reads it, and the scene's time then lets the hook's work run.
    void deliver() {
        mac::mainLoop().drain();
        scene->wait(5);
    }
};

TEST_F(SelfTestHooksTest, StatusWritesOneLineEachTime) {
    launch();
    ASSERT_EQ(post("status"), 0);
    deliver();
    const fs::path status = mac::LogFiles::path("status", ".log");
    const std::string first = fileText(status);
    scene->wait(2);
    ASSERT_EQ(post("status", "ignored"), 0);
    deliver();
    const std::string second = fileText(status);
    for (const auto& line : {first, second}) {
        EXPECT_TRUE(line.ends_with("\n"));
        // The count covers the whole file, so one newline after the second post shows that the
        // line was replaced: an appended file would hold two.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
        EXPECT_NE(line.find(" accessibility=true screenRecording="), std::string::npos) << line;
        EXPECT_NE(line.find(" tap=true build="), std::string::npos) << line;
        // The newline in the searched text pins the path to the end of the line.
        EXPECT_NE(line.find(" path=" + home->home().appBundle().string() + "\n"), std::string::npos) << line;
    }
    EXPECT_NE(first, second) << "the newer line replaces the older";
}

TEST_F(SelfTestHooksTest, StatusBeforeAccessibilityWritesFalse) {
    // Comes before launch, so that the application starts without accessibility.
    prepare(false);
    launch();
    ASSERT_EQ(post("status"), 0);
    deliver();
    const std::string line = fileText(mac::LogFiles::path("status", ".log"));
    EXPECT_NE(line.find(" accessibility=false "), std::string::npos) << line;
    EXPECT_NE(line.find(" tap=false "), std::string::npos) << line;
}

TEST_F(SelfTestHooksTest, GoodAndBadObjectsOfTheRunHooks) {
    launch();
    // An object of nullopt posts the hook with none at all. The rows of bare commas name no part,
    // yet must still give a finished log.
    struct Row {
        const char* hook;
        std::optional<std::string> object;
        bool logs;  // a self-test log appears
    } rows[] = {
        {"selftest", std::nullopt, true},
        {"selftest", "anything", true},
        {"selftestpart", "finder,textedit", true},
        {"selftestpart", ",,", true},
        {"selftestpart", std::nullopt, true},
        {"selftestpart", std::string(3000, ','), true},
        // Not a version: the window shows with no last version.
        {"updatedpreview", "../../etc", false},
        {"featurecheck", "x", false},
        {"nosuchhook", "x", false},
    };
    const fs::path log = ResultLog::path();
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.hook) + " " + row.object.value_or("(none)"));
        // Clears the previous row's log, so that the check below speaks for this row alone.
        // Removing a missing file is no error.
        fs::remove(log);
        ASSERT_EQ(post(row.hook, row.object), 0);
        deliver();
        EXPECT_EQ(fs::exists(log), row.logs);
        if (row.logs) {
            // The log must end in DONE with no newline after it, which shows that the run finished
            // and did not merely start.
            EXPECT_TRUE(fileText(log).ends_with("\nDONE"));
        }
        EXPECT_FALSE(delegate->core.selfTest.running);
        const fs::path updated = mac::LogFiles::path("updated", ".log");
        // The string_view makes this compare characters; two const char pointers would compare
        // addresses.
        if (std::string_view(row.hook) == "updatedpreview")
            EXPECT_TRUE(fileText(updated).starts_with("since none: ")) << fileText(updated);
        else
            EXPECT_FALSE(fs::exists(updated));
        fs::remove(updated);
    }
}

TEST_F(SelfTestHooksTest, AnotherUsersPostDoesNothing) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "posting as another user needs root";
    launch();
    // Built before the fork, since getpid in the child would give the child's number and so
    // another socket name.
    const std::string socketPath =
        mac::sim::notificationFolder() + "/" + std::to_string(::getpid()) + ".sock";
    auto datagram =
        mac::sim::NotificationDatagram{"com.corvalen.mac.selftest", std::nullopt}.encode().value();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and the copy leaves its last byte alone, so the path stays
        // terminated even when cut short.
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        // Connects while still root, so that file permissions on the socket cannot stop the
        // datagram before the application sees it.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(2);
        // The group changes first: once setuid has given up root, setgid would be refused.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        ::_exit(::send(fd, datagram.data(), datagram.size(), 0) == ssize_t(datagram.size()) ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit codes 2, 3 and 4 mean a failed connect, change of user and send. Without this check, a
    // datagram that never left would also leave no log and pass the test.
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the datagram was not sent";
    deliver();
    EXPECT_FALSE(fs::exists(ResultLog::path()));
}

}  // namespace
}  // namespace cv::test
