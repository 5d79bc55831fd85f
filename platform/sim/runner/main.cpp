// The simulated Mac's runner: boots the simulation, shows it in a window (or runs headless) and
// starts Corvalen in it.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/LaunchedChildren.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimNetwork.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/SiteNewsletter.h"
#include "platform/sim/SiteStandIn.h"
#include "platform/sim/apps/Dock.h"
#include "platform/sim/apps/Finder.h"
#include "platform/sim/apps/SystemSettings.h"
#include "platform/sim/runner/CorvalenProcess.h"
#include "platform/sim/runner/ExploreRun.h"
#include "platform/sim/runner/FirstBoot.h"
#include "platform/sim/runner/HomeLock.h"
#include "platform/sim/runner/InputRecorder.h"
#include "platform/sim/runner/QuitSignals.h"
#include "platform/sim/runner/RunnerOptions.h"
#include "platform/sim/runner/SelfTestRun.h"
#include "platform/sim/runner/SimControl.h"
#include "platform/sim/ui/ModalScript.h"
#include "platform/sim/viewer/Viewer.h"

namespace fs = std::filesystem;
using namespace mac::sim;

namespace {

constexpr int kUsageError = 64;

// The path of this program, for the bundle's executable to start it again.
fs::path ownProgram(const char* argv0) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::absolute(argv0, ec) : self;
}

// Opening the bundle starts this runner again with the same options; while a simulated Mac runs
// in the home, "open" hands the bundle to it instead, which starts Corvalen again inside.
void layOutBundleExecutable(const SimHome& home, const RunnerOptions& options, const char* argv0) {
    std::vector<std::string> arguments{"--home", home.root().string()};
    if (options.headless)
        arguments.push_back("--headless");
    if (options.virtualTime)
        arguments.push_back("--virtual-time");
    if (options.swapOptionCommand)
        arguments.push_back("--swap-option-command");
    arguments.push_back("--");
    if (!setBundleExecutable(home.appBundle(), ownProgram(argv0), arguments))
        std::fprintf(stderr, "corvalen-sim: cannot write the application bundle's executable\n");
}

