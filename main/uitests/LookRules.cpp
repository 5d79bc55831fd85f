#include "main/uitests/LookRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "main/blocks/WindowPalette.h"
#include "main/core/look/BrandFont.h"
#include "main/uitests/ExplorerLog.h"
#include "main/uitests/WindowChecks.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"

namespace cv {

namespace {

std::string lookRatioText(double ratio) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f:1", ratio);
    return buffer;
}

std::string lookPointsText(double points) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f", points);
    return buffer;
}

bool lookSameColour(const mac::RGBA& a, const mac::RGBA& b) {
    return std::abs(a.r - b.r) < 0.01 && std::abs(a.g - b.g) < 0.01 && std::abs(a.b - b.b) < 0.01 &&
           std::abs(a.a - b.a) < 0.01;
}

bool lookEnabled(const mac::View& view) {
    for (const mac::View* v = &view; v; v = v->superview())
        if (auto* control = dynamic_cast<const mac::Control*>(v); control && !control->isEnabled())
            return false;
    return true;
}

// The rectangle holding the pixels of `box` for which `holds(x, y)` (pixels, top-left origin);
// empty when there is none.
template <class Holds>
mac::Rect lookBoundsWhere(const LookRules::PixelBox& box, Holds&& holds) {
    int x0 = box.x1, y0 = box.y1, x1 = -1, y1 = -1;
    box.forEach([&](int x, int y) {
        if (!holds(x, y))
            return;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    });
    if (x1 < 0)
        return {};
    return {double(x0), double(y0), double(x1 - x0 + 1), double(y1 - y0 + 1)};
}

// The rectangle holding every pixel of the picture with visible ink (pixels, top-left origin);
// empty when there is none.
mac::Rect lookInkBox(const mac::Bitmap& picture) {
    return lookBoundsWhere(LookRules::PixelBox{0, 0, picture.width(), picture.height()},
                           [&](int x, int y) { return picture.pixel(x, y).a > 0.1; });
}

// Whether a view draws something a person sees in its frame.
bool lookDraws(mac::View& view) {
    if (view.isHiddenOrHasHiddenAncestor())
        return false;
    if (auto* field = dynamic_cast<mac::TextField*>(&view))
        return !field->stringValue().empty() || field->isBezeled() || field->drawsBackground();
    if (auto* image = dynamic_cast<mac::ImageView*>(&view))
        return !image->image().empty();
    if (dynamic_cast<mac::Control*>(&view))
        return true;
    const mac::Layer* layer = view.layer();
    return layer && layer->backgroundColor && layer->backgroundColor->a > 0.05;
}

// The views drawn inside `root` (not `root` itself).
std::vector<mac::View*> lookContent(mac::View& root) {
    std::vector<mac::View*> out;
    for (mac::View* view : WindowChecks::allViews(&root))
        if (view != &root && lookDraws(*view))
            out.push_back(view);
    return out;
}

mac::Rect lookInWindow(const mac::View& view) {
    return view.convertTo(view.bounds(), nullptr);
}

bool lookCovers(const mac::Rect& a, const mac::Rect& b) {
    const mac::Rect overlap = a.intersection(b);
    return overlap.width() > 1 && overlap.height() > 1;
}

// The first view drawn on top of `view` (a later sibling of it or of an ancestor, or what lies
// inside one) whose frame covers `ink`, window coordinates.
mac::View* lookOnTop(const mac::View& view, const mac::Rect& ink) {
    const mac::View* node = &view;
    for (mac::View* parent = view.superview(); parent; node = parent, parent = parent->superview()) {
        // Within a scroll view what lies over its document is a scroll away.
        if (dynamic_cast<const mac::ScrollView*>(parent) ||
            (parent->superview() && dynamic_cast<const mac::ScrollView*>(parent->superview())))
            break;
        const auto& siblings = parent->subviews();
        auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& s) { return s.get() == node; });
        if (it == siblings.end())
            continue;
        for (++it; it != siblings.end(); ++it) {
            for (mac::View* drawn : WindowChecks::allViews(it->get()))
                if (lookDraws(*drawn) && lookCovers(lookInWindow(*drawn), ink))
                    return drawn;
        }
    }
    return nullptr;
}

