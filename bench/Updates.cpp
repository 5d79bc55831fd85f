// Release notes and update archives: parsing the shipped notes and building the What's New
// content against one frame at 60 Hz, opening the "What's New" and "Updated" windows on the most
// and the worst notes the bounds let through against their 50 ms goal, and checking the signature
// of a 20 MB archive.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "main/onboarding/UpdatedWindow.h"
#include "main/onboarding/WhatsNewController.h"
#include "platform/RunLoop.h"
#include "platform/SignatureCheck.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/UpdateSigning.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/Window.h"

namespace {

namespace fs = std::filesystem;

constexpr double frameMilliseconds = 1000.0 / 60;

// The whole shipped notes resource, read and parsed as the window does at every opening.
void BM_ParseShippedNotes(benchmark::State& state) {
    mac::RunLoop::resetMain(std::make_unique<mac::VirtualClock>());
    mac::sim::TemporaryHome home;
    size_t releases = 0;
    for (auto _ : state)
        releases = cv::WhatsNewController::releases().size();
    state.counters["releases"] = double(releases);
}
BENCHMARK(BM_ParseShippedNotes)->Unit(benchmark::kMicrosecond);

// Building the What's New content from the shipped notes; "frames" is the share of one 60 Hz
// frame it takes.
void BM_BuildWhatsNewContent(benchmark::State& state) {
    mac::RunLoop::resetMain(std::make_unique<mac::VirtualClock>());
    mac::sim::TemporaryHome home;
    cv::UpdatedWindow updated([] {});
    cv::WhatsNewController whatsNew(updated);
    double milliseconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto content = whatsNew.content();
        content->layoutSubtreeIfNeeded();
        benchmark::DoNotOptimize(content);
        milliseconds +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["frames"] = milliseconds / double(state.iterations()) / frameMilliseconds;
}
BENCHMARK(BM_BuildWhatsNewContent)->Unit(benchmark::kMillisecond);

// The most notes the bounds let through: 100 releases of 20 notes of 300 plain characters each
// (a file of 0.6 MB).
std::string mostNotes() {
    std::string text;
    for (int release = 100; release > 0; --release) {
        text += "1." + std::to_string(release) + ".0|May\n";
        for (int n = 0; n < 20; ++n) {
            std::string note = "Note " + std::to_string(n) + " ::";
            while (note.size() < 300)
                note += " window snap";
            text += note.substr(0, 300) + "\n";
        }
    }
    return text;
}

// The "What's New" window's content for the most notes the bounds let through: 100 releases of
// 20 notes of 300 plain characters each (a file of 0.6 MB). "goal" is the share of 50 ms it
// takes.
void BM_BuildWhatsNewContentMostNotes(benchmark::State& state) {
    mac::RunLoop::resetMain(std::make_unique<mac::VirtualClock>());
    mac::sim::TemporaryHome home;
    const auto releases = cv::WhatsNewController::parse(mostNotes());
    cv::UpdatedWindow updated([] {});
    cv::WhatsNewController whatsNew(updated);
    double milliseconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto content = whatsNew.content(releases);
        content->layoutSubtreeIfNeeded();
        benchmark::DoNotOptimize(content);
        milliseconds +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["releases"] = double(releases.size());
    state.counters["goal"] = milliseconds / double(state.iterations()) / 50;
}
BENCHMARK(BM_BuildWhatsNewContentMostNotes)->Unit(benchmark::kMillisecond)->Iterations(1);

std::string worstNotes();

// The CPU time of the calling thread, in milliseconds.
double threadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Opening the "What's New" window as the status menu does, with the bundle's notes file holding
// the most notes the bounds let through (argument 0) or the worst marks up to the file's size
// limit (1): from `show` until the window is on screen and drawn once at 2× ("open", wall time).
// The notes are read on a queue meanwhile: "main" is the main thread's CPU time in that span,
// and "goal" the share of 50 ms it takes; "complete" the milliseconds until the list holds every
// release.
void BM_OpenWhatsNewWindow(benchmark::State& state) {
    mac::sim::Scene scene({.accessibilityTrusted = false});
    scene.addScreen(1440, 900);
    mac::sim::TemporaryHome home;
    mac::sim::setPreferencesFolder(home.home().preferences());
    std::string text = state.range(0) == 0 ? mostNotes() : worstNotes();
    if (text.size() > cv::WhatsNewController::maxBytes)
        text.resize(text.rfind('\n', cv::WhatsNewController::maxBytes) + 1);
    std::ofstream(home.home().appBundle() / "Contents" / "Resources" / "WhatsNew.txt", std::ios::binary)
        << text;
    mac::sim::setMainBundlePath(home.home().appBundle());
    double open = 0, main = 0, complete = 0;
    {
        cv::UpdatedWindow updated([] {});
        cv::WhatsNewController whatsNew(updated);
        for (auto _ : state) {
            if (whatsNew.window())
                whatsNew.window()->close();
            auto start = std::chrono::steady_clock::now();
            const double startCpu = threadMilliseconds();
            whatsNew.show();
            mac::RunLoop::main().runUntil([&] { return whatsNew.window() && whatsNew.window()->isVisible(); },
                                          10);
            auto bitmap = mac::renderWindow(*whatsNew.window(), 2);
            benchmark::DoNotOptimize(bitmap);
            main += threadMilliseconds() - startCpu;
            open +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            mac::RunLoop::main().runUntil([&] { return whatsNew.listComplete(); }, 10);
            complete +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
    }
    state.counters["open"] = open / double(state.iterations());
    state.counters["main"] = main / double(state.iterations());
    state.counters["goal"] = main / double(state.iterations()) / 50;
    state.counters["complete"] = complete / double(state.iterations());
}
BENCHMARK(BM_OpenWhatsNewWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The worst notes file the bounds let through: 100 releases of 20 notes, each of 300 characters
// of 8 code points (a letter under seven combining marks), the name included.
std::string worstNotes() {
    std::string stacked = "e";
    for (const char* mark : {"\u0301", "\u0308", "\u0323", "\u0330", "\u0352", "\u0360", "\u0489"})
        stacked += mark;
    auto characters = [&](size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i)
            text += stacked;
        return text;
    };
    const std::string note = characters(40) + " :: " + characters(256);
    std::string text;
    for (int release = 100; release > 0; --release) {
        text += "1." + std::to_string(release) + ".0|" + characters(300) + "\n";
        for (int n = 0; n < 20; ++n)
            text += note + "\n";
        text += "\n";
    }
    return text;
}

// What opening the "Updated" window after an update costs on the main thread with the worst
// notes, read beforehand: building the window of its 20 cards and drawing it once at 2×. "goal"
// is the share of the 50 ms the window may take.
void BM_ShowUpdatedWindowWorstNotes(benchmark::State& state) {
    mac::sim::Scene scene({.accessibilityTrusted = false});
    scene.addScreen(1440, 900);
    mac::sim::TemporaryHome home;
    mac::sim::setPreferencesFolder(home.home().preferences());
    const auto releases = cv::WhatsNewController::parse(worstNotes());
    double milliseconds = 0;
    size_t cards = 0;
    {
        cv::UpdatedWindow updated([] {});
        for (auto _ : state) {
            auto start = std::chrono::steady_clock::now();
            updated.show(releases, "1.100.0");
            auto bitmap = mac::renderView(*updated.window()->contentView(),
                                          updated.window()->contentView()->frame().size, 2);
            benchmark::DoNotOptimize(bitmap);
            milliseconds +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            cards = updated.cardSizes().size();
        }
    }
    state.counters["notes"] = double(releases.size() * releases.front().notes.size());
    state.counters["cards"] = double(cards);
    state.counters["goal"] = milliseconds / double(state.iterations()) / 50;
}
BENCHMARK(BM_ShowUpdatedWindowWorstNotes)->Unit(benchmark::kMillisecond);

// Parsing the notes file `text` as it is read on a queue; "goal" is the share of 50 ms it takes.
void readNotes(benchmark::State& state, const std::string& text) {
    double milliseconds = 0;
    size_t notes = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const auto releases = cv::WhatsNewController::parse(text);
        milliseconds +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        notes = 0;
        for (const auto& release : releases)
            notes += release.notes.size();
    }
    state.counters["notes"] = double(notes);
    state.counters["goal"] = milliseconds / double(state.iterations()) / 50;
}

// Reading the worst notes file the launch reads before the "Updated" window and the "What's New"
// window reads before it shows: the notes above, their whole lines up to the file's size limit.
void BM_ReadWorstNotesFile(benchmark::State& state) {
    std::string text = worstNotes();
    text.resize(text.rfind('\n', cv::WhatsNewController::maxBytes) + 1);
    readNotes(state, text);
}
BENCHMARK(BM_ReadWorstNotesFile)->Unit(benchmark::kMillisecond);

// Reading the most notes the bounds let through (plain text, 0.6 MB).
void BM_ReadMostNotesFile(benchmark::State& state) {
    readNotes(state, mostNotes());
}
BENCHMARK(BM_ReadMostNotesFile)->Unit(benchmark::kMillisecond);

// Checking the Ed25519 signature of a 20 MB archive, read from disk; bytes per second reported.
void BM_VerifyArchive(benchmark::State& state) {
    mac::RunLoop::resetMain(std::make_unique<mac::VirtualClock>());
    mac::sim::TemporaryHome home;
    const fs::path archive = home.root() / "archive.tar.gz";
    {
        std::ofstream out(archive, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (int i = 0; i < 20; ++i) {
            for (size_t k = 0; k < block.size(); ++k)
                block[k] = char((k * 31 + i) & 0xFF);
            out << block;
        }
    }
    auto keys = mac::sim::UpdateSigning::generateKeyPair();
    auto signature = mac::sim::UpdateSigning::signFile(archive, keys.secretKey).value_or("");
    bool valid = false;
    for (auto _ : state)
        valid = mac::SignatureCheck::verifyFile(archive, signature, keys.publicKey);
    state.counters["valid"] = valid;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(archive)));
}
BENCHMARK(BM_VerifyArchive)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
