#pragma once

#include <vector>

#include "platform/ui/Geometry.h"

namespace mac {

// A path of lines and curves, in the coordinates of whoever draws it.
class Path {
  public:
    enum class Op { move, line, curve, close };
    struct Element {
        Op op;
        Point p[3];
    };

    void moveTo(Point p);
    void lineTo(Point p);
    void curveTo(Point c1, Point c2, Point end);
    // An arc about `centre` from angle `start` to `end` (radians, counter-clockwise in a y-up
    // system), joined to the current point by a line.
    void arc(Point centre, double radius, double start, double end);
    void close();
    void append(const Path& other);

    static Path rect(const Rect& r);
    static Path roundedRect(const Rect& r, double rx, double ry);
    static Path oval(const Rect& r);
    static Path line(Point a, Point b);

    const std::vector<Element>& elements() const { return elements_; }
    bool empty() const { return elements_.empty(); }
    Path transformed(const AffineTransform& t) const;

  private:
    std::vector<Element> elements_;
};

}  // namespace mac
