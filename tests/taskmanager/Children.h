#pragma once

// Real child processes for the samplers and the Processes page to find: spinning, holding
// memory, sleeping, or running as another user. Every child is ended with its holder.

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace cv::test {

class Children {
  public:
    ~Children() {
        for (auto& [child, gate] : gates_)
            if (gate >= 0)
                ::close(gate);
        for (pid_t pid : pids_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (!folder_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(folder_, ec);
        }
    }

    // The name the sleeping children run under: the system's `sleep` copied under a name of
    // this test process alone, so that tests running at the same time never share its group.
    const std::string& sleepName() {
        if (sleepName_.empty()) {
            std::string pattern = (std::filesystem::temp_directory_path() / "corvalen-sleep-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr)
                return sleepName_;
            folder_ = pattern;
            sleepName_ = "sleep-" + std::to_string(::getpid());
            std::error_code ec;
            std::filesystem::copy_file("/bin/sleep", folder_ / sleepName_, ec);
        }
        return sleepName_;
    }

    // Where the program `sleepName()` names lies.
    std::string sleepPath() { return (folder_ / sleepName()).string(); }

    // Keeps one processor busy.
    pid_t spinning() {
        return fork([] {
            volatile unsigned long spins = 0;
            for (;;)
                spins = spins + 1;
        });
    }
    // Touches `bytes` of its own memory and waits.
    pid_t holding(size_t bytes) {
        return fork([bytes] {
            void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p != MAP_FAILED)
                std::memset(p, 1, bytes);
            for (;;)
                ::pause();
        });
    }
    // Runs as another user (this process runs as root in the build machine; otherwise the
    // change fails and the child ends at once).
    pid_t asOtherUser() {
        return fork([] {
            if (::setuid(65534) != 0)
                ::_exit(1);
            for (;;)
                ::pause();
        });
    }
    // The system's `sleep` under `sleepName()`.
    pid_t sleeping() {
        const std::string path = (folder_ / sleepName()).string();
        const std::string name = sleepName_;
        return fork([&path, &name] {
            const char* argv[] = {name.c_str(), "60", nullptr};
            ::execv(path.c_str(), const_cast<char**>(argv));
        });
    }
    // Ends at once under the short name `name` (at most 15 bytes) and is not collected: a zombie
    // until the holder ends.
    pid_t zombie(const std::string& name) {
        return fork([&name] { ::prctl(PR_SET_NAME, name.c_str()); });
    }
    // Waits, seen as a fork of this program, until `go` is called for it; then runs `then`
    // (changes user, runs another program...) and waits again.
    template <class F>
    pid_t waitingToGo(F then) {
        int gate[2];
        if (::pipe2(gate, O_CLOEXEC) != 0)
            return -1;
        const pid_t pid = fork([&gate, &then] {
            ::close(gate[1]);
            char word = 0;
            while (::read(gate[0], &word, 1) < 0 && errno == EINTR) {
            }
            then();
            for (;;)
                ::pause();
        });
        ::close(gate[0]);
        if (pid > 0)
            gates_.emplace_back(pid, gate[1]);
        else
            ::close(gate[1]);
        return pid;
    }
    void go(pid_t pid) {
        for (auto& [child, gate] : gates_)
            if (child == pid && gate >= 0) {
                [[maybe_unused]] const ssize_t written = ::write(gate, "g", 1);
                ::close(gate);
                gate = -1;
            }
    }
    // Whether the child has ended (reaping it).
    bool ended(pid_t pid) {
        int status = 0;
        return ::waitpid(pid, &status, WNOHANG) == pid;
    }

  private:
    template <class F>
    pid_t fork(F body) {
        pid_t pid = ::fork();
        if (pid == 0) {
            // A child never outlives the test, even one that crashed.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            body();
            ::_exit(0);
        }
        if (pid > 0)
            pids_.push_back(pid);
        return pid;
    }

    std::vector<pid_t> pids_;
    std::vector<std::pair<pid_t, int>> gates_;
    std::filesystem::path folder_;
    std::string sleepName_;
};

}  // namespace cv::test
