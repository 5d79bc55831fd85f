// The simulated apps' text keeps its layouts from paint to paint: each text must still look as a
// layout made afresh for that drawing would draw it, whatever was drawn before it.
#include <cairo.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sim/apps/AppPainting.h"

namespace mac::sim {
namespace {

struct Drawn {
    const char* text;
    double size;
    bool bold;
    double width;
    bool centred;
    double scale;
};

std::vector<uint32_t> pixels(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        std::memcpy(&out[size_t(y) * size_t(w)],
                    cairo_image_surface_get_data(surface) +
                        size_t(y) * size_t(cairo_image_surface_get_stride(surface)),
                    size_t(w) * 4);
    return out;
}

// The text drawn by the apps' painting, or by a layout made afresh for the drawing.
std::vector<uint32_t> draw(const Drawn& d, bool afresh) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 420, 60);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, d.scale, d.scale);
    if (afresh) {
        PangoLayout* layout = pango_cairo_create_layout(cr);
        PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
        pango_font_description_set_absolute_size(font, d.size * PANGO_SCALE);
        pango_font_description_set_weight(font, d.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, d.text, -1);
        pango_layout_set_width(layout, int(d.width * PANGO_SCALE));
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        pango_layout_set_alignment(layout, d.centred ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        cairo_set_source_rgb(cr, 0x22 / 255.0, 0x22 / 255.0, 0x22 / 255.0);
        cairo_move_to(cr, 4, 14 - h / 2.0);
        pango_cairo_show_layout(cr, layout);
        pango_font_description_free(font);
        g_object_unref(layout);
    } else {
        AppPainting::text(cr, d.text, 4, 14, d.width, d.size, 0x222222, d.centred, d.bold);
    }
    cairo_destroy(cr);
    std::vector<uint32_t> out = pixels(surface);
    cairo_surface_destroy(surface);
    return out;
}

TEST(AppPainting, KeptTextLayoutsDrawAsLayoutsMadeAfresh) {
    // Each drawn after the ones before it, so a layout kept for one that differs only in one way
    // would show in its place.
    const Drawn drawn[] = {
        {"Quarterly report.txt", 13, false, 180, false, 1},
        {"Quarterly report.txt", 13, false, 180, false, 2},
        {"Quarterly report.txt", 13, true, 180, false, 2},
        {"Quarterly report.txt", 13, true, 90, false, 2},
        {"Notes", 13, true, 180, false, 2},
        {"Notes", 13, true, 180, true, 2},
        {"Quarterly report.txt", 13, true, 90, true, 2},
        {"Quarterly report.txt", 11, true, 90, true, 2},
        {"Quarterly report.txt", 11, true, 90, true, 1.5},
        {"Quarterly report.txt.bak", 11, true, 90, true, 1.5},
        {"Quarterly report.txt", 13, false, 180, false, 1},
    };
    for (const Drawn& d : drawn)
        EXPECT_EQ(draw(d, false), draw(d, true))
            << d.text << " " << d.size << (d.bold ? " bold" : "") << " in " << d.width
            << (d.centred ? " centred" : "") << " at " << d.scale << "×";
}

}  // namespace
}  // namespace mac::sim
