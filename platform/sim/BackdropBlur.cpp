#include "platform/sim/BackdropBlur.h"
#include "platform/sim/KeptBackdropCover.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace mac::sim::BackdropBlur {

namespace {

typedef uint32_t BackdropQuad __attribute__((vector_size(16)));

// One pass of a box blur of `radius` over a row or column of premultiplied ARGB pixels, with
// the edge pixels repeated beyond the ends. `stride` steps from one pixel to the next. The sums
// run two channels to a word (each at most (2 × radius + 1) × 255, within 16 bits), and
// `quotient` holds each sum divided by the window, rounded.
void backdropBoxPass(uint32_t* first, int count, int stride, int radius, const std::vector<uint8_t>& quotient,
                     std::vector<uint32_t>& scratch) {
    if (count <= 1 || radius <= 0)
        return;
    scratch.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        scratch[static_cast<size_t>(i)] = first[static_cast<ptrdiff_t>(i) * stride];
    auto at = [&](int i) { return scratch[static_cast<size_t>(std::clamp(i, 0, count - 1))]; };
    uint32_t blueRed = 0, greenAlpha = 0;
    for (int i = -radius; i <= radius; ++i) {
        const uint32_t p = at(i);
        blueRed += p & 0x00FF00FFu;
        greenAlpha += (p >> 8) & 0x00FF00FFu;
    }
    const uint8_t* q = quotient.data();
    for (int i = 0; i < count; ++i) {
        first[static_cast<ptrdiff_t>(i) * stride] =
            uint32_t(q[blueRed & 0xFFFF]) | uint32_t(q[greenAlpha & 0xFFFF]) << 8 |
            uint32_t(q[blueRed >> 16]) << 16 | uint32_t(q[greenAlpha >> 16]) << 24;
        const uint32_t leaving = at(i - radius), entering = at(i + radius + 1);
        // Each half of a word ends within its 16 bits, so the word holds both sums exactly,
        // whatever carries pass between the halves on the way.
        blueRed = blueRed + (entering & 0x00FF00FFu) - (leaving & 0x00FF00FFu);
        greenAlpha = greenAlpha + ((entering >> 8) & 0x00FF00FFu) - ((leaving >> 8) & 0x00FF00FFu);
    }
}

// The blocks [`bx0`, `bx1`) × [`by0`, `by1`) of the rectangle (`x`, `y`, `width`, `height`) of
// `source`, each shrunk to one pixel of `out`: the mean of its `step` × `step` pixels.
void reduceBlocks(const unsigned char* source, int sourceStride, int x, int y, int width, int height,
                  int step, uint32_t* out, int outStride, int bx0, int by0, int bx1, int by1) {
    // The sums run two channels to a word (blue and red, green and alpha): a block holds at most
    // 8 × 8 pixels, whose channel sums (at most 64 × 255) fit in the 16 bits each half has. Each
    // band of rows is first summed down its columns, in one straight run over memory, then
    // across each block.
    const int left = bx0 * step, right = std::min(bx1 * step, width), span = right - left;
    if (span <= 0)
        return;
    std::vector<uint32_t> blueRed(static_cast<size_t>(span)), greenAlpha(static_cast<size_t>(span));
    for (int sy = by0; sy < by1; ++sy) {
        std::fill(blueRed.begin(), blueRed.end(), 0);
        std::fill(greenAlpha.begin(), greenAlpha.end(), 0);
        const int y0 = y + sy * step, y1 = std::min(y0 + step, y + height);
        // Blocks of eight rows or more are read on every other row only: what is averaged then
        // blurred over many blocks looks the same, and the copy reads half the memory.
        const int rowStep = step >= 8 ? 2 : 1;
        for (int row = y0; row < y1; row += rowStep) {
            const uint32_t* line =
                reinterpret_cast<const uint32_t*>(source + static_cast<size_t>(row) * sourceStride) + x +
                left;
            uint32_t* br = blueRed.data();
            uint32_t* ga = greenAlpha.data();
            // Four pixels at a time, then the rest one by one.
            const BackdropQuad mask{0x00FF00FFu, 0x00FF00FFu, 0x00FF00FFu, 0x00FF00FFu};
            int col = 0;
            for (; col + 4 <= span; col += 4) {
                BackdropQuad pixels, sumBR, sumGA;
                std::memcpy(&pixels, line + col, sizeof pixels);
                std::memcpy(&sumBR, br + col, sizeof sumBR);
                std::memcpy(&sumGA, ga + col, sizeof sumGA);
                sumBR += pixels & mask;
                sumGA += (pixels >> 8) & mask;
                std::memcpy(br + col, &sumBR, sizeof sumBR);
                std::memcpy(ga + col, &sumGA, sizeof sumGA);
            }
            for (; col < span; ++col) {
                br[col] += line[col] & 0x00FF00FFu;
                ga[col] += (line[col] >> 8) & 0x00FF00FFu;
            }
        }
        for (int sx = bx0; sx < bx1; ++sx) {
            const int from = sx * step, to = std::min(from + step, width);
            uint32_t br = 0, ga = 0;
            for (int col = from; col < to; ++col) {
                br += blueRed[static_cast<size_t>(col - left)];
                ga += greenAlpha[static_cast<size_t>(col - left)];
            }
            const uint32_t count = static_cast<uint32_t>((to - from) * ((y1 - y0 + rowStep - 1) / rowStep));
            const uint32_t channel[4] = {br & 0xFFFF, ga & 0xFFFF, br >> 16, ga >> 16};
            uint32_t p = 0;
            for (int c = 0; c < 4; ++c)
                p |= ((channel[c] + count / 2) / count) << (8 * c);
            out[static_cast<ptrdiff_t>(sy) * outStride + sx] = p;
        }
    }
}

// The box that blurs a copy shrunk by `step` over `reach` pixels.
int boxFor(int reach, int step) {
    // A box of at most 128 keeps its sums within 16 bits.
    return std::clamp(static_cast<int>(std::lround(reach / (2.0 * step))), 1, 128);
}

// Three box passes each way over `width` × `height` pixels, which come close to a Gaussian of
// the reach. Each pass repeats the edge pixels beyond the ends, so a pixel comes out the same
// from any part of a larger image whose edges lie at least three boxes from it.
void blurReduced(uint32_t* data, int stride, int width, int height, int box) {
    std::vector<uint32_t> scratch;
    const int window = 2 * box + 1;
    std::vector<uint8_t> quotient(static_cast<size_t>(window) * 255 + 1);
    for (size_t sum = 0; sum < quotient.size(); ++sum)
        quotient[sum] =
            static_cast<uint8_t>((sum + static_cast<size_t>(window) / 2) / static_cast<size_t>(window));
    for (int pass = 0; pass < 3; ++pass) {
        for (int row = 0; row < height; ++row)
            backdropBoxPass(data + static_cast<ptrdiff_t>(row) * stride, width, 1, box, quotient, scratch);
        for (int col = 0; col < width; ++col)
            backdropBoxPass(data + col, height, stride, box, quotient, scratch);
    }
}

// Copies the blurred pixels into a frame one pixel wider on each side, the border repeating the
// edges, so that scaling it up never samples outside it. Only rows [`row0`, `row1`) of the frame.
void frameBlurred(const uint32_t* data, int stride, int width, int height, uint32_t* frame, int frameStride,
                  int row0, int row1) {
    for (int row = row0; row < row1; ++row) {
        const uint32_t* from = data + static_cast<ptrdiff_t>(std::clamp(row - 1, 0, height - 1)) * stride;
        uint32_t* to = frame + static_cast<ptrdiff_t>(row) * frameStride;
        to[0] = from[0];
        std::copy(from, from + width, to + 1);
        to[width + 1] = from[width - 1];
    }
}

// The pixels of `image` in the rectangle, shrunk by `step`, blurred; to be drawn back scaled up
// by `step`. Null when nothing can be made.
cairo_surface_t* blurredCopy(cairo_surface_t* image, int x, int y, int width, int height, int reach,
                             int step) {
    const int sw = std::max(1, (width + step - 1) / step), sh = std::max(1, (height + step - 1) / step);
    cairo_surface_t* small = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh);
    if (cairo_surface_status(small) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(small);
        return nullptr;
    }
    // Each small pixel is the mean of its block of `step` × `step` pixels: every pixel read once.
    cairo_surface_flush(image);
    uint32_t* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(small));
    const int stride = cairo_image_surface_get_stride(small) / 4;
    reduceBlocks(cairo_image_surface_get_data(image), cairo_image_surface_get_stride(image), x, y, width,
                 height, step, data, stride, 0, 0, sw, sh);
    blurReduced(data, stride, sw, sh, boxFor(reach, step));
    cairo_surface_mark_dirty(small);
    // A border of one pixel repeating the edges, so that scaling it up never samples outside it:
    // Cairo then takes its quick road for the whole area.
    cairo_surface_t* bordered = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw + 2, sh + 2);
    if (cairo_surface_status(bordered) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(bordered);
        cairo_surface_destroy(small);
        return nullptr;
    }
    frameBlurred(data, stride, sw, sh, reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(bordered)),
                 cairo_image_surface_get_stride(bordered) / 4, 0, sh + 2);
    cairo_surface_mark_dirty(bordered);
    cairo_surface_destroy(small);
    return bordered;
}

