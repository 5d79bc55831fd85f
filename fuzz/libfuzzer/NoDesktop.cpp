// What the toolkit asks of the simulated desktop, in the fuzz programs, which do not link it:
// no bundle is an installed application, so none has an icon of its own, and an insertion point
// always shows, as it does in a drawing made with no desktop running.
#include "platform/Workspace.h"
#include "platform/sim/CaretBlink.h"

namespace mac {

std::optional<Image> Workspace::icon(const std::string&, int) {
    return std::nullopt;
}

bool sim::caretShown(cairo_t*, double, double, double, double) {
    return true;
}

bool sim::caretShown(const GraphicsContext&, const Rect&) {
    return true;
}

}  // namespace mac
