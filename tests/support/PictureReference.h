#pragma once

// Pictures compared with reviewed references in tests/pictures/<name>.png. The tolerance is small
// and local: a difference of a few levels per channel is ignored, and any 16 × 16 patch with more
// than a few differing pixels fails, so one lost glyph fails. A failing comparison writes the new
// picture and a difference picture (differing pixels red over a faint copy) to
// build/test-output/pictures/. With CORVALEN_REWRITE_PICTURES=1 in the environment the new
// picture replaces the reference instead, for review.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/sim/BuildPaths.h"
#include "platform/ui/Bitmap.h"

namespace cv::test {

struct PictureTolerance {
    int levels = 6;          // per channel, out of 255
    int patch = 16;          // side of the patches counted
    int pixelsPerPatch = 4;  // differing pixels a patch may have
};

inline std::filesystem::path pictureReferenceFolder() {
    return std::filesystem::path(CORVALEN_SOURCE_DIR) / "tests" / "pictures";
}

inline ::testing::AssertionResult matchesReference(const mac::Bitmap& picture, const std::string& name,
                                                   PictureTolerance tolerance = {}) {
    namespace fs = std::filesystem;
    const fs::path reference = pictureReferenceFolder() / (name + ".png");
    if (const char* rewrite = std::getenv("CORVALEN_REWRITE_PICTURES");
        rewrite && std::string(rewrite) == "1") {
        fs::create_directories(reference.parent_path());
        if (!picture.writePNG(reference.string()))
            return ::testing::AssertionFailure() << "could not write " << reference;
        return ::testing::AssertionSuccess();
    }
    const fs::path out = fs::path(CORVALEN_BUILD_DIR) / "test-output" / "pictures";
    fs::create_directories(out);
    auto failed = [&](const std::string& why, const mac::Bitmap* diff) {
        picture.writePNG((out / (name + ".png")).string());
        if (diff)
            diff->writePNG((out / (name + "-diff.png")).string());
        return ::testing::AssertionFailure() << name << ": " << why << "; the new picture is in " << out
                                             << " (CORVALEN_REWRITE_PICTURES=1 rewrites the reference)";
    };
    const auto expected = mac::Bitmap::readPNG(reference.string());
    if (!expected)
        return failed("no reference " + reference.string(), nullptr);
    if (expected->width() != picture.width() || expected->height() != picture.height())
        return failed("size " + std::to_string(picture.width()) + "×" + std::to_string(picture.height()) +
                          ", reference " + std::to_string(expected->width()) + "×" +
                          std::to_string(expected->height()),
                      nullptr);
    const int w = picture.width(), h = picture.height(), side = tolerance.patch;
    const int across = (w + side - 1) / side;
    std::vector<int> counts(static_cast<size_t>(across * ((h + side - 1) / side)), 0);
    mac::Bitmap diff(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t a = picture.data()[y * w + x], b = expected->data()[y * w + x];
            int worst = 0;
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
            const bool differs = worst > tolerance.levels;
            // Red where it differs, else a faint copy of the picture's green channel.
            const uint32_t grey = 0xe0 + (((a >> 8) & 0xff) >> 3);
            diff.data()[y * w + x] = differs ? 0xffff0000u : (0xff000000u | grey << 16 | grey << 8 | grey);
            if (differs) {
                ++counts[static_cast<size_t>((y / side) * across + x / side)];
            }
        }
    int worstPatch = 0, at = 0;
    for (size_t i = 0; i < counts.size(); ++i)
        if (counts[i] > worstPatch) {
            worstPatch = counts[i];
            at = static_cast<int>(i);
        }
    if (worstPatch > tolerance.pixelsPerPatch)
        return failed(std::to_string(worstPatch) + " pixels differ in the patch at (" +
                          std::to_string((at % across) * side) + ", " + std::to_string((at / across) * side) +
                          ")",
                      &diff);
    return ::testing::AssertionSuccess();
}

}  // namespace cv::test
