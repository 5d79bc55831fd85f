// Posts a distributed notification to the simulated session from the shell:
//   post NAME [TEXT]
// or sends TEXT to a service of the session, which learns that this program sent it:
//   post --service NAME TEXT
// The session is the one under $CORVALEN_HOME. Exits 0 once the notification is sent (it says so
// when nobody listens: then it is lost) or the service took the text, 1 when it cannot be sent
// and 2 on a usage error.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ServiceConnection.h"
#include "platform/sim/NotificationDatagram.h"
#include "platform/sim/NotificationSocket.h"

namespace {

constexpr const char* kUsage =
    "Usage: post NAME [TEXT]\n"
    "       post --service NAME TEXT\n"
    "Posts the distributed notification NAME (with TEXT as its object) to the simulated Mac\n"
    "whose home folder is $CORVALEN_HOME, or sends TEXT to its service NAME.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 4 && std::string_view(argv[1]) == "--service") {
        if (mac::ServiceClient::send(argv[2], argv[3]))
            return 0;
        std::fprintf(stderr,
                     "post: no process of the simulated Mac took %s: nobody offers it, or the text is empty "
                     "or too long\n",
                     argv[2]);
        return 1;
    }
    if (argc < 2 || argc > 3 || std::string_view(argv[1]).empty() || argv[1][0] == '-') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    mac::sim::NotificationDatagram datagram{argv[1],
                                            argc == 3 ? std::optional<std::string>(argv[2]) : std::nullopt};
    const auto bytes = datagram.encode();
    if (!bytes) {
        std::fprintf(
            stderr,
            "post: %s was not sent: the name or text is not UTF-8, the name holds a NUL, or it is too long\n",
            argv[1]);
        return 1;
    }
    const std::string folderPath = mac::sim::notificationFolder();
    auto folder = folderPath.empty() ? std::nullopt : mac::sim::NotificationFolder::open(folderPath, false);
    const int reached = folder ? folder->sendToAll(*bytes) : 0;
    if (reached == 0) {
        std::fprintf(
            stderr,
            "post: no simulated Mac is listening%s%s, so %s is lost; is ./corvalen running with this "
            "home?\n",
            folderPath.empty() ? " (CORVALEN_HOME is not set)" : " in ", folderPath.c_str(), argv[1]);
    }
    return 0;
}
