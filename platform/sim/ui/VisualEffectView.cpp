#include "platform/ui/VisualEffectView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/sim/ui/CairoContext.h"

namespace mac {

// The mask's coverage as drawn for the parts of the view drawn lately, each with the matrix and
// device area it was drawn for: a part drawn again the same way reuses it.
struct VisualEffectView::DrawnMask {
    struct Part {
        cairo_matrix_t matrix{};
        double box[4] = {0, 0, 0, 0};
        bool flipped = false;
        Appearance appearance = Appearance::aqua;
        cairo_pattern_t* coverage = nullptr;
        // The device area the coverage was drawn over: the clip then, which may have held only
        // a piece of the box.
        double drawnOver[4] = {0, 0, 0, 0};
        // The device pixels the coverage spans, and runs of its rows, top to bottom, each whole
        // covered or not: a whole covered run is filled without the mask.
        int left = 0, top = 0, width = 0;
        struct Rows {
            int first = 0, count = 0;
            bool covered = false;
        };
        std::vector<Rows> rows;
    };
    // Enough for every part of a large window drawn in pieces.
    static constexpr size_t kept = 64;
    std::vector<Part> parts;

    DrawnMask() = default;
    DrawnMask(const DrawnMask&) = delete;
    DrawnMask& operator=(const DrawnMask&) = delete;
    ~DrawnMask() {
        for (Part& part : parts)
            cairo_pattern_destroy(part.coverage);
    }
    // A part drawn the same way whose coverage was drawn over all of `needed` (device area).
    const Part* find(const cairo_matrix_t& m, const double (&box)[4], bool flipped, Appearance a,
                     const double (&needed)[4]) const {
        for (const Part& p : parts)
            if (p.flipped == flipped && p.appearance == a && std::equal(box, box + 4, p.box) &&
                m.xx == p.matrix.xx && m.yx == p.matrix.yx && m.xy == p.matrix.xy && m.yy == p.matrix.yy &&
                m.x0 == p.matrix.x0 && m.y0 == p.matrix.y0 && p.drawnOver[0] <= needed[0] &&
                p.drawnOver[1] <= needed[1] && p.drawnOver[2] >= needed[2] && p.drawnOver[3] >= needed[3])
                return &p;
        return nullptr;
    }
    const Part& add(const cairo_matrix_t& m, const double (&box)[4], bool flipped, Appearance a,
                    const double (&drawnOver)[4], cairo_pattern_t* coverage) {
        if (parts.size() >= kept) {
            cairo_pattern_destroy(parts.front().coverage);
            parts.erase(parts.begin());
        }
        Part part;
        part.matrix = m;
        std::copy(box, box + 4, part.box);
        part.flipped = flipped;
        part.appearance = a;
        std::copy(drawnOver, drawnOver + 4, part.drawnOver);
        part.coverage = cairo_pattern_reference(coverage);
        findCoveredRows(part);
        parts.push_back(std::move(part));
        return parts.back();
    }

