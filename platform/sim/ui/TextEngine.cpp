/*
 * Turns attributed strings into Pango layouts, draws them with cairo and manages the fonts they
 * use. `draw` gets a context matching the drawing's scale and rotation, builds a key from the text
 * and its attributes, and reuses a kept layout or makes one with `layout`. All fonts come from one
 * shared font map, made on first use and released at exit. `registerFile` adds fonts and raises
 * `generation`, which makes the kept layouts and contexts be thrown away at the next drawing. The
 * state is global and has no locking.
 */
#include "platform/sim/ui/TextEngine.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace mac::sim {

namespace {

// The stand-ins for the system's fonts.
// The system font: Inter stands in for the Mac's own, which this machine does not have.
const char* const systemFamily = "Inter";
const char* const monospacedFamily = "DejaVu Sans Mono";

// Unhinted metrics keep text widths in proportion at different scales, so a measured width also
// holds for drawing.
cairo_font_options_t* fontOptions() {
    static cairo_font_options_t* options = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        return o;
    }();
    return options;
}

// Clamping comes first because a value outside 0 to 1 would wrap round in 16 bits. 0.5 becomes
// 32768.
guint16 toPango(double component) {
    return guint16(std::lround(std::clamp(component, 0.0, 1.0) * 65535));
}

// Byte offset of every run's start, for attribute ranges.
void addRunAttributes(PangoAttrList* list, const AttributedString& text, Appearance appearance) {
    // Pango counts attribute ranges in bytes, not characters: runs "né" and "x" cover 0 to 3 and 3
    // to 4.
    guint start = 0;
    for (auto& run : text.runs()) {
        guint end = start + guint(run.text.size());
        Font font = run.attributes.font.value_or(Font());
        PangoFontDescription* desc = TextEngine::describe(font);
        PangoAttribute* fa = pango_attr_font_desc_new(desc);
        // The attribute holds its own copy of the description. Attributes themselves belong to the
        // list once inserted and are not freed here.
        pango_font_description_free(desc);
        fa->start_index = start;
        fa->end_index = end;
        pango_attr_list_insert(list, fa);
        if (font.hasMonospacedDigits()) {
            // "tnum" is the OpenType feature for digits of equal width, which keeps changing
            // numbers from shifting the text after them.
            PangoAttribute* ff = pango_attr_font_features_new("tnum");
            ff->start_index = start;
            ff->end_index = end;
            pango_attr_list_insert(list, ff);
        }
        RGBA c = run.attributes.color.value_or(Color::label()).resolved(appearance);
        PangoAttribute* fg = pango_attr_foreground_new(toPango(c.r), toPango(c.g), toPango(c.b));
        fg->start_index = start;
        fg->end_index = end;
        pango_attr_list_insert(list, fg);
        // Pango takes an alpha of 0 as "not set" and would draw the text opaque, so full
        // transparency is passed as 1 of 65535.
        PangoAttribute* alpha = pango_attr_foreground_alpha_new(toPango(c.a) ? toPango(c.a) : 1);
        alpha->start_index = start;
        alpha->end_index = end;
        pango_attr_list_insert(list, alpha);
        if (run.attributes.underline) {
            PangoAttribute* u = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
            u->start_index = start;
            u->end_index = end;
            pango_attr_list_insert(list, u);
        }
        start = end;
    }
}

}  // namespace

namespace {

PangoFontMap* sharedMap = nullptr;
// Raised when a font file is registered; caches compare it with the value they were filled at.
uint64_t generation = 0;

// A new context set up for cairo drawing with metrics that do not depend on scale.
PangoContext* freshContext() {
    PangoContext* context = pango_font_map_create_context(TextEngine::fontMap());
    pango_cairo_context_set_font_options(context, fontOptions());
    pango_context_set_round_glyph_positions(context, FALSE);
    return context;
}
PangoContext* measuringContext = nullptr;

// Layouts kept for drawing. Windows are drawn over and over with the same texts, and laying a
// text out costs far more than drawing it. A layout follows its context (a context changed under
// it is laid out again), so each scale and rotation of the drawing has a context of its own.
// Emptied when the fonts change, and when full.
class DrawnLayouts {
  public:
    static constexpr size_t capacity = 4096;
    // Each drawing matrix or set of font options takes one slot. A ninth combination empties the
    // whole cache.
    static constexpr size_t maxContexts = 8;

