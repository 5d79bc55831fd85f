/*
 * Sends notifications to this process from the shell tool, from raw sockets and from the center
 * itself, and checks which of them reach the observers. The fixture gives each test its own home
 * and works out the path of the socket this process listens on. Datagrams wait in that socket
 * until the main run loop runs, so a test first posts and then runs the loop until its observers
 * have collected enough. The cases cover names and texts, exit codes, datagrams that must be
 * dropped, and a full queue.
 */
#include "platform/DistributedNotificationCenter.h"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/sim/NotificationDatagram.h"
#include "platform/sim/NotificationSocket.h"

// Handed to the spawned tool, which in this way inherits the CORVALEN_HOME that SetUp put in
// place.
extern char** environ;

namespace fs = std::filesystem;
using mac::DistributedNotification;
using mac::DistributedNotificationCenter;

namespace {

// Each test gets a fresh simulated home, named by CORVALEN_HOME as the shell tool reads it.
class DistributedNotificationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so the string must be writable and
        // holds the real path afterwards.
        std::string pattern = (fs::temp_directory_path() / "distnote-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        home = pattern;
        ::setenv("CORVALEN_HOME", home.c_str(), 1);
        // The session folder of a home an earlier test booted in this process would win over
        // CORVALEN_HOME: this process listens where the shell tool posts.
        mac::sim::setNotificationFolder((home / ".session" / "notifications").string());
        // The socket's name is the process id, so raw datagrams can be aimed at this process
        // without going through the center.
        socketPath = (home / ".session" / "notifications" / (std::to_string(::getpid()) + ".sock")).string();
    }
    void TearDown() override { fs::remove_all(home); }

    // Runs the shell tool with `args` and answers its exit code.
    static int runPostTool(std::vector<std::string> args) {
        std::string tool = std::string(CORVALEN_TOOLS_DIR) + "/post";
        // The array points into the tool and args strings, which therefore have to live until the
        // spawn returns. It ends with a null pointer, as exec requires.
        std::vector<char*> argv{tool.data()};
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid;
        if (::posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
            return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A tool that could not be started or was killed by a signal gives -1, which no test
        // expects as an exit code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static sockaddr_un addressOf(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The struct starts zeroed and the copy stops one byte short, so the path stays
        // terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        return address;
    }

    // Goes around the encoder and the center, so a test can deliver bytes that neither of them
    // would produce.
    void sendRaw(const std::vector<std::byte>& bytes) const {
        int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        auto address = addressOf(socketPath);
        EXPECT_EQ(::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address),
                           sizeof address),
                  ssize_t(bytes.size()))
            << std::strerror(errno);
        ::close(fd);
    }

    // Waits on the main run loop until `count` notifications have arrived.
    bool waitFor(size_t count) {
        // Answers false if the time runs out first, so a lost notification fails the test and does
        // not hang it.
        return mac::RunLoop::main().runUntil([&] { return received.size() >= count; }, 10);
    }

    fs::path home;
    std::string socketPath;
    std::vector<DistributedNotification> received;
};

TEST_F(DistributedNotificationTest, ShellToolReachesObserversInThisProcess) {
    auto& center = DistributedNotificationCenter::defaultCenter();
    auto newItem = center.addObserver("com.corvalen.mac.newitem",
                                      [&](const DistributedNotification& n) { received.push_back(n); });
    std::vector<std::string> allNames;
    // An empty name observes notifications of every name.
    auto all = center.addObserver("", [&](const DistributedNotification& n) { allNames.push_back(n.name); });

    // Each run waits for the tool to exit before the next starts, which fixes the order of
    // arrival. Two of the three posts match the named observer, and all three reach the unnamed
    // one.
    ASSERT_EQ(runPostTool({"com.corvalen.mac.newitem", "text|/tmp/a|b c"}), 0);
    ASSERT_EQ(runPostTool({"com.corvalen.mac.selftest"}), 0);
    ASSERT_EQ(runPostTool({"com.corvalen.mac.newitem"}), 0);
    ASSERT_TRUE(waitFor(2));
    // The first wait counts only the named observer's notifications, so the list of all names
    // needs a wait of its own.
    mac::RunLoop::main().runUntil([&] { return allNames.size() >= 3; }, 10);

    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].name, "com.corvalen.mac.newitem");
    EXPECT_EQ(received[0].object, "text|/tmp/a|b c");
    EXPECT_FALSE(received[1].object);
    EXPECT_EQ(allNames, (std::vector<std::string>{"com.corvalen.mac.newitem", "com.corvalen.mac.selftest",
                                                  "com.corvalen.mac.newitem"}));
}

