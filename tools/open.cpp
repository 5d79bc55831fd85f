// The simulated Mac's "open": records each request in the session folder; "-a" and "-b" go to
// the simulated Mac running in this home, which opens (or reopens) its own applications; other
// Corvalen's bundle goes to that simulated Mac too; other application bundles open by starting their
// executable. Forms: open PATH|URL..., open -a NAME, open -b ID; the arguments after --args go to the
// application.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/Bundle.h"
#include "platform/ChildProcess.h"
#include "platform/sim/NotificationDatagram.h"
#include "platform/sim/NotificationSocket.h"
#include "platform/sim/SimHome.h"

namespace fs = std::filesystem;

namespace {

void record(int argc, char** argv) {
    std::string line = "open";
    for (int i = 1; i < argc; ++i)
        line += std::string("\t") + argv[i];
    line += "\n";
    const auto& home = mac::sim::currentHome();
    int fd = ::open((home.session() / "open-requests.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                    0600);
    if (fd >= 0) {
        ssize_t ignored = ::write(fd, line.data(), line.size());
        (void)ignored;
        ::close(fd);
    }
}

bool isApplicationBundle(const fs::path& path) {
    std::error_code ec;
    return path.extension() == ".app" && fs::is_directory(path, ec);
}

// Starts the application bundle's executable; false when it has none.
bool openApplication(const fs::path& bundle, const std::vector<std::string>& arguments) {
    auto executable = mac::Bundle(bundle).executablePath();
    std::error_code ec;
    if (!executable || !fs::is_regular_file(*executable, ec) || ::access(executable->c_str(), X_OK) != 0) {
        std::fprintf(stderr, "The application cannot be opened because its executable is missing.\n");
        return false;
    }
    return mac::ChildProcess{.executable = executable->string(), .arguments = arguments}.launch();
}

// The application bundle in the user's Applications folder that matches.
std::optional<fs::path> findApplication(const std::optional<std::string>& name,
                                        const std::optional<std::string>& identifier) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(mac::sim::currentHome().applications(), ec)) {
        const fs::path& path = entry.path();
        if (!isApplicationBundle(path))
            continue;
        if (name && (path.stem() == *name || path.filename() == *name))
            return path;
        if (identifier && mac::Bundle(path).identifier() == *identifier)
            return path;
    }
    return std::nullopt;
}

// Hands "-a NAME" or "-b ID" to the simulated Mac running in this home, when it knows the
// application; false when no simulated Mac runs here or it has no such application.
bool askRunningMac(const std::optional<std::string>& name, const std::optional<std::string>& identifier) {
    std::ifstream list(mac::sim::currentHome().session() / "applications");
    std::string line;
    bool known = false;
    while (std::getline(list, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        known = known || (name && line.substr(0, tab) == *name) ||
                (identifier && line.substr(tab + 1) == *identifier);
    }
    if (!known)
        return false;
    mac::sim::NotificationDatagram datagram{"com.corvalen.sim.open",
                                            std::string(name ? "-a\t" + *name : "-b\t" + *identifier)};
    const auto bytes = datagram.encode();
    auto folder = mac::sim::NotificationFolder::open(mac::sim::notificationFolder(), false);
    return bytes && folder && folder->sendToAll(*bytes) > 0;
}

// Hands Corvalen's own bundle to the simulated Mac running in this home, which starts Corvalen
// from it inside the running session (as a Mac relaunches an application that moved itself);
// false for any other bundle, or when no simulated Mac runs here.
bool askRunningMacToOpen(const fs::path& bundle) {
    if (mac::Bundle(bundle).identifier() != mac::sim::SimHome::appIdentifier)
        return false;
    const auto bytes =
        mac::sim::NotificationDatagram{"com.corvalen.sim.open", "-p\t" + bundle.string()}.encode();
    auto folder = mac::sim::NotificationFolder::open(mac::sim::notificationFolder(), false);
    return bytes && folder && folder->sendToAll(*bytes) > 0;
}

bool hasScheme(const std::string& text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return std::isalpha(static_cast<unsigned char>(text[0]));
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> appName, appIdentifier;
    std::vector<std::string> items, appArguments;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--args") {
            appArguments.assign(argv + i + 1, argv + argc);
            break;
        } else if ((arg == "-a" || arg == "-b") && i + 1 < argc) {
            (arg == "-a" ? appName : appIdentifier) = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "open: unknown option %s\n", arg.c_str());
            return 1;
        } else {
            items.push_back(arg);
        }
    }
    if (!appName && !appIdentifier && items.empty()) {
        std::fputs("Usage: open [-a application] [-b bundle_identifier] [file|URL ...] [--args arguments]\n",
                   stderr);
        return 1;
    }
    record(argc, argv);

    if (appName || appIdentifier) {
        // The simulated Mac that runs in this home opens its own applications (and reopens a
        // running one instead of starting a second).
        if (askRunningMac(appName, appIdentifier))
            return 0;
        auto bundle = findApplication(appName, appIdentifier);
        if (!bundle) {
            if (appName)
                std::fprintf(stderr, "Unable to find application named '%s'\n", appName->c_str());
            else
                std::fprintf(stderr, "Unable to find application with bundle identifier %s\n",
                             appIdentifier->c_str());
            return 1;
        }
        return openApplication(*bundle, appArguments) ? 0 : 1;
    }
    for (const auto& item : items) {
        if (hasScheme(item))
            continue;  // A URL: recorded for the simulated system to pick up.
        std::error_code ec;
        const fs::path path = fs::absolute(item, ec);
        if (!fs::exists(path, ec)) {
            std::fprintf(stderr, "The file %s does not exist.\n", path.c_str());
            return 1;
        }
        if (isApplicationBundle(path) && !askRunningMacToOpen(path) && !openApplication(path, appArguments))
            return 1;
    }
    return 0;
}