    // The context for the drawing's scale, rotation and font options. A context is brought up to
    // date with a drawing only when made: Pango counts every update as a change, which would lay
    // every kept layout of the context out again.
    PangoContext* context(cairo_t* cr, int& index) {
        // Kept layouts and contexts may still refer to fonts from before the change, so both go.
        if (generation_ != generation) {
            clear();
            generation_ = generation;
        }
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        cairo_font_options_t* surface = cairo_font_options_create();
        cairo_surface_get_font_options(cairo_get_target(cr), surface);
        cairo_font_options_t* own = cairo_font_options_create();
        cairo_get_font_options(cr, own);
        // Only scale and rotation are compared. The translation differs from view to view and does
        // not affect the layout, so comparing it would fill the slots needlessly.
        for (index = 0; index < int(contexts_.size()); ++index) {
            const Context& c = contexts_[size_t(index)];
            if (c.matrix.xx == m.xx && c.matrix.yx == m.yx && c.matrix.xy == m.xy && c.matrix.yy == m.yy &&
                cairo_font_options_equal(c.surfaceOptions, surface) &&
                cairo_font_options_equal(c.ownOptions, own))
                break;
        }
        if (index < int(contexts_.size())) {
            cairo_font_options_destroy(surface);
            cairo_font_options_destroy(own);
            return contexts_[size_t(index)].context;
        }
        // Layouts must go together with the contexts: their keys contain the context's index, and
        // the indexes are given out again from 0.
        if (contexts_.size() >= maxContexts)
            clear();
        index = int(contexts_.size());
        PangoContext* context = freshContext();
        pango_cairo_update_context(cr, context);
        // The entry takes over both option objects and the context, and `clear` releases them. The
        // caller gets a borrowed pointer.
        contexts_.push_back({m, surface, own, context});
        return context;
    }
    PangoLayout* find(const std::string& key) {
        auto it = layouts_.find(key);
        return it == layouts_.end() ? nullptr : it->second;
    }
    // Takes a reference of its own; the caller keeps its one. Use it only for a key that `find`
    // did not know, as `emplace` keeps an existing entry. A full cache loses its layouts but not
    // its contexts, so the index already in `key` stays valid.
    void add(std::string key, PangoLayout* layout) {
        if (layouts_.size() >= capacity)
            dropLayouts();
        layouts_.emplace(std::move(key), PANGO_LAYOUT(g_object_ref(layout)));
    }
    void clear() {
        dropLayouts();
        for (auto& c : contexts_) {
            g_object_unref(c.context);
            cairo_font_options_destroy(c.surfaceOptions);
            cairo_font_options_destroy(c.ownOptions);
        }
        contexts_.clear();
    }

  private:
    struct Context {
        cairo_matrix_t matrix;
        cairo_font_options_t* surfaceOptions;
        cairo_font_options_t* ownOptions;
        PangoContext* context;
    };
    void dropLayouts() {
        for (auto& [key, layout] : layouts_)
            g_object_unref(layout);
        layouts_.clear();
    }
    std::vector<Context> contexts_;
    std::unordered_map<std::string, PangoLayout*> layouts_;
    uint64_t generation_ = 0;
};

DrawnLayouts* drawn = nullptr;

DrawnLayouts& drawnLayouts() {
    if (!drawn)
        drawn = new DrawnLayouts;
    return *drawn;
}

// At exit the fonts and their caches are given back, so that leak checks see only real leaks.
void releaseFonts() {
    // Whatever uses the fonts is released before the font map. The pointers are set to null, so a
    // later call does not see freed objects.
    if (drawn) {
        drawn->clear();
        delete drawn;
        drawn = nullptr;
    }
    if (measuringContext) {
        g_object_unref(measuringContext);
        measuringContext = nullptr;
    }
    if (sharedMap) {
        g_object_unref(sharedMap);
        sharedMap = nullptr;
    }
}

void addBytes(std::string& key, const void* data, size_t size) {
    key.append(static_cast<const char*>(data), size);
}

// Copies the raw bytes of the value, so T must be a plain value: a pointer inside would be
// compared by address, and padding would become part of the key.
template <class T>
void addValue(std::string& key, const T& value) {
    addBytes(key, &value, sizeof value);
}

// The length in front keeps neighbouring texts apart: "ab" then "c" gives another key than "a"
// then "bc".
void addText(std::string& key, const std::string& text) {
    addValue(key, text.size());
    key += text;
}

}  // namespace