TEST_F(DistributedNotificationTest, ShellToolExitCodes) {
    struct Row {
        std::vector<std::string> args;
        int exitCode;
    };
    // Wrong usage gives 2: no name, an empty name or too many arguments. Text that cannot be sent
    // gives 1: C3 28 is not valid UTF-8, and a text of maxSize bytes leaves no room for the name.
    const Row rows[] = {
        {{}, 2},
        {{""}, 2},
        {{"name", "text", "extra"}, 2},
        {{"com.corvalen.mac.status"}, 0},  // sent, though nobody listens
        {{"com.corvalen.mac.status", "\xC3\x28"}, 1},
        {{"com.corvalen.mac.status", std::string(mac::sim::NotificationDatagram::maxSize, 'x')}, 1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(runPostTool(row.args), row.exitCode) << (row.args.empty() ? "no arguments" : row.args[0]);
}

TEST_F(DistributedNotificationTest, DropsForeignMalformedAndOversizedDatagrams) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "sending as another user needs root";
    auto& center = DistributedNotificationCenter::defaultCenter();
    auto observer = center.addObserver("", [&](const DistributedNotification& n) { received.push_back(n); });
    // Encoded before the fork, so that the child has little to do beyond system calls.
    auto foreign = mac::sim::NotificationDatagram{"com.corvalen.mac.relaunch", std::nullopt}.encode().value();

    {
        // The child connects while it may still enter the private folder, then becomes another
        // user and sends: only the receiver's check of the sender's credentials can stop it.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
            auto address = addressOf(socketPath);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                ::_exit(2);
            // The group has to change first, because a process that has given up root may no
            // longer change it. Each step has its own exit code, which tells where the child
            // failed.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            ::_exit(::send(fd, foreign.data(), foreign.size(), 0) == ssize_t(foreign.size()) ? 0 : 4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // Proves that the datagram really went out; otherwise its absence below would say nothing
        // about the receiver.
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the foreign datagram was not sent";
    }
    auto oversized = mac::sim::NotificationDatagram{"big", std::string(60000, 'x')}.encode().value();
    // A valid encoding is stretched by hand to one byte over the limit.
    oversized.resize(mac::sim::NotificationDatagram::maxSize + 1, std::byte{'x'});
    sendRaw(oversized);
    sendRaw({std::byte{'C'}, std::byte{'V'}, std::byte{'D'}, std::byte{'N'}, std::byte{9}});
    // Sent last, as a marker: the socket keeps its order, so once this one arrives the bad
    // datagrams ahead of it have been read.
    ASSERT_TRUE(center.post("com.corvalen.mac.status", "after"));

    ASSERT_TRUE(waitFor(1));
    // Runs whatever is still pending, so that a notification delivered late would also be counted.
    mac::RunLoop::main().drain();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].name, "com.corvalen.mac.status");
    EXPECT_EQ(received[0].object, "after");
}

// A receiver whose queue is full does not get the notification, and the poster is told.
TEST_F(DistributedNotificationTest, PostIntoAFullQueueReportsTheFailure) {
    auto& center = DistributedNotificationCenter::defaultCenter();
    auto observer = center.addObserver("com.example.flood", [](const DistributedNotification&) {});
    // Nobody reads while the posts pile up.
    bool failed = false;
    // The run loop does not run here, so nothing empties the queue. The bound of 5,000 posts,
    // about 5 MB of text, makes a queue that never fills fail the test and not loop forever.
    for (int i = 0; i < 5000 && !failed; ++i)
        failed = !center.post("com.example.flood", std::string(1000, 'x'));
    EXPECT_TRUE(failed);
}

}  // namespace