bool lookInside(const mac::Rect& inner, const mac::Rect& outer) {
    return inner.minX() >= outer.minX() - 1 && inner.maxX() <= outer.maxX() + 1 &&
           inner.minY() >= outer.minY() - 1 && inner.maxY() <= outer.maxY() + 1;
}

bool lookTruncates(mac::LineBreakMode mode) {
    return mode == mac::LineBreakMode::byTruncatingHead || mode == mac::LineBreakMode::byTruncatingTail ||
           mode == mac::LineBreakMode::byTruncatingMiddle;
}

// Draws a label's text where and as the label draws it, in opaque black, without the label's
// clip: its own view, with a margin of `lookInkMargin` round the label's place.
constexpr double lookInkMargin = 24;

class LookTextInk : public mac::View {
  public:
    LookTextInk(mac::AttributedString text, mac::Rect rect, mac::TextDrawOptions options)
        : text_(std::move(text)), rect_(rect), options_(options) {
        setFlipped(true);
    }
    void draw(mac::GraphicsContext& context, const mac::Rect&) override {
        context.drawText(text_, rect_, options_);
    }

  private:
    mac::AttributedString text_;
    mac::Rect rect_;
    mac::TextDrawOptions options_;
};

// The ink of a label's text, window coordinates: drawn by the label's own rectangle and
// options (so its alignment and origin hold) but unclipped; with every line when `whole`,
// else as many lines as the label shows (with its "…" when it shortens).
mac::Rect lookInk(mac::TextField& field, bool whole) {
    const mac::Rect b = field.bounds();
    const mac::Rect title = field.titleRect();
    mac::TextDrawOptions options = field.titleDrawOptions();
    options.clipsToRect = false;
    if (whole && field.wraps())
        options.maximumLines = 0;
    // The text as the label draws it, every run in opaque black so faint text shows its ink.
    mac::AttributedString text;
    const mac::AttributedString drawn = field.attributedStringValue();
    for (auto run : drawn.runs()) {
        run.attributes.color = mac::Color::black();
        text.append(run.text, run.attributes);
    }
    // Room for what the label would draw past its edges: to the right for one clipped line,
    // below for more lines.
    const mac::Size natural = drawn.size();
    double height = std::max(b.height(), natural.height);
    if (options.maximumLines != 1)
        height = std::max(
            height, drawn.layout(std::max(1.0, title.width()), options.lineBreakMode, options.maximumLines)
                        .size.height);
    const mac::Size size{b.width() + natural.width + 2 * lookInkMargin, height + 2 * lookInkMargin + 8};
    // The title's place measured from the label's top left, as the drawing runs downwards.
    const double titleTop = field.isFlipped() ? title.minY() - b.minY() : b.maxY() - title.maxY();
    const mac::Rect place{lookInkMargin + title.minX() - b.minX(), lookInkMargin + titleTop, title.width(),
                          title.height()};
    LookTextInk ink(text, place, options);
    const mac::Rect pixels = lookInkBox(mac::renderViewClear(ink, size, 2));
    if (pixels.isEmpty())
        return {};
    // Back to the label's coordinates, then the window's.
    const double x = b.minX() + pixels.minX() / 2 - lookInkMargin;
    const double fromTop = pixels.minY() / 2 - lookInkMargin;
    const double h = pixels.height() / 2;
    const double y = field.isFlipped() ? b.minY() + fromTop : b.maxY() - fromTop - h;
    return field.convertTo(mac::Rect{x, y, pixels.width() / 2, h}, nullptr);
}