PangoFontMap* TextEngine::fontMap() {
    if (!sharedMap) {
        FcInit();
        // The FreeType type gives a map backed by Fontconfig, which the cast in `registerFile`
        // depends on.
        sharedMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        std::atexit(releaseFonts);
    }
    return sharedMap;
}

// The caller owns one reference and must release it. The context itself is shared with other
// callers in both cases, so changing its settings would affect their layouts too.
PangoContext* TextEngine::newContext(cairo_t* cr) {
    if (cr) {
        int index = 0;
        return PANGO_CONTEXT(g_object_ref(drawnLayouts().context(cr, index)));
    }
    // One context for measuring, reused: making a context per call costs more than laying the
    // text out. The caller drops its reference when done, as with a fresh context.
    if (!measuringContext)
        measuringContext = freshContext();
    return PANGO_CONTEXT(g_object_ref(measuringContext));
}

// Describes all that decides the shape of a layout, but not the colours, so texts that differ only
// in colour share a key; `draw` adds the colours itself. The key is raw bytes and may contain
// zeros. An attribute newly used by `layout` must be added here, or stale layouts would be found.
std::string TextEngine::layoutKey(const AttributedString& text, double width, LineBreakMode mode,
                                  int maxLines) {
    std::string key;
    addValue(key, width);
    addValue(key, mode);
    addValue(key, maxLines);
    for (const auto& run : text.runs()) {
        addText(key, run.text);
        const Font font = run.attributes.font.value_or(Font());
        addText(key, font.family());
        addValue(key, font.pointSize());
        addValue(key, font.weight());
        // The flags tell a missing weight axis from one of value 0, and say whether paragraph
        // values follow, so the bytes cannot be read in two ways.
        const bool flags[] = {font.isSystemFont(),          font.hasMonospacedDigits(),
                              FontAccess::monospaced(font), font.weightAxis().has_value(),
                              run.attributes.underline,     run.attributes.paragraph.has_value()};
        addBytes(key, flags, sizeof flags);
        addValue(key, font.weightAxis().value_or(0));
        if (const auto& p = run.attributes.paragraph) {
            addValue(key, p->alignment);
            addValue(key, p->firstLineHeadIndent);
            addValue(key, p->headIndent);
            addValue(key, p->lineSpacing);
            addValue(key, p->paragraphSpacing);
            addValue(key, p->tabStops.size());
            addBytes(key, p->tabStops.data(), p->tabStops.size() * sizeof(double));
        }
    }
    return key;
}

// The caller frees the result. Family and variation strings are copied by Pango, so the local
// string may go out of scope.
PangoFontDescription* TextEngine::describe(const Font& font) {
    PangoFontDescription* d = pango_font_description_new();
    if (font.isSystemFont())
        pango_font_description_set_family(d, FontAccess::monospaced(font) ? monospacedFamily : systemFamily);
    else
        pango_font_description_set_family(d, font.family().c_str());
    // An absolute size is not scaled by the screen's resolution: size 13 is 13 × 1024 = 13312
    // Pango units.
    pango_font_description_set_absolute_size(d, font.pointSize() * PANGO_SCALE);
    pango_font_description_set_weight(d, PangoWeight(int(font.weight())));
    if (auto axis = font.weightAxis()) {
        std::string variations = "wght=" + std::to_string(int(std::lround(*axis)));
        pango_font_description_set_variations(d, variations.c_str());
    }
    return d;
}

