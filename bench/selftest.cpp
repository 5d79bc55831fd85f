// The runner's whole self-test in virtual time, as CI runs it: wall-clock and CPU seconds of a
// run (the goal: under 60 s of wall time on 2 cores), whether two runs write the same log once
// dates, times, the home and run folders and live host figures are masked, and the wall time
// each scripted part and the feature checks take within the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ChildCpuTime.h"
#include "main/app/AppDelegate.h"
#include "main/uitests/ScriptedTests.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"

namespace {

using Clock = std::chrono::steady_clock;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isAlnum(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Whether `text` at `at` has the shape of `pattern`, where '9' stands for any digit.
bool hasShape(const std::string& text, size_t at, std::string_view pattern) {
    if (text.size() - at < pattern.size())
        return false;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] == '9' ? !isDigit(text[at + i]) : text[at + i] != pattern[i])
            return false;
    return true;
}

// Result lines whose detail reports figures of the live host (its processes, memory, CPU, disk
// and network): their numbers differ from run to run, and only theirs are masked.
constexpr std::string_view liveFigures[] = {
    "Task Manager lists running apps with their memory",
    "Task Manager minimised: the Dock shows a live CPU meter",
    "Task Manager: lists processes grouped by app, with memory",
    "Task Manager: CPU, memory, disk and network can be measured",
};

bool reportsLiveFigures(std::string_view line) {
    if (!line.starts_with("PASS  ") && !line.starts_with("FAIL  ") && !line.starts_with("SKIP  "))
        return false;
    const std::string_view name = line.substr(6);
    for (std::string_view live : liveFigures)
        if (name.starts_with(live))
            return true;
    return false;
}

// One line with what differs from run to run masked: dates and times, the home folder, the run's
// own folder and, in the lines that report them, figures measured on the live host. Every other
// number stays, so that a changed count or frame shows as a difference.
std::string maskedLine(const std::string& line) {
    constexpr std::string_view date = "9999-99-99 99:99:99 +0000";
    const std::pair<std::string_view, const char*> folders[] = {{"/tmp/corvalen-selftest.", "<home>"},
                                                                {"CorvalenTest.", "<run>"}};
    const bool live = reportsLiveFigures(line);
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size();) {
        if (hasShape(line, i, date)) {
            out += "<date>";
            i += date.size();
            continue;
        }
        bool folder = false;
        for (const auto& [prefix, mask] : folders)
            if (line.compare(i, prefix.size(), prefix) == 0 && i + prefix.size() < line.size() &&
                isAlnum(line[i + prefix.size()])) {
                out += mask;
                for (i += prefix.size(); i < line.size() && isAlnum(line[i]);)
                    ++i;
                folder = true;
                break;
            }
        if (folder)
            continue;
        if (live && isDigit(line[i])) {
            while (i < line.size() && isDigit(line[i]))
                ++i;
            if (i + 1 < line.size() && (line[i] == '.' || line[i] == ',') && isDigit(line[i + 1]))
                for (++i; i < line.size() && (isDigit(line[i]) || line[i] == ',' || line[i] == '.');)
                    ++i;
            out += "<n>";
            continue;
        }
        out += line[i++];
    }
    return out;
}

