/*
 * Records a path as a list of operations with their points and builds common shapes from them.
 * Arcs and rounded corners are turned into cubic curves, so the list holds only moves, lines,
 * curves and closes. That lets transformed map each point on its own, because an affine map of a
 * cubic's control points gives the mapped curve.
 */
#include "platform/ui/Path.h"

#include <algorithm>
#include <cmath>

namespace mac {

void Path::moveTo(Point p) {
    elements_.push_back({Op::move, {p, {}, {}}});
}

void Path::lineTo(Point p) {
    elements_.push_back({Op::line, {p, {}, {}}});
}

void Path::curveTo(Point c1, Point c2, Point end) {
    elements_.push_back({Op::curve, {c1, c2, end}});
}

void Path::close() {
    elements_.push_back({Op::close, {}});
}

void Path::append(const Path& other) {
    elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
}

void Path::arc(Point c, double r, double start, double end) {
    // Split into quarter turns at most and approximate each with one cubic curve.
    double sweep = end - start;
    // At least one piece, so a zero sweep does not divide by zero; a sweep of 3π/2 gives three
    // quarter turns. A negative sweep makes step and k negative, and the arc runs the other way.
    int pieces = std::max(1, int(std::ceil(std::fabs(sweep) / (M_PI / 2))));
    double step = sweep / pieces;
    // Length of the control handles as a fraction of the radius, laid along the tangents: about
    // 0.5523 for a quarter turn.
    double k = 4.0 / 3.0 * std::tan(step / 4);
    Point first{c.x + r * std::cos(start), c.y + r * std::sin(start)};
    // An open subpath is joined to the arc's start by a straight line.
    if (elements_.empty() || elements_.back().op == Op::close)
        moveTo(first);
    else
        lineTo(first);
    for (int i = 0; i < pieces; ++i) {
        double a0 = start + step * i, a1 = a0 + step;
        Point p0{c.x + r * std::cos(a0), c.y + r * std::sin(a0)};
        Point p1{c.x + r * std::cos(a1), c.y + r * std::sin(a1)};
        curveTo({p0.x - k * r * std::sin(a0), p0.y + k * r * std::cos(a0)},
                {p1.x + k * r * std::sin(a1), p1.y - k * r * std::cos(a1)}, p1);
    }
}

Path Path::rect(const Rect& r) {
    Path p;
    p.moveTo({r.minX(), r.minY()});
    p.lineTo({r.maxX(), r.minY()});
    p.lineTo({r.maxX(), r.maxY()});
    p.lineTo({r.minX(), r.maxY()});
    p.close();
    return p;
}

Path Path::roundedRect(const Rect& r, double rx, double ry) {
    // Opposite corners may meet but not overlap: in a 10 by 4 rectangle, radii of 8 become 5 and
    // 2.
    rx = std::clamp(rx, 0.0, r.width() / 2);
    ry = std::clamp(ry, 0.0, r.height() / 2);
    if (rx <= 0 || ry <= 0)
        return rect(r);
    // Quarter ellipses at the corners, each a cubic curve.
    const double k = 0.5522847498;
    Path p;
    p.moveTo({r.minX() + rx, r.minY()});
    p.lineTo({r.maxX() - rx, r.minY()});
    p.curveTo({r.maxX() - rx + k * rx, r.minY()}, {r.maxX(), r.minY() + ry - k * ry},
              {r.maxX(), r.minY() + ry});
    p.lineTo({r.maxX(), r.maxY() - ry});
    p.curveTo({r.maxX(), r.maxY() - ry + k * ry}, {r.maxX() - rx + k * rx, r.maxY()},
              {r.maxX() - rx, r.maxY()});
    p.lineTo({r.minX() + rx, r.maxY()});
    p.curveTo({r.minX() + rx - k * rx, r.maxY()}, {r.minX(), r.maxY() - ry + k * ry},
              {r.minX(), r.maxY() - ry});
    p.lineTo({r.minX(), r.minY() + ry});
    p.curveTo({r.minX(), r.minY() + ry - k * ry}, {r.minX() + rx - k * rx, r.minY()},
              {r.minX() + rx, r.minY()});
    p.close();
    return p;
}

Path Path::oval(const Rect& r) {
    // With radii of half the sides, the straight edges shrink to nothing and four quarter ellipses
    // remain.
    return roundedRect(r, r.width() / 2, r.height() / 2);
}

Path Path::line(Point a, Point b) {
    Path p;
    p.moveTo(a);
    p.lineTo(b);
    return p;
}

Path Path::transformed(const AffineTransform& t) const {
    Path out = *this;
    for (auto& e : out.elements_)
        for (auto& pt : e.p)
            pt = t.apply(pt);
    return out;
}

}  // namespace mac