// Builds a new layout that the caller must unref. A negative width means no limit. The colours are
// fixed in the layout for the given appearance. The left margin is not part of it: the text is
// only made narrower, and whoever draws it moves it right by the same amount, as `draw` does.
PangoLayout* TextEngine::layout(PangoContext* context, const AttributedString& text, double width,
                                LineBreakMode mode, int maxLines, Appearance appearance) {
    PangoLayout* layout = pango_layout_new(context);
    std::string s = text.string();
    pango_layout_set_text(layout, s.c_str(), int(s.size()));
    PangoAttrList* list = pango_attr_list_new();
    addRunAttributes(list, text, appearance);
    pango_layout_set_attributes(layout, list);
    pango_attr_list_unref(list);

    // The first run's font decides the layout's default line height for empty text.
    Font first = text.runs().empty() ? Font() : text.runs().front().attributes.font.value_or(Font());
    PangoFontDescription* base = describe(first);
    pango_layout_set_font_description(layout, base);
    pango_font_description_free(base);

    ParagraphStyle paragraph = text.paragraphStyle().value_or(ParagraphStyle{});
    // The smaller indent becomes the margin and the difference goes to Pango. With a first line at
    // 20 and the rest at 8, the margin is 8 and the indent 12; with 0 and 16, the margin is 0 and
    // the indent -16, which Pango applies to the lines after the first.
    double leftMargin = std::min(paragraph.firstLineHeadIndent, paragraph.headIndent);
    double usable = width < 0 ? -1 : std::max(0.0, width - leftMargin);
    pango_layout_set_indent(layout,
                            int((paragraph.firstLineHeadIndent - paragraph.headIndent) * PANGO_SCALE));
    switch (paragraph.alignment) {
        case TextAlignment::center:
            pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
            break;
        case TextAlignment::right:
            pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
            break;
        case TextAlignment::justified:
            pango_layout_set_justify(layout, TRUE);
            break;
        default:
            pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
    }
    if (!paragraph.tabStops.empty()) {
        // TRUE means that positions are in pixels, so the stops are not multiplied by
        // `PANGO_SCALE`.
        PangoTabArray* tabs = pango_tab_array_new(int(paragraph.tabStops.size()), TRUE);
        for (size_t i = 0; i < paragraph.tabStops.size(); ++i)
            pango_tab_array_set_tab(tabs, int(i), PANGO_TAB_LEFT, int(std::lround(paragraph.tabStops[i])));
        pango_layout_set_tabs(layout, tabs);
        pango_tab_array_free(tabs);
    }
    if (paragraph.lineSpacing > 0)
        pango_layout_set_spacing(layout, int(paragraph.lineSpacing * PANGO_SCALE));

    bool wraps = mode == LineBreakMode::byWordWrapping || mode == LineBreakMode::byCharWrapping;
    if (usable >= 0 && wraps) {
        pango_layout_set_width(layout, int(usable * PANGO_SCALE));
        // Word wrapping still breaks inside a word that is too long for a line of its own, so text
        // does not run past the width.
        pango_layout_set_wrap(layout,
                              mode == LineBreakMode::byCharWrapping ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        if (maxLines > 0) {
            // A negative height is a number of lines, -2 meaning two, and Pango counts it for each
            // paragraph. It works only together with a width and an ellipsis mode, hence the next
            // call.
            pango_layout_set_height(layout, -maxLines);
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        }
    } else if (usable >= 0 && mode != LineBreakMode::byClipping) {
        // Truncating modes give one line with an ellipsis. Single paragraph mode stops a newline
        // in the text from starting a second line.
        pango_layout_set_width(layout, int(usable * PANGO_SCALE));
        pango_layout_set_ellipsize(layout, mode == LineBreakMode::byTruncatingHead ? PANGO_ELLIPSIZE_START
                                           : mode == LineBreakMode::byTruncatingMiddle
                                               ? PANGO_ELLIPSIZE_MIDDLE
                                               : PANGO_ELLIPSIZE_END);
        pango_layout_set_single_paragraph_mode(layout, TRUE);
    } else if (!wraps) {
        // Reached by clipping, and by truncation without a width. No width is set, so the line
        // keeps its full length; cutting it off is left to the clip in `draw`.
        pango_layout_set_single_paragraph_mode(layout, TRUE);
    }
    return layout;
}

// `rect` gives the wrapping width and the position. Its height is used for centring and clipping,
// not to limit the number of lines.
void TextEngine::draw(cairo_t* cr, const AttributedString& text, const Rect& rect,
                      const TextDrawOptions& options, Appearance appearance) {
    DrawnLayouts& drawnCache = drawnLayouts();
    int contextIndex = 0;
    // Must come before the lookup, since it may empty the cache.
    PangoContext* context = drawnCache.context(cr, contextIndex);
    // The layout's key: what decides its shape, the colours it is drawn in and its context.
    std::string key = layoutKey(text, rect.width(), options.lineBreakMode, options.maximumLines);
    // A layout belongs to the context it was made with, so the same text at another scale needs an
    // entry of its own.
    addValue(key, contextIndex);
    for (const auto& run : text.runs()) {
        const RGBA c = run.attributes.color.value_or(Color::label()).resolved(appearance);
        // Resolved colours are used, so light and dark appearance get separate layouts wherever
        // their colours differ.
        addValue(key, c);
    }
    PangoLayout* l = drawnCache.find(key);
    if (l) {
        // On both paths this function holds one reference besides the cache's, which the unref at
        // the end gives back.
        g_object_ref(l);
    } else {
        l = layout(context, text, rect.width(), options.lineBreakMode, options.maximumLines, appearance);
        drawnCache.add(std::move(key), l);
    }
    ParagraphStyle paragraph = text.paragraphStyle().value_or(ParagraphStyle{});
    double leftMargin = std::min(paragraph.firstLineHeadIndent, paragraph.headIndent);
    PangoRectangle logical;
    pango_layout_get_extents(l, nullptr, &logical);
    // Extents are in Pango units, 1024 to one. A text 16 high in a rectangle 24 high starts 4
    // below its top; a taller text sticks out equally above and below.
    double h = double(logical.height) / PANGO_SCALE;
    double y = rect.minY();
    if (options.verticallyCentred)
        y += (rect.height() - h) / 2;
    // Save and restore keep the clip from affecting later drawing.
    cairo_save(cr);
    if (options.clipsToRect) {
        cairo_rectangle(cr, rect.minX(), rect.minY(), rect.width(), rect.height());
        cairo_clip(cr);
    }
    cairo_move_to(cr, rect.minX() + leftMargin, y);
    pango_cairo_show_layout(cr, l);
    cairo_restore(cr);
    g_object_unref(l);
}

bool TextEngine::registerFile(const std::string& path) {
    // Called for its effect: Fontconfig must be initialised before its current configuration is
    // used below.
    fontMap();
    static std::set<std::string> registered;
    auto gone = [](const std::string& file) {
        std::error_code ec;
        return !std::filesystem::exists(file, ec);
    };
    // A known file that still exists costs nothing more and leaves the caches alone.
    if (registered.count(path) && !gone(path))
        return true;
    // Fonts whose files are gone (a bundle that was removed) are dropped, so that a family
    // registered again from another file is drawn from that one.
    if (std::any_of(registered.begin(), registered.end(), gone)) {
        // Fontconfig can only drop all application fonts at once, so the files still present are
        // added again afterwards.
        FcConfigAppFontClear(FcConfigGetCurrent());
        std::erase_if(registered, gone);
        for (const auto& file : registered)
            FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(file.c_str()));
    }
    if (!FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(path.c_str())))
        return false;
    registered.insert(path);
    // Pango keeps its own font lists and has to be told of the change. Raising `generation` then
    // does the same for the layouts kept here.
    pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(fontMap()));
    ++generation;
    return true;
}