// The window's coverage as an alpha mask on the window's own pixel grid: its alpha times eight.
// Null when the window's pixels cannot be read.
cairo_pattern_t* coverageOf(cairo_pattern_t* window) {
    cairo_surface_t* pixels = nullptr;
    if (cairo_pattern_get_surface(window, &pixels) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(pixels) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(pixels) != CAIRO_FORMAT_ARGB32)
        return nullptr;
    cairo_surface_flush(pixels);
    const int w = cairo_image_surface_get_width(pixels), h = cairo_image_surface_get_height(pixels);
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        return nullptr;
    }
    const unsigned char* from = cairo_image_surface_get_data(pixels);
    const int fromStride = cairo_image_surface_get_stride(pixels);
    unsigned char* to = cairo_image_surface_get_data(mask);
    const int toStride = cairo_image_surface_get_stride(mask);
    for (int row = 0; row < h; ++row) {
        const uint32_t* in =
            reinterpret_cast<const uint32_t*>(from + static_cast<ptrdiff_t>(row) * fromStride);
        unsigned char* outRow = to + static_cast<ptrdiff_t>(row) * toStride;
        for (int col = 0; col < w; ++col)
            outRow[col] = static_cast<unsigned char>(std::min<uint32_t>(255, (in[col] >> 24) * 8));
    }
    cairo_surface_mark_dirty(mask);
    double dx = 0, dy = 0;
    cairo_surface_get_device_offset(pixels, &dx, &dy);
    cairo_surface_set_device_offset(mask, dx, dy);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask);
    cairo_surface_destroy(mask);
    cairo_matrix_t m;
    cairo_pattern_get_matrix(window, &m);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_filter(pattern, cairo_pattern_get_filter(window));
    cairo_pattern_set_extend(pattern, cairo_pattern_get_extend(window));
    return pattern;
}

