#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace mac::sim {

// Says why a folder cannot be the simulated Mac's home (it is a file, it cannot be made, it is
// not writable); empty when it can. Makes the folder when it is missing.
std::string homeProblem(const std::filesystem::path& root);

// Holds the home folder for one runner: a second runner on the same home is refused, so that two
// copies of Corvalen never share one set of preferences. The lock goes with the process.
class HomeLock {
  public:
    // The lock, or nothing with `holder` set to the pid of the runner that holds it (0 when the
    // lock file itself cannot be used).
    static std::optional<HomeLock> acquire(const std::filesystem::path& root, long& holder);

    HomeLock(HomeLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    HomeLock& operator=(HomeLock&&) = delete;
    ~HomeLock();

  private:
    explicit HomeLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace mac::sim
