// The simulated Mac's extension tool: keeps the registry of app extensions (plug-ins) in the
// simulated system's folder. Supported: -a PATH (add), -r PATH (remove), -e use|ignore -i ID
// (elect or ignore an extension) and -m (list) with -i ID, -p PROTOCOL, -A, -D and -v.
#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Bundle.h"
#include "platform/sim/SimHome.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// What the command line asked for, filled in by parse() and carried out by main(). The flags
// combine, so one run may remove, add, elect and then list.
struct Options {
    bool match = false, allVersions = false, duplicates = false, verbose = false;
    std::vector<std::string> add, remove;
    std::optional<std::string> election, identifier, protocol;
};

// Returns the exit status as well as printing, so main can end with "return usage()".
int usage() {
    std::fputs(
        "usage: pluginkit -m [-ADv] [-i identifier] [-p protocol]\n"
        "       pluginkit -a path | -r path\n"
        "       pluginkit -e use|ignore -i identifier\n",
        stderr);
    return 64;
}

// Reads flags singly or clustered, so "-mDi ID" means -m, -D and -i with ID as its value. Repeated
// -a and -r add up, while a later -e, -i or -p replaces the earlier one. A bare word, a lone "-"
// or an unknown flag rejects the whole command line.
std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.size() < 2 || arg[0] != '-')
            return std::nullopt;
        for (size_t k = 1; k < arg.size(); ++k) {
            const char flag = arg[k];
            // Takes the next argument as the flag's value and moves i past it, so the outer loop
            // doesn't read it as flags. The flag must be the last in its cluster: "-im ID" fails
            // because m follows i.
            const auto value = [&]() -> std::optional<std::string> {
                if (k + 1 != arg.size() || i + 1 >= argc)
                    return std::nullopt;
                return std::string(argv[++i]);
            };
            std::optional<std::string> v;
            switch (flag) {
                case 'm':
                    options.match = true;
                    break;
                case 'A':
                    options.allVersions = true;
                    break;
                case 'D':
                    options.duplicates = true;
                    break;
                case 'v':
                    options.verbose = true;
                    break;
                case 'a':
                case 'r':
                case 'e':
                case 'i':
                case 'p':
                    if (!(v = value()))
                        return std::nullopt;
                    if (flag == 'a')
                        options.add.push_back(*v);
                    else if (flag == 'r')
                        options.remove.push_back(*v);
                    else if (flag == 'e')
                        options.election = *v;
                    else if (flag == 'i')
                        options.identifier = *v;
                    else
                        options.protocol = *v;
                    k = arg.size();
                    break;
                default:
                    return std::nullopt;
            }
        }
    }
    return options;
}

// Parses without exceptions, so a missing or malformed file becomes an empty registry. The result
// has a "plugins" array and an "elections" object, which main relies on.
json load(const fs::path& file) {
    std::ifstream in(file);
    json registry = json::parse(in, nullptr, false);
    if (!registry.is_object())
        registry = json::object();
    if (!registry["plugins"].is_array())
        registry["plugins"] = json::array();
    if (!registry["elections"].is_object())
        registry["elections"] = json::object();
    return registry;
}

std::string text(const json& value) {
    return value.is_string() ? value.get<std::string>() : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    auto parsed = parse(argc, argv);
    // Without arguments parse() succeeds with empty options, hence the separate argc test.
    if (!parsed || argc < 2)
        return usage();
    Options& options = *parsed;
    if (options.election && *options.election != "use" && *options.election != "ignore")
        return usage();
    if (options.election && !options.identifier)
        return usage();

    const mac::sim::SimHome& home = mac::sim::currentHome();
    std::error_code ec;
    fs::create_directories(home.system(), ec);
    const fs::path file = home.system() / "pluginkit.json";
    // One change at a time: the application runs the tool from several queues.
    int lock = ::open((home.system() / "pluginkit.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Waits until any other holder is done. The descriptor stays open until the process exits, so
    // the lock covers loading, changing, writing and listing; taking it after load() could lose
    // another run's change.
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        std::fprintf(stderr, "pluginkit: cannot open the extension registry\n");
        return 1;
    }
    json registry = load(file);
    json& plugins = registry["plugins"];
    bool changed = false;
    int status = 0;

    // Removals come before additions whatever their order on the command line, so "-a P -r P"
    // drops the old entry for P and registers it afresh with its current version. Paths are
    // compared as exact text.
    for (const auto& path : options.remove) {
        json kept = json::array();
        for (const auto& plugin : plugins) {
            if (text(plugin["path"]) != path)
                kept.push_back(plugin);
        }
        changed |= kept.size() != plugins.size();
        plugins = kept;
    }
    for (const auto& path : options.add) {
        const mac::Bundle bundle{fs::path(path)};
        auto identifier = bundle.identifier();
        // A bad path makes the exit status 1 but doesn't stop the other additions, the election or
        // the listing.
        if (!identifier) {
            std::fprintf(stderr, "pluginkit: %s: not an app extension\n", path.c_str());
            status = 1;
            continue;
        }
        bool known = false;
        for (const auto& plugin : plugins)
            known |= text(plugin["path"]) == path;
        // A path already registered keeps its entry as it is, including the stored version. The
        // same identifier at another path gets an entry of its own.
        if (!known) {
            plugins.push_back({{"path", path},
                               {"identifier", *identifier},
                               {"version", bundle.shortVersion().value_or(bundle.version().value_or("0"))}});
            changed = true;
        }
    }
    // The election is stored by identifier, apart from the plug-in entries, so it applies to every
    // copy and needs no registered one.
    if (options.election) {
        registry["elections"][*options.identifier] = *options.election;
        changed = true;
    }
    // A run that only lists leaves the file untouched.
    if (changed && !mac::writeFileAtomically(file, registry.dump(2) + "\n")) {
        std::fprintf(stderr, "pluginkit: cannot write the extension registry\n");
        return 1;
    }

    if (options.match) {
        std::set<std::string> shown;
        int matches = 0;
        for (const auto& plugin : plugins) {
            const std::string identifier = text(plugin["identifier"]);
            if (options.identifier && identifier != *options.identifier)
                continue;
            // Without -D only the first entry of each identifier, in registry order, is listed.
            if (!options.duplicates && !shown.insert(identifier).second)
                continue;
            // Looking up an identifier without an election inserts a null, which text() turns into
            // an empty string and so a blank sign. The file was written earlier, so that null
            // isn't saved.
            const std::string election = text(registry["elections"][identifier]);
            const char* sign = election == "use" ? "+" : election == "ignore" ? "-" : " ";
            std::string line = std::string(sign) + "    " + identifier + "(" + text(plugin["version"]) + ")";
            if (options.verbose)
                line += "\t" + text(plugin["path"]);
            std::printf("%s\n", line.c_str());
            ++matches;
        }
        if (matches == 0)
            std::printf("(no matches)\n");
    }
    return status;
}
