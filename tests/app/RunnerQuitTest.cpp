// The runner obeys every quit while Corvalen shows an offer at launch: the offer ends unanswered,
// Corvalen terminates as usual and the run exits 0; an unanswered offer stores nothing and
// deletes nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/NotificationDatagram.h"
#include "platform/sim/NotificationSocket.h"
#include "platform/sim/PlistCodec.h"
#include "platform/sim/SimHome.h"
#include "tests/support/FileText.h"
#include "tests/support/WaitUntil.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using cv::test::fileText;

// `seconds` bounds only a failure, tripled for a slow sanitizer build on a busy machine.
bool waitForRunner(const std::function<bool()>& done, double seconds) {
    return cv::test::waitUntil(done, seconds * 3);
}

// The runner as a child process with its output in a file; killed when still running at the end.
class RunnerProcess {
  public:
    RunnerProcess(std::vector<std::string> arguments, const fs::path& out) : out_(out) {
        arguments.insert(arguments.begin(), std::string(CORVALEN_BUILD_DIR) + "/corvalen-sim");
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            std::vector<char*> args;
            for (auto& a : arguments)
                args.push_back(a.data());
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
    }
    ~RunnerProcess() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    void signal(int s) { ::kill(pid_, s); }
    // Whether the simulated Mac said it has booted within `seconds`: from then on it hears the
    // notifications a test posts (one posted earlier has nobody to hear it).
    bool booted(double seconds) {
        return waitForRunner([&] { return fileText(out_).find("booted") != std::string::npos; }, seconds);
    }
    // The exit status once it ended within `seconds`; -1 otherwise.
    int wait(double seconds) {
        waitForRunner(
            [&] {
                int st = 0;
                if (!status_ && ::waitpid(pid_, &st, WNOHANG) == pid_)
                    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                return status_.has_value();
            },
            seconds);
        return status_.value_or(-1);
    }

  private:
    fs::path out_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Asks the running simulated Mac in `home` for its report.
json runnerReport(const fs::path& home, const fs::path& scratch) {
    const fs::path path = scratch / "report.json";
    std::error_code ec;
    fs::remove(path, ec);
    // Sent as the post tool sends it, from this process: the waits below ask many times a second,
    // and a tool started for each took the CPU the booting runner needs.
    const auto bytes = mac::sim::NotificationDatagram{"com.corvalen.sim.report", path.string()}.encode();
    auto folder = mac::sim::NotificationFolder::open((home / ".session" / "notifications").string(), false);
    if (!bytes || !folder || folder->sendToAll(*bytes) == 0)
        return json::object();
    if (!waitForRunner([&] { return fs::exists(path); }, 5))
        return json::object();
    json parsed = json::parse(fileText(path), nullptr, false);
    return parsed.is_object() ? parsed : json::object();
}

bool offerShown(const json& report) {
    for (const auto& w : report.value("windows", json::array()))
        if (w.value("owner", "") == "Corvalen" && w.value("layer", 0) == 8)
            return true;
    return false;
}

// The application's stored preferences, empty when there are none.
json::object_t storedPreferences(const fs::path& home) {
    std::ifstream in(home / "Library" / "Preferences" / "com.corvalen.mac.plist", std::ios::binary);
    auto prefs = mac::sim::decodePlist(std::string(std::istreambuf_iterator<char>(in), {}));
    json::object_t out;
    if (prefs && prefs->asDictionary())
        for (const auto& [key, value] : *prefs->asDictionary())
            out[key] = true;
    return out;
}

enum class Offer { crashReport, moveToApplications };
enum class Quit { sigterm, sigint, endOfRun };

// One run of the table below: its own home, its own runner.
struct QuitCase {
    Offer offer;
    Quit quit;
    bool virtualTime;
    std::string what;
    std::unique_ptr<mac::sim::TemporaryHome> scratch;
    fs::path home, log, pendingLog;
    std::unique_ptr<RunnerProcess> runner;
};

// Each quit, real and virtual time, for the crash-report offer and the move offer. The runs are
// independent and mostly wait (for the offer, for the end of the run), so they all start at once.
TEST(RunnerQuit, EveryQuitEndsAnOfferUnansweredAndTheRunExitsCleanly) {
    std::vector<QuitCase> cases;
    for (Offer offer : {Offer::crashReport, Offer::moveToApplications})
        for (Quit quit : {Quit::sigterm, Quit::sigint, Quit::endOfRun})
            for (bool virtualTime : {false, true}) {
                QuitCase c{offer, quit, virtualTime,
                           std::string(offer == Offer::crashReport ? "crash offer" : "move offer") +
                               (quit == Quit::sigterm  ? ", SIGTERM"
                                : quit == Quit::sigint ? ", SIGINT"
                                                       : ", end of run") +
                               (virtualTime ? ", virtual time" : ", real time")};
                c.scratch = std::make_unique<mac::sim::TemporaryHome>();
                c.home = c.scratch->root() / "home";
                c.log = c.scratch->root() / "runner.log";
                c.pendingLog = c.home / "Library" / "Logs" / "Corvalen-crash-pending.log";
                fs::create_directories(c.pendingLog.parent_path());
                if (offer == Offer::crashReport)
                    std::ofstream(c.pendingLog) << "Crashed in a test\n";
                std::vector<std::string> arguments{"--home", c.home.string(), "--headless", "--grant",
                                                   "accessibility"};
                if (offer == Offer::moveToApplications)
                    arguments.push_back("--from-downloads");
                if (virtualTime)
                    arguments.push_back("--virtual-time");
                if (quit == Quit::endOfRun) {
                    // In virtual time the end comes as soon as nothing else can happen; in real
                    // time after the offer has been up for a while.
                    arguments.insert(arguments.end(), {"--run-for", "8"});
                }
                c.runner = std::make_unique<RunnerProcess>(arguments, c.log);
                cases.push_back(std::move(c));
            }
    for (auto& c : cases) {
        if (c.quit == Quit::endOfRun)
            continue;
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.runner->booted(60)) << fileText(c.log);
        ASSERT_TRUE(waitForRunner([&] { return offerShown(runnerReport(c.home, c.scratch->root())); }, 60))
            << fileText(c.log);
        c.runner->signal(c.quit == Quit::sigterm ? SIGTERM : SIGINT);
    }
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.runner->wait(60), 0) << fileText(c.log);
        const auto prefs = storedPreferences(c.home);
        if (c.offer == Offer::crashReport) {
            EXPECT_TRUE(fs::exists(c.pendingLog)) << "an unanswered offer keeps the log";
            EXPECT_FALSE(prefs.contains("crashReports")) << "and stores no choice";
        } else {
            EXPECT_FALSE(prefs.contains("declinedMoveToApplications"))
                << "an unanswered offer stores nothing";
        }
        // Corvalen's terminate path ran: its preferences were written.
        EXPECT_FALSE(prefs.empty()) << fileText(c.log);
    }
}

