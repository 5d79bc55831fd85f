#include "platform/sim/BackdropBlur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace mac::sim::BackdropBlur {

namespace {

// One pass of a box blur of `radius` over a row or column of premultiplied ARGB pixels, with
// the edge pixels repeated beyond the ends. `stride` steps from one pixel to the next.
void backdropBoxPass(uint32_t* first, int count, int stride, int radius, std::vector<uint32_t>& scratch) {
    if (count <= 1 || radius <= 0)
        return;
    scratch.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        scratch[static_cast<size_t>(i)] = first[static_cast<ptrdiff_t>(i) * stride];
    auto at = [&](int i) { return scratch[static_cast<size_t>(std::clamp(i, 0, count - 1))]; };
    const int window = 2 * radius + 1;
    uint32_t sum[4] = {0, 0, 0, 0};
    for (int i = -radius; i <= radius; ++i) {
        const uint32_t p = at(i);
        for (int c = 0; c < 4; ++c)
            sum[c] += (p >> (8 * c)) & 0xFF;
    }
    for (int i = 0; i < count; ++i) {
        uint32_t out = 0;
        for (int c = 0; c < 4; ++c)
            out |= ((sum[c] + window / 2) / window) << (8 * c);
        first[static_cast<ptrdiff_t>(i) * stride] = out;
        const uint32_t leaving = at(i - radius), entering = at(i + radius + 1);
        for (int c = 0; c < 4; ++c)
            sum[c] += ((entering >> (8 * c)) & 0xFF) - ((leaving >> (8 * c)) & 0xFF);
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
    const unsigned char* source = cairo_image_surface_get_data(image);
    const int sourceStride = cairo_image_surface_get_stride(image);
    uint32_t* out = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(small));
    const int outStride = cairo_image_surface_get_stride(small) / 4;
    std::vector<uint32_t> sums(static_cast<size_t>(sw) * 4);
    for (int sy = 0; sy < sh; ++sy) {
        std::fill(sums.begin(), sums.end(), 0);
        const int y0 = y + sy * step, y1 = std::min(y0 + step, y + height);
        for (int row = y0; row < y1; ++row) {
            const uint32_t* line =
                reinterpret_cast<const uint32_t*>(source + static_cast<size_t>(row) * sourceStride);
            for (int col = 0; col < width; ++col) {
                const uint32_t p = line[x + col];
                uint32_t* sum = &sums[static_cast<size_t>(col / step) * 4];
                sum[0] += p & 0xFF;
                sum[1] += (p >> 8) & 0xFF;
                sum[2] += (p >> 16) & 0xFF;
                sum[3] += p >> 24;
            }
        }
        for (int sx = 0; sx < sw; ++sx) {
            const int count = (std::min((sx + 1) * step, width) - sx * step) * (y1 - y0);
            const uint32_t* sum = &sums[static_cast<size_t>(sx) * 4];
            uint32_t p = 0;
            for (int c = 0; c < 4; ++c)
                p |= ((sum[c] + static_cast<uint32_t>(count) / 2) / static_cast<uint32_t>(count)) << (8 * c);
            out[static_cast<ptrdiff_t>(sy) * outStride + sx] = p;
        }
    }
    // Three box passes each way come close to a Gaussian of the reach.
    const int box = std::max(1, static_cast<int>(std::lround(reach / (2.0 * step))));
    uint32_t* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(small));
    const int stride = cairo_image_surface_get_stride(small) / 4;
    std::vector<uint32_t> scratch;
    for (int pass = 0; pass < 3; ++pass) {
        for (int row = 0; row < sh; ++row)
            backdropBoxPass(data + static_cast<ptrdiff_t>(row) * stride, sw, 1, box, scratch);
        for (int col = 0; col < sw; ++col)
            backdropBoxPass(data + col, sh, stride, box, scratch);
    }
    cairo_surface_mark_dirty(small);
    // A border of one pixel repeating the edges, so that scaling it up never samples outside it:
    // Cairo then takes its quick road for the whole area.
    cairo_surface_t* bordered = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw + 2, sh + 2);
    if (cairo_surface_status(bordered) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(bordered);
        cairo_surface_destroy(small);
        return nullptr;
    }
    uint32_t* frame = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(bordered));
    const int frameStride = cairo_image_surface_get_stride(bordered) / 4;
    for (int row = 0; row < sh + 2; ++row) {
        const uint32_t* from = data + static_cast<ptrdiff_t>(std::clamp(row - 1, 0, sh - 1)) * stride;
        uint32_t* to = frame + static_cast<ptrdiff_t>(row) * frameStride;
        to[0] = from[0];
        std::copy(from, from + sw, to + 1);
        to[sw + 1] = from[sw - 1];
    }
    cairo_surface_mark_dirty(bordered);
    cairo_surface_destroy(small);
    return bordered;
}

}  // namespace

