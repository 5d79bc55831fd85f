// The simulated Mac's runner: boots the simulation and starts Corvalen in it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/app/AppDelegate.h"
#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/apps/Dock.h"
#include "platform/sim/apps/Finder.h"

namespace fs = std::filesystem;

namespace {

struct Options {
    std::optional<fs::path> home;
    bool headless = false;
    bool virtualTime = false;
    std::optional<fs::path> screenshot;
    std::optional<double> runFor;
    // Arguments that are not the runner's own go to the application.
    std::vector<std::string> appArguments;
};

void printHelp() {
    std::puts(
        "Usage: corvalen-sim [options] [arguments for Corvalen]\n"
        "Boots the simulated Mac and starts Corvalen in it.\n"
        "\n"
        "  --home DIR          the simulated Mac's home folder (default: $CORVALEN_HOME, else\n"
        "                      corvalen-sim/home in the user's data folder)\n"
        "  --headless          run without showing the simulated screen\n"
        "  --virtual-time      let time jump ahead whenever nothing is waiting for real work\n"
        "  --screenshot PATH   write a picture of the simulated screen to PATH\n"
        "  --run-for SECONDS   keep the simulated Mac running for that long\n"
        "  --help              show this text");
}

// Answers the options, or nothing after printing why they are wrong.
std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "corvalen-sim: %s needs a value\n", arg.c_str());
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--home" || arg == "--screenshot" || arg == "--run-for") {
            const char* v = value();
            if (!v)
                return std::nullopt;
            if (arg == "--home") {
                options.home = v;
            } else if (arg == "--screenshot") {
                options.screenshot = v;
            } else {
                char* end = nullptr;
                const double seconds = std::strtod(v, &end);
                if (end == v || *end != '\0' || !(seconds >= 0)) {
                    std::fprintf(stderr, "corvalen-sim: --run-for needs a number of seconds, not \"%s\"\n",
                                 v);
                    return std::nullopt;
                }
                options.runFor = seconds;
            }
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--virtual-time") {
            options.virtualTime = true;
        } else {
            options.appArguments.push_back(arg);
        }
    }
    return options;
}

// The path of this program, for the bundle's executable to start it again.
fs::path ownProgram(const char* argv0) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::absolute(argv0, ec) : self;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            printHelp();
            return 0;
        }
    }
    auto options = parse(argc, argv);
    if (!options)
        return 64;

    const fs::path root = options->home.value_or(mac::sim::SimHome::defaultRoot());
    if (!mac::sim::bootHome(root)) {
        std::fprintf(stderr, "corvalen-sim: cannot make the simulated Mac's home folder at %s\n",
                     root.c_str());
        return 1;
    }
    const mac::sim::SimHome& home = mac::sim::currentHome();

    // Opening the bundle (as a relaunch does) starts this runner again with the same options.
    std::vector<std::string> runnerArguments{"--home", home.root().string()};
    if (options->headless)
        runnerArguments.push_back("--headless");
    if (options->virtualTime)
        runnerArguments.push_back("--virtual-time");
    if (options->runFor)
        runnerArguments.insert(runnerArguments.end(), {"--run-for", std::to_string(*options->runFor)});
    if (!mac::sim::setBundleExecutable(home.appBundle(), ownProgram(argv[0]), runnerArguments))
        std::fprintf(stderr, "corvalen-sim: cannot write the application bundle's executable\n");

    std::vector<std::string> appArguments{(home.appBundle() / "Contents" / "MacOS" / "Corvalen").string()};
    appArguments.insert(appArguments.end(), options->appArguments.begin(), options->appArguments.end());
    mac::sim::setLaunchArguments(std::move(appArguments));

    if (options->virtualTime)
        mac::RunLoop::resetMain(std::make_unique<mac::VirtualClock>());

    mac::sim::setPreferencesFolder(home.preferences());
    // The system's own applications run before anything else: Finder with its desktop, the Dock.
    auto& desktop = mac::sim::Desktop::shared();
    if (const auto* finder = desktop.workspace().installed(mac::sim::Finder::bundleID))
        desktop.workspace().open(*finder, {});
    mac::sim::Dock::start(desktop);
    std::printf("Simulated Mac booted; its home folder is %s\n", home.root().c_str());
    std::fflush(stdout);

    // Corvalen starts as it would on a Mac: its delegate, then the launch sequence.
    auto app = std::make_unique<cv::AppDelegate>();
    app->applicationDidFinishLaunching();

    if (options->screenshot) {
        mac::RunLoop::main().runFor(0.5);
        if (!mac::sim::DesktopRenderer::writePng(mac::sim::Desktop::shared(), options->screenshot->string(),
                                                 2))
            std::fprintf(stderr, "corvalen-sim: cannot write %s\n", options->screenshot->c_str());
    }
    // Quit from the status menu ends the run early.
    if (options->runFor || !options->screenshot)
        app->run(options->runFor.value_or(1e12));
    app->applicationWillTerminate();
    // The application's taps and windows sit in the simulated desktop, which goes at exit; the
    // application goes first.
    app.reset();
    return 0;
}
