// The release notes shipped in the bundle, and the versions they compare. Reading them must never
// crash; versions must compare as an order (each equal to itself, the two directions opposite).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "main/onboarding/WhatsNewController.h"

using cv::WhatsNewController;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto releases = WhatsNewController::parse(text);
    for (const auto& release : releases)
        for (const auto& note : release.notes)
            WhatsNewController::split(note);
    // The text's halves as two versions, and each release's version against the next.
    std::string_view a = text.substr(0, size / 2), b = text.substr(size / 2);
    if (WhatsNewController::compare(a, a) != 0 ||
        WhatsNewController::compare(a, b) != -WhatsNewController::compare(b, a))
        std::abort();
    for (size_t i = 0; i + 1 < releases.size(); ++i)
        if (WhatsNewController::compare(releases[i].version, releases[i + 1].version) !=
            -WhatsNewController::compare(releases[i + 1].version, releases[i].version))
            std::abort();
    if (!releases.empty())
        WhatsNewController::releasesSince(releases.back().version, releases.front().version, releases);
    return 0;
}