// Shows System Settings at the Accessibility pane, where the person turns the switch on.
void showAccessibilityPane(Desktop& desktop) {
    if (const InstalledApp* a = desktop.workspace().installed(SystemSettings::bundleID))
        if (SimApp* settings = desktop.workspace().open(*a, {}))
            settings->openDocument(
                "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
}

bool writeScreenshot(Desktop& desktop, const fs::path& path) {
    if (!DesktopRenderer::writePng(desktop, path.string(), 2)) {
        std::fprintf(stderr, "corvalen-sim: cannot write the screenshot to %s\n", path.c_str());
        return false;
    }
    std::error_code ec;
    std::printf("Screenshot written to %s\n", fs::absolute(path, ec).c_str());
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = RunnerOptions::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "corvalen-sim: %s\n\n%s", parsed.error.c_str(), RunnerOptions::usage());
        return kUsageError;
    }
    const RunnerOptions& options = *parsed.options;
    if (options.featureBreak && !CorvalenProcess::breakFeature(*options.featureBreak)) {
        std::fprintf(stderr, "corvalen-sim: --break: no break \"%s\" in this build\n",
                     options.featureBreak->c_str());
        return 64;
    }
    if (options.help) {
        std::fputs(RunnerOptions::usage(), stdout);
        return 0;
    }

    // A self-test without --home runs on a fresh home of its own, removed afterwards.
    std::optional<fs::path> freshHome;
    if ((options.selfTest || options.explore) && !options.home) {
        std::string pattern = (fs::temp_directory_path() / "corvalen-selftest.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::fprintf(stderr, "corvalen-sim: cannot make a fresh home for the self-test\n");
            return 1;
        }
        freshHome = pattern;
    }
    // Removed last, after the simulated Mac that lives in it.
    struct RemovedAtExit {
        std::optional<fs::path> folder;
        ~RemovedAtExit() {
            std::error_code ec;
            if (folder)
                fs::remove_all(*folder, ec);
        }
    } removeFreshHome{freshHome};
    const fs::path root = freshHome ? *freshHome : options.home.value_or(SimHome::defaultRoot());
    if (std::string why = homeProblem(root); !why.empty()) {
        std::fprintf(stderr, "corvalen-sim: --home: %s\n", why.c_str());
        return 1;
    }
    long holder = 0;
    auto lock = HomeLock::acquire(root, holder);
    if (!lock) {
        if (holder > 0)
            std::fprintf(stderr,
                         "corvalen-sim: the simulated Mac in %s is already running (process %ld); quit it "
                         "first or choose another home with --home\n",
                         root.c_str(), holder);
        else
            std::fprintf(stderr, "corvalen-sim: cannot lock the home folder %s\n", root.c_str());
        return 1;
    }
    if (!bootHome(root)) {
        std::fprintf(stderr, "corvalen-sim: cannot lay out the simulated Mac's home folder in %s\n",
                     root.c_str());
        return 1;
    }
    const SimHome& home = currentHome();
    layOutBundleExecutable(home, options, argv[0]);
    fs::path bundle = home.appBundle();
    if (options.fromDownloads) {
        // A fresh copy, as a download leaves it; the installed bundle stays.
        bundle = home.downloads() / bundle.filename();
        std::error_code ec;
        fs::remove_all(bundle, ec);
        fs::create_directories(home.downloads(), ec);
        fs::copy(home.appBundle(), bundle, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (ec) {
            std::fprintf(stderr, "corvalen-sim: cannot copy the bundle into Downloads: %s\n",
                         ec.message().c_str());
            return 1;
        }
        setMainBundlePath(bundle);
    }
    // The product's web site, stood in for on loopback while the simulated Mac runs. It starts
    // when the simulated Mac first reaches it, so that its HTTPS server and TLS libraries stay
    // out of the start.
    std::optional<SiteStandIn> site;
    SimNetwork::routeOnDemand(SimHome::siteHost, [&site, folder = home.system() / "site"] {
        site.emplace(SimHome::siteHost, folder);
        serveNewsletter(*site);
    });
    std::vector<std::string> appArguments{(bundle / "Contents" / "MacOS" / SimHome::appName).string()};
    appArguments.insert(appArguments.end(), options.appArguments.begin(), options.appArguments.end());
    setLaunchArguments(std::move(appArguments));

    // Virtual time starts now, so that dates saved during the run are never in the future.
    if (options.virtualTime)
        mac::RunLoop::resetMain(std::make_unique<mac::VirtualClock>(mac::RealClock().now()));
    auto& loop = mac::RunLoop::main();
    bool quit = false;
    CorvalenProcess corvalen;
    // Every quit (a signal, the window closed, the end of --run-for) is run-loop work in every
    // mode: it ends any modal alert Corvalen shows, so that Corvalen then terminates as usual.
    auto requestQuit = [&] {
        quit = true;
        ModalScript::endModalRuns();
    };

    auto& desktop = Desktop::shared();
    std::unique_ptr<Viewer> viewer;
    if (!options.headless) {
        if (!Viewer::displayNamed()) {
            std::fprintf(stderr, "corvalen-sim: no display (DISPLAY is not set); running headless\n");
        } else {
            std::string why;
            viewer = Viewer::open(desktop,
                                  {options.swapOptionCommand, [&] { requestQuit(); },
                                   [&] {
                                       // The display is gone: Corvalen ends as on a quit.
                                       corvalen.terminate();
                                   }},
                                  why);
            if (!viewer)
                std::fprintf(stderr, "corvalen-sim: cannot open a window (%s); running headless\n",
                             why.c_str());
        }
    }

    // Corvalen's bundle opened while Corvalen is not running (a relaunch after it moved itself
    // to Applications): it starts again from there, inside this session.
    bool relaunched = false;
    auto openCorvalenAt = [&](const std::string& bundlePath) {
        if (corvalen.isRunning()) {
            corvalen.reopen();
            return;
        }
        setMainBundlePath(bundlePath);
        std::vector<std::string> arguments{
            (fs::path(bundlePath) / "Contents" / "MacOS" / SimHome::appName).string()};
        setLaunchArguments(std::move(arguments));
        corvalen.start();
        relaunched = true;
    };
    SimControl control(desktop, home,
                       {[&] { corvalen.reopen(); }, openCorvalenAt,
                        [&](const std::string& path) {
                            return viewer ? viewer->writeExpectedPicture(path)
                                          : DesktopRenderer::writePng(desktop, path, 1);
                        },
                        [&]() -> std::vector<double> {
                            if (!viewer)
                                return {};
                            return {viewer->scale(), viewer->origin().x, viewer->origin().y};
                        }});
    control.loadPermissions();
    control.grant(options.grants);
    control.loadVolume();
    control.loadKeyboardLayout();
    control.loadLoginItem();

    std::unique_ptr<InputRecorder> recorder;
    if (options.recordInput) {
        recorder = InputRecorder::start(desktop.hid(), *options.recordInput);
        if (!recorder) {
            std::fprintf(stderr, "corvalen-sim: cannot write the input record to %s\n",
                         options.recordInput->c_str());
            return 1;
        }
    }

    // The system's own applications run before anything else: Finder with its desktop, the Dock.
    const bool firstBoot = FirstBoot::prepareFiles(home);
    if (const auto* finder = desktop.workspace().installed(Finder::bundleID))
        desktop.workspace().open(*finder, {});
    Dock::start(desktop);
    if (options.secondScreen) {
        const mac::Rect primary = desktop.screens().front().frame;
        const double width = 1920, height = 1080;
        const mac::Rect frame = *options.secondScreen == "left"
                                    ? mac::Rect{primary.minX() - width, primary.minY(), width, height}
                                : *options.secondScreen == "above"
                                    ? mac::Rect{primary.minX(), primary.minY() - height, width, height}
                                    : mac::Rect{primary.maxX(), primary.minY(), width, height};
        desktop.addScreen(frame, 1);
    }
    // A run's own permissions go again after it: the person's home keeps the ones it had.
    const auto permissionsFound = control.permissionsFound();
    if (options.selfTest || options.explore)
        SelfTestRun::prepare(desktop, control, firstBoot);
    // The explorer pictures panels of other applications' windows (the switcher, the Dock's
    // previews) too: a first boot's windows give it some. The self-test opens its own.
    if (firstBoot && !options.selfTest)
        FirstBoot::openWindows(desktop, home);
    if (options.appearance)
        mac::Preferences::standard().set("appearance", *options.appearance);
    std::printf("Simulated Mac booted; its home folder is %s\n", home.root().c_str());
    // Without a window nothing shows that the run goes on, nor how to see the screen. The silent
    // uninstaller ends the run on its own.
    const bool uninstalls = std::find(options.appArguments.begin(), options.appArguments.end(),
                                      "--uninstall") != options.appArguments.end();
    if (!viewer && !options.runFor && !options.screenshot && !options.selfTest && !options.explore &&
        !uninstalls)
        std::printf(
            "Running headless until Control+C; --screenshot PATH writes a picture of the "
            "screen\n");
    std::fflush(stdout);

    // A signal also stops a self-test run at once, so that it ends with its "STOPPED" line.
    QuitSignals signals([&](int) {
        requestQuit();
        corvalen.askToQuit();
    });
    // The end of the run, the screenshot and, for a run without an end, the wall clock are set
    // before Corvalen starts: an offer it shows at launch waits for an answer or for them.
    mac::TimerRef endOfRun, picture;
    std::optional<mac::RealWork> realTime;
    if (options.runFor && !options.selfTest && !options.explore)
        endOfRun = loop.scheduleTimer(
            *options.runFor, false, [&](mac::Timer&) { requestQuit(); }, mac::RunLoopMode::common);
    int status = 0;
    if (options.screenshot && !options.selfTest && !options.explore) {
        picture = loop.scheduleTimer(
            0.5, false,
            [&](mac::Timer&) {
                if (!writeScreenshot(desktop, *options.screenshot))
                    status = 1;
                // Without --run-for, a screenshot run ends once the picture is taken.
                if (!options.runFor)
                    requestQuit();
            },
            mac::RunLoopMode::common);
    } else if (!options.runFor && !options.selfTest && !options.explore) {
        realTime.emplace(loop);  // an open-ended run follows the wall clock
    }
    corvalen.start();
    if (!desktop.permissions().accessibilityTrusted) {
        if (viewer) {
            std::printf(
                "Corvalen needs the Accessibility permission: turn on its switch in System Settings\n");
            showAccessibilityPane(desktop);
        } else {
            std::printf("Corvalen has no Accessibility permission; --grant accessibility gives it\n");
        }
        std::fflush(stdout);
    }

    if (options.explore) {
        status = ExploreRun::run(corvalen, quit);
        corvalen.terminate();
        control.putBackPermissions(permissionsFound);
        recorder.reset();
        lock.reset();
        return status;
    }
    if (options.selfTest) {
        status = SelfTestRun::run(corvalen, desktop, quit, options.crashAfterLines, options.selfTestParts);
        corvalen.terminate();
        control.putBackPermissions(permissionsFound);
        recorder.reset();
        lock.reset();
        return status;
    }
    // The run goes on until it is quit (the window closed, Control+C, SIGTERM, the end of
    // --run-for, the screenshot taken, Corvalen's Quit).
    for (;;) {
        loop.runUntil([&] { return quit || corvalen.wantsToQuit(); }, 1e12, mac::RunLoopMode::defaultMode);
        if (quit)
            break;
        // Corvalen quit on its own. A relaunch it asked for runs as a process it launched (the
        // move to Applications opens the moved bundle a moment later): the simulated Mac stays up
        // while such processes run (half a minute at most), and Corvalen opened meanwhile starts
        // again inside it.
        const int ended = corvalen.exitStatus();
        corvalen.terminate();
        relaunched = false;
        mac::TimerRef watch = loop.scheduleTimer(
            0.1, true, [](mac::Timer&) {}, mac::RunLoopMode::defaultMode);
        loop.runUntil([&] { return quit || relaunched || launchedChildrenRunning() == 0; }, 30,
                      mac::RunLoopMode::defaultMode);
        watch->invalidate();
        // The open request is sent before its process ends: one more turn takes one still queued.
        if (!quit && !relaunched)
            loop.runFor(0, mac::RunLoopMode::defaultMode);
        if (!relaunched) {
            if (status == 0)
                status = ended;
            break;
        }
    }
    realTime.reset();
    if (status == 0)
        status = corvalen.exitStatus();
    // The simulated Mac shuts down as a Mac logs out: each application is asked to quit and keeps
    // what it keeps on quitting (TextEdit saves its documents and keeps new ones for next time).
    desktop.logOut();
    corvalen.terminate();
    recorder.reset();
    viewer.reset();
    return status;
}
