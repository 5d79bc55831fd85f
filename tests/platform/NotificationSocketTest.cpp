/*
 * Tests the delivery of notification datagrams between processes through Unix sockets in a private
 * folder. NotificationFolder::open() checks or makes the folder, NotificationSocket::bind() puts
 * this process's socket there, sendToAll() posts to the sockets it finds, and receive() takes one
 * datagram at a time. A fixture gives each test its own temporary root, and raw sockets stand in
 * for other programs, dead receivers and junk senders. The clock is passed in as `now`, so nothing
 * waits for real time.
 */
#include "platform/sim/NotificationSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using mac::sim::NotificationDatagram;
using mac::sim::NotificationFolder;
using mac::sim::NotificationSocket;
using Status = NotificationSocket::Status;

namespace {

// Gives each test an empty root folder and removes it afterwards. `folder` lies two levels below
// it and does not exist yet, so the first open() with create set must make both levels.
class NotificationSocketTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable string; it then
        // holds the real path.
        std::string pattern = (fs::temp_directory_path() / "notify-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        root = pattern;
        folder = (root / "session" / "notifications").string();
    }
    void TearDown() override { fs::remove_all(root); }

    // Sends raw bytes to the socket at `path`, as any local process could.
    static void sendRaw(const std::string& path, const std::vector<std::byte>& bytes) {
        // The socket blocks: sendto() waits when the receiver's queue is full. A test that sends
        // and receives on one thread must therefore read before too many datagrams pile up.
        int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the field, so the zeroed address keeps its terminating
        // NUL.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ssize_t sent = ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address),
                                sizeof address);
        EXPECT_EQ(sent, ssize_t(bytes.size())) << std::strerror(errno);
        ::close(fd);
    }

    static std::vector<std::byte> good(const std::string& name, std::optional<std::string> object = {}) {
        // value() throws if the encoding is refused, so this is only for names and objects that
        // encode() accepts.
        return NotificationDatagram{name, std::move(object)}.encode().value();
    }

    // The file name bind() is expected to give this process's socket: the process id and ".sock".
    // sendRaw() needs it to aim at that socket.
    std::string ownSocketName() const { return std::to_string(::getpid()) + ".sock"; }

    fs::path root;
    std::string folder;
    // A fixed time. The rate limit test moves past the log interval by adding to it.
    mac::Date now{1'798'761'600};
};