// Two premultiplied pixels mixed, `weight` (0 to 256) parts of `b` to the rest of `a`: two
// channels to a word, each product within its 16 bits.
inline uint32_t backdropMix(uint32_t a, uint32_t b, uint32_t weight) {
    const uint32_t keep = 256 - weight;
    const uint32_t blueRed = (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
    const uint32_t greenAlpha =
        (((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight) & 0xFF00FF00u;
    return blueRed | greenAlpha;
}

// Two pixels at once, a channel to each 16-bit lane: `backdropMix` for each of a pair, `weight`
// holding each pixel's weight in its four lanes. Every channel's sum (at most 255 × 256) fits
// its lane, so the results are those of `backdropMix`, bit for bit.
typedef uint8_t BackdropBytes __attribute__((vector_size(8)));
typedef uint16_t BackdropLanes __attribute__((vector_size(16)));

inline void backdropMixPair(const uint32_t a[2], const uint32_t b[2], BackdropLanes weight, uint32_t out[2]) {
    BackdropBytes ab, bb;
    std::memcpy(&ab, a, sizeof ab);
    std::memcpy(&bb, b, sizeof bb);
    const BackdropLanes mixed = (__builtin_convertvector(ab, BackdropLanes) * (256 - weight) +
                                 __builtin_convertvector(bb, BackdropLanes) * weight) >>
                                8;
    const BackdropBytes result = __builtin_convertvector(mixed, BackdropBytes);
    std::memcpy(out, &result, sizeof result);
}

// The blurred copy scaled up by `step` with bilinear filtering, a row of target pixels at a
// time: the copy's pixel (1, 1) is the target's block at (`x0`, `y0`), and the row runs over the
// target's columns [`rx0`, `rx1`).
class BackdropRows {
  public:
    BackdropRows(const uint32_t* small, int smallStride, int bw, int bh, int x0, int y0, int step, int rx0,
                 int rx1)
        : small_(small),
          smallStride_(smallStride),
          bh_(bh),
          y0_(y0),
          step_(step),
          count_(rx1 - rx0),
          column_(static_cast<size_t>(count_)),
          share_(static_cast<size_t>(count_)),
          pairShare_(static_cast<size_t>(count_ / 2)),
          between_(static_cast<size_t>(bw) + 1) {
        firstColumn_ = bw;
        lastColumn_ = 0;
        for (int i = 0; i < count_; ++i) {
            place(rx0 + i, x0, bw, column_[static_cast<size_t>(i)], share_[static_cast<size_t>(i)]);
            firstColumn_ = std::min(firstColumn_, column_[static_cast<size_t>(i)]);
            lastColumn_ = std::max(lastColumn_, column_[static_cast<size_t>(i)] + 1);
        }
        // The columns' weights two pixels to a vector, as the pairs below take them.
        for (int i = 0; i + 1 < count_; i += 2) {
            const uint16_t w0 = static_cast<uint16_t>(share_[static_cast<size_t>(i)]),
                           w1 = static_cast<uint16_t>(share_[static_cast<size_t>(i) + 1]);
            pairShare_[static_cast<size_t>(i / 2)] = BackdropLanes{w0, w0, w0, w0, w1, w1, w1, w1};
        }
    }

    // Target row `y` into `mixed`, which holds the row's count of pixels.
    void row(int y, uint32_t* mixed) {
        int row = 0;
        uint32_t down = 0;
        place(y, y0_, bh_, row, down);
        const uint32_t* above = small_ + static_cast<ptrdiff_t>(row) * smallStride_;
        const uint32_t* below = above + smallStride_;
        // Between the two rows of the copy, then along the row, two pixels at a time.
        const uint16_t d = static_cast<uint16_t>(down);
        const BackdropLanes downPair{d, d, d, d, d, d, d, d};
        int c = firstColumn_;
        for (; c + 1 <= lastColumn_; c += 2)
            backdropMixPair(above + c, below + c, downPair, &between_[static_cast<size_t>(c)]);
        for (; c <= lastColumn_; ++c)
            between_[static_cast<size_t>(c)] = backdropMix(above[c], below[c], down);
        int i = 0;
        for (; i + 1 < count_; i += 2) {
            const size_t at0 = static_cast<size_t>(column_[static_cast<size_t>(i)]),
                         at1 = static_cast<size_t>(column_[static_cast<size_t>(i) + 1]);
            const uint32_t left[2] = {between_[at0], between_[at1]},
                           right[2] = {between_[at0 + 1], between_[at1 + 1]};
            backdropMixPair(left, right, pairShare_[static_cast<size_t>(i / 2)], &mixed[i]);
        }
        for (; i < count_; ++i) {
            const size_t at = static_cast<size_t>(column_[static_cast<size_t>(i)]);
            mixed[i] = backdropMix(between_[at], between_[at + 1], share_[static_cast<size_t>(i)]);
        }
    }

  private:
    // Where a pixel samples the copy: the pixel left of (or above) its centre and the share of
    // the next.
    void place(int at, int origin, int limit, int& index, uint32_t& weight) const {
        const double u = (at + 0.5 - origin) / step_ + 0.5;
        index = static_cast<int>(std::floor(u));
        weight = static_cast<uint32_t>(std::lround((u - index) * 256));
        if (index < 0) {
            index = 0;
            weight = 0;
        }
        if (index >= limit - 1) {
            index = limit - 2;
            weight = 256;
        }
    }

    const uint32_t* small_;
    int smallStride_, bh_, y0_, step_, count_;
    int firstColumn_ = 0, lastColumn_ = 0;
    std::vector<int> column_;
    std::vector<uint32_t> share_;
    std::vector<BackdropLanes> pairShare_;
    std::vector<uint32_t> between_;
};

// Lays a row of the backdrop over a row of the target wherever the window's pixels cover: in
// full where the window's alpha times eight reaches 255, in part at its anti-aliased edges.
void coverOne(uint32_t& pixel, uint32_t cover, uint32_t backdrop) {
    const uint32_t alpha = cover >> 24;
    if (alpha >= 32)
        pixel = backdrop;
    else if (alpha != 0)
        pixel = backdropMix(pixel, backdrop, alpha * 8);
}

void coverRow(uint32_t* line, const uint32_t* coverLine, const uint32_t* backdrop, int count) {
    int i = 0;
    // Four pixels at a time: copied where the window covers all four in full, left where it
    // covers none of them.
    for (; i + 4 <= count; i += 4) {
        const uint32_t a0 = coverLine[i] >> 24, a1 = coverLine[i + 1] >> 24, a2 = coverLine[i + 2] >> 24,
                       a3 = coverLine[i + 3] >> 24;
        if (a0 >= 32 && a1 >= 32 && a2 >= 32 && a3 >= 32) {
            std::memcpy(line + i, backdrop + i, 4 * sizeof(uint32_t));
        } else if ((a0 | a1 | a2 | a3) != 0) {
            for (int j = i; j < i + 4; ++j)
                coverOne(line[j], coverLine[j], backdrop[j]);
        }
    }
    for (; i < count; ++i)
        coverOne(line[i], coverLine[i], backdrop[i]);
}

// The target's pixels from (`rx0`, `ry0`) to (`rx1`, `ry1`) cut to where `window` has pixels
// (read at target pixel + `windowShift`) and to the target; false when nothing is left.
bool withinWindow(cairo_surface_t* target, cairo_surface_t* window, int windowShiftX, int windowShiftY,
                  int& rx0, int& ry0, int& rx1, int& ry1) {
    const int ww = cairo_image_surface_get_width(window), wh = cairo_image_surface_get_height(window);
    rx0 = std::max(rx0, -windowShiftX);
    ry0 = std::max(ry0, -windowShiftY);
    rx1 = std::min({rx1, ww - windowShiftX, cairo_image_surface_get_width(target)});
    ry1 = std::min({ry1, wh - windowShiftY, cairo_image_surface_get_height(target)});
    return rx0 < rx1 && ry0 < ry1;
}

uint32_t* targetRow(cairo_surface_t* target, int y) {
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(target) +
                                       static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(target));
}

const uint32_t* windowRow(cairo_surface_t* window, int y) {
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(window) +
                                             static_cast<ptrdiff_t>(y) *
                                                 cairo_image_surface_get_stride(window));
}

// Puts the blurred copy back into the target's pixels from (`rx0`, `ry0`) to (`rx1`, `ry1`),
// scaled up by `step`, wherever the window's pixels cover. The copy's pixel (1, 1) is the
// target's block at (`x0`, `y0`); `window` is read at target pixel + `windowShift`.
void putBackdrop(cairo_surface_t* target, cairo_surface_t* blurred, int x0, int y0, int step,
                 cairo_surface_t* window, int windowShiftX, int windowShiftY, int rx0, int ry0, int rx1,
                 int ry1) {
    if (!withinWindow(target, window, windowShiftX, windowShiftY, rx0, ry0, rx1, ry1))
        return;
    BackdropRows rows(reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(blurred)),
                      cairo_image_surface_get_stride(blurred) / 4, cairo_image_surface_get_width(blurred),
                      cairo_image_surface_get_height(blurred), x0, y0, step, rx0, rx1);
    std::vector<uint32_t> mixed(static_cast<size_t>(rx1 - rx0));
    for (int y = ry0; y < ry1; ++y) {
        rows.row(y, mixed.data());
        coverRow(targetRow(target, y) + rx0, windowRow(window, y + windowShiftY) + windowShiftX + rx0,
                 mixed.data(), rx1 - rx0);
    }
}