  private:
    // Splits the coverage's rows into runs that are whole covered (every byte opaque) or not.
    // Coverage that is not an offscreen alpha picture at whole device pixels has no runs, and
    // is always drawn as a mask.
    static void findCoveredRows(Part& part) {
        cairo_surface_t* surface = nullptr;
        if (cairo_pattern_get_surface(part.coverage, &surface) != CAIRO_STATUS_SUCCESS ||
            cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
            cairo_image_surface_get_format(surface) != CAIRO_FORMAT_A8)
            return;
        // A group's pixel (0, 0) lies at the negated device offset in the device space it was
        // drawn from.
        double dx = 0, dy = 0;
        cairo_surface_get_device_offset(surface, &dx, &dy);
        if (dx != std::floor(dx) || dy != std::floor(dy))
            return;
        cairo_surface_flush(surface);
        const int width = cairo_image_surface_get_width(surface),
                  height = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        if (!data || width <= 0 || height <= 0)
            return;
        part.left = int(-dx);
        part.top = int(-dy);
        part.width = width;
        const std::vector<unsigned char> opaque(size_t(width), 0xFF);
        for (int y = 0; y < height; ++y) {
            const bool covered =
                std::memcmp(data + size_t(y) * size_t(stride), opaque.data(), opaque.size()) == 0;
            if (part.rows.empty() || part.rows.back().covered != covered)
                part.rows.push_back({part.top + y, 0, covered});
            ++part.rows.back().count;
        }
    }
};

VisualEffectView::VisualEffectView(Rect frame) : View(frame) {}

RGBA VisualEffectView::materialColour(Appearance a) const {
    bool dark = a == Appearance::darkAqua;
    switch (material_) {
        case Material::hudWindow:
            return {0.11, 0.11, 0.12, 0.82};
        case Material::menu:
        case Material::popover:
            return dark ? RGBA{0.17, 0.17, 0.18, 0.92} : RGBA{0.96, 0.96, 0.96, 0.92};
        case Material::sidebar:
            return dark ? RGBA{0.16, 0.16, 0.17, 0.85} : RGBA{0.9, 0.9, 0.91, 0.85};
        default:
            return dark ? RGBA{0.2, 0.2, 0.2, 0.95} : RGBA{0.93, 0.93, 0.93, 0.95};
    }
}

void VisualEffectView::draw(GraphicsContext& context, const Rect& dirty) {
    auto* cairoContext = dynamic_cast<sim::CairoContext*>(&context);
    RGBA colour = materialColour(effectiveAppearance());
    if (!mask_ || !cairoContext) {
        context.setFillColor(Color(colour));
        context.fillRect(bounds());
        return;
    }
    // The material shows only where the mask image is opaque. The mask is drawn offscreen only
    // over the part of the view being drawn, in whole device pixels so no edge changes, and
    // holds coverage alone: a quarter of the memory of a colour group. The coverage is kept, so
    // that the same part drawn again (a window redrawn piece by piece) masks with it at once.
    cairo_t* cr = cairoContext->cairo();
    cairo_save(cr);
    const Rect area = bounds().intersection(dirty);
    double x[4] = {area.minX(), area.maxX(), area.minX(), area.maxX()};
    double y[4] = {area.minY(), area.minY(), area.maxY(), area.maxY()};
    for (int i = 0; i < 4; ++i)
        cairo_user_to_device(cr, &x[i], &y[i]);
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    cairo_identity_matrix(cr);
    const double left = std::floor(*std::min_element(x, x + 4)),
                 top = std::floor(*std::min_element(y, y + 4));
    const double box[4] = {left, top, std::ceil(*std::max_element(x, x + 4)) - left,
                           std::ceil(*std::max_element(y, y + 4)) - top};
    cairo_rectangle(cr, box[0], box[1], box[2], box[3]);
    cairo_clip(cr);
    // What is drawn now, in device space: a coverage drawn under a smaller clip serves only
    // within it.
    double clip[4];
    cairo_clip_extents(cr, &clip[0], &clip[1], &clip[2], &clip[3]);
    cairo_set_matrix(cr, &matrix);
    DrawnMask& drawn = drawnMask_ ? *drawnMask_ : *(drawnMask_ = std::make_shared<DrawnMask>());
    const bool flipped = cairoContext->isFlipped();
    const Appearance appearance = effectiveAppearance();
    const DrawnMask::Part* part = drawn.find(matrix, box, flipped, appearance, clip);
    if (!part) {
        cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
        context.drawImage(*mask_, bounds());
        cairo_pattern_t* mask = cairo_pop_group(cr);
        part = &drawn.add(matrix, box, flipped, appearance, clip, mask);
        cairo_pattern_destroy(mask);
    }
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
    // Where the mask covers whole rows (all of a material's inside), the colour is filled
    // without it: compositing through the mask costs several times a plain fill, and a full
    // coverage leaves the colour as it is, so the pixels are the same, under any clip.
    const bool anyCovered = std::any_of(part->rows.begin(), part->rows.end(),
                                        [](const DrawnMask::Part::Rows& r) { return r.covered; });
    if (!anyCovered) {
        cairo_mask(cr, part->coverage);
    } else {
        for (const DrawnMask::Part::Rows& run : part->rows) {
            cairo_save(cr);
            cairo_identity_matrix(cr);
            cairo_rectangle(cr, part->left, run.first, part->width, run.count);
            if (run.covered) {
                cairo_fill(cr);
            } else {
                cairo_clip(cr);
                cairo_set_matrix(cr, &matrix);
                cairo_mask(cr, part->coverage);
            }
            cairo_restore(cr);
        }
    }
    cairo_restore(cr);
}

}  // namespace mac
