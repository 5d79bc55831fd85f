/*
 * Draws the shapes, text and edit fields of the simulated apps with cairo, and picks their colours
 * from a light or a dark table. Text to be drawn and text to be measured both go through one
 * shared cache of Pango layouts, so that positions worked out from a measured width fit the drawn
 * glyphs. The cache hands out layouts with a reference of their own, which the drawing functions
 * drop after use. The helpers leave the colour they set in the cairo context, so a caller sets its
 * own before it draws anything further.
 */
#include "platform/sim/apps/AppPainting.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sim/CaretBlink.h"
#include "platform/sim/ui/TextEngine.h"
#include "platform/ui/Appearance.h"

namespace mac::sim::AppPainting {

bool systemDark() {
    return AppearanceCenter::system() == Appearance::darkAqua;
}

// The result refers to one of two constant tables and stays valid, but it does not follow a later
// change of appearance, so painters ask again at each paint. A field added to SystemInk needs a
// value in both tables, since one left out becomes zero.
const SystemInk& systemInk() {
    static constexpr SystemInk light{
        .window = 0xFFFFFF,
        .titleBar = 0xECECEC,
        .titleSeparator = 0xD0D0D0,
        .titleText = 0x4D4D4D,
        .unlitButton = 0xD0D0D0,
        .frameLine = 0x000000,
        .frameAlpha = 0.25,
        .toolbar = 0xF4F4F4,
        .label = 0x222222,
        .secondary = 0x555555,
        .disabled = 0x999999,
        .sidebar = 0xEEEEF2,
        .header = 0xF7F7F7,
        .bar = 0xF0F0F0,
        .field = 0xF2F2F2,
        .fieldText = 0x111111,
        .sheet = 0xFFFFFF,
        .sheetLine = 0x999999,
        .menu = 0xF6F6F6,
        .separator = 0xCCCCCC,
        .accent = 0x2F6FEB,
        .link = 0x2F6FEB,
        .textSelection = 0xB3D7FF,
        .inactiveTextSelection = 0xDCDCDC,
        .caret = 0x000000,
        .dock = 0xFFFFFF,
        .dockAlpha = 0.35,
        .dockRimAlpha = 0,
        .dockRunning = 0x1F1F1F,
    };
    static constexpr SystemInk dark{
        .window = 0x1E1E1E,
        .titleBar = 0x383838,
        .titleSeparator = 0x111111,
        .titleText = 0xDCDCDC,
        .unlitButton = 0x5C5C5E,
        .frameLine = 0xFFFFFF,
        .frameAlpha = 0.18,
        .toolbar = 0x323232,
        .label = 0xE6E6E6,
        .secondary = 0xA8A8AD,
        .disabled = 0x6E6E73,
        .sidebar = 0x29292C,
        .header = 0x262626,
        .bar = 0x2A2A2A,
        .field = 0x3A3A3C,
        .fieldText = 0xF0F0F0,
        .sheet = 0x2C2C2E,
        .sheetLine = 0x555558,
        .menu = 0x2A2A2E,
        .separator = 0x48484A,
        .accent = 0x2F6FEB,
        .link = 0x4C8DFF,
        .textSelection = 0x3F638B,
        .inactiveTextSelection = 0x464646,
        .caret = 0xFFFFFF,
        .dock = 0x1E1E1E,
        .dockAlpha = 0.55,
        .dockRimAlpha = 0.18,
        .dockRunning = 0xE6E6E6,
    };
    return systemDark() ? dark : light;
}

// Only adds a closed path to the context; the caller then fills or strokes it.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // The radius is held to half the shorter side so that the corners cannot overlap: a box 10
    // wide and 36 high with a radius of 10 gets 5.
    r = std::min({r, w / 2, h / 2});
    // Without a new sub-path, cairo would join an existing current point to the first arc with a
    // line.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void setColour(cairo_t* cr, uint32_t rgb, double alpha) {
    // Each colour byte is scaled to cairo's range of 0 to 1: 0x2F6FEB gives 47, 111 and 235, each
    // divided by 255.
    cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0,
                          alpha);
}