void drawWithBackdrop(cairo_t* cr, const std::vector<Rect>& areas,
                      const std::function<void(cairo_t*)>& paint) {
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    cairo_surface_t* target = cairo_get_group_target(cr);
    const bool readable = !areas.empty() && cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE &&
                          ctm.xy == 0 && ctm.yx == 0 && ctm.xx > 0 && ctm.yy > 0;
    if (!readable) {
        paint(cr);
        return;
    }
    // The part of the target to blur, in its pixels: the areas within what is being redrawn,
    // widened by the reach so that the blur near the edges draws on what lies around them.
    double cx0, cy0, cx1, cy1;
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    double ox = 0, oy = 0;
    cairo_surface_get_device_offset(target, &ox, &oy);
    const int reach = std::max(1, static_cast<int>(std::lround(radius * ctm.xx)));
    const int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
    int px0 = tw, py0 = th, px1 = 0, py1 = 0;
    for (const Rect& a : areas) {
        const double ux0 = std::max(a.minX(), cx0), uy0 = std::max(a.minY(), cy0);
        const double ux1 = std::min(a.maxX(), cx1), uy1 = std::min(a.maxY(), cy1);
        if (ux0 >= ux1 || uy0 >= uy1)
            continue;
        px0 = std::min(px0, static_cast<int>(std::floor(ctm.xx * ux0 + ctm.x0 + ox)));
        py0 = std::min(py0, static_cast<int>(std::floor(ctm.yy * uy0 + ctm.y0 + oy)));
        px1 = std::max(px1, static_cast<int>(std::ceil(ctm.xx * ux1 + ctm.x0 + ox)));
        py1 = std::max(py1, static_cast<int>(std::ceil(ctm.yy * uy1 + ctm.y0 + oy)));
    }
    px0 = std::max(px0 - reach, 0);
    py0 = std::max(py0 - reach, 0);
    px1 = std::min(px1 + reach, tw);
    py1 = std::min(py1 + reach, th);
    if (px0 >= px1 || py0 >= py1) {
        paint(cr);
        return;
    }
    cairo_surface_flush(target);
    const int step = std::clamp(reach / 5, 1, 8);
    cairo_surface_t* blurred = blurredCopy(target, px0, py0, px1 - px0, py1 - py0, reach, step);
    if (!blurred) {
        paint(cr);
        return;
    }
    cairo_push_group(cr);
    paint(cr);
    cairo_pattern_t* window = cairo_pop_group(cr);

    // The blurred pixels go back where they came from, only where the window covers them.
    cairo_save(cr);
    for (const Rect& a : areas)
        cairo_rectangle(cr, a.minX(), a.minY(), a.width(), a.height());
    cairo_clip(cr);
    cairo_pattern_t* backdrop = cairo_pattern_create_for_surface(blurred);
    cairo_matrix_t toPixels = ctm, shift, scale, border;
    cairo_matrix_init_translate(&shift, ox - px0, oy - py0);
    cairo_matrix_init_scale(&scale, 1.0 / step, 1.0 / step);
    cairo_matrix_init_translate(&border, 1, 1);
    cairo_matrix_multiply(&toPixels, &toPixels, &shift);
    cairo_matrix_multiply(&toPixels, &toPixels, &scale);
    cairo_matrix_multiply(&toPixels, &toPixels, &border);
    cairo_pattern_set_matrix(backdrop, &toPixels);
    cairo_pattern_set_filter(backdrop, CAIRO_FILTER_BILINEAR);
    // Where the window covers at all, even faintly, the blur shows in full: the window's alpha
    // multiplied by eight gives that coverage with its anti-aliased edges kept.
    cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
    cairo_set_source(cr, window);
    cairo_paint(cr);
    cairo_surface_t* mask = cairo_get_group_target(cr);
    if (cairo_surface_get_type(mask) == CAIRO_SURFACE_TYPE_IMAGE &&
        cairo_image_surface_get_format(mask) == CAIRO_FORMAT_A8) {
        cairo_surface_flush(mask);
        unsigned char* bytes = cairo_image_surface_get_data(mask);
        const int stride = cairo_image_surface_get_stride(mask);
        const int mw = cairo_image_surface_get_width(mask), mh = cairo_image_surface_get_height(mask);
        for (int row = 0; row < mh; ++row) {
            unsigned char* line = bytes + static_cast<ptrdiff_t>(row) * stride;
            for (int col = 0; col < mw; ++col)
                line[col] = static_cast<unsigned char>(std::min(255, line[col] * 8));
        }
        cairo_surface_mark_dirty(mask);
    }
    cairo_pattern_t* coverage = cairo_pop_group(cr);
    cairo_set_source(cr, backdrop);
    cairo_mask(cr, coverage);
    cairo_pattern_destroy(coverage);
    cairo_pattern_destroy(backdrop);
    cairo_restore(cr);

    cairo_set_source(cr, window);
    cairo_paint(cr);
    cairo_pattern_destroy(window);
    cairo_surface_destroy(blurred);
}

}  // namespace mac::sim::BackdropBlur
