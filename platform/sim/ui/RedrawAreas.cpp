/*
 * Finds which parts of a window's picture must be drawn again by comparing hashes with those of
 * the last call. One hash covers the window as a whole, and a difference there means drawing
 * everything. Otherwise the painted views are visited, and each view whose hash, identity or
 * sibling order changed adds its former and present boxes; views no longer visited add their
 * former box. Each call overwrites the records, so the caller has to draw what it is told before
 * asking again.
 */
#include "platform/sim/ui/RedrawAreas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>

#include "platform/sim/ui/ViewPainter.h"

namespace mac::sim {

namespace {

// FNV-1a over the bytes of the values fed to it.
class RedrawStateHash {
  public:
    template <class T>
    RedrawStateHash& add(const T& value) {
        // Hashes the object's own bytes, so a pointer counts by its address and not by what it
        // points to. Strings and optional colours have overloads of their own.
        static_assert(std::is_trivially_copyable_v<T>);
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (unsigned char b : bytes)
            value_ = (value_ ^ b) * 1099511628211ull;
        return *this;
    }
    RedrawStateHash& add(const std::string& text) {
        // The length goes first so that neighbouring texts can't run together: "ab", "c" and "a",
        // "bc" hash different bytes.
        add(text.size());
        for (unsigned char b : text)
            value_ = (value_ ^ b) * 1099511628211ull;
        return *this;
    }
    RedrawStateHash& add(const std::optional<RGBA>& colour) {
        // Hashed even when empty, so having no colour differs from having a fully transparent one.
        add(colour.has_value());
        if (colour)
            add(colour->r).add(colour->g).add(colour->b).add(colour->a);
        return *this;
    }
    uint64_t value() const { return value_; }

