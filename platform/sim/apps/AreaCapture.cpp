/*
 * Lets the user drag out an area of the first screen and takes a picture of it. begin opens an
 * overlay window and claims the keyboard, mouse events then set the two corners, and paint shows
 * them. Releasing the button ends the selection before capture draws the desktop, since the
 * overlay must not be in the picture. The corners are kept in desktop coordinates, and paint alone
 * turns them into the overlay's own.
 */
#include "platform/sim/apps/AreaCapture.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/FileLocations.h"
#include "platform/KeyCodes.h"
#include "platform/Pasteboard.h"
#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/apps/AppPainting.h"

namespace mac::sim {

namespace {

// Works for a drag in any direction: from (300, 200) to (120, 260) gives an origin of (120, 200)
// and a size of 180 by 60.
Rect areaBetween(Point a, Point b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y)};
}

// Cairo hands over the PNG in pieces, so each call appends to the Bytes passed as the closure.
cairo_status_t appendPngBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<Bytes*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

AreaCapture::AreaCapture() : SimApp(bundleID, "screencaptureui", ActivationPolicy::accessory) {}

void AreaCapture::begin(bool toClipboard) {
    Desktop& d = desktop();
    toClipboard_ = toClipboard;
    // The target and the corner are set before the check below, so calling begin during a
    // selection restarts that selection with the new target and keeps its overlay.
    start_.reset();
    if (overlay_ || d.screens().empty())
        return;
    WindowSpec spec;
    spec.title = "Screenshot";
    spec.frame = d.screens().front().frame;
    spec.layer = layer;
    spec.titled = false;
    spec.canFullScreen = false;
    spec.allSpaces = true;
    spec.axSubrole = "AXSystemDialog";
    spec.painter = [this](cairo_t* cr, double w, double h) { paint(cr, w, h); };
    overlay_ = openWindow(spec);
    d.setKeyFocusOverride(pid());
}

void AreaCapture::end() {
    // The member is cleared before the window is closed, so code that runs during the close
    // already sees the selection as over.
    const uint32_t overlay = std::exchange(overlay_, 0);
    start_.reset();
    if (overlay)
        desktop().windowServer().close(overlay);
    // The override is lifted only while this app still holds the keyboard, so a focus that has
    // since gone to another process is left alone.
    if (desktop().keyFocusPid() == pid())
        desktop().setKeyFocusOverride(std::nullopt);
}

void AreaCapture::windowClosed(uint32_t window) {
    SimApp::windowClosed(window);
    if (window == overlay_)
        overlay_ = 0;
}

void AreaCapture::keyEvent(const Event& event) {
    if (event.type() == EventType::keyDown && event.keyCode() == mac::KeyCode::escape && overlay_)
        end();
}

void AreaCapture::mouseEvent(uint32_t window, Point local, const Event& event) {
    if (window != overlay_)
        return;
    const Point at = event.location();
    switch (event.type()) {
        case EventType::leftMouseDown:
            start_ = now_ = at;
            break;
        case EventType::leftMouseDragged:
            now_ = at;
            break;
        case EventType::leftMouseUp: {
            // The button may have gone down before the overlay opened; such a release has no first
            // corner and leaves the selection open.
            if (!start_)
                return;
            // The area must be worked out before end, which forgets the first corner.
            const Rect area = areaBetween(*start_, at);
            end();
            // A click without a drag takes nothing, as on the Mac.
            if (area.width() >= 2 && area.height() >= 2)
                capture(area);
            return;
        }
        default:
            return;
    }
    desktop().windowServer().contentChanged(overlay_);
}

void AreaCapture::capture(const Rect& area) {
    // The picture at the screen's pixel density, the overlay gone from it.
    Desktop& d = desktop();
    const double scale = d.screens().empty() ? 1 : d.screens().front().scale;
    // Sizes are rounded up so that a partly covered pixel is kept: 100.25 by 50 at scale 2 gives
    // 201 by 100.
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale)));
    cairo_t* cr = cairo_create(surface);
    // The scale is set first, so the translation is in desktop points: with the area at (300, 200)
    // and scale 2, the point (310, 205) lands on pixel (20, 10).
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -area.minX(), -area.minY());
    DesktopRenderer::drawDesktop(cr, d);
    cairo_destroy(cr);
    if (toClipboard_) {
        Bytes png;
        // The picture is encoded before the clipboard is cleared, so a failed encoding leaves the
        // old contents in place.
        if (cairo_surface_write_to_png_stream(surface, appendPngBytes, &png) == CAIRO_STATUS_SUCCESS) {
            const Pasteboard general = Pasteboard::general();
            general.clearContents();
            general.setData(PasteboardType::png, std::move(png));
        }
    } else {
        const time_t t = static_cast<time_t>(std::floor(RunLoop::main().now().sinceEpoch));
        tm local{};
        localtime_r(&t, &local);
        // With a four-digit year the name takes 37 characters and its final null, well inside the
        // buffer.
        char name[80];
        std::strftime(name, sizeof name, "Screenshot %Y-%m-%d at %H.%M.%S.png", &local);
        const auto file = FileLocations::desktop() / name;
        // A failed write leaves lastFile_ at the last picture that was saved.
        if (cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS)
            lastFile_ = file;
    }
    cairo_surface_destroy(surface);
}

void AreaCapture::paint(cairo_t* cr, double width, double height) const {
    using namespace AppPainting;
    // The screen stays visible under a faint veil; the area being taken is clear, outlined.
    const SimWindow* w = desktop().windowServer().window(overlay_);
    // Corners are in desktop coordinates and the painter draws in the window's, so the window's
    // origin is taken off below.
    const Point origin = w ? w->frame.origin : Point{};
    if (start_) {
        const Rect r = areaBetween(*start_, now_);
        const Rect local{r.minX() - origin.x, r.minY() - origin.y, r.width(), r.height()};
        setColour(cr, 0x000000, 0.15);
        cairo_rectangle(cr, 0, 0, width, height);
        cairo_rectangle(cr, local.minX(), local.minY(), local.width(), local.height());
        // Both rectangles are in one path. Under the even-odd rule a point inside the inner one is
        // enclosed twice and so not filled, which leaves the chosen area without the veil.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
        setColour(cr, 0xFFFFFF, 0.9);
        cairo_set_line_width(cr, 1);
        cairo_rectangle(cr, local.minX() + 0.5, local.minY() + 0.5, local.width() - 1, local.height() - 1);
        cairo_stroke(cr);
        text(cr, std::to_string(int(r.width())) + " × " + std::to_string(int(r.height())), local.maxX() + 6,
             local.maxY() + 10, 100, 11, 0xFFFFFF);
        return;
    }
    fillRect(cr, 0, 0, width, height, 0x000000, 0.08);
    const std::string hint = toClipboard_
                                 ? "Drag over an area to copy its picture to the clipboard · Esc cancels"
                                 : "Drag over an area to save its picture on the Desktop · Esc cancels";
    // The added 32 leaves 16 on each side of the text. The text is later given the full panel
    // width, so it is centred without being cut.
    const double hintWidth = textWidth(cr, hint, 13) + 32;
    setColour(cr, 0x1E1E1E, 0.8);
    roundedRect(cr, (width - hintWidth) / 2, height / 2 - 18, hintWidth, 36, 10);
    cairo_fill(cr);
    text(cr, hint, (width - hintWidth) / 2, height / 2, hintWidth, 13, 0xFFFFFF, true);
}

}  // namespace mac::sim