// The same from a kept backdrop, whose pixels are already scaled up: one pass over them.
void putKept(cairo_surface_t* target, const Kept& kept, cairo_surface_t* window, int windowShiftX,
             int windowShiftY, int rx0, int ry0, int rx1, int ry1) {
    rx0 = std::max(rx0, kept.x0);
    ry0 = std::max(ry0, kept.y0);
    rx1 = std::min(rx1, kept.x1);
    ry1 = std::min(ry1, kept.y1);
    if (!withinWindow(target, window, windowShiftX, windowShiftY, rx0, ry0, rx1, ry1))
        return;
    const int width = kept.x1 - kept.x0;
    for (int y = ry0; y < ry1; ++y)
        coverRow(targetRow(target, y) + rx0, windowRow(window, y + windowShiftY) + windowShiftX + rx0,
                 kept.backdrop.data() + static_cast<ptrdiff_t>(y - kept.y0) * width + (rx0 - kept.x0),
                 rx1 - rx0);
}

// Whether `kept` was made for this target's grid and size, from its pixels (`x0`, `y0`) to
// (`x1`, `y1`), with this reach and step.
bool madeFor(const Kept& kept, cairo_surface_t* target, const cairo_matrix_t& toPixels, int x0, int y0,
             int x1, int y1, int reach, int step) {
    return kept.made && kept.scaleX == toPixels.xx && kept.scaleY == toPixels.yy &&
           kept.shiftX == toPixels.x0 && kept.shiftY == toPixels.y0 &&
           kept.targetWidth == cairo_image_surface_get_width(target) &&
           kept.targetHeight == cairo_image_surface_get_height(target) && kept.x0 == x0 && kept.y0 == y0 &&
           kept.x1 == x1 && kept.y1 == y1 && kept.step == step && kept.reach == reach;
}

