// The simulated Mac's privacy-permission tool: "tccutil reset SERVICE [BUNDLE_ID]" forgets the
// decisions on a service ("All": every service), for one application or for all, in the
// simulated system's privacy database, records the reset, and tells the running simulated Mac,
// which takes the permissions back at once.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/DistributedNotificationCenter.h"
#include "platform/sim/PrivacyDatabase.h"
#include "platform/sim/SimHome.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || std::string(argv[1]) != "reset" || !*argv[2]) {
        std::fputs("Usage: tccutil reset SERVICE [BUNDLE_ID]\n", stderr);
        return 64;
    }
    const std::string service = argv[2];
    const std::string bundle = argc == 4 ? argv[3] : "";
    const auto& home = mac::sim::currentHome();
    const mac::sim::PrivacyDatabase db(mac::sim::PrivacyDatabase::fileIn(home.system()));
    const std::string line = service + "\t" + bundle + "\n";
    int fd =
        ::open((home.system() / "tcc-resets.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const bool logged = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    if (fd >= 0)
        ::close(fd);
    if (!logged || !db.reset(service, bundle)) {
        std::fprintf(stderr, "tccutil: Failed to reset %s\n", service.c_str());
        return 1;
    }
    mac::DistributedNotificationCenter::defaultCenter().post("com.corvalen.sim.privacy");
    if (bundle.empty())
        std::printf("Successfully reset %s\n", service.c_str());
    else
        std::printf("Successfully reset %s approval status for %s\n", service.c_str(), bundle.c_str());
    return 0;
}