std::string masked(const std::string& output) {
    std::string out;
    size_t start = 0;
    while (start < output.size()) {
        const size_t end = output.find('\n', start);
        out += maskedLine(output.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

// The result name of a PASS, FAIL or SKIP line; nothing for any other line.
std::optional<std::string> resultName(const std::string& line) {
    if (!line.starts_with("PASS  ") && !line.starts_with("FAIL  ") && !line.starts_with("SKIP  "))
        return std::nullopt;
    std::string name = line.substr(6);
    if (size_t detail = name.find("  ("); detail != std::string::npos && name.ends_with(")"))
        name.resize(detail);
    return name;
}

// The scripted parts the application registers, in run order, each with every name it can
// write: read from an application built (not launched) on a simulated Mac of its own.
std::vector<std::pair<std::string, std::vector<std::string>>> registeredParts() {
    mac::sim::TemporaryHome home;
    mac::sim::setPreferencesFolder(home.home().preferences(), false);
    mac::sim::Scene scene;
    scene.addScreen(1440, 900);
    auto app = std::make_unique<cv::AppDelegate>();
    std::vector<std::pair<std::string, std::vector<std::string>>> parts;
    for (const auto& part : cv::scriptedTests(*app)) {
        auto names = part.checkNames;
        names.insert(names.end(), part.failureNames.begin(), part.failureNames.end());
        parts.emplace_back(part.name, std::move(names));
    }
    return parts;
}

// One line of the runner's output and the wall time it arrived at, from the start.
struct TimedLine {
    std::string text;
    double at;
};

struct Run {
    std::vector<TimedLine> lines;
    bool passed = false;
};

// Runs the self-test, noting when each line arrives (the runner flushes every line).
Run runSelfTest() {
    const std::string command = std::string(CORVALEN_BUILD_DIR) + "/corvalen-sim --self-test 2>/dev/null";
    Run run;
    const auto start = Clock::now();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::string pending;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        pending += buffer;
        if (!pending.ends_with('\n'))
            continue;
        pending.pop_back();
        run.lines.push_back({pending, std::chrono::duration<double>(Clock::now() - start).count()});
        pending.clear();
    }
    run.passed = ::pclose(pipe) == 0;
    return run;
}

// Wall seconds of each part within the run: from the previous part's last line (the first
// part: from the run's header) to its own last line; the feature checks up to "DONE"; the boot
// up to the header.
std::vector<std::pair<std::string, double>> partTimes(
    const Run& run, const std::vector<std::pair<std::string, std::vector<std::string>>>& parts) {
    std::map<std::string, std::string> partOf;
    for (const auto& [part, names] : parts)
        for (const auto& name : names)
            partOf.emplace(name, part);
    std::optional<double> header, done;
    std::map<std::string, double> lastLine;
    for (const auto& line : run.lines) {
        if (line.text.starts_with("Corvalen self-test, ") && !header)
            header = line.at;
        if (line.text == "DONE")
            done = line.at;
        if (auto name = resultName(line.text))
            if (auto found = partOf.find(*name); found != partOf.end())
                lastLine[found->second] = line.at;
    }
    std::vector<std::pair<std::string, double>> times;
    if (!header || !done)
        return times;
    times.emplace_back("boot", *header);
    double from = *header;
    for (const auto& [part, names] : parts) {
        auto last = lastLine.find(part);
        if (last == lastLine.end())
            continue;
        times.emplace_back(part, last->second - from);
        from = last->second;
    }
    times.emplace_back("feature checks", *done - from);
    return times;
}

void BM_SelfTest(benchmark::State& state) {
    const auto parts = registeredParts();
    std::string first;
    bool same = true;
    std::map<std::string, double> fastest;
    std::vector<std::string> order;
    for (auto _ : state) {
        const double cpuBefore = bench::childCpuSeconds();
        const auto run = runSelfTest();
        state.counters["wall_s"] = run.lines.empty() ? 0 : run.lines.back().at;
        state.counters["cpu_s"] = bench::childCpuSeconds() - cpuBefore;
        if (!run.passed)
            state.SkipWithError("the self-test did not pass");
        std::string output;
        for (const auto& line : run.lines)
            output += line.text + "\n";
        const std::string log = masked(output);
        if (first.empty()) {
            first = log;
        } else if (log != first) {
            same = false;
            // The first line that differs, so that what changed between the runs shows.
            size_t at = 0;
            while (at < log.size() && at < first.size() && log[at] == first[at])
                ++at;
            const size_t from = first.rfind('\n', at) == std::string::npos ? 0 : first.rfind('\n', at) + 1;
            std::printf("the runs differ:\n  %s\n  %s\n",
                        first.substr(from, first.find('\n', from) - from).c_str(),
                        log.substr(from, log.find('\n', from) - from).c_str());
        }
        for (const auto& [part, seconds] : partTimes(run, parts)) {
            if (!fastest.count(part)) {
                order.push_back(part);
                fastest[part] = seconds;
            }
            fastest[part] = std::min(fastest[part], seconds);
            std::string counter = "part_" + part + "_s";
            std::replace(counter.begin(), counter.end(), ' ', '_');
            state.counters[counter] = seconds;
        }
    }
    state.counters["logs_identical"] = same ? 1 : 0;
    std::printf("Wall seconds of each part within the whole self-test (fastest run):\n");
    for (const auto& part : order)
        std::printf("  %-16s %7.2f\n", part.c_str(), fastest[part]);
    std::fflush(stdout);
}
BENCHMARK(BM_SelfTest)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