// Brings `kept` up to date with the target's pixels in (`x0`, `y0`) to (`x1`, `y1`), made afresh
// when it was made for another grid, size or part, else only where `changed` (target pixels,
// which may reach outside the part) lies. Answers whether any of its pixels were made again.
bool refreshKept(Kept& kept, cairo_surface_t* target, const cairo_matrix_t& toPixels, int x0, int y0, int x1,
                 int y1, int reach, int step, const std::vector<std::array<int, 4>>& changed) {
    const int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
    const int width = x1 - x0, height = y1 - y0;
    const int sw = std::max(1, (width + step - 1) / step), sh = std::max(1, (height + step - 1) / step);
    const bool same = madeFor(kept, target, toPixels, x0, y0, x1, y1, reach, step);
    // The blocks to shrink again, as rectangles of blocks.
    std::vector<std::array<int, 4>> blocks;
    if (!same) {
        kept.scaleX = toPixels.xx;
        kept.scaleY = toPixels.yy;
        kept.shiftX = toPixels.x0;
        kept.shiftY = toPixels.y0;
        kept.targetWidth = tw;
        kept.targetHeight = th;
        kept.x0 = x0;
        kept.y0 = y0;
        kept.x1 = x1;
        kept.y1 = y1;
        kept.step = step;
        kept.reach = reach;
        kept.made = true;
        // Every pixel of the three is made below: the memory they had is reused as it is.
        kept.reduced.resize(static_cast<size_t>(sw) * sh);
        kept.blurred.resize(static_cast<size_t>(sw + 2) * (sh + 2));
        kept.backdrop.resize(static_cast<size_t>(width) * height);
        blocks.push_back({0, 0, sw, sh});
    } else {
        for (const auto& c : changed) {
            const int cx0 = std::max(c[0], x0), cy0 = std::max(c[1], y0);
            const int cx1 = std::min(c[2], x1), cy1 = std::min(c[3], y1);
            if (cx0 >= cx1 || cy0 >= cy1)
                continue;
            blocks.push_back({(cx0 - x0) / step, (cy0 - y0) / step, (cx1 - x0 + step - 1) / step,
                              (cy1 - y0 + step - 1) / step});
        }
        if (blocks.empty())
            return false;
    }
    // Changes whose blurs would overlap are blurred again as one: each pixel once.
    const int box = boxFor(reach, step), spread = 3 * box;
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < blocks.size() && !merged; ++i)
            for (size_t j = i + 1; j < blocks.size() && !merged; ++j) {
                auto& a = blocks[i];
                const auto& b = blocks[j];
                if (a[0] - 2 * spread < b[2] && b[0] - 2 * spread < a[2] && a[1] - 2 * spread < b[3] &&
                    b[1] - 2 * spread < a[3]) {
                    a = {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[2], b[2]),
                         std::max(a[3], b[3])};
                    blocks.erase(blocks.begin() + static_cast<ptrdiff_t>(j));
                    merged = true;
                }
            }
    }
    cairo_surface_flush(target);
    const unsigned char* source = cairo_image_surface_get_data(target);
    const int sourceStride = cairo_image_surface_get_stride(target);
    for (const auto& b : blocks)
        reduceBlocks(source, sourceStride, x0, y0, width, height, step, kept.reduced.data(), sw, b[0], b[1],
                     b[2], b[3]);
    // A shrunk pixel's blur draws on those within three boxes of it: those are blurred again,
    // from a part reaching three boxes further still, whose own edges then do not reach them.
    std::vector<uint32_t> part;
    for (const auto& b : blocks) {
        const int ox0 = std::max(b[0] - spread, 0), oy0 = std::max(b[1] - spread, 0);
        const int ox1 = std::min(b[2] + spread, sw), oy1 = std::min(b[3] + spread, sh);
        const int ix0 = std::max(ox0 - spread, 0), iy0 = std::max(oy0 - spread, 0);
        const int ix1 = std::min(ox1 + spread, sw), iy1 = std::min(oy1 + spread, sh);
        const int pw = ix1 - ix0, ph = iy1 - iy0;
        part.resize(static_cast<size_t>(pw) * ph);
        for (int row = 0; row < ph; ++row) {
            const uint32_t* from = kept.reduced.data() + static_cast<ptrdiff_t>(iy0 + row) * sw + ix0;
            std::copy(from, from + pw, part.data() + static_cast<ptrdiff_t>(row) * pw);
        }
        blurReduced(part.data(), pw, pw, ph, box);
        // Into the framed copy, whose pixel (1, 1) is the shrunk pixel (0, 0); its border rows and
        // columns repeat the edges.
        const int frameStride = sw + 2;
        for (int row = oy0; row < oy1; ++row) {
            const uint32_t* from = part.data() + static_cast<ptrdiff_t>(row - iy0) * pw + (ox0 - ix0);
            for (int frameRow : {row + 1, row == 0 ? 0 : -1, row == sh - 1 ? sh + 1 : -1}) {
                if (frameRow < 0)
                    continue;
                uint32_t* to = kept.blurred.data() + static_cast<ptrdiff_t>(frameRow) * frameStride;
                std::copy(from, from + (ox1 - ox0), to + ox0 + 1);
                if (ox0 == 0)
                    to[0] = from[0];
                if (ox1 == sw)
                    to[sw + 1] = from[ox1 - ox0 - 1];
            }
        }
        // Scaled up again wherever a target pixel samples a framed pixel that changed: the
        // framed columns [ox0, ox1 + 2) at most, each read by the pixels within a block of it.
        const int fx0 = ox0 == 0 ? 0 : ox0 + 1, fx1 = ox1 == sw ? sw + 2 : ox1 + 1;
        const int fy0 = oy0 == 0 ? 0 : oy0 + 1, fy1 = oy1 == sh ? sh + 2 : oy1 + 1;
        const int rx0 = std::max(x0 + (fx0 - 2) * step, x0), rx1 = std::min(x0 + (fx1 + 1) * step, x1);
        const int ry0 = std::max(y0 + (fy0 - 2) * step, y0), ry1 = std::min(y0 + (fy1 + 1) * step, y1);
        if (rx0 >= rx1 || ry0 >= ry1)
            continue;
        BackdropRows rows(kept.blurred.data(), frameStride, sw + 2, sh + 2, x0, y0, step, rx0, rx1);
        for (int y = ry0; y < ry1; ++y)
            rows.row(y, kept.backdrop.data() + static_cast<ptrdiff_t>(y - y0) * width + (rx0 - x0));
    }
    return true;
}

}  // namespace