void fillRect(cairo_t* cr, double x, double y, double w, double h, uint32_t rgb, double alpha) {
    setColour(cr, rgb, alpha);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

namespace {

// Text layouts kept for drawing: the simulated apps draw the same names and lines at every
// paint, and laying a text out costs far more than drawing it. Each scale, rotation and set of
// font options of the drawing has a context of its own, made as a layout made for the drawing
// would make it, so a kept layout draws the same glyphs as a fresh one. Emptied when full and
// when fonts change. Main thread only, as all drawing of the simulated screen.
class KeptTextLayouts {
  public:
    static constexpr size_t capacity = 4096;
    static constexpr size_t maxContexts = 8;

    ~KeptTextLayouts() { clear(); }

    // A layout of `s` in the apps' font for drawing into `cr`, `width` wide when given (cut with
    // an ellipsis), centred or not. The caller drops its reference.
    PangoLayout* layout(cairo_t* cr, const std::string& s, double size, bool bold,
                        std::optional<double> width, bool centred) {
        // This check comes before any lookup, or a layout made with the earlier fonts could still
        // be returned.
        if (generation_ != TextEngine::fontGeneration()) {
            clear();
            generation_ = TextEngine::fontGeneration();
        }
        // Finding the context may empty the whole cache, so it comes before the lookup, and the
        // key is built from the index that holds afterwards.
        const size_t context = contextFor(cr);
        std::string key;
        // Five doubles of fixed size come first and the text last, so the end of the numbers and
        // the start of the text cannot be confused. A width of -1 stands for no width.
        for (const double value : {double(context), size, double(bold), width.value_or(-1), double(centred)})
            key.append(reinterpret_cast<const char*>(&value), sizeof value);
        key += s;
        if (auto it = layouts_.find(key); it != layouts_.end())
            return PANGO_LAYOUT(g_object_ref(it->second));
        PangoLayout* made = pango_layout_new(contexts_[context].context);
        PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
        pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
        pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_layout_set_font_description(made, font);
        pango_font_description_free(font);
        pango_layout_set_text(made, s.c_str(), -1);
        if (width) {
            // Pango takes widths as integers in units of 1/1024: the 1e6 passed by editField
            // becomes 1,024,000,000, which still fits an int. A negative width is raised to 0
            // because Pango reads -1 as no limit.
            pango_layout_set_width(made, static_cast<int>(std::max(0.0, *width) * PANGO_SCALE));
            pango_layout_set_ellipsize(made, PANGO_ELLIPSIZE_END);
            pango_layout_set_alignment(made, centred ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
        }
        // The new layout is not in the table yet, so it survives this. The contexts stay, and
        // their indices remain good for the keys made later.
        if (layouts_.size() >= capacity)
            dropLayouts();
        // The cache takes a second reference and the caller gets the first, so emptying the cache
        // does not free a layout that is still being drawn.
        layouts_.emplace(std::move(key), PANGO_LAYOUT(g_object_ref(made)));
        return made;
    }

  private:
    struct Context {
        cairo_matrix_t matrix;
        cairo_font_options_t* surfaceOptions;
        cairo_font_options_t* ownOptions;
        PangoContext* context;
    };

    // The context for the drawing's scale, rotation and font options, brought up to date with
    // the drawing when made only: Pango counts every update as a change, which would lay every
    // kept layout of the context out again.
    size_t contextFor(cairo_t* cr) {
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        cairo_font_options_t* surface = cairo_font_options_create();
        cairo_surface_get_font_options(cairo_get_target(cr), surface);
        cairo_font_options_t* own = cairo_font_options_create();
        cairo_get_font_options(cr, own);
        for (size_t i = 0; i < contexts_.size(); ++i) {
            const Context& c = contexts_[i];
            // Only the scale and rotation terms are compared. The translation is left out, so the
            // same text drawn at another place finds the same context and layout.
            if (c.matrix.xx == m.xx && c.matrix.yx == m.yx && c.matrix.xy == m.xy && c.matrix.yy == m.yy &&
                cairo_font_options_equal(c.surfaceOptions, surface) &&
                cairo_font_options_equal(c.ownOptions, own)) {
                cairo_font_options_destroy(surface);
                cairo_font_options_destroy(own);
                return i;
            }
        }
        // Layout keys name their context by its index, so contexts cannot be dropped without the
        // layouts: an old key with index 0 would otherwise match the next context put there.
        if (contexts_.size() >= maxContexts)
            clear();
        PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        pango_cairo_update_context(cr, context);
        // The entry takes over both sets of font options and the context, and clear frees them. On
        // a match above, the freshly read options are destroyed instead.
        contexts_.push_back({m, surface, own, context});
        return contexts_.size() - 1;
    }
    void dropLayouts() {
        for (auto& [key, layout] : layouts_)
            g_object_unref(layout);
        layouts_.clear();
    }
    void clear() {
        dropLayouts();
        for (Context& c : contexts_) {
            g_object_unref(c.context);
            cairo_font_options_destroy(c.surfaceOptions);
            cairo_font_options_destroy(c.ownOptions);
        }
        contexts_.clear();
    }

    std::vector<Context> contexts_;
    std::unordered_map<std::string, PangoLayout*> layouts_;
    uint64_t generation_ = 0;
};

KeptTextLayouts* keptLayouts = nullptr;

// Given back at exit, so that leak checks see only real leaks.
KeptTextLayouts& textLayouts() {
    if (!keptLayouts) {
        keptLayouts = new KeptTextLayouts;
        // Setting the pointer back to null makes any later call build a new cache rather than use
        // the deleted one.
        std::atexit([] {
            delete keptLayouts;
            keptLayouts = nullptr;
        });
    }
    return *keptLayouts;
}

}  // namespace

void text(cairo_t* cr, const std::string& s, double x, double midY, double width, double size, uint32_t rgb,
          bool centred, bool bold) {
    PangoLayout* layout = textLayouts().layout(cr, s, size, bold, width, centred);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    setColour(cr, rgb);
    // Pango draws from the top of the layout, so half its height is taken off: with a height of 17
    // and midY at 24, the text starts at 15.5.
    cairo_move_to(cr, x, midY - h / 2.0);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

// Measures with no width set, so nothing is cut off. The logical extents are used rather than the
// ink, so that spaces count, which editField needs to place the insertion point after one.
double textWidth(cairo_t* cr, const std::string& s, double size, bool bold) {
    PangoLayout* layout = textLayouts().layout(cr, s, size, bold, std::nullopt, false);
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return logical.width / double(PANGO_SCALE);
}

void editField(cairo_t* cr, const std::string& s, size_t from, size_t to, double x, double y, double width,
               double height, double size, bool active) {
    // Offsets past the end are pulled back, and a `to` before `from` is raised to it. In a text of
    // 10 bytes, 5 and 2 become 5 and 5, an empty selection with the insertion point at 5.
    from = std::min(from, s.size());
    to = std::min(std::max(to, from), s.size());
    const SystemInk& ink = systemInk();
    fillRect(cr, x, y, width, height, systemDark() ? ink.field : 0xFFFFFF);
    setColour(cr, ink.accent);
    cairo_set_line_width(cr, 1);
    // A line one unit wide is centred on its path, so the half-unit inset keeps the outline inside
    // the box and, at scale 1, on whole pixels.
    cairo_rectangle(cr, x + 0.5, y + 0.5, width - 1, height - 1);
    cairo_stroke(cr);
    const double left = x + 3;
    if (to > from) {
        const double x0 = left + textWidth(cr, s.substr(0, from), size);
        const double x1 = left + textWidth(cr, s.substr(0, to), size);
        // The highlight goes down before the text so that the glyphs lie on top. The clip is not
        // set yet, so its right end is limited here to stay inside the outline.
        fillRect(cr, x0, y + 2, std::min(x1, x + width - 2) - x0, height - 4,
                 active ? ink.textSelection : ink.inactiveTextSelection);
    }
    // The text gets a width far larger than the field, so it is cut by this clip and not by an
    // ellipsis.
    cairo_save(cr);
    cairo_rectangle(cr, x, y, width, height);
    cairo_clip(cr);
    text(cr, s, left, y + height / 2, 1e6, size, ink.fieldText);
    if (to == from && active) {
        // Rounding and then adding a half puts the one-unit line on a single pixel column at scale
        // 1: 41.3 becomes 41.5, covering 41 to 42. That is why caretShown is given cx - 0.5 as the
        // left edge.
        const double cx = std::round(left + textWidth(cr, s.substr(0, to), size)) + 0.5;
        if (caretShown(cr, cx - 0.5, y + 3, 1, height - 6)) {
            setColour(cr, ink.caret);
            cairo_move_to(cr, cx, y + 3);
            cairo_line_to(cr, cx, y + height - 3);
            cairo_stroke(cr);
        }
    }
    cairo_restore(cr);
}

// The same key gives the same colour throughout a run. With seven colours, different keys can
// share one.
uint32_t colourFor(const std::string& key) {
    static constexpr uint32_t palette[] = {0x3B82F6, 0x10B981, 0xF59E0B, 0xEF4444,
                                           0x8B5CF6, 0x14B8A6, 0xEC4899};
    return palette[std::hash<std::string>{}(key) % std::size(palette)];
}

}  // namespace mac::sim::AppPainting