// A screenshot in virtual time shows the offer Corvalen puts up at launch: the picture is taken
// while the offer waits, and the run then ends it unanswered.
TEST(RunnerQuit, AScreenshotShowsTheOfferAtLaunch) {
    mac::sim::TemporaryHome scratch;
    const fs::path picture = scratch.root() / "offer.png", plain = scratch.root() / "plain.png";
    const fs::path log = scratch.root() / "runner.log";
    {
        RunnerProcess runner({"--home", (scratch.root() / "a").string(), "--headless", "--virtual-time",
                              "--from-downloads", "--screenshot", picture.string()},
                             log);
        ASSERT_EQ(runner.wait(60), 0) << fileText(log);
    }
    {
        RunnerProcess runner({"--home", (scratch.root() / "b").string(), "--headless", "--virtual-time",
                              "--screenshot", plain.string()},
                             log);
        ASSERT_EQ(runner.wait(60), 0) << fileText(log);
    }
    EXPECT_FALSE(storedPreferences(scratch.root() / "a").contains("declinedMoveToApplications"));
    // The two screens differ where the offer stands, in the middle of the screen.
    const std::string a = fileText(picture), b = fileText(plain);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
}

// Whether Corvalen opens at login is kept in the simulated Mac's home: registered on the first
// launch, it is still registered after a restart.
TEST(RunnerQuit, TheLoginItemSurvivesARestart) {
    mac::sim::TemporaryHome scratch;
    const fs::path home = scratch.root() / "home", log = scratch.root() / "runner.log";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run" : "after the restart");
        RunnerProcess runner({"--home", home.string(), "--headless", "--grant", "accessibility"}, log);
        ASSERT_TRUE(runner.booted(60)) << fileText(log);
        // The first launch registers Corvalen; the second one does not register it again.
        ASSERT_TRUE(
            waitForRunner([&] { return runnerReport(home, scratch.root()).value("eventTaps", 0) > 0; }, 60))
            << fileText(log);
        EXPECT_TRUE(
            waitForRunner([&] { return runnerReport(home, scratch.root()).value("loginItem", false); }, 10));
        runner.signal(SIGTERM);
        EXPECT_EQ(runner.wait(60), 0) << fileText(log);
    }
}

}  // namespace
