/*
 * Holds text as a list of runs, each a string with its own attributes, and measures it through
 * Pango. Every measurement goes through layout(), which first looks in one shared cache under a
 * key made from the text, width, mode and line limit, and builds a Pango layout only on a miss. A
 * run without a font or colour stays so until withDefaults() fills it in on a copy.
 */
#include "platform/ui/AttributedString.h"

namespace mac {

AttributedString::AttributedString(std::string text, TextAttributes attributes) {
    append(std::move(text), std::move(attributes));
}

// Empty text adds no run, which is why empty() can look at the run list alone.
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

// The first run that has a paragraph style decides for the whole text.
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

#include <string>
#include <unordered_map>

#include "platform/sim/ui/TextEngine.h"

namespace mac {

namespace {

// Layouts already made: windows are laid out over and over with the same texts (every
// container asks its labels their size, pages are rebuilt whole), and laying text out costs far
// more than finding it again. Emptied when the fonts change, and when full.
class LayoutCache {
  public:
    static constexpr size_t capacity = 8192;

    // The pointer is good only until the entries are next cleared, which a later find() or add()
    // may do, so layout() copies the result at once.
    const AttributedString::Layout* find(const std::string& key) {
        if (generation_ != sim::TextEngine::fontGeneration()) {
            entries_.clear();
            generation_ = sim::TextEngine::fontGeneration();
        }
        auto it = entries_.find(key);
        return it == entries_.end() ? nullptr : &it->second;
    }
    void add(std::string key, const AttributedString::Layout& layout) {
        if (entries_.size() >= capacity)
            entries_.clear();
        entries_.emplace(std::move(key), layout);
    }

  private:
    std::unordered_map<std::string, AttributedString::Layout> entries_;
    uint64_t generation_ = 0;
};

LayoutCache& layoutCache() {
    static LayoutCache cache;
    return cache;
}

AttributedString::Layout measure(const AttributedString& text, double width, LineBreakMode mode,
                                 int maxLines) {
    PangoContext* context = sim::TextEngine::newContext();
    PangoLayout* l = sim::TextEngine::layout(context, text, width, mode, maxLines, Appearance::aqua);
    PangoRectangle logical;
    pango_layout_get_extents(l, nullptr, &logical);
    AttributedString::Layout out;
    ParagraphStyle paragraph = text.paragraphStyle().value_or(ParagraphStyle{});
    double leftMargin = std::min(paragraph.firstLineHeadIndent, paragraph.headIndent);
    // Pango counts in units of 1/PANGO_SCALE (1024): a logical x of 2048 and width of 102400, with
    // indents of 20 and 10, give 2 + 100 + 10 = 112.
    out.size = {double(logical.x + logical.width) / PANGO_SCALE + leftMargin,
                double(logical.height) / PANGO_SCALE};
    out.lines = pango_layout_get_line_count(l);
    out.truncated = pango_layout_is_ellipsized(l);
    // Clipped text is not ellipsized, so its width is compared instead, with half a point of
    // slack: at width 100, 100.4 fits and 100.6 counts as truncated.
    if (mode == LineBreakMode::byClipping && width >= 0)
        out.truncated = out.size.width > width + 0.5;
    // Pango reports one line even for empty text.
    if (text.empty())
        out.lines = 0;
    g_object_unref(l);
    g_object_unref(context);
    return out;
}

}  // namespace

// A negative width means no limit, so this is the text's natural size.
Size AttributedString::size() const {
    return layout(-1, LineBreakMode::byClipping).size;
}

AttributedString::Layout AttributedString::layout(double width, LineBreakMode mode, int maxLines) const {
    std::string key = sim::TextEngine::layoutKey(*this, width, mode, maxLines);
    LayoutCache& cache = layoutCache();
    if (const Layout* known = cache.find(key))
        return *known;
    const Layout out = measure(*this, width, mode, maxLines);
    cache.add(std::move(key), out);
    return out;
}

}  // namespace mac
