// Posts a distributed notification to the simulated session from the shell:
//   post NAME [TEXT]
// The session is the one under $CORVALEN_HOME. Exits 0 once the notification is sent (also when
// nobody listens), 1 when it cannot be sent and 2 on a usage error.

#include <cstdio>
#include <optional>
#include <string_view>

#include "platform/DistributedNotificationCenter.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || std::string_view(argv[1]).empty()) {
        std::fprintf(stderr, "usage: post NAME [TEXT]\n");
        return 2;
    }
    std::optional<std::string_view> text;
    if (argc == 3)
        text = argv[2];
    if (!mac::DistributedNotificationCenter::defaultCenter().post(argv[1], text, true)) {
        std::fprintf(stderr, "post: %s was not sent\n", argv[1]);
        return 1;
    }
    return 0;
}
