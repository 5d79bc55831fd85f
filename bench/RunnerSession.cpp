// The runner as a person uses it, on a virtual display (Xvfb at 192 dots per inch, so the viewer
// draws at 2 pixels per point), driven with real X input (xdotool): a desk of 29 windows, then
// Alt-Tab ten times (press, the panel up, Tab twice, release), four drags of a window to the
// screen's left edge (drag to snap), and the task manager open for 30 seconds. Printed: the
// time from the Tab press to the panel on the display (against the designed delay), the
// runner's processor time per Alt-Tab and per drag, and over the task manager's 30 seconds.
// With CORVALEN_SESSION_PROFILE=FILE the runner is sampled by `perf record` from the first
// Alt-Tab to the task manager's close, into FILE. Skips when Xvfb or xdotool is missing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/LiveScreen.h"
#include "platform/sim/NotificationDatagram.h"
#include "platform/sim/NotificationSocket.h"
#include "tests/support/Xdotool.h"

// Last: the X11 headers define macros that clash with other names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

std::string fileText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool waitFor(const std::function<bool()>& done, double seconds) {
    const auto until = SteadyClock::now() + std::chrono::duration<double>(seconds);
    while (SteadyClock::now() < until) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

bool onPath(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A child process with its output in a file; ended at the end.
class Child {
  public:
    Child(std::vector<std::string> argv, std::vector<std::string> env, const fs::path& out) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            for (auto& e : env)
                ::putenv(e.data());
            std::vector<char*> args;
            for (auto& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
    }
    ~Child() { end(SIGTERM); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t pid() const { return pid_; }
    void end(int signal) {
        if (pid_ <= 0)
            return;
        ::kill(pid_, signal);
        int status = 0;
        if (!waitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 20)) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

// Processor seconds (user and system) a process has used.
double processSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    double user = 0, system = 0;
    for (int i = 3; rest >> field; ++i) {
        if (i == 14)
            user = std::stod(field);
        if (i == 15) {
            system = std::stod(field);
            break;
        }
    }
    return (user + system) / double(::sysconf(_SC_CLK_TCK));
}

double median(std::vector<double> v) {
    return bench::medianOf(std::move(v));
}

class Session {
  public:
    bool start(std::string& why) {
        char pattern[] = "/tmp/corvalen-session-XXXXXX";
        if (!::mkdtemp(pattern)) {
            why = "no temporary folder";
            return false;
        }
        root_ = pattern;
        home_ = root_ / "home";
        const fs::path number = root_ / "display";
        xvfb_ = std::make_unique<Child>(
            std::vector<std::string>{
                "sh", "-c", "exec Xvfb -displayfd 3 -screen 0 3100x1950x24 -dpi 192 -nolisten tcp 3>\"$0\"",
                number.string()},
            std::vector<std::string>{}, root_ / "xvfb.log");
        if (!waitFor([&] { return fileText(number).find('\n') != std::string::npos; }, 20)) {
            why = "Xvfb did not start";
            return false;
        }
        display_ = ":" + fileText(number).substr(0, fileText(number).find('\n'));
        if (!waitFor([&] { return (x_ = XOpenDisplay(display_.c_str())) != nullptr; }, 10)) {
            why = "cannot reach Xvfb";
            return false;
        }
        // The welcome guide stays away: a returning person's start.
        fs::create_directories(home_ / "Library" / "Preferences");
        run({std::string(CORVALEN_BUILD_DIR) + "/tools/defaults", "write", "com.corvalen.mac",
             "welcomeFinished", "-bool", "true"});
        // SDL asks the display's own size for its density, which Xvfb's RandR does not scale.
        runner_ = std::make_unique<Child>(
            std::vector<std::string>{std::string(CORVALEN_BUILD_DIR) + "/corvalen-sim", "--home",
                                     home_.string(), "--grant", "accessibility,screen-recording"},
            std::vector<std::string>{"DISPLAY=" + display_, "SDL_VIDEO_X11_XRANDR=0"}, root_ / "runner.log");
        std::string found;
        if (!waitFor(
                [&] {
                    found = xdotool({"search", "--onlyvisible", "--name", "simulated Mac"});
                    return !found.empty() && std::isdigit(static_cast<unsigned char>(found[0]));
                },
                60)) {
            why = "no runner window: " + fileText(root_ / "runner.log");
            return false;
        }
        window_ = std::stoul(found);
        if (!waitFor([&] { return fileText(root_ / "runner.log").find("booted") != std::string::npos; },
                     60)) {
            why = "the runner did not boot";
            return false;
        }
        const json geometry = report()["viewer"];
        if (!geometry.is_array() || geometry.size() < 3) {
            why = "no viewer geometry";
            return false;
        }
        scale_ = geometry[0];
        originX_ = geometry[1];
        originY_ = geometry[2];
        // No window manager gives the window the keyboard.
        XSetInputFocus(x_, window_, RevertToParent, CurrentTime);
        XSync(x_, False);
        return true;
    }
    ~Session() {
        runner_.reset();
        if (x_)
            XCloseDisplay(x_);
        xvfb_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    pid_t runnerPid() const { return runner_->pid(); }
    double scale() const { return scale_; }

    std::string xdotool(const std::vector<std::string>& args) { return test::xdotool(display_, args); }
    void run(std::vector<std::string> argv) {
        std::string command = "CORVALEN_HOME='" + home_.string() + "'";
        for (const auto& a : argv)
            command += " '" + a + "'";
        command += " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "session: %s failed\n", command.c_str());
    }
    json report() {
        const fs::path path = root_ / "report.json";
        fs::remove(path);
        post("com.corvalen.sim.report", path.string());
        json parsed;
        waitFor(
            [&] {
                parsed = json::parse(fileText(path), nullptr, false);
                return parsed.is_object();
            },
            20);
        return parsed.is_object() ? parsed : json::object();
    }
    void post(const std::string& name, const std::string& text) {
        const auto bytes = mac::sim::NotificationDatagram{name, text}.encode();
        if (auto folder =
                mac::sim::NotificationFolder::open((home_ / ".session" / "notifications").string(), false))
            folder->sendToAll(*bytes);
    }
    // The window's pixel for a point of the simulated screen.
    std::pair<int, int> pixel(double x, double y) const {
        return {int(std::lround(originX_ + x * scale_)), int(std::lround(originY_ + y * scale_))};
    }
    void moveTo(double x, double y) {
        const auto [px, py] = pixel(x, y);
        xdotool({"mousemove", "--window", std::to_string(window_), std::to_string(px), std::to_string(py)});
    }
    // A square of the display's pixels around a point of the simulated screen.
    std::vector<unsigned long> sample(double x, double y, int side = 48) {
        const auto [px, py] = pixel(x, y);
        std::vector<unsigned long> out;
        XImage* image = XGetImage(x_, window_, px - side / 2, py - side / 2, unsigned(side), unsigned(side),
                                  AllPlanes, ZPixmap);
        if (!image)
            return out;
        for (int row = 0; row < side; row += 4)
            for (int col = 0; col < side; col += 4)
                out.push_back(XGetPixel(image, col, row));
        XDestroyImage(image);
        return out;
    }
    // Waits until the runner has used no processor time for a while: what a change set off is done.
    void settle(double quiet = 0.3, double limit = 20) {
        double last = processSeconds(runnerPid());
        auto since = SteadyClock::now();
        const auto until = SteadyClock::now() + std::chrono::duration<double>(limit);
        while (SteadyClock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const double now = processSeconds(runnerPid());
            if (now - last > 0.011) {
                last = now;
                since = SteadyClock::now();
            } else if (std::chrono::duration<double>(SteadyClock::now() - since).count() >= quiet) {
                return;
            }
        }
    }
    size_t windowCount() {
        size_t n = 0;
        const json r = report();
        for (const auto& w : r["windows"])
            n += w.value("layer", -1) == 0;
        return n;
    }

  private:
    fs::path root_, home_;
    std::string display_;
    Display* x_ = nullptr;
    unsigned long window_ = 0;
    double scale_ = 1, originX_ = 0, originY_ = 0;
    std::unique_ptr<Child> xvfb_;
    std::unique_ptr<Child> runner_;
};

void BM_RunnerSession(benchmark::State& state) {
    if (!onPath("Xvfb") || !onPath("xdotool")) {
        state.SkipWithError("Xvfb or xdotool is not installed");
        return;
    }
    Session s;
    std::string why;
    if (!s.start(why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    // A desk of 29 windows: new TextEdit documents and Finder windows, opened with their keys.
    s.run({std::string(CORVALEN_BUILD_DIR) + "/tools/open", "-a", "TextEdit"});
    s.settle();
    for (int i = 0; i < 13; ++i)
        s.xdotool({"key", "super+n"});
    s.run({std::string(CORVALEN_BUILD_DIR) + "/tools/open", "-a", "Finder"});
    s.settle();
    for (int i = 0; i < 13; ++i)
        s.xdotool({"key", "super+n"});
    s.settle(0.5);
    const size_t windows = s.windowCount();

    std::unique_ptr<Child> perf;
    if (const char* profile = std::getenv("CORVALEN_SESSION_PROFILE"); profile && *profile)
        perf = std::make_unique<Child>(
            std::vector<std::string>{"perf", "record", "-e", "cpu-clock", "-F", "499", "--call-graph",
                                     "dwarf,16384", "-p", std::to_string(s.runnerPid()), "-o", profile},
            std::vector<std::string>{}, fs::path(profile).string() + ".log");

    std::vector<double> panelUp, altTabCpu, dragCpu;
    double taskManagerCpu = 0;
    for (auto _ : state) {
        // Alt-Tab: the time from the Tab press to the panel on the display, and the processor
        // time of the whole switch.
        for (int i = 0; i < 10; ++i) {
            const auto before = s.sample(720, 450);
            const double cpu = processSeconds(s.runnerPid());
            s.xdotool({"keydown", "alt"});
            const auto pressed = SteadyClock::now();
            s.xdotool({"key", "Tab"});
            if (waitFor([&] { return s.sample(720, 450) != before; }, 5))
                panelUp.push_back(std::chrono::duration<double>(SteadyClock::now() - pressed).count());
            s.xdotool({"key", "Tab"});
            s.xdotool({"key", "Tab"});
            s.xdotool({"keyup", "alt"});
            s.settle();
            altTabCpu.push_back(processSeconds(s.runnerPid()) - cpu);
        }
        // Drag to snap: the front window's title bar to the left edge, then back out.
        for (int i = 0; i < 4; ++i) {
            json front;
            const json now = s.report();
            for (const auto& w : now["windows"])
                if (w.value("layer", -1) == 0) {
                    front = w;
                    break;
                }
            if (!front.is_object())
                break;
            const double x = front["frame"][0].get<double>() + front["frame"][2].get<double>() / 2;
            const double y = front["frame"][1].get<double>() + 12;
            s.settle();
            const double cpu = processSeconds(s.runnerPid());
            s.moveTo(x, y);
            s.xdotool({"mousedown", "1"});
            for (int step = 1; step <= 12; ++step)
                s.moveTo(x + (1 - x) * step / 12.0, y + (400 - y) * step / 12.0);
            s.xdotool({"mouseup", "1"});
            s.settle();
            dragCpu.push_back(processSeconds(s.runnerPid()) - cpu);
            s.xdotool({"key", "super+grave"});  // the next window in front for the next drag
            s.settle();
        }
        // The task manager open for 30 seconds.
        s.settle();
        const double cpu = processSeconds(s.runnerPid());
        s.xdotool({"key", "ctrl+shift+Escape"});
        std::this_thread::sleep_for(std::chrono::seconds(30));
        taskManagerCpu = processSeconds(s.runnerPid()) - cpu;
        s.xdotool({"key", "super+w"});
        s.settle();
    }
    if (perf)
        perf->end(SIGINT);
    auto range = [](const std::vector<double>& v) {
        if (v.empty())
            return std::pair<double, double>{0, 0};
        const auto [low, high] = std::minmax_element(v.begin(), v.end());
        return std::pair<double, double>{*low, *high};
    };
    const auto [upLow, upHigh] = range(panelUp);
    const auto [tabLow, tabHigh] = range(altTabCpu);
    const auto [dragLow, dragHigh] = range(dragCpu);
    state.counters["windows"] = double(windows);
    state.counters["scale"] = s.scale();
    state.counters["panelUpMs"] = median(panelUp) * 1000;
    state.counters["altTabCpuMs"] = median(altTabCpu) * 1000;
    state.counters["dragSnapCpuMs"] = median(dragCpu) * 1000;
    state.counters["taskManager30sCpuMs"] = taskManagerCpu * 1000;
    std::printf(
        "runner session, %zu windows at %.0fx: Tab to the panel on the display %.0f ms (median of %zu; %.0f "
        "to "
        "%.0f; designed delay 150 ms plus one frame 16.7 ms); processor time per Alt-Tab %.0f ms (%.0f to "
        "%.0f), "
        "per drag to snap %.0f ms (%.0f to %.0f), task manager open 30 s %.0f ms; load %s\n",
        windows, s.scale(), median(panelUp) * 1000, panelUp.size(), upLow * 1000, upHigh * 1000,
        median(altTabCpu) * 1000, tabLow * 1000, tabHigh * 1000, median(dragCpu) * 1000, dragLow * 1000,
        dragHigh * 1000, taskManagerCpu * 1000, bench::machineLoad().c_str());
    std::fflush(stdout);
}
BENCHMARK(BM_RunnerSession)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
