#include "platform/ui/Geometry.h"

#include <cstdio>

namespace mac {

namespace {

// The shortest form of a number, as the platform prints coordinates: 10, 10.5.
std::string shortNumber(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    return buffer;
}

}  // namespace

std::string rectText(const Rect& r) {
    return "{{" + shortNumber(r.origin.x) + ", " + shortNumber(r.origin.y) + "}, {" +
           shortNumber(r.size.width) + ", " + shortNumber(r.size.height) + "}}";
}

}  // namespace mac
