#include "platform/ui/AttributedString.h"

namespace mac {

AttributedString::AttributedString(std::string text, TextAttributes attributes) {
    append(std::move(text), std::move(attributes));
}

void AttributedString::append(std::string text, TextAttributes attributes) {
    if (!text.empty())
        runs_.push_back({std::move(text), std::move(attributes)});
}

void AttributedString::append(const AttributedString& other) {
    runs_.insert(runs_.end(), other.runs_.begin(), other.runs_.end());
}

std::string AttributedString::string() const {
    std::string s;
    for (auto& r : runs_)
        s += r.text;
    return s;
}

bool AttributedString::empty() const {
    return runs_.empty();
}

std::optional<ParagraphStyle> AttributedString::paragraphStyle() const {
    for (auto& r : runs_)
        if (r.attributes.paragraph)
            return r.attributes.paragraph;
    return std::nullopt;
}

AttributedString AttributedString::withDefaults(const Font& font, const Color& color) const {
    AttributedString out = *this;
    for (auto& r : out.runs_) {
        if (!r.attributes.font)
            r.attributes.font = font;
        if (!r.attributes.color)
            r.attributes.color = color;
    }
    return out;
}

}  // namespace mac

#include "platform/sim/ui/TextEngine.h"

namespace mac {

Size AttributedString::size() const {
    return layout(-1, LineBreakMode::byClipping).size;
}

AttributedString::Layout AttributedString::layout(double width, LineBreakMode mode, int maxLines) const {
    PangoContext* context = sim::TextEngine::newContext();
    PangoLayout* l = sim::TextEngine::layout(context, *this, width, mode, maxLines, Appearance::aqua);
    PangoRectangle logical;
    pango_layout_get_extents(l, nullptr, &logical);
    Layout out;
    ParagraphStyle paragraph = paragraphStyle().value_or(ParagraphStyle{});
    double leftMargin = std::min(paragraph.firstLineHeadIndent, paragraph.headIndent);
    out.size = {double(logical.x + logical.width) / PANGO_SCALE + leftMargin,
                double(logical.height) / PANGO_SCALE};
    out.lines = pango_layout_get_line_count(l);
    out.truncated = pango_layout_is_ellipsized(l);
    if (mode == LineBreakMode::byClipping && width >= 0)
        out.truncated = out.size.width > width + 0.5;
    if (empty())
        out.lines = 0;
    g_object_unref(l);
    g_object_unref(context);
    return out;
}

}  // namespace mac