uint64_t TextEngine::fontGeneration() {
    return generation;
}

// Finds only fonts already registered, and `path` must be spelled exactly as it was then;
// otherwise the result is empty. The first family name of each face is used, and a name shared by
// several faces, such as regular and bold, is listed once.
std::vector<std::string> TextEngine::familiesInFile(const std::string& path) {
    std::vector<std::string> families;
    FcFontSet* set = FcConfigGetFonts(FcConfigGetCurrent(), FcSetApplication);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        FcChar8* family = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
            path != reinterpret_cast<const char*>(file) ||
            FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch)
            continue;
        std::string name = reinterpret_cast<const char*>(family);
        if (std::find(families.begin(), families.end(), name) == families.end())
            families.push_back(name);
    }
    return families;
}

// The comparison is exact, including upper and lower case.
bool TextEngine::hasFamily(const std::string& family) {
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(fontMap(), &families, &count);
    bool found = false;
    for (int i = 0; i < count && !found; ++i)
        found = family == pango_font_family_get_name(families[i]);
    // Only the array is freed; the families belong to the font map.
    g_free(families);
    return found;
}

}  // namespace mac::sim

// Fontconfig keeps its configuration and pattern caches for the life of the process and gives
// them back only in FcFini, which must not run while any font may still be in use. The leak
// checker of sanitizer builds is told so.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
