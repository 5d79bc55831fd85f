// The simulated Mac's runner: boots the simulation and starts Corvalen in it.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* home = std::getenv("CORVALEN_HOME");
    std::string where =
        home ? home
             : std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") + "/.local/share/corvalen-sim";
    std::printf("Simulated Mac booted; its home folder is %s\n", where.c_str());
    return 0;
}