namespace {

constexpr double everywhere = 1e9;

// The blur's reach in target pixels, and the block it shrinks the target by, at the scale of
// `ctm`.
int reachOn(const cairo_matrix_t& ctm) {
    return std::max(1, static_cast<int>(std::lround(radius * ctm.xx)));
}

int stepFor(int reach) {
    return std::clamp(reach / 5, 1, 8);
}

// The part of the target, in its pixels, that blurring `areas` (user space, cut to the box from
// (`x0`, `y0`) to (`x1`, `y1`)) reads: the areas widened by the reach, so that the blur near
// their edges draws on what lies around them, within the target.
std::array<int, 4> partOf(const std::vector<Rect>& areas, const cairo_matrix_t& toPixels, int reach, int tw,
                          int th, double x0, double y0, double x1, double y1) {
    std::array<int, 4> p{tw, th, 0, 0};
    for (const Rect& a : areas) {
        const double ux0 = std::max(a.minX(), x0), uy0 = std::max(a.minY(), y0);
        const double ux1 = std::min(a.maxX(), x1), uy1 = std::min(a.maxY(), y1);
        if (ux0 >= ux1 || uy0 >= uy1)
            continue;
        p[0] = std::min(p[0], static_cast<int>(std::floor(toPixels.xx * ux0 + toPixels.x0)));
        p[1] = std::min(p[1], static_cast<int>(std::floor(toPixels.yy * uy0 + toPixels.y0)));
        p[2] = std::max(p[2], static_cast<int>(std::ceil(toPixels.xx * ux1 + toPixels.x0)));
        p[3] = std::max(p[3], static_cast<int>(std::ceil(toPixels.yy * uy1 + toPixels.y0)));
    }
    return {std::max(p[0] - reach, 0), std::max(p[1] - reach, 0), std::min(p[2] + reach, tw),
            std::min(p[3] + reach, th)};
}

// Whether every pixel of the row covers in full: its alpha at least 32, which the backdrop
// then replaces whatever lies beneath (see `coverOne`).
bool coversInFull(const uint32_t* row, int count) {
    const BackdropQuad high{0xE0000000u, 0xE0000000u, 0xE0000000u, 0xE0000000u};
    BackdropQuad missing{0, 0, 0, 0};
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        BackdropQuad pixels;
        std::memcpy(&pixels, row + i, sizeof pixels);
        missing |= (BackdropQuad)((pixels & high) == 0);
    }
    uint32_t any = missing[0] | missing[1] | missing[2] | missing[3];
    for (; i < count; ++i)
        any |= (row[i] & 0xE0000000u) == 0;
    return any == 0;
}

// Whether one of the clip's rectangles (user space) holds the target's pixels from (`x0`, `y0`)
// to (`x1`, `y1`): then all of them are drawn afresh in this frame.
bool clipHolds(cairo_t* cr, const cairo_matrix_t& toPixels, int x0, int y0, int x1, int y1) {
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    bool holds = false;
    if (clip->status == CAIRO_STATUS_SUCCESS) {
        constexpr double slack = 1e-6;
        for (int i = 0; i < clip->num_rectangles && !holds; ++i) {
            const cairo_rectangle_t& r = clip->rectangles[i];
            holds = toPixels.xx * r.x + toPixels.x0 <= x0 + slack &&
                    toPixels.yy * r.y + toPixels.y0 <= y0 + slack &&
                    toPixels.xx * (r.x + r.width) + toPixels.x0 >= x1 - slack &&
                    toPixels.yy * (r.y + r.height) + toPixels.y0 >= y1 - slack;
        }
    }
    cairo_rectangle_list_destroy(clip);
    return holds;
}

}  // namespace