// A row, tile or card by its first text, else as the explorer names any view.
std::string lookName(mac::View& view) {
    for (mac::View* inside : WindowChecks::allViews(&view))
        if (auto* field = dynamic_cast<mac::TextField*>(inside); field && !field->stringValue().empty())
            return WindowChecks::shortened(field->stringValue(), 50);
    return WindowChecks::label(view);
}

// The wordmark keeps its brand colours whatever is behind it.
bool lookIsWordmark(const mac::TextField& field) {
    const mac::RGBA blue = BrandFont::corvalenBlue().resolved();
    // The text is a copy: it must outlive the loop over its runs.
    const mac::AttributedString text = field.attributedStringValue();
    for (const auto& run : text.runs())
        if (run.attributes.color && lookSameColour(run.attributes.color->resolved(), blue))
            return true;
    return false;
}

// A colour as 8-bit red, green and blue, for counting colours.
uint32_t lookColourKey(const mac::RGBA& c) {
    return uint32_t(std::lround(c.r * 255)) << 16 | uint32_t(std::lround(c.g * 255)) << 8 |
           uint32_t(std::lround(c.b * 255));
}

// A pixel of the picture laid over an opaque backdrop.
mac::RGBA lookPixelOver(const mac::Bitmap& picture, int x, int y, const mac::RGBA& backdrop) {
    const mac::RGBA p = picture.pixel(x, y);
    return {p.r * p.a + backdrop.r * (1 - p.a), p.g * p.a + backdrop.g * (1 - p.a),
            p.b * p.a + backdrop.b * (1 - p.a), 1};
}

// The distinct pixel values of a box, each with the first place it shows and how often it does. A
// text's area holds a few hundred distinct values among many thousand pixels: each value is
// blended and measured once.
struct LookPixelValue {
    int x, y, count;
};
using LookPixelValues = std::unordered_map<uint32_t, LookPixelValue>;

LookPixelValues lookPixelValues(const mac::Bitmap& picture, const LookRules::PixelBox& box) {
    LookPixelValues values;
    const uint32_t* pixels = picture.data();
    box.forEach([&](int x, int y) {
        ++values.try_emplace(pixels[size_t(y) * size_t(picture.width()) + size_t(x)], LookPixelValue{x, y, 0})
              .first->second.count;
    });
    return values;
}

// The commonest colour among the values laid over `backdrop`, as a colour key; of colours as
// common, the smallest key. `values` is not empty.
uint32_t lookCommonest(const mac::Bitmap& picture, const LookPixelValues& values, const mac::RGBA& backdrop) {
    std::map<uint32_t, int> counts;
    for (const auto& [value, where] : values)
        counts[lookColourKey(lookPixelOver(picture, where.x, where.y, backdrop))] += where.count;
    return std::max_element(counts.begin(), counts.end(),
                            [](auto& a, auto& b) { return a.second < b.second; })
        ->first;
}

// The pixels of `area` (pixels, top-left origin) that differ from its commonest colour, laid
// over white: their bounding box, empty when there are none.
mac::Rect lookInkAgainstBackground(const mac::Bitmap& picture, const mac::Rect& area) {
    const mac::RGBA white{1, 1, 1, 1};
    const LookRules::PixelBox box = LookRules::pixelBox(picture, area);
    const LookPixelValues values = lookPixelValues(picture, box);
    if (values.empty())
        return {};
    const uint32_t common = lookCommonest(picture, values, white);
    std::unordered_set<uint32_t> ink;
    for (const auto& [value, where] : values) {
        const uint32_t c = lookColourKey(lookPixelOver(picture, where.x, where.y, white));
        const int dr = std::abs(int(c >> 16 & 0xff) - int(common >> 16 & 0xff));
        const int dg = std::abs(int(c >> 8 & 0xff) - int(common >> 8 & 0xff));
        const int db = std::abs(int(c & 0xff) - int(common & 0xff));
        if (std::max({dr, dg, db}) > 24)
            ink.insert(value);
    }
    if (ink.empty())
        return {};
    const uint32_t* pixels = picture.data();
    return lookBoundsWhere(box, [&](int x, int y) {
        return ink.contains(pixels[size_t(y) * size_t(picture.width()) + size_t(x)]);
    });
}

}  // namespace

