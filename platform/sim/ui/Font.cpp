#include "platform/ui/Font.h"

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

std::optional<Font> Font::named(const std::string& family, double size, std::optional<double> weightAxis) {
    if (!sim::TextEngine::hasFamily(family))
        return std::nullopt;
    Font f;
    f.family_ = family;
    f.system_ = false;
    f.size_ = size;
    f.weightAxis_ = weightAxis;
    if (weightAxis)
        f.weight_ = FontWeight(std::clamp(int(*weightAxis / 100 + 0.5) * 100, 100, 900));
    return f;
}

bool Font::registerFile(const std::string& path) {
    return sim::TextEngine::registerFile(path);
}

Font Font::withSize(double size) const {
    Font f = *this;
    f.size_ = size;
    return f;
}

Font Font::withWeight(FontWeight weight) const {
    Font f = *this;
    f.weight_ = weight;
    if (f.weightAxis_)
        f.weightAxis_ = double(int(weight));
    return f;
}

namespace {

PangoFontMetrics* metricsOf(const Font& font) {
    PangoContext* context = sim::TextEngine::newContext();
    PangoFontDescription* d = sim::TextEngine::describe(font);
    PangoFontMetrics* m = pango_context_get_metrics(context, d, nullptr);
    pango_font_description_free(d);
    g_object_unref(context);
    return m;
}

}  // namespace

double Font::ascender() const {
    PangoFontMetrics* m = metricsOf(*this);
    double v = double(pango_font_metrics_get_ascent(m)) / PANGO_SCALE;
    pango_font_metrics_unref(m);
    return v;
}

double Font::descender() const {
    PangoFontMetrics* m = metricsOf(*this);
    double v = double(pango_font_metrics_get_descent(m)) / PANGO_SCALE;
    pango_font_metrics_unref(m);
    return v;
}

double Font::lineHeight() const {
    PangoFontMetrics* m = metricsOf(*this);
    int h = pango_font_metrics_get_height(m);
    double v =
        h > 0 ? double(h) / PANGO_SCALE
              : double(pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) / PANGO_SCALE;
    pango_font_metrics_unref(m);
    return v;
}

}  // namespace mac
