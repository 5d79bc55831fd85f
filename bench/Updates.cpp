// Release notes and update archives: parsing the shipped notes and building the What's New
// content against one frame at 60 Hz, and checking the signature of a 20 MB archive.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "main/onboarding/UpdatedWindow.h"
#include "main/onboarding/WhatsNewController.h"
#include "platform/RunLoop.h"
#include "platform/SignatureCheck.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/UpdateSigning.h"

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