double LookRules::contrastRatio(const mac::RGBA& a, const mac::RGBA& b) {
    auto luminance = [](const mac::RGBA& c) {
        auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

LookRules::PixelBox LookRules::pixelBox(const mac::Bitmap& picture, const mac::Rect& area) {
    return {std::max(0, int(std::floor(area.minX()))), std::max(0, int(std::floor(area.minY()))),
            std::min(picture.width(), int(std::ceil(area.maxX()))),
            std::min(picture.height(), int(std::ceil(area.maxY())))};
}

double LookRules::inkContrast(const mac::Bitmap& picture, const mac::Rect& area, const mac::RGBA& backdrop) {
    const LookPixelValues values = lookPixelValues(picture, pixelBox(picture, area));
    if (values.empty())
        return 21;
    const uint32_t common = lookCommonest(picture, values, backdrop);
    const mac::RGBA background{((common >> 16) & 0xff) / 255.0, ((common >> 8) & 0xff) / 255.0,
                               (common & 0xff) / 255.0, 1};
    double best = 1;
    for (const auto& [value, where] : values)
        best = std::max(best, contrastRatio(lookPixelOver(picture, where.x, where.y, backdrop), background));
    return best;
}

mac::Rect LookRules::pixelRect(const mac::Rect& r, const mac::Window& window, double scale) {
    return {r.minX() * scale, (window.frame().height() - r.maxY()) * scale, r.width() * scale,
            r.height() * scale};
}

mac::Rect LookRules::visibleRect(const mac::View& view, bool scrolled) {
    mac::Rect r = lookInWindow(view);
    for (const mac::View* parent = view.superview(); parent; parent = parent->superview()) {
        // What a scroll view hides is a scroll away: only its document's bounds count.
        if (!scrolled && (dynamic_cast<const mac::ScrollView*>(parent) ||
                          (parent->superview() && dynamic_cast<const mac::ScrollView*>(parent->superview()))))
            break;
        r = r.intersection(lookInWindow(*parent));
    }
    return r;
}

double LookRules::contrastOn(const mac::Window& window, const mac::Bitmap& picture,
                             const mac::Rect& inWindow) const {
    const mac::Rect area = pixelRect(inWindow, window);
    const bool seeThrough = !window.isOpaque() || window.backgroundColor().resolved().a < 1;
    if (!seeThrough)
        return inkContrast(picture, area, {1, 1, 1, 1});
    return std::min(inkContrast(picture, area, {1, 1, 1, 1}), inkContrast(picture, area, {0, 0, 0, 1}));
}

mac::RGBA LookRules::commonestColour(const mac::Bitmap& picture, const mac::Rect& area,
                                     const mac::RGBA& backdrop) {
    const LookPixelValues values = lookPixelValues(picture, pixelBox(picture, area));
    if (values.empty())
        return backdrop;
    const uint32_t common = lookCommonest(picture, values, backdrop);
    return {((common >> 16) & 0xff) / 255.0, ((common >> 8) & 0xff) / 255.0, (common & 0xff) / 255.0, 1};
}

double LookRules::coloursContrastOn(const mac::Window& window, const mac::Bitmap& picture,
                                    const mac::Rect& inWindow, const std::vector<mac::RGBA>& colours) const {
    const mac::Rect area = pixelRect(inWindow, window);
    const bool seeThrough = !window.isOpaque() || window.backgroundColor().resolved().a < 1;
    double worst = 21;
    for (const mac::RGBA& backdrop : {mac::RGBA{1, 1, 1, 1}, mac::RGBA{0, 0, 0, 1}}) {
        const mac::RGBA ground = commonestColour(picture, area, backdrop);
        for (const mac::RGBA& c : colours) {
            const mac::RGBA over{c.r * c.a + ground.r * (1 - c.a), c.g * c.a + ground.g * (1 - c.a),
                                 c.b * c.a + ground.b * (1 - c.a), 1};
            worst = std::min(worst, contrastRatio(over, ground));
        }
        if (!seeThrough)
            break;
    }
    return worst;
}

void LookRules::check(mac::Window& window, const std::string& page) {
    if (!window.contentView() || !window.isVisible())
        return;
    window.layoutIfNeeded();
    const mac::Bitmap picture = mac::renderWindow(window, 2);
    if (picture.empty())
        return;
    textRules(window, picture, page);
    glyphRules(window, picture, page);
    fillRules(window, picture, page);
    menuRules(window, picture, page);
    siblingRules(window, page);
}

void LookRules::menuRules(mac::Window& window, const mac::Bitmap& picture, const std::string& page) {
    const double scale = 2;
    for (mac::View* view : WindowChecks::allViews(window.contentView())) {
        if (view->accessibilityRole() != "AXMenuItem" || !view->isAccessibilityElement() ||
            view->isHiddenOrHasHiddenAncestor())
            continue;
        const std::string name = WindowChecks::shortened(view->accessibilityLabel(), 60);
        const mac::Rect row = lookInWindow(*view);
        // Within the row less its outer point, where a window's own edge may be drawn.
        const mac::Rect area = pixelRect(row, window, scale);
        const mac::Rect ink = lookInkAgainstBackground(
            picture, {area.minX() + scale, area.minY(), area.width() - 2 * scale, area.height()});
        if (ink.isEmpty())
            continue;
        // Icons, marks and titles sit inside the row's selection highlight, which is inset from
        // the menu's edges.
        const double left = (ink.minX() - area.minX()) / scale, right = (area.maxX() - ink.maxX()) / scale;
        if (left < menuHighlightInset - 0.5 || right < menuHighlightInset - 0.5) {
            log_.fail(page, "menu item draws past its highlight: \"" + name + "\" (" + lookPointsText(left) +
                                " and " + lookPointsText(right) + " points from the edges)");
            continue;
        }
        // The title ends the row's ink; the part of the ink its width takes is measured. A
        // disabled item (a heading) is exempt.
        if (!view->isAccessibilityEnabled() || name.empty())
            continue;
        const double titleWidth = mac::AttributedString(view->accessibilityLabel(),
                                                        {mac::Font::system(mac::Font::systemFontSize())})
                                      .size()
                                      .width *
                                  scale;
        const mac::Rect title{std::max(ink.minX(), ink.maxX() - titleWidth), area.minY(),
                              std::min(ink.width(), titleWidth), area.height()};
        const double ratio =
            std::min(inkContrast(picture, title, {1, 1, 1, 1}), inkContrast(picture, title, {0, 0, 0, 1}));
        if (ratio + 0.05 < 4.5)
            log_.fail(page, "menu item hard to read at " + lookRatioText(ratio) + " (needs 4.5:1): \"" +
                                name + "\"");
    }
}

void LookRules::textRules(mac::Window& window, const mac::Bitmap& picture, const std::string& page) {
    const auto views = WindowChecks::allViews(window.contentView());
    // Texts shown whole somewhere in the window: in a label that fits, or in a tool tip.
    std::set<std::string> whole;
    for (mac::View* view : views) {
        if (!view->toolTip().empty())
            whole.insert(view->toolTip());
        if (auto* field = dynamic_cast<mac::TextField*>(view); field && !field->isTruncated())
            whole.insert(field->stringValue());
    }
    std::set<std::string> reported;
    const mac::Appearance appearance = window.effectiveAppearance();
    for (mac::View* view : views) {
        auto* field = dynamic_cast<mac::TextField*>(view);
        if (!field || field->isEditable() || field->isHiddenOrHasHiddenAncestor())
            continue;
        const std::string text = field->stringValue();
        if (text.empty() || field->bounds().width() <= 4 || field->bounds().height() <= 4)
            continue;
        const std::string shown = WindowChecks::shortened(text, 60);
        const mac::Rect visible = visibleRect(*field);
        const bool marked = field->isTruncated() && lookTruncates(field->lineBreakMode());
        // Cut: the ink of the whole text (or of the shortened text and its "…") leaves the
        // visible space, or something is drawn on top of it.
        const mac::Rect ink = lookInk(*field, !marked);
        if (ink.isEmpty())
            continue;
        if (!lookInside(ink, visible)) {
            if (reported.insert("cut " + text).second)
                log_.fail(page, "text cut off: \"" + shown + "\" (ink " + mac::rectText(ink) + " in " +
                                    mac::rectText(visible) + ")");
            continue;
        }
        if (mac::View* top = lookOnTop(*field, ink)) {
            if (reported.insert("under " + text).second)
                log_.fail(page, "text under " + WindowChecks::label(*top) + ": \"" + shown + "\"");
            continue;
        }
        if (marked && !whole.count(text) && reported.insert("whole " + text).second) {
            bool tipAbove = false;
            for (const mac::View* v = field; v; v = v->superview())
                tipAbove = tipAbove || v->toolTip() == text;
            if (!tipAbove)
                log_.fail(page, "text shortened with … is whole nowhere else: \"" + shown + "\"");
        }

        // Contrast, on the pixels behind the text.
        const mac::RGBA colour = field->textColor().resolved(appearance);
        // Dimmed text (disabled, or drawn see-through) is exempt; placeholders are too, as only
        // fields with text are judged.
        bool dimmed = !lookEnabled(*field);
        for (const mac::View* v = field; v; v = v->superview())
            dimmed = dimmed || v->alphaValue() < 0.9;
        // Only what is in view now can be measured on the picture.
        // With a margin round the ink, so the colour behind the text is the commonest one.
        const mac::Rect inView =
            mac::Rect{ink.minX() - 3, ink.minY() - 3, ink.width() + 6, ink.height() + 6}.intersection(
                visibleRect(*field, true));
        if (dimmed || lookIsWordmark(*field) || inView.width() < 2 || inView.height() < 2)
            continue;
        // Body text of any colour reaches 4.5:1; large text (18 points, or 14 points bold) 3:1.
        auto isLarge = [](const mac::Font& f) {
            return f.pointSize() >= 18 ||
                   (f.pointSize() >= 14 && int(f.weight()) >= int(mac::FontWeight::bold));
        };
        // The text is a copy: it must outlive the loops over its runs.
        const mac::AttributedString styled = field->attributedStringValue();
        bool large = true;
        std::vector<mac::RGBA> colours;
        for (const auto& run : styled.runs()) {
            if (run.text.find_first_not_of(" \n") == std::string::npos)
                continue;
            large = large && isLarge(run.attributes.font.value_or(field->font()));
            const mac::RGBA c = run.attributes.color ? run.attributes.color->resolved(appearance) : colour;
            if (std::none_of(colours.begin(), colours.end(), [&](auto& k) { return lookSameColour(k, c); }))
                colours.push_back(c);
        }
        if (colours.empty())
            continue;
        const double needed = large ? 3 : 4.5;
        // One colour is measured on its ink; a label of several colours (a heading with its date)
        // by each colour over the ground behind the label, so its faintest part is judged.
        double ratio = colours.size() == 1 ? contrastOn(window, picture, inView)
                                           : coloursContrastOn(window, picture, inView, colours);
        // No ink at all where the text is drawn: a live list's row that moved on since the
        // picture, so this measure says nothing.
        if (ratio < 1.05)
            continue;
        if (ratio + 0.05 < needed && reported.insert("contrast " + text).second)
            log_.fail(page, "text hard to read at " + lookRatioText(ratio) + " (needs " +
                                lookRatioText(needed) + "): \"" + shown + "\"");
    }
}

// The place of the symbol a view of Corvalen's own draws (an image view's, or a button's beside
// or instead of its title), in the view's coordinates; empty when it draws none. Pictures that
// are not glyphs (an app's icon, a window's preview) and the platform's own check boxes, radio
// buttons and switches, which draw their own marks, have none.
mac::Rect LookRules::symbolRect(const mac::View& view) {
    auto isGlyph = [](const mac::Picture& picture) {
        return !picture.empty() && (!picture.symbolName().empty() || picture.isTemplate());
    };
    if (auto* image = dynamic_cast<const mac::ImageView*>(&view))
        return isGlyph(image->image()) ? image->imageRect() : mac::Rect{};
    if (auto* button = dynamic_cast<const mac::Button*>(&view))
        return isGlyph(button->image()) ? button->imageRect() : mac::Rect{};
    return {};
}

void LookRules::glyphRules(mac::Window& window, const mac::Bitmap& picture, const std::string& page) {
    for (mac::View* view : WindowChecks::allViews(window.contentView())) {
        if (view->isHiddenOrHasHiddenAncestor() || !lookEnabled(*view))
            continue;
        const mac::Rect place = symbolRect(*view);
        if (place.width() < 1 || place.height() < 1)
            continue;
        // Dimmed symbols (drawn see-through) are exempt, as dimmed text is.
        bool dimmed = false;
        for (const mac::View* v = view; v; v = v->superview())
            dimmed = dimmed || v->alphaValue() < 0.9;
        if (dimmed)
            continue;
        // Only what is in view now can be measured; a sliver of a symbol scrolled under an edge
        // is no symbol a person reads, and its few pixels say nothing of its contrast.
        const mac::Rect whole = view->convertTo(place, nullptr);
        const mac::Rect visible = visibleRect(*view, true);
        const mac::Rect shown = whole.intersection(visible);
        if (shown.width() * shown.height() < whole.width() * whole.height() / 2)
            continue;
        // With a margin round the symbol, so the colour behind it is the commonest one even
        // where the symbol fills its place.
        const mac::Rect area = mac::insetRect(whole, -2, -2).intersection(visible);
        const double ratio = contrastOn(window, picture, area);
        if (ratio + 0.05 < 3)
            log_.fail(page, "symbol hard to see at " + lookRatioText(ratio) +
                                " (needs 3.0:1): " + WindowChecks::label(*view));
    }
}

void LookRules::fillRules(mac::Window& window, const mac::Bitmap& picture, const std::string& page) {
    const bool seeThrough = !window.isOpaque() || window.backgroundColor().resolved().a < 1;
    // The commonest colour of a part of a view, window coordinates; over black too when the
    // window lets the desktop through, the weaker of the two contrasts counting.
    auto contrastBetween = [&](const mac::Rect& a, const mac::Rect& b) {
        double worst = 21;
        for (const mac::RGBA& backdrop : {mac::RGBA{1, 1, 1, 1}, mac::RGBA{0, 0, 0, 1}}) {
            worst = std::min(worst, contrastRatio(commonestColour(picture, pixelRect(a, window), backdrop),
                                                  commonestColour(picture, pixelRect(b, window), backdrop)));
            if (!seeThrough)
                break;
        }
        return worst;
    };
    for (mac::View* view : WindowChecks::allViews(window.contentView())) {
        if (view->isHiddenOrHasHiddenAncestor())
            continue;
        const mac::Rect frame = lookInWindow(*view);
        if (auto* bar = dynamic_cast<mac::ProgressIndicator*>(view)) {
            // The fill shows how far a task has come: it stands out from the rest of the track.
            // A busy bar has no fill, nor has a bar hardly begun or nearly full.
            const double span = bar->maxValue() - bar->minValue();
            const double done = span > 0 ? (bar->doubleValue() - bar->minValue()) / span : 0;
            if (bar->isIndeterminate() || done < 0.1 || done > 0.9 || frame.width() < 40)
                continue;
            const double split = frame.minX() + frame.width() * done;
            const mac::Rect band{frame.minX(), frame.midY() - 1, frame.width(), 2};
            const mac::Rect fill{band.minX() + 3, band.minY(), split - band.minX() - 6, band.height()};
            const mac::Rect track{split + 3, band.minY(), band.maxX() - split - 6, band.height()};
            const double ratio = contrastBetween(fill, track);
            if (ratio + 0.05 < 3)
                log_.fail(page, "progress fill hard to see at " + lookRatioText(ratio) +
                                    " against its track (needs 3.0:1): " + WindowChecks::label(*view));
        } else if (auto* segments = dynamic_cast<mac::SegmentedControl*>(view)) {
            // The chosen segment stands out from the track the others lie on.
            const int chosen = segments->selectedSegment();
            int other = -1;
            for (int i = 0; i < segments->segmentCount() && other < 0; ++i)
                if (!segments->isSelected(i))
                    other = i;
            if (chosen < 0 || other < 0 || !lookEnabled(*view))
                continue;
            auto inside = [&](int segment) {
                return view->convertTo(mac::insetRect(segments->rectForSegment(segment), 3, 3), nullptr);
            };
            const double ratio = contrastBetween(inside(chosen), inside(other));
            if (ratio + 0.05 < 3)
                log_.fail(page, "selected segment hard to tell at " + lookRatioText(ratio) +
                                    " from its track (needs 3.0:1): \"" + segments->label(chosen) + "\"");
        } else if (auto* button = dynamic_cast<mac::Button*>(view);
                   button && !lookEnabled(*view) && button->isBordered() && !button->showsState()) {
            // A disabled button wears no colour: a coloured one reads as the action Return takes.
            const mac::RGBA fill = commonestColour(picture, pixelRect(frame, window), {1, 1, 1, 1});
            const double chroma = std::max({fill.r, fill.g, fill.b}) - std::min({fill.r, fill.g, fill.b});
            if (chroma > 0.25)
                log_.fail(page, "disabled button keeps a coloured fill: \"" + button->title() + "\"");
        }
    }
}

void LookRules::siblingRules(mac::Window& window, const std::string& page) {
    for (mac::View* parent : WindowChecks::allViews(window.contentView())) {
        // Rows, tiles and cards: siblings of one kind that hold views of their own.
        std::vector<mac::View*> items;
        for (const auto& sub : parent->subviews())
            if (!sub->isHidden() && !sub->subviews().empty())
                items.push_back(sub.get());
        for (size_t i = 0; i < items.size(); ++i) {
            const mac::Rect frame = lookInWindow(*items[i]);
            // A later sibling lies on top of the earlier ones: it must cover none of their content.
            bool covers = false;
            for (size_t j = 0; j < i && !covers; ++j) {
                if (items[i]->className() != items[j]->className())
                    continue;
                for (mac::View* drawn : lookContent(*items[j]))
                    if (lookCovers(frame, visibleRect(*drawn))) {
                        log_.fail(page,
                                  lookName(*items[i]) + " covers " + lookName(*drawn) + " of its neighbour");
                        covers = true;
                        break;
                    }
            }
            // Tiles side by side: of one kind and one width, tops together, share one height.
            for (size_t j = i + 1; j < items.size(); ++j) {
                const mac::Rect other = lookInWindow(*items[j]);
                const bool sideBySide = frame.maxX() <= other.minX() + 1 || other.maxX() <= frame.minX() + 1;
                if (items[i]->className() == items[j]->className() && sideBySide &&
                    std::abs(frame.maxY() - other.maxY()) <= 1 &&
                    std::abs(frame.width() - other.width()) <= 1 &&
                    std::abs(frame.height() - other.height()) > 1) {
                    log_.fail(page, "tiles side by side differ in height: " + lookName(*items[i]) + " and " +
                                        lookName(*items[j]));
                    break;
                }
            }
        }
    }
}

}  // namespace cv