  private:
    uint64_t value_ = 14695981039346656037ull;
};

// Everything of a view that its own picture depends on besides what its drawing reads on
// marking itself for display.
uint64_t redrawViewState(View& view, const cairo_matrix_t& matrix) {
    RedrawStateHash h;
    // The matrix takes the view to device pixels, so moving a parent changes the state of its
    // subviews as well.
    h.add(matrix.xx).add(matrix.yx).add(matrix.xy).add(matrix.yy).add(matrix.x0).add(matrix.y0);
    const Rect bounds = view.bounds();
    h.add(bounds.minX()).add(bounds.minY()).add(bounds.width()).add(bounds.height());
    h.add(view.alphaValue()).add(view.displayCount()).add(view.isFlipped()).add(view.clipsToBounds());
    h.add(int(view.effectiveAppearance())).add(view.superview());
    if (const Layer* layer = view.layer()) {
        h.add(layer->backgroundColor)
            .add(layer->borderColor)
            .add(layer->borderWidth)
            .add(layer->cornerRadius);
        h.add(layer->masksToBounds)
            .add(layer->shadowColor)
            .add(layer->shadowOpacity)
            .add(layer->shadowRadius);
        const AffineTransform& t = layer->transform;
        h.add(t.a).add(t.b).add(t.c).add(t.d).add(t.tx).add(t.ty);
        for (const auto& shape : layer->sublayers) {
            // The address is hashed before the null test, so an empty place in the list counts
            // too.
            h.add(shape.get());
            if (!shape)
                continue;
            h.add(shape->hidden).add(shape->fillColor).add(shape->strokeColor).add(shape->lineWidth);
            for (double d : shape->lineDashPattern)
                h.add(d);
            for (const Path::Element& e : shape->path.elements())
                h.add(int(e.op)).add(e.p[0].x).add(e.p[0].y).add(e.p[1].x).add(e.p[1].y).add(e.p[2].x).add(
                    e.p[2].y);
        }
    }
    return h.value();
}

// The subviews of `view` whose drawing order against their siblings changed since `records`
// were made: those not on a longest run of subviews whose earlier places still rise. Every pair
// of views that changed order has one of them among these, so drawing their areas again is
// enough; a view brought to the front is the only one.
template <class Records>
void reorderedSubviews(View& view, const Records& records, std::unordered_set<const View*>& out) {
    std::vector<const View*> kept;
    std::vector<size_t> earlier;
    for (const auto& child : view.subviews()) {
        auto at = records.find(child.get());
        // An expired record belongs to a destroyed view whose address a new one now uses, so its
        // order says nothing about this child.
        if (at == records.end() || at->second.view.expired() || at->second.superview != &view)
            continue;  // new here: drawn in full anyway
        kept.push_back(child.get());
        earlier.push_back(at->second.order);
    }
    // Longest increasing run by patience sorting, with links back to rebuild it.
    std::vector<size_t> tails, link(earlier.size(), SIZE_MAX);
    // tails[k] is the index of the smallest place that ends a rising run of k + 1 views, so the
    // places it leads to rise and can be searched by halves. Earlier places 2, 3, 1 make tails
    // [0], [0, 1], then [2, 1]. Walking back from index 1 through link[1] = 0 puts 2 and 3 on the
    // run, and only the view with place 1 goes out.
    for (size_t i = 0; i < earlier.size(); ++i) {
        auto pos = std::lower_bound(tails.begin(), tails.end(), earlier[i],
                                    [&](size_t t, size_t value) { return earlier[t] < value; });
        if (pos != tails.begin())
            link[i] = *(pos - 1);
        if (pos == tails.end())
            tails.push_back(i);
        else
            *pos = i;
    }
    std::vector<bool> onRun(earlier.size(), false);
    // SIZE_MAX marks the start of a run, and also skips the walk when there are no views.
    for (size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = link[i])
        onRun[i] = true;
    for (size_t i = 0; i < kept.size(); ++i)
        if (!onRun[i])
            out.insert(kept[i]);
}

// The device pixels a view's own drawing may touch, clamped to the picture.
cairo_rectangle_int_t redrawViewBox(View& view, const cairo_matrix_t& matrix, int width, int height) {
    const double m = paintedViewMargin;
    const double w = view.frame().width(), h = view.frame().height();
    // All four corners are needed, since under a flip or a rotation any of them can be the
    // outermost.
    double xs[4] = {-m, w + m, -m, w + m}, ys[4] = {-m, -m, h + m, h + m};
    for (int i = 0; i < 4; ++i)
        cairo_matrix_transform_point(&matrix, &xs[i], &ys[i]);
    // One pixel more on each side for what antialiasing spreads.
    const double x0 = std::floor(*std::min_element(xs, xs + 4)) - 1,
                 y0 = std::floor(*std::min_element(ys, ys + 4)) - 1;
    const double x1 = std::ceil(*std::max_element(xs, xs + 4)) + 1,
                 y1 = std::ceil(*std::max_element(ys, ys + 4)) + 1;
    // Clamped while still double, because converting a double outside int's range is undefined. A
    // view wholly to the right of a picture 100 wide gets 100 for both sides, and so a width of 0.
    const int left = int(std::clamp(x0, 0.0, double(width))), top = int(std::clamp(y0, 0.0, double(height)));
    const int right = int(std::clamp(x1, 0.0, double(width))),
              bottom = int(std::clamp(y1, 0.0, double(height)));
    return {left, top, right - left, bottom - top};
}

}  // namespace

std::vector<cairo_rectangle_int_t> disjointAreas(const std::vector<cairo_rectangle_int_t>& areas) {
    std::vector<cairo_rectangle_int_t> out;
    if (areas.empty())
        return out;
    // A region keeps its rectangles in bands of rows, none overlapping another.
    cairo_region_t* region = cairo_region_create_rectangles(areas.data(), int(areas.size()));
    const int count = cairo_region_num_rectangles(region);
    // The count can differ from the input's: squares of 10 at x 0 and x 5 in the same rows come
    // back as one rectangle of 15 by 10.
    out.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        cairo_region_get_rectangle(region, i, &out[size_t(i)]);
    cairo_region_destroy(region);
    return out;
}

std::optional<std::vector<cairo_rectangle_int_t>> RedrawAreas::changed(Window& window, double scale,
                                                                       int width, int height) {
    // Layout can move and resize views, so it must finish before anything is hashed.
    window.layoutIfNeeded();
    const Rect frame = window.frame();
    const Appearance appearance = window.effectiveAppearance();
    RedrawStateHash whole;
    whole.add(scale).add(width).add(height).add(frame.width()).add(frame.height()).add(int(appearance));
    whole.add(window.styleMask())
        .add(window.title())
        .add(window.titleHidden())
        .add(window.titlebarAppearsTransparent());
    for (WindowButton b : {WindowButton::close, WindowButton::miniaturize, WindowButton::zoom})
        whole.add(window.isButtonHidden(b));
    whole.add(window.isOpaque()).add(std::optional<RGBA>(window.backgroundColor().resolved(appearance)));
    whole.add(window.isKeyWindow())
        .add(windowLightsLit(window))
        .add(window.firstResponder())
        .add(window.contentView());

    std::vector<cairo_rectangle_int_t> areas;
    const bool keep = valid_ && whole.value() == windowState_;
    // With the records gone every view counts as new, and the visit below rebuilds them without
    // collecting areas.
    if (!keep)
        views_.clear();
    for (auto& [view, record] : views_)
        record.seen = false;
    std::unordered_set<const View*> reordered;
    if (View* content = window.contentView()) {
        const Rect contentRect = window.contentRectForFrame({0, 0, frame.width(), frame.height()});
        cairo_matrix_t matrix;
        cairo_matrix_init_scale(&matrix, scale, scale);
        // Moves the content down by what the frame has above it, in points as the scale is already
        // set: a frame 300 high with content 272 high at scale 2 shifts by 28 points, or 56
        // pixels.
        cairo_matrix_translate(&matrix, 0, frame.height() - contentRect.height());
        visitPaintedViews(*content, matrix, [&](View& view, const cairo_matrix_t& m, size_t order) {
            // Reads the order from the last picture, so it has to run before the subviews are
            // visited: their visits overwrite that order and look themselves up in `reordered`.
            reorderedSubviews(view, views_, reordered);
            const uint64_t state = redrawViewState(view, m);
            const cairo_rectangle_int_t box = redrawViewBox(view, m, width, height);
            auto [at, added] = views_.try_emplace(&view);
            ViewRecord& record = at->second;
            // The weak pointer tells a view from a later one at the same address, which could
            // otherwise pass for unchanged.
            const bool same = !added && !record.view.expired() && record.view.lock().get() == &view &&
                              record.state == state && !reordered.count(&view);
            if (!same && keep) {
                // The former box is drawn again as well, since a view that moved or shrank
                // uncovers what was behind it.
                if (!added)
                    areas.push_back(record.box);
                areas.push_back(box);
            }
            record.view = view.weak_from_this();
            record.state = state;
            record.box = box;
            record.superview = view.superview();
            record.order = order;
            record.seen = true;
        });
    }
    for (auto at = views_.begin(); at != views_.end();) {
        if (at->second.seen) {
            ++at;
            continue;
        }
        // Not visited this time, so the view is no longer painted and what lay under it has to
        // show again.
        if (keep)
            areas.push_back(at->second.box);
        at = views_.erase(at);
    }
    // Stored even when the answer is to draw everything, so the next call compares with the
    // picture the caller is about to make.
    windowState_ = whole.value();
    valid_ = true;
    if (!keep)
        return std::nullopt;
    // Boxes outside the picture are empty. Dropping them lets a change nobody can see there still
    // answer with an empty list.
    areas.erase(std::remove_if(areas.begin(), areas.end(),
                               [](const cairo_rectangle_int_t& r) { return r.width <= 0 || r.height <= 0; }),
                areas.end());
    return areas;
}

}  // namespace mac::sim
