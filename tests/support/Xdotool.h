#pragma once

#include <errno.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

namespace test {

// Runs xdotool on the X display `display` with `args` as they are (no shell between), and returns
// what it printed; empty when it could not run.
inline std::string xdotool(const std::string& display, const std::vector<std::string>& args) {
    // Everything the child needs is made before the fork: between fork and exec a process with
    // threads may only make async-signal-safe calls.
    std::vector<char*> argv{const_cast<char*>("xdotool")};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string displayVariable = "DISPLAY=" + display;
    std::vector<char*> envp{const_cast<char*>(displayVariable.c_str())};
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 8) != "DISPLAY=")
            envp.push_back(*e);
    envp.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execvpe("xdotool", argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string printed;
    if (pid > 0) {
        char buffer[256];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;)
            if (n > 0)
                printed.append(buffer, size_t(n));
            else if (errno != EINTR)
                break;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(out[0]);
    return printed;
}

}  // namespace test