Use drawWithBackdrop(cairo_t* cr, Size size, const std::vector<Rect>& areas,
                     const std::function<void(cairo_t*)>& paint, Kept* kept, const std::vector<Rect>& changed,
                     const WindowPicture* picture) {
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    cairo_surface_t* target = cairo_get_group_target(cr);
    const bool readable = !areas.empty() && cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE &&
                          ctm.xy == 0 && ctm.yx == 0 && ctm.xx > 0 && ctm.yy > 0;
    if (!readable) {
        paint(cr);
        return Use::plain;
    }
    // The part of the target to blur, in its pixels: the areas, widened by the reach so that the
    // blur near the edges draws on what lies around them; and that part of it within what is
    // being redrawn.
    double cx0, cy0, cx1, cy1;
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    double ox = 0, oy = 0;
    cairo_surface_get_device_offset(target, &ox, &oy);
    const int reach = reachOn(ctm);
    const int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
    // The user space's map to the target's pixels.
    cairo_matrix_t toPixels = ctm;
    toPixels.x0 += ox;
    toPixels.y0 += oy;
    const auto [fx0, fy0, fx1, fy1] =
        partOf(areas, toPixels, reach, tw, th, -everywhere, -everywhere, everywhere, everywhere);
    const auto [px0, py0, px1, py1] = partOf(areas, toPixels, reach, tw, th, cx0, cy0, cx1, cy1);
    if (px0 >= px1 || py0 >= py1) {
        paint(cr);
        return Use::plain;
    }
    cairo_surface_flush(target);
    const int step = stepFor(reach);
    const bool keepable = kept && cairo_image_surface_get_format(target) == CAIRO_FORMAT_ARGB32;
    std::vector<std::array<int, 4>> changedPixels;
    for (const Rect& c : changed)
        changedPixels.push_back({static_cast<int>(std::floor(ctm.xx * c.minX() + toPixels.x0)),
                                 static_cast<int>(std::floor(ctm.yy * c.minY() + toPixels.y0)),
                                 static_cast<int>(std::ceil(ctm.xx * c.maxX() + toPixels.x0)),
                                 static_cast<int>(std::ceil(ctm.yy * c.maxY() + toPixels.y0))});
    // A part of the window redrawn alone, with nothing beneath it changed since the kept blur was
    // made (the window's own content changed), is drawn over the kept blur as it is: the target
    // around what is redrawn still shows the window from the last frame, not what lies beneath.
    const bool unchangedBeneath =
        std::none_of(changedPixels.begin(), changedPixels.end(),
                     [&](const auto& c) { return c[0] < fx1 && fx0 < c[2] && c[1] < fy1 && fy0 < c[3]; });
    const bool servesAsItIs = keepable && unchangedBeneath && !clipHolds(cr, toPixels, fx0, fy0, fx1, fy1) &&
                              madeFor(*kept, target, toPixels, fx0, fy0, fx1, fy1, reach, step);
    // A kept blur is brought up to date when every pixel it is made from is drawn in this frame.
    Use use = Use::plain;
    cairo_surface_t* blurred = nullptr;
    if (servesAsItIs) {
        use = Use::reused;
        const int sw = std::max(1, (fx1 - fx0 + step - 1) / step),
                  sh = std::max(1, (fy1 - fy0 + step - 1) / step);
        blurred = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(kept->blurred.data()),
                                                      CAIRO_FORMAT_ARGB32, sw + 2, sh + 2, (sw + 2) * 4);
    } else if (keepable && clipHolds(cr, toPixels, px0, py0, px1, py1)) {
        use = refreshKept(*kept, target, toPixels, px0, py0, px1, py1, reach, step, changedPixels)
                  ? Use::refreshed
                  : Use::reused;
        const int sw = std::max(1, (px1 - px0 + step - 1) / step),
                  sh = std::max(1, (py1 - py0 + step - 1) / step);
        blurred = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(kept->blurred.data()),
                                                      CAIRO_FORMAT_ARGB32, sw + 2, sh + 2, (sw + 2) * 4);
    } else {
        blurred = blurredCopy(target, px0, py0, px1 - px0, py1 - py0, reach, step);
    }
    if (!blurred || cairo_surface_status(blurred) != CAIRO_STATUS_SUCCESS) {
        if (blurred)
            cairo_surface_destroy(blurred);
        paint(cr);
        return use;
    }
    // The window's pixels give where it covers: its kept picture, or the window drawn aside, no
    // larger than it is. `windowShift` takes a target pixel to the window's.
    cairo_pattern_t* window = nullptr;
    int windowShiftX = 0, windowShiftY = 0;
    if (picture && picture->pixels) {
        window = cairo_pattern_create_for_surface(picture->pixels);
        cairo_matrix_t toPicture, shift;
        cairo_matrix_init_translate(&shift, -picture->x, -picture->y);
        cairo_matrix_multiply(&toPicture, &ctm, &shift);
        cairo_pattern_set_matrix(window, &toPicture);
        windowShiftX = -picture->x - static_cast<int>(std::lround(ox));
        windowShiftY = -picture->y - static_cast<int>(std::lround(oy));
    } else {
        cairo_save(cr);
        cairo_rectangle(cr, 0, 0, size.width, size.height);
        cairo_clip(cr);
        cairo_push_group(cr);
        paint(cr);
        window = cairo_pop_group(cr);
        cairo_restore(cr);
        cairo_surface_t* drawn = nullptr;
        double wx = 0, wy = 0;
        if (cairo_pattern_get_surface(window, &drawn) == CAIRO_STATUS_SUCCESS)
            cairo_surface_get_device_offset(drawn, &wx, &wy);
        windowShiftX = static_cast<int>(std::lround(wx - ox));
        windowShiftY = static_cast<int>(std::lround(wy - oy));
    }

    // The blurred pixels go back where they came from, only where the window covers them: read
    // and written directly where what is redrawn is a list of rectangles and the window's pixels
    // can be read, else through a mask of the window's coverage.
    cairo_save(cr);
    for (const Rect& a : areas)
        cairo_rectangle(cr, a.minX(), a.minY(), a.width(), a.height());
    cairo_clip(cr);
    cairo_surface_t* windowPixels = nullptr;
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    if (clip->status == CAIRO_STATUS_SUCCESS &&
        cairo_pattern_get_surface(window, &windowPixels) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_get_type(windowPixels) == CAIRO_SURFACE_TYPE_IMAGE &&
        cairo_image_surface_get_format(windowPixels) == CAIRO_FORMAT_ARGB32 &&
        cairo_image_surface_get_format(target) == CAIRO_FORMAT_ARGB32) {
        cairo_surface_flush(windowPixels);
        const int shiftX = windowShiftX, shiftY = windowShiftY;
        cairo_surface_flush(target);
        for (int i = 0; i < clip->num_rectangles; ++i) {
            const cairo_rectangle_t& r = clip->rectangles[i];
            const int rx0 = static_cast<int>(std::lround(ctm.xx * r.x + toPixels.x0)),
                      ry0 = static_cast<int>(std::lround(ctm.yy * r.y + toPixels.y0)),
                      rx1 = static_cast<int>(std::lround(ctm.xx * (r.x + r.width) + toPixels.x0)),
                      ry1 = static_cast<int>(std::lround(ctm.yy * (r.y + r.height) + toPixels.y0));
            if (use != Use::plain)
                putKept(target, *kept, windowPixels, shiftX, shiftY, rx0, ry0, rx1, ry1);
            else
                putBackdrop(target, blurred, px0, py0, step, windowPixels, shiftX, shiftY, rx0, ry0, rx1,
                            ry1);
        }
        cairo_surface_mark_dirty(target);
    } else {
        cairo_pattern_t* backdrop = cairo_pattern_create_for_surface(blurred);
        cairo_matrix_t toBlurred = ctm, shift, scale, border;
        // The blurred copy starts at the part it was made from.
        const int bx0 = use == Use::plain ? px0 : kept->x0, by0 = use == Use::plain ? py0 : kept->y0;
        cairo_matrix_init_translate(&shift, ox - bx0, oy - by0);
        cairo_matrix_init_scale(&scale, 1.0 / step, 1.0 / step);
        cairo_matrix_init_translate(&border, 1, 1);
        cairo_matrix_multiply(&toBlurred, &toBlurred, &shift);
        cairo_matrix_multiply(&toBlurred, &toBlurred, &scale);
        cairo_matrix_multiply(&toBlurred, &toBlurred, &border);
        cairo_pattern_set_matrix(backdrop, &toBlurred);
        cairo_pattern_set_filter(backdrop, CAIRO_FILTER_BILINEAR);
        // Where the window covers at all, even faintly, the blur shows in full: the window's
        // alpha multiplied by eight gives that coverage with its anti-aliased edges kept. Where
        // that cannot be read, the window's own alpha serves.
        cairo_pattern_t* coverage = coverageOf(window);
        cairo_set_source(cr, backdrop);
        cairo_mask(cr, coverage ? coverage : window);
        if (coverage)
            cairo_pattern_destroy(coverage);
        cairo_pattern_destroy(backdrop);
    }
    cairo_rectangle_list_destroy(clip);
    cairo_restore(cr);

    cairo_set_source(cr, window);
    cairo_paint(cr);
    cairo_pattern_destroy(window);
    cairo_surface_destroy(blurred);
    return use;
}

