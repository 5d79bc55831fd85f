#pragma once

#include <cstdint>
#include <vector>

namespace mac {

// A bitmap picture: 8 bits per component, four bytes per pixel in the order red, green, blue,
// alpha, colour premultiplied by alpha, rows top to bottom without padding.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    struct Pixel {
        uint8_t r = 0, g = 0, b = 0, a = 0;
        bool operator==(const Pixel&) const = default;
    };

    bool isEmpty() const { return width <= 0 || height <= 0; }
    // The pixel at (x, y); a point outside the picture reads as transparent black.
    Pixel pixel(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return {};
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

}  // namespace mac
