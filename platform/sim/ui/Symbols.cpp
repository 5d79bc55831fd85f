/*
 * Draws small named icons with cairo, built from lines, arcs and filled shapes. A table maps each
 * name to a drawing function; drawSymbol finds the entry, moves and scales the context so that the
 * unit square lands centred in the target rectangle, sets the colour and runs the function. The
 * functions share a few path helpers and rely on cairo_fill and cairo_stroke emptying the path, so
 * that one shape does not run into the next. Picture::hasSymbol reads the same table, so it
 * reports just the names that can be drawn.
 */
#include "platform/sim/ui/Symbols.h"

#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <utility>

#include "platform/ui/Picture.h"

namespace mac::sim {

namespace {

// Each symbol draws in a unit square (0..1, y downwards) with the source colour set; strokes
// are in unit terms too.
using Drawer = std::function<void(cairo_t*)>;

void circle(cairo_t* cr, double x, double y, double r) {
    // Without a new sub-path, cairo_arc would draw a straight line from the current point to the
    // start of the circle.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
}

void roundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    // Four quarter arcs, clockwise from the top edge's right end. cairo_arc joins each one to the
    // last with a straight side, and closing the path adds the left side. The radius should be at
    // most half the shorter side, or the arcs overlap.
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
}

void stroke(cairo_t* cr, double w = 0.09) {
    // The width is scaled with the square: 0.09 in an icon 20 points wide is 1.8 points. Round
    // caps reach half the width past each end, so shapes near the edge need that much room.
    cairo_set_line_width(cr, w);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

void line(cairo_t* cr, double x0, double y0, double x1, double y1) {
    // Starts a separate piece of the path and leaves the current point at (x1, y1), so callers can
    // go on with cairo_line_to to add a corner.
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
}

// Connected straight lines through `points`.
void polyline(cairo_t* cr, std::initializer_list<std::pair<double, double>> points) {
    // With no current point, the first cairo_line_to acts as a move, so the loop needs no special
    // case for the first point.
    cairo_new_sub_path(cr);
    for (auto [x, y] : points)
        cairo_line_to(cr, x, y);
}

void check(cairo_t* cr, double cx, double cy, double s) {
    // The short stroke goes down to the right, then the long one up. At a scale of 1.6 about the
    // middle, x runs from 0.148 to 0.9 and y from 0.18 to 0.772.
    cairo_move_to(cr, cx - 0.22 * s, cy);
    cairo_line_to(cr, cx - 0.05 * s, cy + 0.17 * s);
    cairo_line_to(cr, cx + 0.25 * s, cy - 0.2 * s);
}

// An open arrow head with its tip at (x, y), pointing along the unit direction (dx, dy).
void arrowHead(cairo_t* cr, double x, double y, double dx, double dy, double s = 0.16) {
    // Both arms run back from the tip at 45 degrees. For the direction (1, 0) they start at (x -
    // s, y + s) and end at (x - s, y - s), so each is about 1.41 * s long.
    line(cr, x - s * (dx + dy), y - s * (dy - dx), x, y);
    cairo_line_to(cr, x - s * (dx - dy), y - s * (dy + dx));
}

// Turns what is drawn next by `angle` (clockwise) about the middle of the square.
void turn(cairo_t* cr, double angle) {
    // Cairo applies the last call to the points first: the middle moves to the origin, the turn
    // happens there, and the middle moves back. A quarter turn takes (0.5, 0.1) to (0.9, 0.5). The
    // turn stays in force until the caller restores the context.
    cairo_translate(cr, 0.5, 0.5);
    cairo_rotate(cr, angle);
    cairo_translate(cr, -0.5, -0.5);
}

// A knock-out: what is drawn next is cut out of what is already there.
template <class F>
void knockOut(cairo_t* cr, F shape) {
    // The operator belongs to the saved state, so later drawing paints normally again. The shape
    // has to fill or stroke for itself. Clearing removes everything on the target under the shape,
    // including anything painted there before the symbol.
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    shape();
    cairo_restore(cr);
}

const std::map<std::string, Drawer>& symbols() {
    // Built once, on the first call, and shared from then on. Names are matched exactly, and
    // adding an entry here is enough to make a symbol both drawable and known to hasSymbol.
    static const std::map<std::string, Drawer> table = {
        {"checkmark",
         [](cairo_t* cr) {
             check(cr, 0.5, 0.5, 1.6);
             stroke(cr, 0.12);
         }},
        {"xmark",
         [](cairo_t* cr) {
             line(cr, 0.2, 0.2, 0.8, 0.8);
             line(cr, 0.8, 0.2, 0.2, 0.8);
             stroke(cr, 0.1);
         }},
        {"circle",
         [](cairo_t* cr) {
             circle(cr, 0.5, 0.5, 0.4);
             stroke(cr, 0.08);
         }},
        {"checkmark.circle.fill",
         [](cairo_t* cr) {
             circle(cr, 0.5, 0.5, 0.45);
             cairo_fill(cr);
             knockOut(cr, [&] {
                 check(cr, 0.5, 0.52, 1.2);
                 stroke(cr, 0.1);
             });
         }},
        {"checkmark.square.fill",
         [](cairo_t* cr) {
             roundRect(cr, 0.08, 0.08, 0.84, 0.84, 0.18);
             cairo_fill(cr);
             knockOut(cr, [&] {
                 check(cr, 0.5, 0.52, 1.2);
                 stroke(cr, 0.1);
             });
         }},
        {"info.circle",
         [](cairo_t* cr) {
             circle(cr, 0.5, 0.5, 0.42);
             stroke(cr, 0.07);
             // The dot is filled and the stem stroked, so each needs its own path; the fill
             // empties the path before the stem begins.
             circle(cr, 0.5, 0.3, 0.06);
             cairo_fill(cr);
             line(cr, 0.5, 0.45, 0.5, 0.72);
             stroke(cr, 0.1);
         }},
        {"questionmark.circle",
         [](cairo_t* cr) {
             circle(cr, 0.5, 0.5, 0.42);
             stroke(cr, 0.07);
             // The hook starts at the left, goes over the top and on to 54 degrees past the right
             // side, then a line leads to the stem's foot. The stroke before it emptied the path,
             // so the arc gets no stray line leading in.
             cairo_arc(cr, 0.5, 0.4, 0.12, M_PI, 2.3 * M_PI);
             cairo_line_to(cr, 0.5, 0.6);
             stroke(cr, 0.08);
             circle(cr, 0.5, 0.72, 0.05);
             cairo_fill(cr);
         }},
        {"chevron.down",
         [](cairo_t* cr) {
             line(cr, 0.2, 0.35, 0.5, 0.65);
             cairo_line_to(cr, 0.8, 0.35);
             stroke(cr, 0.1);
         }},
        {"chevron.right",
         [](cairo_t* cr) {
             line(cr, 0.35, 0.2, 0.65, 0.5);
             cairo_line_to(cr, 0.35, 0.8);
             stroke(cr, 0.1);
         }},
        {"star",
         [](cairo_t* cr) {
             for (int i = 0; i < 10; ++i) {
                 // Ten points 36 degrees apart alternate between the outer and the inner radius,
                 // starting at the top. The centre is at 0.53, not 0.5, because the lower tips
                 // reach down less than the top one reaches up: y runs from 0.08 to about 0.89.
                 double r = i % 2 ? 0.2 : 0.45, a = -M_PI / 2 + i * M_PI / 5;
                 (i ? cairo_line_to : cairo_move_to)(cr, 0.5 + r * std::cos(a), 0.53 + r * std::sin(a));
             }
             cairo_close_path(cr);
             stroke(cr, 0.06);
         }},
        {"star.fill",
         [](cairo_t* cr) {
             for (int i = 0; i < 10; ++i) {
                 double r = i % 2 ? 0.2 : 0.45, a = -M_PI / 2 + i * M_PI / 5;
                 (i ? cairo_line_to : cairo_move_to)(cr, 0.5 + r * std::cos(a), 0.53 + r * std::sin(a));
             }
             cairo_close_path(cr);
             cairo_fill(cr);
         }},
        {"gearshape",
         [](cairo_t* cr) {
             for (int i = 0; i < 8; ++i) {
                 // Eight teeth, 45 degrees apart. They end at a radius of 0.44, and the round caps
                 // of the 0.12 stroke take them to 0.5, the edge of the square.
                 double a = i * M_PI / 4;
                 line(cr, 0.5 + 0.3 * std::cos(a), 0.5 + 0.3 * std::sin(a), 0.5 + 0.44 * std::cos(a),
                      0.5 + 0.44 * std::sin(a));
             }
             stroke(cr, 0.12);
             circle(cr, 0.5, 0.5, 0.3);
             cairo_fill(cr);
             knockOut(cr, [&] {
                 circle(cr, 0.5, 0.5, 0.12);
                 cairo_fill(cr);
             });
         }},
        {"paperclip",
         [](cairo_t* cr) {
             cairo_move_to(cr, 0.62, 0.3);
             cairo_line_to(cr, 0.62, 0.7);
             cairo_arc_negative(cr, 0.5, 0.7, 0.12, 0, M_PI);
             cairo_line_to(cr, 0.38, 0.22);
             cairo_arc(cr, 0.48, 0.22, 0.1, M_PI, 2 * M_PI);
             cairo_line_to(cr, 0.58, 0.62);
             stroke(cr, 0.06);
         }},
        {"photo.badge.plus",
         [](cairo_t* cr) {
             roundRect(cr, 0.08, 0.22, 0.7, 0.56, 0.08);
             stroke(cr, 0.06);
             line(cr, 0.15, 0.7, 0.35, 0.48);
             cairo_line_to(cr, 0.5, 0.62);
             cairo_line_to(cr, 0.6, 0.52);
             cairo_line_to(cr, 0.72, 0.68);
             stroke(cr, 0.05);
             // The badge is a solid disc over the frame's top right corner, and the plus is cut
             // out of it, so it needs no second colour.
             circle(cr, 0.8, 0.25, 0.17);
             cairo_fill(cr);
             knockOut(cr, [&] {
                 line(cr, 0.8, 0.16, 0.8, 0.34);
                 line(cr, 0.71, 0.25, 0.89, 0.25);
                 stroke(cr, 0.05);
             });
         }},
        {"keyboard.badge.ellipsis",
         [](cairo_t* cr) {
             roundRect(cr, 0.05, 0.25, 0.9, 0.5, 0.08);
             stroke(cr, 0.06);
             for (int row = 0; row < 2; ++row)
                 for (int i = 0; i < 5; ++i) {
                     // Keys are 0.09 wide at steps of 0.15, which leaves gaps of 0.06. The
                     // rectangles collect in one path and are filled together after the loops.
                     cairo_rectangle(cr, 0.14 + i * 0.15, 0.34 + row * 0.13, 0.09, 0.07);
                 }
             cairo_fill(cr);
             cairo_rectangle(cr, 0.28, 0.6, 0.44, 0.06);
             cairo_fill(cr);
         }},
        {"folder.fill",
         [](cairo_t* cr) {
             cairo_move_to(cr, 0.06, 0.25);
             cairo_line_to(cr, 0.38, 0.25);
             cairo_line_to(cr, 0.46, 0.33);
             cairo_line_to(cr, 0.94, 0.33);
             cairo_line_to(cr, 0.94, 0.8);
             cairo_line_to(cr, 0.06, 0.8);
             cairo_close_path(cr);
             cairo_fill(cr);
         }},
        {"doc.on.clipboard",
         [](cairo_t* cr) {
             roundRect(cr, 0.2, 0.15, 0.6, 0.75, 0.08);
             stroke(cr, 0.06);
             cairo_rectangle(cr, 0.36, 0.1, 0.28, 0.1);
             cairo_fill(cr);
             for (int i = 0; i < 3; ++i)
                 line(cr, 0.32, 0.4 + i * 0.14, 0.68, 0.4 + i * 0.14);
             stroke(cr, 0.05);
         }},
        {"sparkles",
         [](cairo_t* cr) {
             auto spark = [cr](double x, double y, double s) {
                 cairo_move_to(cr, x, y - s);
                 // Both control points lie at the centre, so each of the four sides bends inwards
                 // and the tips come out thin.
                 cairo_curve_to(cr, x, y, x, y, x + s, y);
                 cairo_curve_to(cr, x, y, x, y, x, y + s);
                 cairo_curve_to(cr, x, y, x, y, x - s, y);
                 cairo_curve_to(cr, x, y, x, y, x, y - s);
                 cairo_fill(cr);
             };
             spark(0.4, 0.55, 0.32);
             spark(0.75, 0.25, 0.16);
             spark(0.8, 0.78, 0.12);
         }},
        {"lightbulb.circle.fill",
         [](cairo_t* cr) {
             circle(cr, 0.5, 0.5, 0.45);
             cairo_fill(cr);
             knockOut(cr, [&] {
                 // The bulb's disc ends at y = 0.58, just where the base rectangle begins, so the
                 // two cuts join into one shape.
                 circle(cr, 0.5, 0.42, 0.16);
                 cairo_fill(cr);
                 cairo_rectangle(cr, 0.42, 0.58, 0.16, 0.12);
                 cairo_fill(cr);
             });
         }},
        {"arrow.down.circle.fill",
         [](cairo_t* cr) {
             circle(cr, 0.5, 0.5, 0.45);
             cairo_fill(cr);
             knockOut(cr, [&] {
                 line(cr, 0.5, 0.25, 0.5, 0.72);
                 line(cr, 0.32, 0.55, 0.5, 0.73);
                 cairo_line_to(cr, 0.68, 0.55);
                 stroke(cr, 0.09);
             });
         }},
        {"arrow.uturn.backward",
         [](cairo_t* cr) {
             cairo_move_to(cr, 0.25, 0.4);
             cairo_line_to(cr, 0.65, 0.4);
             // The arc starts at (0.65, 0.4), where the line above ended, and bulges to the right
             // down to (0.65, 0.76), so the bend joins without a corner.
             cairo_arc(cr, 0.65, 0.58, 0.18, -M_PI / 2, M_PI / 2);
             cairo_line_to(cr, 0.4, 0.76);
             line(cr, 0.38, 0.26, 0.24, 0.4);
             cairo_line_to(cr, 0.38, 0.54);
             stroke(cr, 0.08);
         }},
        {"bubble.left",
         [](cairo_t* cr) {
             roundRect(cr, 0.1, 0.15, 0.8, 0.55, 0.2);
             stroke(cr, 0.07);
             // The tail is left open at the top, where the body's lower edge at y = 0.7 already
             // runs.
             line(cr, 0.25, 0.7, 0.2, 0.88);
             cairo_line_to(cr, 0.42, 0.7);
             stroke(cr, 0.07);
         }},
        {"lock.fill",
         [](cairo_t* cr) {
             roundRect(cr, 0.2, 0.45, 0.6, 0.45, 0.08);
             cairo_fill(cr);
             // A half circle over the top, with a short leg down at each end. The legs stop at y =
             // 0.48, inside the body that starts at 0.45, so no gap shows.
             cairo_arc(cr, 0.5, 0.42, 0.18, M_PI, 2 * M_PI);
             cairo_line_to(cr, 0.68, 0.48);
             cairo_move_to(cr, 0.32, 0.42);
             cairo_line_to(cr, 0.32, 0.48);
             stroke(cr, 0.08);
         }},
        {"chart.bar",
         [](cairo_t* cr) {
             // Each bar's top and height add up to 0.85, which gives the three a common base line.
             cairo_rectangle(cr, 0.15, 0.55, 0.16, 0.3);
             cairo_rectangle(cr, 0.42, 0.3, 0.16, 0.55);
             cairo_rectangle(cr, 0.69, 0.15, 0.16, 0.7);
             cairo_fill(cr);
         }},
        {"magnifyingglass",
         [](cairo_t* cr) {
             circle(cr, 0.42, 0.42, 0.26);
             stroke(cr, 0.09);
             // The handle starts about 0.28 from the lens's centre, within the outer half of the
             // ring's stroke, so the two touch.
             line(cr, 0.62, 0.62, 0.85, 0.85);
             stroke(cr, 0.11);
         }},
        {"square.grid.2x2",
         [](cairo_t* cr) {
             for (double x : {0.14, 0.54})
                 for (double y : {0.14, 0.54})
                     roundRect(cr, x, y, 0.32, 0.32, 0.07);
             stroke(cr, 0.07);
         }},
        {"waveform.path.ecg",
         [](cairo_t* cr) {
             polyline(cr, {{0.06, 0.52},
                           {0.3, 0.52},
                           {0.4, 0.2},
                           {0.54, 0.82},
                           {0.64, 0.42},
                           {0.7, 0.52},
                           {0.94, 0.52}});
             stroke(cr, 0.08);
         }},
        {"power",
         [](cairo_t* cr) {
             cairo_new_sub_path(cr);
             // Angles run clockwise, so the arc starts 0.75 radians right of the top and ends 0.75
             // left of it. The gap of about 86 degrees makes room for the upright line.
             cairo_arc(cr, 0.5, 0.55, 0.33, -M_PI / 2 + 0.75, 1.5 * M_PI - 0.75);
             stroke(cr, 0.09);
             line(cr, 0.5, 0.1, 0.5, 0.5);
             stroke(cr, 0.09);
         }},
        {"folder",
         [](cairo_t* cr) {
             cairo_move_to(cr, 0.08, 0.28);
             cairo_line_to(cr, 0.08, 0.2);
             cairo_line_to(cr, 0.38, 0.2);
             cairo_line_to(cr, 0.46, 0.3);
             cairo_line_to(cr, 0.92, 0.3);
             cairo_line_to(cr, 0.92, 0.82);
             cairo_line_to(cr, 0.08, 0.82);
             cairo_close_path(cr);
             stroke(cr, 0.08);
             line(cr, 0.08, 0.4, 0.92, 0.4);
             stroke(cr, 0.07);
         }},
        {"keyboard",
         [](cairo_t* cr) {
             roundRect(cr, 0.05, 0.24, 0.9, 0.54, 0.08);
             stroke(cr, 0.07);
             for (double y : {0.38, 0.51})
                 for (double x : {0.2, 0.35, 0.5, 0.65, 0.8})
                     cairo_rectangle(cr, x - 0.04, y - 0.035, 0.08, 0.07);
             cairo_fill(cr);
             line(cr, 0.3, 0.65, 0.7, 0.65);
             stroke(cr, 0.07);
         }},
        {"macwindow.on.rectangle",
         [](cairo_t* cr) {
             roundRect(cr, 0.3, 0.1, 0.62, 0.5, 0.06);
             stroke(cr, 0.07);
             // The front window is filled whole and then hollowed out, which leaves a bar 0.16
             // high at the top and borders of 0.07. Filling and cutting also wipe the back
             // window's outline where the front one covers it.
             roundRect(cr, 0.08, 0.36, 0.62, 0.52, 0.06);
             cairo_fill(cr);
             knockOut(cr, [&] {
                 cairo_rectangle(cr, 0.15, 0.52, 0.48, 0.29);
                 cairo_fill(cr);
             });
         }},
        {"command",
         [](cairo_t* cr) {
             line(cr, 0.36, 0.36, 0.64, 0.36);
             line(cr, 0.64, 0.36, 0.64, 0.64);
             line(cr, 0.64, 0.64, 0.36, 0.64);
             line(cr, 0.36, 0.64, 0.36, 0.36);
             stroke(cr, 0.08);
             // Each ring's centre lies 0.11 beyond a corner of the square in both x and y; the
             // width of the strokes is what makes ring and corner meet.
             for (double x : {0.25, 0.75})
                 for (double y : {0.25, 0.75})
                     circle(cr, x, y, 0.11);
             stroke(cr, 0.08);
         }},
        {"arrow.triangle.2.circlepath",
         [](cairo_t* cr) {
             cairo_new_sub_path(cr);
             cairo_arc(cr, 0.5, 0.5, 0.32, M_PI * 1.05, M_PI * 1.85);
             stroke(cr, 0.08);
             cairo_new_sub_path(cr);
             // The second arc and the second triangle are the first ones turned by half a circle
             // about the middle: an x of 0.86 becomes 0.14, and a y of 0.2 becomes 0.8. Change
             // both halves together to keep the symmetry.
             cairo_arc(cr, 0.5, 0.5, 0.32, M_PI * 0.05, M_PI * 0.85);
             stroke(cr, 0.08);
             cairo_move_to(cr, 0.86, 0.2);
             cairo_line_to(cr, 0.9, 0.46);
             cairo_line_to(cr, 0.66, 0.36);
             cairo_close_path(cr);
             cairo_move_to(cr, 0.14, 0.8);
             cairo_line_to(cr, 0.1, 0.54);
             cairo_line_to(cr, 0.34, 0.64);
             cairo_close_path(cr);
             cairo_fill(cr);
         }},
        {"bubble.left.and.bubble.right",
         [](cairo_t* cr) {
             roundRect(cr, 0.06, 0.14, 0.56, 0.4, 0.14);
             cairo_move_to(cr, 0.16, 0.5);
             cairo_line_to(cr, 0.12, 0.64);
             cairo_line_to(cr, 0.28, 0.52);
             cairo_fill(cr);
             roundRect(cr, 0.4, 0.42, 0.54, 0.38, 0.14);
             stroke(cr, 0.07);
             line(cr, 0.82, 0.8, 0.88, 0.9);
             stroke(cr, 0.07);
         }},
        {"exclamationmark.triangle",
         [](cairo_t* cr) {
             cairo_move_to(cr, 0.5, 0.1);
             cairo_line_to(cr, 0.92, 0.86);
             cairo_line_to(cr, 0.08, 0.86);
             cairo_close_path(cr);
             stroke(cr, 0.07);
             line(cr, 0.5, 0.38, 0.5, 0.62);
             stroke(cr, 0.09);
             // The stem's round cap ends at 0.665 and the dot starts at 0.69, so a thin gap stays
             // between them.
             circle(cr, 0.5, 0.74, 0.05);
             cairo_fill(cr);
         }},
        {"arrow.left.and.right",
         [](cairo_t* cr) {
             line(cr, 0.1, 0.5, 0.9, 0.5);
             arrowHead(cr, 0.1, 0.5, -1, 0);
             arrowHead(cr, 0.9, 0.5, 1, 0);
             stroke(cr, 0.08);
         }},
        {"arrow.up.and.down.and.arrow.left.and.right",
         [](cairo_t* cr) {
             line(cr, 0.1, 0.5, 0.9, 0.5);
             line(cr, 0.5, 0.1, 0.5, 0.9);
             // The tips land at 0.1 and 0.9, the ends of the two lines, and the heads are smaller
             // than the default so that four of them fit.
             for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                 arrowHead(cr, 0.5 + 0.4 * dx, 0.5 + 0.4 * dy, dx, dy, 0.13);
             stroke(cr, 0.08);
         }},
        {"chart.xyaxis.line",
         [](cairo_t* cr) {
             polyline(cr, {{0.12, 0.1}, {0.12, 0.88}, {0.9, 0.88}});
             stroke(cr, 0.07);
             polyline(cr, {{0.24, 0.7}, {0.42, 0.44}, {0.58, 0.58}, {0.86, 0.2}});
             stroke(cr, 0.08);
         }},
        {"hand.point.up.left",
         [](cairo_t* cr) {
             // A hand pointing up, turned to point up and to the left.
             turn(cr, -0.5);
             cairo_move_to(cr, 0.32, 0.6);
             // Each half circle is a fingertip, and cairo_arc draws the straight side that leads
             // to it. The raised finger spans x from 0.32 to 0.46; the two lower ones follow up to
             // 0.74.
             cairo_arc(cr, 0.39, 0.2, 0.07, M_PI, 2 * M_PI);
             cairo_line_to(cr, 0.46, 0.44);
             cairo_arc(cr, 0.53, 0.45, 0.07, M_PI, 2 * M_PI);
             cairo_arc(cr, 0.67, 0.49, 0.07, M_PI, 2 * M_PI);
             cairo_line_to(cr, 0.74, 0.7);
             cairo_curve_to(cr, 0.74, 0.84, 0.66, 0.9, 0.54, 0.9);
             cairo_curve_to(cr, 0.44, 0.9, 0.38, 0.86, 0.32, 0.8);
             cairo_line_to(cr, 0.21, 0.68);
             // The thumb's rounded end; closing the path then draws its upper side back to the
             // start of the raised finger.
             cairo_arc(cr, 0.26, 0.64, 0.06, 0.75 * M_PI, 1.75 * M_PI);
             cairo_close_path(cr);
             stroke(cr, 0.07);
         }},
        {"menubar.rectangle",
         [](cairo_t* cr) {
             roundRect(cr, 0.06, 0.16, 0.88, 0.68, 0.1);
             cairo_fill(cr);
             knockOut(cr, [&] {
                 // The cut starts 0.22 below the outer top but only 0.07 inside the other edges,
                 // so the thick part that is left reads as the bar.
                 roundRect(cr, 0.13, 0.38, 0.74, 0.39, 0.04);
                 cairo_fill(cr);
             });
         }},
        {"rectangle.on.rectangle",
         [](cairo_t* cr) {
             roundRect(cr, 0.32, 0.14, 0.56, 0.46, 0.08);
             stroke(cr, 0.07);
             // The area of the front rectangle is cleared before its outline is drawn, so the back
             // one's lines don't show through it. The cut is 0.04 larger on each side, just past
             // the outer edge of the 0.07 stroke.
             knockOut(cr, [&] {
                 roundRect(cr, 0.08, 0.36, 0.64, 0.54, 0.1);
                 cairo_fill(cr);
             });
             roundRect(cr, 0.12, 0.4, 0.56, 0.46, 0.08);
             stroke(cr, 0.07);
         }},
        {"rectangle.split.2x1",
         [](cairo_t* cr) {
             roundRect(cr, 0.08, 0.2, 0.84, 0.6, 0.08);
             line(cr, 0.5, 0.2, 0.5, 0.8);
             stroke(cr, 0.07);
         }},
        {"rectangle.stack",
         [](cairo_t* cr) {
             roundRect(cr, 0.1, 0.4, 0.8, 0.48, 0.08);
             line(cr, 0.2, 0.27, 0.8, 0.27);
             line(cr, 0.3, 0.14, 0.7, 0.14);
             stroke(cr, 0.07);
         }},
        {"wrench.and.screwdriver",
         [](cairo_t* cr) {
             // The wrench runs from its open jaw at the top left to the bottom right, the
             // screwdriver from its handle at the bottom left to its tip at the top right.
             cairo_save(cr);
             // Both tools are drawn upright and then turned 45 degrees, one each way. The save and
             // restore around the wrench keep its turn from adding to the screwdriver's.
             turn(cr, -M_PI / 4);
             cairo_new_sub_path(cr);
             // The jaw is a circle left open by 0.7 radians on each side of the top, and the shaft
             // starts at its lowest point, y = 0.33.
             cairo_arc(cr, 0.5, 0.2, 0.13, -M_PI / 2 + 0.7, 1.5 * M_PI - 0.7);
             line(cr, 0.5, 0.33, 0.5, 0.9);
             stroke(cr, 0.08);
             cairo_restore(cr);
             turn(cr, M_PI / 4);
             roundRect(cr, 0.42, 0.58, 0.16, 0.32, 0.06);
             line(cr, 0.5, 0.58, 0.5, 0.14);
             stroke(cr, 0.08);
         }},
        {"ladybug",
         [](cairo_t* cr) {
             circle(cr, 0.5, 0.58, 0.3);
             line(cr, 0.5, 0.36, 0.5, 0.88);
             line(cr, 0.42, 0.24, 0.34, 0.12);
             line(cr, 0.58, 0.24, 0.66, 0.12);
             stroke(cr, 0.07);
             // The outlines have been stroked by now, so the path is empty and the head and the
             // four spots can share one fill.
             cairo_arc(cr, 0.5, 0.33, 0.13, M_PI, 2 * M_PI);
             cairo_close_path(cr);
             for (double x : {0.36, 0.64})
                 for (double y : {0.53, 0.7})
                     circle(cr, x, y, 0.05);
             cairo_fill(cr);
         }},
        {"lightbulb",
         [](cairo_t* cr) {
             // Three quarters of a circle over the top, open at the bottom. The lines narrow to
             // the neck at y = 0.7, and closing the path draws the left side.
             cairo_arc(cr, 0.5, 0.38, 0.28, 0.75 * M_PI, 2.25 * M_PI);
             cairo_line_to(cr, 0.62, 0.7);
             cairo_line_to(cr, 0.38, 0.7);
             cairo_close_path(cr);
             line(cr, 0.38, 0.8, 0.62, 0.8);
             line(cr, 0.43, 0.9, 0.57, 0.9);
             stroke(cr, 0.07);
         }},
    };
    return table;
}

}  // namespace

void drawSymbol(cairo_t* cr, const std::string& name, const Rect& rect, RGBA colour) {
    auto it = symbols().find(name);
    // An unknown name draws nothing and leaves the context untouched.
    if (it == symbols().end())
        return;
    double side = std::min(rect.width(), rect.height());
    cairo_save(cr);
    // The symbol keeps its square shape and is centred along the longer side: a rectangle of 30 by
    // 20 gives a side of 20 and a margin of 5 at the left and right.
    cairo_translate(cr, rect.minX() + (rect.width() - side) / 2, rect.minY() + (rect.height() - side) / 2);
    cairo_scale(cr, side, side);
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
    // cairo_save does not cover the path, so anything the caller left in it would otherwise become
    // part of the symbol.
    cairo_new_path(cr);
    it->second(cr);
    // Undoes the scaling, the colour, the line settings and any turn that a symbol left in force.
    cairo_restore(cr);
}

}  // namespace mac::sim

namespace mac {

bool Picture::hasSymbol(const std::string& name) {
    return sim::symbols().count(name) > 0;
}

}  // namespace mac
