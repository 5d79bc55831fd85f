// The simulated Mac's privacy-permission tool: "tccutil reset SERVICE [BUNDLE_ID]" records the
// reset in the simulated system's folder.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/sim/SimHome.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || std::string(argv[1]) != "reset" || !*argv[2]) {
        std::fputs("Usage: tccutil reset SERVICE [BUNDLE_ID]\n", stderr);
        return 64;
    }
    const std::string service = argv[2];
    const std::string bundle = argc == 4 ? argv[3] : "";
    const auto& home = mac::sim::currentHome();
    const std::string line = service + "\t" + bundle + "\n";
    int fd =
        ::open((home.system() / "tcc-resets.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        std::fprintf(stderr, "tccutil: Failed to reset %s\n", service.c_str());
        return 1;
    }
    ::close(fd);
    if (bundle.empty())
        std::printf("Successfully reset %s\n", service.c_str());
    else
        std::printf("Successfully reset %s approval status for %s\n", service.c_str(), bundle.c_str());
    return 0;
}
