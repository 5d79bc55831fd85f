/*
 * Small helpers for reading Accessibility elements and comparing their frames; a failed read
 * becomes an empty optional instead of an error.
 */
#include "main/core/app/AXHelpers.h"

#include <cmath>

namespace cv {

const mac::AXElement& bounded(const mac::AXElement& element) {
    element.setMessagingTimeout(mainThreadTimeout);
    return element;
}

// The list is taken by value and handed back in the same order, each element now with the short
// time-out.
std::vector<mac::AXElement> bounded(std::vector<mac::AXElement> elements) {
    for (const mac::AXElement& e : elements)
        bounded(e);
    return elements;
}

std::optional<mac::AXValue> attribute(const mac::AXElement& element, std::string_view name) {
    mac::AXResult<mac::AXValue> r = element.attribute(name);
    if (!r)
        return std::nullopt;
    return *r;
}

std::optional<mac::Rect> axFrame(const mac::AXElement& element) {
    auto position = element.get<mac::Point>("AXPosition");
    if (!position)
        return std::nullopt;
    // The size is asked for only after the position was read, so a failed first read costs no
    // second wait.
    auto size = element.get<mac::Size>("AXSize");
    if (!size)
        return std::nullopt;
    return mac::Rect{*position, *size};
}

// With the tolerance of 40, minimum x values of 100 and 140 still match, while 100 and 141 do not.
bool near(const mac::Rect& a, const mac::Rect& b, double tolerance) {
    return std::abs(a.minX() - b.minX()) <= tolerance && std::abs(a.minY() - b.minY()) <= tolerance &&
           std::abs(a.width() - b.width()) <= tolerance && std::abs(a.height() - b.height()) <= tolerance;
}

}  // namespace cv