TEST_F(NotificationSocketTest, UsesOnlyAPrivateFolderOfThisUser) {
    struct Row {
        const char* what;
        std::function<void(const std::string&)> prepare;
        bool create;
        bool usable;
    };
    // Each `prepare` gets a path that does not exist yet and sets up what open() will find there.
    // The fields after it say whether open() may create the folder and whether it should succeed.
    const Row rows[] = {
        {"made when missing", [](auto&) {}, true, true},
        {"missing and not to be made", [](auto&) {}, false, false},
        {"readable by others",
         [](auto& path) {
             fs::create_directories(path);
             ::chmod(path.c_str(), 0755);
         },
         true, false},
        {"a link to a private folder",
         [](auto& path) {
             fs::create_directories(path + "-real");
             ::chmod((path + "-real").c_str(), 0700);
             fs::create_directory_symlink(path + "-real", path);
         },
         true, false},
        {"in a parent readable by others",
         [](auto& path) {
             fs::create_directories(fs::path(path).parent_path());
             ::chmod(fs::path(path).parent_path().c_str(), 0755);
         },
         true, false},
        {"in a parent that is a link to a private folder",
         [](auto& path) {
             fs::path parent = fs::path(path).parent_path();
             fs::create_directories(parent.string() + "-real");
             ::chmod((parent.string() + "-real").c_str(), 0700);
             fs::create_directory_symlink(parent.string() + "-real", parent);
         },
         true, false},
        {"a plain file",
         [](auto& path) { fs::create_directories(fs::path(path).parent_path()), std::ofstream(path); }, true,
         false},
    };
    int index = 0;
    for (const auto& row : rows) {
        // A numbered folder for each row keeps the rows apart and gives each path a parent of its
        // own, which some rows change.
        std::string path = (root / std::to_string(index++) / "notifications").string();
        row.prepare(path);
        auto opened = NotificationFolder::open(path, row.create);
        EXPECT_EQ(opened.has_value(), row.usable) << row.what;
        if (opened) {
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            // The mask covers the setuid, setgid and sticky bits too, so the mode must be exactly
            // 0700 and not merely closed to others.
            EXPECT_EQ(st.st_mode & 07777, 0700u) << row.what;
            ASSERT_EQ(::stat(fs::path(path).parent_path().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0700u) << row.what << ": its parent";
        }
    }
    // Only a privileged process can give a folder to another user, so this case runs under root
    // alone. The mode is 0700 and mkdtemp made the parent private, which leaves the owner as the
    // reason to refuse.
    if (::geteuid() == 0) {
        std::string path = (root / "foreign").string();
        fs::create_directories(path);
        ::chmod(path.c_str(), 0700);
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(NotificationFolder::open(path, true)) << "owned by another user";
    }
}

TEST_F(NotificationSocketTest, ReachesEveryLiveSocketAndClearsStaleOnes) {
    auto listening = NotificationSocket::bind(NotificationFolder::open(folder, true).value());
    ASSERT_TRUE(listening);
    // A socket left by an ended process: bound, then closed without removing its file.
    std::string stale = folder + "/4000000000.sock";
    {
        // bind() creates the file and close() leaves it behind, as a crash would. The number in
        // its name is larger than a signed 32-bit process id can be, so it cannot be the name of a
        // live process.
        int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, stale.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    // The name contains ".sock" but does not end with it; clearing stale sockets must leave such a
    // file alone.
    std::ofstream(folder + "/notes.sock.txt") << "not a socket";

    auto poster = NotificationFolder::open(folder, false).value();
    // The result counts the sockets reached, here just the live one. The same call removes the
    // stale file, which the next line checks.
    EXPECT_EQ(poster.sendToAll(good("com.corvalen.mac.newitem", "text|/tmp")), 1);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(folder + "/notes.sock.txt"));

    auto got = listening->receive(now);
    ASSERT_EQ(got.status, Status::received);
    EXPECT_EQ(got.notification.name, "com.corvalen.mac.newitem");
    EXPECT_EQ(got.notification.object, "text|/tmp");
    // With nothing queued, receive() reports `empty` at once and does not wait.
    EXPECT_EQ(listening->receive(now).status, Status::empty);

    // Destroying the socket removes its file, so the same poster then finds nobody and returns 0.
    listening.reset();
    EXPECT_FALSE(fs::exists(folder + "/" + ownSocketName())) << "the socket file goes with the socket";
    EXPECT_EQ(poster.sendToAll(good("lost")), 0) << "nobody listens";
}

// A receiver the kernel cannot hand the notification to, beside one that never reads; the
// poster's standard error is a pipe nobody drains. Every post still returns at once, the losses
// counted rather than logged.
TEST_F(NotificationSocketTest, APosterToAReceiverThatNeverReadsNeverWaits) {
    auto stopped = NotificationSocket::bind(NotificationFolder::open(folder, true).value());
    // It stays open but is never read, so its queue fills up during the posts below.
    ASSERT_TRUE(stopped);
    // A receiver the kernel can never hand a datagram to: a stream socket under a process's name.
    const int refusing = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = folder + "/4000000001.sock";
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(refusing, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Listening makes this a live socket, unlike a stale file. A datagram to it still fails,
        // because the socket types differ.
        ASSERT_EQ(::listen(refusing, 1), 0);
    }
    // The read end stays open until the child has ended. Closing it earlier would make writes fail
    // with a broken pipe instead of blocking on a full one.
    int errors[2];
    ASSERT_EQ(::pipe(errors), 0);
    // Posting happens in a child so that a blocked post can be ended from outside. The child
    // leaves only through _exit(), which skips destructors; the inherited `stopped` would
    // otherwise be destroyed there too.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(errors[1], STDERR_FILENO);
        // A post that waits on the full pipe ends the child rather than the test.
        ::alarm(60);
        auto poster = NotificationFolder::open(folder, false);
        if (!poster)
            ::_exit(2);
        int lostPosts = 0, reachedPosts = 0;
        // A Linux pipe holds 65536 bytes by default. If each of the 5000 posts logged even 20
        // bytes about its loss, the 100000 bytes would fill the pipe and block the child.
        for (int i = 0; i < 5000; ++i) {
            int lost = 0;
            reachedPosts +=
                poster->sendToAll(good("com.corvalen.mac.flood", std::string(200, 'x')), &lost) > 0;
            // Adds one per post with any loss, however many receivers missed it; `reachedPosts`
            // counts posts in the same way.
            lostPosts += lost > 0;
        }
        ::_exit(lostPosts > 0 ? 0 : reachedPosts > 0 ? 4 : 3);
    }
    ASSERT_GT(pid, 0);
    ::close(errors[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child killed by the alarm has not exited normally, so WIFEXITED is false exactly when a
    // post hung.
    EXPECT_TRUE(WIFEXITED(status)) << "a post waited";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no folder, 3: nothing reached the receiver, 4: nothing was lost";
    ::close(errors[0]);
    ::close(refusing);
}

TEST_F(NotificationSocketTest, DropsBadDatagramsAndKeepsReading) {
    auto listening = NotificationSocket::bind(NotificationFolder::open(folder, true).value());
    ASSERT_TRUE(listening);
    std::string path = folder + "/" + ownSocketName();

    // Starts from an object that encode() accepts and is then stretched past maxSize, a size
    // encode() would refuse.
    std::vector<std::byte> oversized = good("big", std::string(60000, 'x'));
    oversized.resize(NotificationDatagram::maxSize + 100, std::byte{'x'});
    std::vector<std::byte> badUtf8 = good("name", "ok");
    // Replaces the "k" of "ok" with a byte that UTF-8 never uses; the lengths stay correct, so
    // only the text is bad.
    badUtf8.back() = std::byte{0xFF};
    // The last entry is a datagram of zero bytes. It must count as dropped, not as `empty`, or a
    // reader that stops at `empty` would leave what follows in the queue.
    const std::vector<std::byte> bad[] = {
        oversized,
        badUtf8,
        {std::byte{'C'}, std::byte{'V'}},
        {},
    };
    for (const auto& bytes : bad)
        sendRaw(path, bytes);
    // Sent last, to show that the bad datagrams before it neither end nor upset the reading.
    sendRaw(path, good("after"));

    // Each call takes exactly one datagram, and a Unix socket keeps their order, so the index
    // names the culprit.
    for (size_t i = 0; i < std::size(bad); ++i)
        EXPECT_EQ(listening->receive(now).status, Status::dropped) << "datagram " << i;
    auto got = listening->receive(now);
    ASSERT_EQ(got.status, Status::received);
    EXPECT_EQ(got.notification.name, "after");
    EXPECT_FALSE(got.notification.object);
}

// A burst of junk from this user is logged a few lines at a time, with a count of the rest.
TEST_F(NotificationSocketTest, DroppedDatagramsAreLoggedAtALimitedRate) {
    auto listening = NotificationSocket::bind(NotificationFolder::open(folder, true).value());
    ASSERT_TRUE(listening);
    std::vector<std::string> lines;
    listening->setLog([&](const std::string& line) { lines.push_back(line); });
    std::string path = folder + "/" + ownSocketName();

    // A few at a time, as the kernel queues only a few datagrams.
    for (int i = 0; i < 50; ++i) {
        sendRaw(path, {std::byte{'C'}, std::byte{'V'}});
        EXPECT_EQ(listening->receive(now).status, Status::dropped);
    }
    // All 50 drops happened at the same `now`, within one interval, so only the allowed number of
    // lines appears.
    EXPECT_EQ(lines.size(), size_t(NotificationSocket::dropLinesPerInterval));

    sendRaw(path, {std::byte{'C'}});
    // One interval later logging resumes, and the first new line also tells how many drops went
    // unlogged.
    EXPECT_EQ(listening->receive(now + NotificationSocket::dropLogInterval).status, Status::dropped);
    ASSERT_EQ(lines.size(), size_t(NotificationSocket::dropLinesPerInterval) + 1);
    // The 45 is a literal that follows from the 50 drops less the 5 that were logged. Changing the
    // loop count or dropLinesPerInterval means changing it too.
    EXPECT_NE(lines.back().find("and 45 more"), std::string::npos) << lines.back();
}

}  // namespace
