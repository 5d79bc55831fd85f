#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace mac::sim::AppPainting {

// Small drawing helpers shared by the simulated applications' window painters.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void setColour(cairo_t* cr, uint32_t rgb, double alpha = 1);
void fillRect(cairo_t* cr, double x, double y, double w, double h, uint32_t rgb, double alpha = 1);
// One line of text with its vertical middle at `midY`, cut with an ellipsis at `width`.
void text(cairo_t* cr, const std::string& s, double x, double midY, double width, double size, uint32_t rgb,
          bool centred = false, bool bold = false);
// The width of one line of text as `text` draws it.
double textWidth(cairo_t* cr, const std::string& s, double size, bool bold = false);
// A one-line edit field in `box`: white, its text at the left, the selection (bytes `from` to
// `to`) in the accent colour (grey when `active` is false) and, with nothing selected, the
// insertion point at `to` while `active`.
void editField(cairo_t* cr, const std::string& s, size_t from, size_t to, double x, double y, double width,
               double height, double size, bool active);
// The colours of the simulated Mac's own windows (title bars, Finder, sheets and alerts) in the
// system's light or dark appearance. The simulated apps follow the system setting; they have no
// appearance of their own.
struct SystemInk {
    uint32_t window;          // a window's content background
    uint32_t titleBar;        // the title bar
    uint32_t titleSeparator;  // the line under the title bar
    uint32_t titleText;       // the title
    uint32_t unlitButton;     // the close, minimise and zoom buttons of a window not in front
    uint32_t frameLine;       // the hairline around a window, at `frameAlpha`
    double frameAlpha;
    uint32_t toolbar;    // a toolbar under the title bar
    uint32_t label;      // text
    uint32_t secondary;  // quieter text: sidebars, headers, bars
    uint32_t disabled;   // text of an item that cannot be chosen
    uint32_t sidebar;    // a window's sidebar
    uint32_t header;     // a list's column header
    uint32_t bar;        // the path and status bars
    uint32_t field;      // a text field's background
    uint32_t fieldText;  // a text field's text
    uint32_t sheet;      // a sheet or alert's panel
    uint32_t sheetLine;  // its outline
    uint32_t menu;       // a menu's background
    uint32_t separator;  // a separator line in a menu or list
    uint32_t accent;     // the selection and a default button
    uint32_t link;       // a button drawn as text in the accent colour
    uint32_t textSelection, inactiveTextSelection;
    uint32_t caret;
    uint32_t dock;  // the Dock's translucent panel, at `dockAlpha` over the blurred desktop
    double dockAlpha;
    double dockRimAlpha;   // a white hairline round the panel, none when 0
    uint32_t dockRunning;  // the dot under a running application
};
bool systemDark();
const SystemInk& systemInk();

// A stable colour for a name (application icons, file kinds).
uint32_t colourFor(const std::string& key);

}  // namespace mac::sim::AppPainting
