// What a start costs in shared libraries: the Finder Sync extension's resident memory (after its
// greeting and after two menu requests) and the runner's bare start under a virtual display (time
// to its first frame on the display, libraries mapped then, processor time, the dynamic loader's
// share). A build from before a change is timed beside this one when its programs are named:
//   CORVALEN_BASELINE_EXTENSION=/path/Pellory CORVALEN_BASELINE_RUNNER=/path/corvalen-sim
// Runs alternate between the two, so that the machine's load falls on both alike.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <x86intrin.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/LiveScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int runs = 7;

// Reads to the end of the stream instead of asking for a size first, which suits files under
// /proc. A file that cannot be opened gives an empty string, and the callers that poll or parse
// rely on that.
std::string fileText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A process started with extra environment, its standard input and output on pipes when asked.
class Child {
  public:
    // Builds the argument and environment arrays, redirects the three standard streams and spawns
    // the program. With `pipes` the caller talks to the child through `send` and `readLine`;
    // otherwise input is empty and output goes to `log`. Standard error goes to `log` in both
    // cases. No PATH search is made, so the first argument must be a path.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, bool pipes,
          const fs::path& log) {
        // The extra entries stand ahead of the inherited ones, so a lookup from the front, as
        // glibc's `getenv` does, finds DISPLAY or CORVALEN_HOME from here even when this process
        // has its own.
        std::vector<std::string> env(extraEnv);
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        // These arrays hold pointers into the strings of `argv` and `env`. `env` must be complete
        // before the pointers are taken, since growing it would move its strings.
        std::vector<char*> args, envp;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int in[2] = {-1, -1}, out[2] = {-1, -1};
        // Close-on-exec drops the child's copies of all four pipe ends, while the duplicates on 0
        // and 1 stay open. Otherwise the child would hold the write end of its own input and never
        // see it end.
        if (pipes && ::pipe2(in, O_CLOEXEC) == 0 && ::pipe2(out, O_CLOEXEC) == 0) {
            posix_spawn_file_actions_adddup2(&actions, in[0], 0);
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
            // This open empties a log left by an earlier run; the one for standard error comes
            // after it and appends, so it does not empty the file again.
            posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        // Taken before the spawn, so `secondsSinceStart` includes creating the process and loading
        // its libraries.
        started_ = Clock::now();
        if (::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The child's ends are of no use here, and while this process kept the write end of the
        // output open, `readLine` would never see the output end.
        if (pipes) {
            ::close(in[0]);
            ::close(out[1]);
            input_ = in[1];
            output_ = out[0];
        }
    }
    // Closes the pipes, asks the child to end and blocks until it has, without a time limit. Once
    // this returns, the child no longer uses its folder or display.
    ~Child() {
        if (input_ >= 0)
            ::close(input_);
        if (output_ >= 0)
            ::close(output_);
        // The test matters for a child that failed to start or was already reaped: its pid is -1,
        // and `kill` with -1 signals every process this user may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // Waits up to `seconds` for the child to end, then reaps it; true when it ended.
    bool wait(double seconds) {
        // Polls every 200 microseconds, which bounds how finely an end can be timed. After a
        // timeout the child keeps running until the destructor; a child that never started counts
        // as ended. Clearing the pid after reaping keeps the destructor from signalling a number
        // that the system may have given to another process.
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (pid_ > 0) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
                pid_ = -1;
            else if (Clock::now() >= end)
                return false;
            else
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    double secondsSinceStart() const {
        return std::chrono::duration<double>(Clock::now() - started_).count();
    }
    void send(const std::string& line) {
        std::string text = line + "\n";
        (void)!::write(input_, text.data(), text.size());
    }
    // One line of the child's output; empty at its end.
    std::string readLine() {
        // Reads byte by byte so that nothing beyond the newline is taken from the pipe and lost to
        // the next call. It blocks until a newline or the end of output.
        std::string line;
        char c;
        while (::read(output_, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

  private:
    pid_t pid_ = -1;
    int input_ = -1, output_ = -1;
    Clock::time_point started_;
};

// The kernel gives the figure in kB, and `stod` skips the blanks before it and stops at the unit:
// "VmRSS:   20480 kB" becomes 20. A process that is gone gives 0.
double residentMiB(pid_t pid) {
    std::istringstream in(fileText("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024;
    return 0;
}

// A library appears on several lines, one for each mapped segment. Keeping the paths in a set
// counts it once.
int librariesMapped(pid_t pid) {
    std::istringstream in(fileText("/proc/" + std::to_string(pid) + "/maps"));
    std::set<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        const size_t slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos)
            names.insert(line.substr(slash));
    }
    return int(names.size());
}

// Processor time of all the process's threads, from the scheduler's nanosecond counts.
double processSeconds(pid_t pid) {
    // The first number in a thread's `schedstat` is its time on a CPU; the rest is ignored.
    // Threads that have already ended have no entry and add nothing.
    double seconds = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::istringstream in(fileText(task.path() / "schedstat"));
        double nanoseconds = 0;
        if (in >> nanoseconds)
            seconds += nanoseconds / 1e9;
    }
    return seconds;
}

// Tests at once and then about every half millisecond. The last test after the deadline catches a
// condition that came true during the final sleep.
bool waitFor(const std::function<bool()>& done, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return done();
}

// A column of figures: median and range.
struct Figures {
    std::vector<double> values;
    // `format` must take exactly one double, as it is used for all three figures. The values 5, 3
    // and 9 with "%.0f" give the range "(3-9)". Without values the text is "-", as for loader
    // times when no statistics were found.
    std::string text(const char* format) const {
        if (values.empty())
            return "-";
        auto sorted = values;
        std::sort(sorted.begin(), sorted.end());
        char median[32], low[32], high[32];
        std::snprintf(median, sizeof median, format, bench::medianOf(values));
        std::snprintf(low, sizeof low, format, sorted.front());
        std::snprintf(high, sizeof high, format, sorted.back());
        return std::string(median) + " (" + low + "-" + high + ")";
    }
};

struct TempFolder {
    fs::path path;
    TempFolder() {
        // An array and not a pointer to the literal, because `mkdtemp` writes the chosen name over
        // the X's.
        char pattern[] = "/tmp/corvalen-libraries-XXXXXX";
        if (::mkdtemp(pattern))
            path = pattern;
    }
    // Errors go into `ec`, because an exception must not leave a destructor.
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The programs timed: this build's, and the baseline's when named.
std::vector<std::pair<std::string, std::string>> programs(const char* built, const char* baselineVariable) {
    std::vector<std::pair<std::string, std::string>> out;
    // A variable that is set but empty counts as not named.
    if (const char* baseline = std::getenv(baselineVariable); baseline && *baseline)
        out.emplace_back("before", baseline);
    // This build comes last with or without a baseline, so the callers' `back()` is always its
    // figures.
    out.emplace_back("now", std::string(CORVALEN_BUILD_DIR) + "/" + built);
    return out;
}

// Each column needs a cell for every row, in the order of `rows`, since the cells are looked up by
// row number.
void printSideBySide(const std::string& title, const std::vector<std::string>& rows,
                     const std::vector<std::pair<std::string, std::vector<std::string>>>& columns) {
    std::printf("%s (load %s)\n", title.c_str(), bench::machineLoad().c_str());
    for (size_t r = 0; r < rows.size(); ++r) {
        std::printf("  %-34s", rows[r].c_str());
        for (const auto& [name, cells] : columns)
            std::printf("  %s %-26s", name.c_str(), cells[r].c_str());
        std::printf("\n");
    }
}

// The extension as Finder starts it: its greeting, then a menu for a folder's background and
// one for its items.
void BM_FinderExtensionResident(benchmark::State& state) {
    const auto programsTimed = programs("Pellory", "CORVALEN_BASELINE_EXTENSION");
    std::vector<std::pair<std::string, std::vector<std::string>>> columns;
    for (auto _ : state) {
        std::vector<Figures> started(programsTimed.size()), menus(programsTimed.size()),
            libraries(programsTimed.size());
        for (int run = 0; run < runs; ++run)
            for (size_t p = 0; p < programsTimed.size(); ++p) {
                // Declared before the child, so it is destroyed after it: the folder goes only
                // once the extension has ended.
                TempFolder home;
                fs::create_directories(home.path / "Documents");
                Child extension({programsTimed[p].second}, {"CORVALEN_HOME=" + home.path.string()}, true,
                                home.path / "log");
                // Blocks until the extension is up. If it ends without writing, the line is empty
                // and the benchmark is skipped.
                if (extension.readLine().find("directories") == std::string::npos) {
                    state.SkipWithError("the extension did not greet");
                    return;
                }
                started[p].values.push_back(residentMiB(extension.pid()));
                const std::string folder = (home.path / "Documents").string();
                // The path is put into the JSON unescaped, which works because the temporary
                // folder's name has no quotes or backslashes.
                extension.send(R"({"op":"menu","kind":1,"target":")" + folder + "\"}");
                // The reply's content is not used, but waiting for it ensures that the menu has
                // been answered before the next request and before memory is read.
                extension.readLine();
                extension.send(R"({"op":"menu","kind":0,"target":")" + folder + "\"}");
                extension.readLine();
                menus[p].values.push_back(residentMiB(extension.pid()));
                libraries[p].values.push_back(librariesMapped(extension.pid()));
            }
        for (size_t p = 0; p < programsTimed.size(); ++p)
            columns.push_back({programsTimed[p].first,
                               {started[p].text("%.2f") + " MiB", menus[p].text("%.2f") + " MiB",
                                libraries[p].text("%.0f")}});
        state.counters["residentMiB"] = bench::medianOf(menus.back().values);
    }
    printSideBySide("Finder extension, median (range) of " + std::to_string(runs) + " runs",
                    {"resident after its greeting", "resident after two menus", "libraries mapped"}, columns);
}
// One iteration already holds all the rounds. A second would repeat them and add its columns to
// the same table.
BENCHMARK(BM_FinderExtensionResident)->Iterations(1)->Unit(benchmark::kMillisecond);

// The libraries' load alone: the runner started to print its usage and end. Everything it links
// is mapped, relocated and initialised before `main`, so this is the floor of every start.
void BM_StartThatOnlyPrintsItsUsage(benchmark::State& state) {
    const auto programsTimed = programs("corvalen-sim", "CORVALEN_BASELINE_RUNNER");
    std::vector<std::pair<std::string, std::vector<std::string>>> columns;
    TempFolder root;
    for (auto _ : state) {
        std::vector<Figures> wall(programsTimed.size());
        for (int run = 0; run < 3 * runs; ++run)
            for (size_t p = 0; p < programsTimed.size(); ++p) {
                // Started before the `Child` is built, so the figure covers the spawn, the library
                // load, the run and the reaping, plus up to one polling interval of `wait`.
                const auto started = Clock::now();
                {
                    Child usage({programsTimed[p].second, "--help"}, {}, false, root.path / "usage.log");
                    usage.wait(30);
                }
                wall[p].values.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - started).count());
            }
        for (size_t p = 0; p < programsTimed.size(); ++p)
            columns.push_back({programsTimed[p].first, {wall[p].text("%.1f") + " ms"}});
        state.counters["usageMs"] = bench::medianOf(wall.back().values);
    }
    printSideBySide(
        "Runner started to print its usage, median (range) of " + std::to_string(3 * runs) + " runs",
        {"start to end"}, columns);
}
BENCHMARK(BM_StartThatOnlyPrintsItsUsage)->Iterations(1)->Unit(benchmark::kMillisecond);

// The time-stamp counter's ticks per second, for the dynamic loader's figures, which it counts
// in ticks.
double ticksPerSecond() {
    // Divides by the time that really passed, since a sleep may last longer than asked: 600
    // million ticks over 0.2 seconds make 3 billion per second.
    const auto t0 = Clock::now();
    const unsigned long long c0 = __rdtsc();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const unsigned long long c1 = __rdtsc();
    return double(c1 - c0) / std::chrono::duration<double>(Clock::now() - t0).count();
}

// The window named "simulated Mac" among the display's top windows, once mapped.
Window runnerWindow(Display* x) {
    Window root = DefaultRootWindow(x), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(x, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        char* name = nullptr;
        // Only viewable windows are considered, because reading pixels from an unmapped one is an
        // X error, which by default ends the program. `name` is allocated by Xlib and must be
        // freed.
        if (XGetWindowAttributes(x, children[i], &attributes) && attributes.map_state == IsViewable &&
            XFetchName(x, children[i], &name) && name) {
            if (std::string(name).find("simulated Mac") != std::string::npos)
                found = children[i];
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
}

// Whether the window shows a drawn frame: its middle pixel is no longer the black of a new window.
bool showsAFrame(Display* x, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x, window, &attributes))
        return false;
    // Fetches a single pixel, which keeps the polling cheap.
    XImage* image =
        XGetImage(x, window, attributes.width / 2, attributes.height / 2, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // Only the low 24 bits hold colour, so the top byte must not make a black pixel look drawn.
    return (pixel & 0xFFFFFF) != 0;
}

// A returning person's start of the runner, on a home booted once before, under Xvfb: from the
// process's start to its first frame on the display.
void BM_BareStartToFirstFrame(benchmark::State& state) {
    const auto programsTimed = programs("corvalen-sim", "CORVALEN_BASELINE_RUNNER");
    TempFolder root;
    const fs::path number = root.path / "display";
    // Xvfb picks a free display number and writes it to descriptor 3, which the shell points at
    // the file passed as `$0`. Through `exec` Xvfb takes over the shell's pid, so the destructor's
    // signal reaches it directly.
    Child xvfb({"/bin/sh", "-c", "exec Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>\"$0\"",
                number.string()},
               {}, false, root.path / "xvfb.log");
    // Waits for the newline, not just for some text, so that a half-written number is not used.
    if (!waitFor([&] { return fileText(number).find('\n') != std::string::npos; }, 20)) {
        state.SkipWithError("no Xvfb");
        return;
    }
    const std::string display = ":" + fileText(number).substr(0, fileText(number).find('\n'));
    Display* x = nullptr;
    // The server may not accept connections yet, so opening is retried until it gives a display.
    if (!waitFor([&] { return (x = XOpenDisplay(display.c_str())) != nullptr; }, 10)) {
        state.SkipWithError("cannot reach Xvfb");
        return;
    }
    const double ticks = ticksPerSecond();
    std::vector<std::pair<std::string, std::vector<std::string>>> columns;
    for (auto _ : state) {
        const size_t n = programsTimed.size();
        std::vector<Figures> frame(n), cpu(n), libraries(n), loader(n), librariesLater(n);
        // Each program's home, booted once (its first boot lays out files and opens windows).
        std::vector<fs::path> homes;
        for (size_t p = 0; p < n; ++p) {
            homes.push_back(root.path / ("home" + std::to_string(p)));
            Child boot({programsTimed[p].second, "--home", homes[p].string(), "--headless", "--run-for", "1"},
                       {}, false, root.path / "boot.log");
            boot.wait(60);
        }
        for (int run = 0; run < runs; ++run)
            for (size_t p = 0; p < n; ++p) {
                // A name per run and program keeps the statistics apart. The loader adds a dot and
                // the pid, so the file read below is, for example, "ld2-1.4711".
                const fs::path statistics =
                    root.path / ("ld" + std::to_string(run) + "-" + std::to_string(p));
                // Ends with this pass of the loop, before the next runner starts. Were two alive
                // at once, `runnerWindow` could find the older one's window and report its frame.
                Child runner(
                    {programsTimed[p].second, "--home", homes[p].string(), "--grant", "accessibility"},
                    {"DISPLAY=" + display, "LD_DEBUG=statistics", "LD_DEBUG_OUTPUT=" + statistics.string()},
                    false, root.path / "runner.log");
                Window window = 0;
                if (!waitFor([&] { return (window = runnerWindow(x)) != 0 && showsAFrame(x, window); }, 60)) {
                    state.SkipWithError(("no first frame: " + fileText(root.path / "runner.log")).c_str());
                    XCloseDisplay(x);
                    return;
                }
                // Read first, so that going through /proc for the figures below does not add to
                // it.
                frame[p].values.push_back(runner.secondsSinceStart() * 1000);
                cpu[p].values.push_back(processSeconds(runner.pid()) * 1000);
                libraries[p].values.push_back(librariesMapped(runner.pid()));
                // Gives the runner time to load libraries on demand; the difference between the
                // two counts shows those.
                std::this_thread::sleep_for(std::chrono::seconds(2));
                librariesLater[p].values.push_back(librariesMapped(runner.pid()));
                const std::string text = fileText(statistics.string() + "." + std::to_string(runner.pid()));
                const size_t at = text.find("total startup time in dynamic loader:");
                if (at != std::string::npos) {
                    std::string digits;
                    // 37 is the length of the label searched for. The digits up to the "c" of
                    // "cycles" are kept, so 1,500,000 cycles at 3 billion ticks per second are 0.5
                    // ms.
                    for (size_t i = at + 37; i < text.size() && text[i] != 'c'; ++i)
                        if (std::isdigit(static_cast<unsigned char>(text[i])))
                            digits += text[i];
                    if (!digits.empty())
                        loader[p].values.push_back(std::stod(digits) / ticks * 1000);
                }
            }
        for (size_t p = 0; p < n; ++p)
            columns.push_back(
                {programsTimed[p].first,
                 {frame[p].text("%.0f") + " ms", cpu[p].text("%.0f") + " ms", loader[p].text("%.1f") + " ms",
                  libraries[p].text("%.0f"), librariesLater[p].text("%.0f")}});
        state.counters["firstFrameMs"] = bench::medianOf(frame.back().values);
        state.counters["libraries"] = bench::medianOf(libraries.back().values);
    }
    // Closed while the server still runs, since `xvfb` is destroyed only when the function
    // returns.
    XCloseDisplay(x);
    printSideBySide(
        "Bare start under Xvfb, median (range) of " + std::to_string(runs) + " runs",
        {"start to first frame on the display", "processor time by then", "dynamic loader (its own count)",
         "libraries mapped at first frame", "libraries mapped 2 s later"},
        columns);
}
BENCHMARK(BM_BareStartToFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
