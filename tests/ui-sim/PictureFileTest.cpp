// Pictures written to PNG files: read back, they hold the pixels cairo's own writer gives.
#include <gtest/gtest.h>

#include <cairo.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/ui/Bitmap.h"

namespace {

namespace fs = std::filesystem;

// A bitmap of varied colours, opaque or with every level of alpha (premultiplied, as drawn).
mac::Bitmap pictureFileSample(bool seeThrough) {
    const int width = 67, height = 41;
    mac::Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The sum reaches 582 at the far corner, so the remainder brings alpha round through 0
            // to 255 more than once.
            const uint32_t a = seeThrough ? uint32_t(x * 7 + y * 3) % 256 : 255;
            const uint32_t r = uint32_t(x * 11 + y) % 256, g = uint32_t(y * 13 + 5) % 256,
                           b = uint32_t(x * y) % 256;
            // Scaling by alpha keeps each colour channel at or below it, as CAIRO_FORMAT_ARGB32
            // requires: at x 10, y 2 alpha is 76 and red 112, stored as 112 * 76 / 255 = 33.
            bitmap.data()[size_t(y) * width + size_t(x)] =
                a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
        }
    return bitmap;
}

TEST(PictureFile, ReadsBackAsCairosOwnWriterGivesIt) {
    std::string pattern = (fs::temp_directory_path() / "corvalen-picture-file.XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name only after this
    // call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    for (bool seeThrough : {false, true}) {
        SCOPED_TRACE(seeThrough ? "see-through" : "opaque");
        mac::Bitmap bitmap = pictureFileSample(seeThrough);
        const fs::path ours = folder / "ours.png", cairos = folder / "cairos.png";
        ASSERT_TRUE(bitmap.writePNG(ours.string()));
        // The surface borrows the bitmap's pixels, so the bitmap must outlive it; rows are packed,
        // 67 * 4 = 268 bytes each.
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(bitmap.data()), CAIRO_FORMAT_ARGB32, bitmap.width(),
            bitmap.height(), bitmap.width() * 4);
        ASSERT_EQ(cairo_surface_write_to_png(surface, cairos.c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(surface);

        // One reader loads both files, so a differing pixel comes from the writers.
        const auto mine = mac::Bitmap::readPNG(ours.string()), theirs = mac::Bitmap::readPNG(cairos.string());
        ASSERT_TRUE(mine && theirs);
        ASSERT_EQ(mine->width(), bitmap.width());
        ASSERT_EQ(mine->height(), bitmap.height());
        int differing = 0;
        for (int i = 0; i < bitmap.width() * bitmap.height(); ++i)
            differing += mine->data()[i] != theirs->data()[i];
        EXPECT_EQ(differing, 0);
        // PNG stores colours not multiplied by alpha, so see-through pixels may be rounded on the
        // way; at alpha 255 nothing is lost.
        if (!seeThrough) {  // opaque pixels come back exactly as drawn
            for (int i = 0; i < bitmap.width() * bitmap.height(); ++i)
                ASSERT_EQ(mine->data()[i], bitmap.data()[i]) << "pixel " << i;
        }
    }
    std::error_code ec;
    // With an error code, a failed removal does not throw.
    fs::remove_all(folder, ec);
}

}  // namespace
