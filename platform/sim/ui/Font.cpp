/*
 * Describes fonts as small values and measures them through Pango. The factories fill in a
 * description and the with functions return changed copies, so a font in use elsewhere is not
 * altered. Family lookup and font files are left to the text engine, and the three metric getters
 * share one cache that lives as long as the process.
 */
#include "platform/ui/Font.h"

#include <map>
#include <tuple>

#include "platform/sim/ui/TextEngine.h"

namespace mac {

Font Font::system(double size, FontWeight weight) {
    Font f;
    f.size_ = size;
    f.weight_ = weight;
    return f;
}

Font Font::monospacedDigitSystem(double size, FontWeight weight) {
    Font f = system(size, weight);
    f.monospacedDigits_ = true;
    return f;
}

Font Font::monospaced(double size, FontWeight weight) {
    Font f = system(size, weight);
    f.monospaced_ = true;
    f.family_ = "System Monospaced";
    return f;
}

// Gives nullopt for a family the text engine does not know, so the caller chooses the fallback.
std::optional<Font> Font::named(const std::string& family, double size, std::optional<double> weightAxis) {
    if (!sim::TextEngine::hasFamily(family))
        return std::nullopt;
    Font f;
    f.family_ = family;
    f.system_ = false;
    f.size_ = size;
    f.weightAxis_ = weightAxis;
    // The axis value is rounded to the nearest hundred and kept within 100 to 900: 449 gives 400,
    // 450 gives 500 and 950 gives 900.
    if (weightAxis)
        f.weight_ = FontWeight(std::clamp(int(*weightAxis / 100 + 0.5) * 100, 100, 900));
    return f;
}

bool Font::registerFile(const std::string& path) {
    return sim::TextEngine::registerFile(path);
}

std::vector<std::string> Font::familiesInFile(const std::string& path) {
    return sim::TextEngine::familiesInFile(path);
}

Font Font::withSize(double size) const {
    Font f = *this;
    f.size_ = size;
    return f;
}

Font Font::withWeight(FontWeight weight) const {
    Font f = *this;
    f.weight_ = weight;
    // A font with a weight axis needs the axis moved too, or it would keep its old value beside
    // the new weight. One without an axis stays without.
    if (f.weightAxis_)
        f.weightAxis_ = double(int(weight));
    return f;
}

namespace {

struct Metrics {
    double ascent = 0;
    double descent = 0;
    double height = 0;
};

// Metrics by font, measured once: layout asks for them often.
Metrics metricsOf(const Font& font) {
    static std::map<std::tuple<std::string, double, int, double, bool>, Metrics> cache;
    // In the key, -1 stands for a font with no weight axis.
    auto key = std::make_tuple(font.family(), font.pointSize(), int(font.weight()),
                               font.weightAxis().value_or(-1), FontAccess::monospaced(font));
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    PangoContext* context = sim::TextEngine::newContext();
    PangoFontDescription* d = sim::TextEngine::describe(font);
    PangoFontMetrics* m = pango_context_get_metrics(context, d, nullptr);
    Metrics out;
    // Pango counts in units of 1/PANGO_SCALE, so the figures are divided back to fractional sizes.
    out.ascent = double(pango_font_metrics_get_ascent(m)) / PANGO_SCALE;
    out.descent = double(pango_font_metrics_get_descent(m)) / PANGO_SCALE;
    int h = pango_font_metrics_get_height(m);
    // Pango reports a height of 0 when the line height is not known; ascent plus descent then
    // stands in.
    out.height = h > 0 ? double(h) / PANGO_SCALE : out.ascent + out.descent;
    pango_font_metrics_unref(m);
    pango_font_description_free(d);
    g_object_unref(context);
    cache.emplace(key, out);
    return out;
}

}  // namespace

double Font::ascender() const {
    return metricsOf(*this).ascent;
}

double Font::descender() const {
    return metricsOf(*this).descent;
}

double Font::lineHeight() const {
    return metricsOf(*this).height;
}

}  // namespace mac