std::vector<cairo_rectangle_int_t> coveredFromKept(cairo_t* cr, const std::vector<Rect>& areas,
                                                   const Kept& kept, const WindowPicture& picture,
                                                   const std::vector<Rect>& changed) {
    std::vector<cairo_rectangle_int_t> covered;
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (areas.empty() || !picture.pixels || !kept.made ||
        cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32 ||
        cairo_surface_get_type(picture.pixels) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(picture.pixels) != CAIRO_FORMAT_ARGB32 || ctm.xy != 0 || ctm.yx != 0 ||
        !(ctm.xx > 0) || !(ctm.yy > 0))
        return covered;
    double ox = 0, oy = 0;
    cairo_surface_get_device_offset(target, &ox, &oy);
    cairo_matrix_t toPixels = ctm;
    toPixels.x0 += ox;
    toPixels.y0 += oy;
    const int reach = reachOn(ctm);
    const int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
    const auto [fx0, fy0, fx1, fy1] =
        partOf(areas, toPixels, reach, tw, th, -everywhere, -everywhere, everywhere, everywhere);
    const int step = stepFor(reach);
    if (!madeFor(kept, target, toPixels, fx0, fy0, fx1, fy1, reach, step))
        return covered;
    // With changes beneath, the kept backdrop is brought up to date from the target's blocks
    // they touch, blurred again together within their box, when all of it is drawn now; else it
    // is blurred afresh from the target. That box is left out.
    std::array<int, 4> read{0, 0, 0, 0};
    if (!changed.empty()) {
        if (!clipHolds(cr, toPixels, fx0, fy0, fx1, fy1))
            return covered;
        read = {fx1, fy1, fx0, fy0};
        for (const Rect& c : changed) {
            const int cx0 = std::max(static_cast<int>(std::floor(toPixels.xx * c.minX() + toPixels.x0)), fx0),
                      cy0 = std::max(static_cast<int>(std::floor(toPixels.yy * c.minY() + toPixels.y0)), fy0),
                      cx1 = std::min(static_cast<int>(std::ceil(toPixels.xx * c.maxX() + toPixels.x0)), fx1),
                      cy1 = std::min(static_cast<int>(std::ceil(toPixels.yy * c.maxY() + toPixels.y0)), fy1);
            if (cx0 >= cx1 || cy0 >= cy1)
                continue;
            read = {std::min(read[0], fx0 + (cx0 - fx0) / step * step),
                    std::min(read[1], fy0 + (cy0 - fy0) / step * step),
                    std::max(read[2], std::min(fx1, fx0 + (cx1 - fx0 + step - 1) / step * step)),
                    std::max(read[3], std::min(fy1, fy0 + (cy1 - fy0 + step - 1) / step * step))};
        }
    }
    // The backdrop is laid pixel by pixel only where the areas cut the clip into whole pixels;
    // elsewhere it goes through a mask, which blends with what lies beneath.
    cairo_save(cr);
    for (const Rect& a : areas)
        cairo_rectangle(cr, a.minX(), a.minY(), a.width(), a.height());
    cairo_clip(cr);
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    const bool pixelWise = clip->status == CAIRO_STATUS_SUCCESS;
    cairo_rectangle_list_destroy(clip);
    cairo_restore(cr);
    if (!pixelWise)
        return covered;
    // What is being drawn, in target pixels, and where the window's picture has pixels.
    double cx0, cy0, cx1, cy1;
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    const int shiftX = -picture.x - static_cast<int>(std::lround(ox)),
              shiftY = -picture.y - static_cast<int>(std::lround(oy));
    const int bx0 =
                  std::max({static_cast<int>(std::floor(toPixels.xx * cx0 + toPixels.x0)), kept.x0, -shiftX}),
              by0 =
                  std::max({static_cast<int>(std::floor(toPixels.yy * cy0 + toPixels.y0)), kept.y0, -shiftY}),
              bx1 = std::min({static_cast<int>(std::ceil(toPixels.xx * cx1 + toPixels.x0)), kept.x1,
                              cairo_image_surface_get_width(picture.pixels) - shiftX}),
              by1 = std::min({static_cast<int>(std::ceil(toPixels.yy * cy1 + toPixels.y0)), kept.y1,
                              cairo_image_surface_get_height(picture.pixels) - shiftY});
    cairo_surface_flush(picture.pixels);
    constexpr double slack = 1e-6;
    for (const Rect& a : areas) {
        // The whole pixels inside the area, within the box.
        const int x0 = std::max(bx0,
                                static_cast<int>(std::ceil(toPixels.xx * a.minX() + toPixels.x0 - slack))),
                  y0 = std::max(by0,
                                static_cast<int>(std::ceil(toPixels.yy * a.minY() + toPixels.y0 - slack))),
                  x1 = std::min(bx1,
                                static_cast<int>(std::floor(toPixels.xx * a.maxX() + toPixels.x0 + slack))),
                  y1 = std::min(by1,
                                static_cast<int>(std::floor(toPixels.yy * a.maxY() + toPixels.y0 + slack)));
        if (x0 >= x1 || y0 >= y1)
            continue;
        // Runs of rows the window covers in full from end to end (a rounded material leaves out
        // its rounded top and bottom rows), in device space.
        int runStart = -1;
        for (int y = y0; y <= y1; ++y) {
            const bool full =
                y < y1 && coversInFull(windowRow(picture.pixels, y + shiftY) + shiftX + x0, x1 - x0);
            if (full && runStart < 0)
                runStart = y;
            if (!full && runStart >= 0) {
                // The run less the box read, in device space.
                std::vector<std::array<int, 4>> pieces{{x0, runStart, x1, y}};
                if (read[0] < x1 && x0 < read[2] && read[1] < y && runStart < read[3])
                    pieces = {{x0, runStart, x1, std::max(runStart, read[1])},
                              {x0, std::min(y, read[3]), x1, y},
                              {x0, std::max(runStart, read[1]), std::max(x0, read[0]), std::min(y, read[3])},
                              {std::min(x1, read[2]), std::max(runStart, read[1]), x1, std::min(y, read[3])}};
                for (const auto& [px0, py0, px1, py1] : pieces)
                    if (px0 < px1 && py0 < py1)
                        covered.push_back({px0 - static_cast<int>(std::lround(ox)),
                                           py0 - static_cast<int>(std::lround(oy)), px1 - px0, py1 - py0});
                runStart = -1;
            }
        }
    }
    return covered;
}

}  // namespace mac::sim::BackdropBlur
