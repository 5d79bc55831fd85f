/*
 * Drives Alt-Tab and Snap Assist with posted keys and clicks on real TextEdit and Finder windows,
 * then compares what the accessibility tree, the switcher's own state and pictures of the panel
 * show with what was wanted. run() prepares two documents and calls the steps in a fixed order,
 * since later steps use the modifier key, the windows and the minimised Finder window that earlier
 * ones leave in the members. The helpers at the top measure Snap Assist's panel from its pixels
 * and give a verdict together with a line of detail. Results go to the self-test's log as checks,
 * or as SKIP lines when a precondition is missing. Settings and window frames changed for a step
 * are put back within it, and cleanUp() closes what is left.
 */
#include "main/uitests/AltTabTest.h"

#include <algorithm>
#include <cmath>

#include "main/core/app/AXHelpers.h"
#include "main/core/app/Coordinates.h"
#include "main/core/keys/PostedEvents.h"
#include "main/placement/DragSnap.h"
#include "main/placement/WindowFrames.h"
#include "main/selftest/CountedUse.h"
#include "main/selftest/DetailText.h"
#include "main/selftest/RunningApp.h"
#include "main/selftest/SetAside.h"
#include "main/selftest/TailWatch.h"
#include "main/switcher/SwitcherLayoutChecks.h"
#include "main/uitests/ExclusionLift.h"
#include "main/uitests/LookRules.h"
#include "main/uitests/ScreenOrder.h"
#include "main/uitests/ScriptedKeys.h"
#include "main/uitests/TextEditDocuments.h"
#include "main/windows/WindowList.h"
#include "main/windows/WindowPreviews.h"
#include "platform/KeyCodes.h"
#include "platform/Preferences.h"
#include "platform/Screens.h"
#include "platform/Utf8.h"
#include "platform/WindowCapture.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextField.h"

namespace cv {

namespace fs = std::filesystem;

namespace {

using scriptedKeys::controlOption;
using scriptedKeys::none;
constexpr uint64_t optionFlag = scriptedKeys::option;
constexpr uint64_t commandFlag = scriptedKeys::command;
// The key code posted for the modifier when Alt-Tab isn't on ⌘Tab; switchToPrevious() picks
// between this and left Command.
constexpr uint16_t leftOption = 58;

// Each check name here is listed by checkNames() or failureNames() and passed to check() as well,
// so both uses share one constant and can't drift apart.
const char* const switchName = "Alt-Tab switches to the previous window";
const char* const switchNameCommand = "Alt-Tab (on ⌘Tab) switches to the previous window";
const char* const typingName =
    "Alt-Tab: typing part of a window's name finds it, and letting go switches to it";
const char* const picturesName = "Alt-Tab shows window pictures when previews are on, and none when off";
const char* const samePlaceName = "Two windows in the same place each get their own picture";
const char* const offersName = "Snap Assist offers your other windows";
const char* const layoutName =
    "Snap Assist lays its windows out as designed, in one column on a narrow screen, long titles cut with "
    "“…”";
const char* const choosingName = "Choosing a window snaps it into the other half";
// Both the file's name and the title its window is looked up by, so the extension is part of the
// comparison.
const char* const longTitle = "A document whose name is much too long to fit on its tile in Snap Assist.txt";
const char* const byMouseName =
    "Snap Assist by mouse: a click outside closes it, a click on a window chooses it";
const char* const redCrossName = "The red ✕ on an Alt-Tab preview closes that window, and Alt-Tab stays open";
const char* const deleteName = "Delete in Alt-Tab closes the highlighted window";
const char* const minimisesName = "Self-test minimises a Finder window";
const char* const listsName = "Alt-Tab lists the minimised window";
const char* const windowlessName =
    "Alt-Tab offers an app with every window closed as you chose (apps without windows on or off)";
const char* const bringsBackName = "Alt-Tab brings back a minimised window";

// The frame rounded to whole numbers for a detail line, or "?" when there is none.
std::string frameText(const std::optional<mac::Rect>& frame) {
    return frame ? DetailText::rect(ScreenOrder::integral(*frame)) : "?";
}

// An attribute that can't be read counts as no windows, so callers can loop over the result
// without a test of their own.
std::vector<mac::AXElement> windowsOf(const mac::AXElement& app) {
    return app.get<std::vector<mac::AXElement>>("AXWindows").value_or(std::vector<mac::AXElement>{});
}

// Where a person clicks Snap Assist's tile: its centre, in window-server coordinates.
std::optional<mac::Point> tileCentre(const SnapAssist& assist, size_t index) {
    // An index equal to the tile count is a normal input: snapAssist() passes it when the wanted
    // title wasn't found, and gets nothing back.
    const auto& tiles = assist.tiles();
    const mac::Window* window = assist.panel();
    if (index >= tiles.size() || !window)
        return std::nullopt;
    // Two steps lead to the screen: the tile's bounds go to window coordinates here, then the
    // content area's origin is added. The sum still counts from the bottom, so flip() turns it
    // into the top-left origin that posted clicks use.
    const mac::Rect inWindow = tiles[index]->convertTo(tiles[index]->bounds(), nullptr);
    const mac::Rect content = window->contentRectForFrame(window->frame());
    return Coordinates::flip(mac::Point{content.minX() + inWindow.midX(), content.minY() + inWindow.midY()});
}

// Snap Assist's panel as a person sees it, with its pixels per point; nothing while it has no
// picture.
struct PanelPicture {
    mac::Bitmap bitmap;
    double scale = 2;
};

// Captures the panel by its window number, so whatever lies over or under it stays out of the
// picture. An empty result covers a missing panel, a failed capture and an empty bitmap alike.
std::optional<PanelPicture> panelPicture(const SnapAssist& assist) {
    const mac::Window* window = assist.panel();
    const auto image = window
                           ? mac::WindowCapture::ownWindowImage(static_cast<uint32_t>(window->windowNumber()))
                           : std::nullopt;
    // The width is the divisor of the scale below, so a panel without width has to stop here.
    if (!image || window->frame().width() <= 0)
        return std::nullopt;
    mac::Bitmap bitmap = mac::Bitmap::fromImage(*image);
    if (bitmap.empty())
        return std::nullopt;
    // Measured from the picture itself and not asked of the screen: 1520 pixels for a panel 760
    // points wide give 2.
    const double scale = bitmap.width() / window->frame().width();
    return PanelPicture{std::move(bitmap), scale};
}

// Snap Assist as a person sees it: a dark see-through panel, the highlighted first tile ringed
// by a thin light rim, and each tile's window title written under its picture.
std::pair<bool, std::string> assistLook(const SnapAssist& assist) {
    // The verdict needs all three signs at once: backdrop, rim and titles. The text names each of
    // them, so a failed check tells which one was missing.
    const mac::Window* window = assist.panel();
    const auto& tiles = assist.tiles();
    const auto shot = panelPicture(assist);
    // A picture exists only when the panel does, so `window` can be dereferenced from here on.
    if (!shot || tiles.empty())
        return {false, "no picture of the panel"};
    const mac::Bitmap& picture = shot->bitmap;
    const double scale = shot->scale;
    const mac::RGBA black{0, 0, 0, 1};
    // The colour a person sees over a dark desktop, at a spot of a tile (its own coordinates).
    auto shade = [&](const AssistTile& tile, const mac::Rect& spot) {
        // The commonest colour of the spot stands for it, which keeps a few stray or smoothed
        // pixels from tipping the result. The three channels are then averaged into one brightness
        // from 0 to 1.
        const mac::RGBA c = LookRules::commonestColour(
            picture, LookRules::pixelRect(tile.convertTo(spot, nullptr), *window, scale), black);
        return (c.r + c.g + c.b) / 3;
    };
    // The backdrop between the heading and the tiles, beside the first tile.
    const mac::Rect margin = tiles.front()->frame();
    // View coordinates count up from the bottom and the picture's rows down from the top, hence
    // height minus midY. With a panel 400 points high, a tile centred at 150 and scale 2, the row
    // is 500; the column is 5 points in from the left edge.
    const mac::RGBA backdrop = picture.pixel(
        static_cast<int>(5 * scale), static_cast<int>((window->frame().height() - margin.midY()) * scale));
    // See-through means an alpha strictly between 0.5 and 0.9, so a solid panel fails as surely as
    // one that is nearly clear. Dark means that red, green and blue each stay under 0.15.
    const bool dark =
        backdrop.a > 0.5 && backdrop.a < 0.9 && backdrop.r < 0.15 && backdrop.g < 0.15 && backdrop.b < 0.15;
    const AssistTile& first = *tiles.front();
    const double mid = first.bounds().height() / 2;
    // Three samples across the tile's left edge at half height: x 0.25 to 1.25 lies in the rim,
    // 2.5 to 3 just past it, and 5 to 7 well inside the tile.
    const double rim = shade(first, {0.25, mid - 1, 1, 2}), inside = shade(first, {2.5, mid - 1, 0.5, 2}),
                 fill = shade(first, {5, mid - 1, 2, 2});
    // The rim must be clearly lighter than what follows it, and what follows must already match
    // the fill. Brightnesses 0.50, 0.20 and 0.21 pass; a rim 3 points wide would lighten the
    // middle sample too, and the second test would fail.
    const bool ringed = rim - inside > 0.15 && std::abs(inside - fill) < 0.03;
    int titled = 0;
    for (const auto& tile : tiles) {
        // The band where the title is written, in the tile's own coordinates: it starts 34 points
        // in and leaves 10 at the right, so a tile 200 points wide is read from 34 to 190.
        const mac::Rect strip = tile->convertTo(mac::Rect{34, 6, tile->bounds().width() - 44, 20}, nullptr);
        // A contrast of 3 or more against the band's ground counts as readable text; an empty band
        // has nothing to stand out and isn't counted.
        if (LookRules::inkContrast(picture, LookRules::pixelRect(strip, *window, scale), black) >= 3)
            ++titled;
    }
    const bool allTitled = titled == static_cast<int>(tiles.size());
    return {dark && ringed && allTitled,
            std::string("backdrop ") + (dark ? "dark, see-through" : "not the dark see-through one") +
                ", rim " + (ringed ? "2 points" : "missing or not 2 points") + ", titles on " +
                std::to_string(titled) + " of " + std::to_string(tiles.size()) + " tiles"};
}

// The pixels of `area` (pixels, top-left origin) that stand out from its commonest colour, laid
// over black as the panel is seen over a dark desktop.
mac::Rect inkBox(const mac::Bitmap& picture, const mac::Rect& area) {
    // The result is in pixels of the picture, like `area`. An empty rectangle means that nothing
    // stood out, and callers see that as a width or height of 0.
    const mac::RGBA black{0, 0, 0, 1};
    const mac::RGBA ground = LookRules::commonestColour(picture, area, black);
    const LookRules::PixelBox box = LookRules::pixelBox(picture, area);
    // The box starts inside out, with its low edges at the area's far side and its high edges at
    // the near side, so the first ink pixel sets all four. Without any ink it stays inside out,
    // which the last line turns into an empty rectangle.
    int x0 = box.x1, y0 = box.y1, x1 = box.x0, y1 = box.y0;
    box.forEach([&](int x, int y) {
        const mac::RGBA c = picture.pixel(x, y);
        // Colour times alpha is what the pixel gives over black. The ground colour was already
        // taken over black, so the two can be compared.
        const double a = c.a;
        // The largest difference of the three channels decides, and under 0.2 the pixel counts as
        // ground. The faintest smoothed edges of letters are therefore left out of the box.
        if (std::max({std::abs(c.r * a - ground.r), std::abs(c.g * a - ground.g),
                      std::abs(c.b * a - ground.b)}) < 0.2)
            return;
        // The high edges are one past the last ink pixel, so that the difference is a width: ink
        // in columns 10 to 14 gives 10 and 15, which is 5 wide.
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
    });
    return x1 > x0 ? mac::Rect{double(x0), double(y0), double(x1 - x0), double(y1 - y0)} : mac::Rect{};
}

// Snap Assist's panel measured against its design: the heading written at 13 points semibold
// (its ink as wide as the same words set in that font), the tiles inside the panel's margins in
// rows of two left to right (one column when the panel is 520 points wide or less), and each
// tile's picture (the application's icon, or the window's preview) filling its space.
std::pair<bool, std::string> assistLayout(const SnapAssist& assist) {
    // Geometry is read from the views in points, ink from the picture in pixels, and the scale
    // joins the two. A half-point slack in the frame comparisons absorbs rounding.
    const mac::Window* window = assist.panel();
    const auto& tiles = assist.tiles();
    const mac::View* content = window ? window->contentView() : nullptr;
    const auto shot = panelPicture(assist);
    if (!content || !shot || tiles.empty())
        return {false, "no picture of the panel"};
    const mac::Bitmap& picture = shot->bitmap;
    const double scale = shot->scale;
    // `spot` is given in the view's own coordinates and carried through the window's to the
    // picture's pixels.
    auto ink = [&](const mac::View& view, const mac::Rect& spot) {
        return inkBox(picture, LookRules::pixelRect(view.convertTo(spot, nullptr), *window, scale));
    };

    // The heading is found by its text, since the panel's other subviews may be text fields too.
    // If it isn't there the drawn width stays 0, and the heading test fails.
    const mac::View* label = nullptr;
    for (const auto& view : content->subviews())
        if (auto* field = dynamic_cast<const mac::TextField*>(view.get());
            field && field->stringValue() == SnapAssist::heading)
            label = field;
    // A second label with the same words in the designed font is made only to be measured; it
    // isn't added to any window.
    auto designed = mac::TextField::label(SnapAssist::heading);
    designed->setFont(mac::Font::system(13, mac::FontWeight::semibold));
    const double wanted = designed->intrinsicContentSize().width * scale;
    // For a designed width of 200 pixels at scale 2, ink from 188 to 204 pixels is accepted.
    // Another size or weight of the font would usually fall outside that range.
    const double drawn = label ? ink(*label, label->bounds()).width() : 0;
    // The ink lies inside the words' designed width (which holds the label's padding) and fills
    // nearly all of it.
    const bool headingRight = wanted > 0 && drawn >= 0.94 * wanted && drawn <= wanted + 2 * scale;

    const mac::Rect bounds = content->bounds();
    // A panel exactly 520 points wide still counts as one column.
    const bool twoColumns = bounds.width() > 520;
    bool inside = true, inOrder = true;
    int filled = 0;
    for (size_t i = 0; i < tiles.size(); ++i) {
        const mac::Rect f = tiles[i]->frame();
        // The margins are 20 points at the left, right and bottom, and 46 at the top, where the
        // heading is. In a panel of 760 by 500 points, tiles must lie between 20 and 740 across
        // and between 20 and 454 up.
        inside = inside && f.minX() >= 20 - 0.5 && f.maxX() <= bounds.width() - 20 + 0.5 &&
                 f.minY() >= 20 - 0.5 && f.maxY() <= bounds.height() - 46 + 0.5;
        if (i > 0) {
            const mac::Rect before = tiles[i - 1]->frame();
            const mac::Rect first = tiles.front()->frame();
            // An odd index in two columns must share the top edge of the tile before it and lie
            // wholly to its right.
            const bool beside = twoColumns && i % 2 == 1 && std::abs(f.maxY() - before.maxY()) < 0.5 &&
                                f.minX() > before.maxX();
            // Any other tile starts a new row: wholly below the one before it, which is a smaller
            // y here, and flush with the first tile's left edge. With four tiles in two columns, 1
            // is beside 0, 2 is below 1 and 3 is beside 2.
            const bool below = (!twoColumns || i % 2 == 0) && f.maxY() < before.minY() &&
                               std::abs(f.minX() - first.minX()) < 0.5;
            inOrder = inOrder && (beside || below);
        }
        const mac::ImageView& pictureView = *tiles[i]->picture;
        const mac::Rect space = pictureView.bounds();
        const mac::Rect shown = ink(pictureView, space);
        // Reaching 60% of the space in one direction is enough, because a picture much wider or
        // taller than its space that keeps its proportions can't fill both. In a space of 100 by
        // 60 points at scale 2, that is 120 pixels across or 72 up.
        if (shown.width() >= 0.6 * space.width() * scale || shown.height() >= 0.6 * space.height() * scale)
            ++filled;
    }
    const bool allFilled = filled == static_cast<int>(tiles.size());
    return {headingRight && inside && inOrder && allFilled,
            "heading " + std::to_string(static_cast<int>(drawn)) + " px wide, wanted " +
                std::to_string(static_cast<int>(wanted)) + "; " + std::to_string(tiles.size()) +
                " tiles in " + (twoColumns ? "two columns" : "one column") +
                (inside ? ", inside" : ", not inside") + " the panel" +
                (inOrder ? ", in reading order" : ", out of order") + ", pictures filling " +
                std::to_string(filled) + " of " + std::to_string(tiles.size())};
}

// Whether tile `index`'s title, too long for its place, ends in "…" there: the last few points of
// its ink are the ellipsis's dots, low beside the letters before them (cut letters would stand
// as tall as the rest).
std::pair<bool, std::string> titleEndsWithMark(const SnapAssist& assist, size_t index) {
    // Meant for a title known to be too long, as snapAssist() uses it; a short title that ends in
    // a low character could pass as well.
    const mac::Window* window = assist.panel();
    const auto& tiles = assist.tiles();
    const auto shot = panelPicture(assist);
    if (!shot || index >= tiles.size())
        return {false, "no picture of the panel"};
    const mac::Bitmap& picture = shot->bitmap;
    const double scale = shot->scale;
    const mac::View* title = nullptr;
    // The title is taken to be the tile's text field; if a tile had several, the last one would be
    // measured.
    for (const auto& view : tiles[index]->subviews())
        if (dynamic_cast<const mac::TextField*>(view.get()))
            title = view.get();
    if (!title)
        return {false, "no title"};
    const mac::Rect place = LookRules::pixelRect(title->convertTo(title->bounds(), nullptr), *window, scale);
    const mac::Rect all = inkBox(picture, place);
    if (all.width() <= 0)
        return {false, "no title drawn"};
    // The strip is the last 2.5 points of the ink, not of the label, because the text may stop
    // short of the label's right edge. It keeps the label's full height, so that a tall letter
    // there would show.
    const mac::Rect end =
        inkBox(picture, {all.maxX() - 2.5 * scale, place.minY(), 2.5 * scale, place.height()});
    // With title ink 24 pixels tall, an end of 4 pixels passes as dots and one of 18 fails as a
    // cut letter; the limit is 9.6.
    const bool marked = end.height() <= 0.4 * all.height();
    return {marked, std::string(marked ? "ends in “…”" : "cut without “…”") + " (its last ink " +
                        std::to_string(static_cast<int>(end.height())) + " of " +
                        std::to_string(static_cast<int>(all.height())) + " px tall)"};
}

std::string lastLines(const std::vector<std::string>& lines, size_t count) {
    // The comparison comes before the subtraction because the sizes are unsigned: 2 lines with a
    // count of 3 would wrap round instead of starting at 0. Ten lines with a count of 3 start at
    // index 7.
    const size_t from = lines.size() > count ? lines.size() - count : 0;
    return DetailText::list({lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end()});
}

// Gives "[12, 15]" for two numbers and "[]" for none.
std::string numberList(const std::vector<uint32_t>& numbers) {
    std::string out = "[";
    for (size_t i = 0; i < numbers.size(); ++i)
        out += (i ? ", " : "") + std::to_string(numbers[i]);
    return out + "]";
}

}  // namespace

// A fresh AltTabTest is made for each run, so no window or held modifier carries over from an
// earlier one. The closure keeps a reference to `app`, which must outlive the part.
SelfTestPart AltTabTest::part(RunningApp& app) {
    return {"alttab", [&app](const fs::path& folder) { AltTabTest(app).run(folder); }, true, checkNames(),
            failureNames()};
}

// The names follow the order in which run() reaches their steps; the switcher's layout checks
// stand between the minimising and the listing because layoutAndMinimised() reports them there.
std::vector<std::string> AltTabTest::checkNames() {
    std::vector<std::string> names = {switchName,   typingName,   picturesName, samePlaceName,
                                      offersName,   choosingName, byMouseName,  layoutName,
                                      redCrossName, deleteName,   minimisesName};
    for (auto& name : SwitcherLayoutChecks::names())
        names.push_back(name);
    names.push_back(listsName);
    names.push_back(bringsBackName);
    names.push_back(windowlessName);
    return names;
}

// Names that don't turn up in an ordinary run: the first is logged only when TextEdit fails to
// start, the second takes switchName's place when Alt-Tab is on ⌘Tab. The first is spelled out
// again in run(), and the two must stay the same.
std::vector<std::string> AltTabTest::failureNames() {
    return {"TextEdit opened for Alt-Tab", switchNameCommand};
}

void AltTabTest::check(const std::string& name, bool passed, const std::string& detail) {
    app_.selfTest.log().check(name, passed, detail);
}

void AltTabTest::report(const std::string& line) {
    app_.selfTest.log().report(line);
}

// Waits by running the run loop instead of sleeping: the switcher and Snap Assist under test live
// in this same process and need it to handle the posted events.
void AltTabTest::pause(double seconds) {
    app_.core.selfTest.runLoopFor(seconds);
}

bool AltTabTest::stopped() const {
    return app_.core.selfTest.stopped;
}

// Asks TextEdit for its own focused window, so `element_` must be set first. "?" stands for no
// focused window or an unreadable title, and it equals none of the test documents' names.
std::string AltTabTest::frontTitle() const {
    auto window = element_.get<mac::AXElement>("AXFocusedWindow");
    auto title = window ? window->get<std::string>("AXTitle") : std::nullopt;
    return title.value_or("?");
}

// Only titles that start with "window-" count, which keeps the long-titled document and any other
// TextEdit window out of the totals.
std::vector<std::string> AltTabTest::testWindows() const {
    std::vector<std::string> titles;
    for (const auto& window : windowsOf(element_))
        if (auto title = window.get<std::string>("AXTitle"); title && title->starts_with("window-"))
            titles.push_back(*title);
    return titles;
}

// Gives the first window with exactly this title; one whose title can't be read is passed over.
std::optional<mac::AXElement> AltTabTest::testWindow(const mac::AXElement& app, const std::string& title) {
    for (const auto& window : windowsOf(app))
        if (window.get<std::string>("AXTitle") == title)
            return window;
    return std::nullopt;
}

// Sends nothing once the test is stopped. The modifier's flag goes on the event because a real
// mouse event carries the keys held at that moment.
void AltTabTest::mouse(mac::EventType type, mac::Point at) {
    if (stopped())
        return;
    auto event = mac::Event::mouse(ownEventSource(), type, at, mac::MouseButton::left);
    event.setFlags(modifierFlag_);
    mac::postEvent(event);
}

void AltTabTest::holdModifier() {
    // After a stop nothing new is held; only a release may still go out.
    if (stopped())
        return;
    // Modifier keys announce themselves by a change of flags, not by an ordinary key-down, so the
    // event is made from the key code and then given that type.
    auto event = mac::Event::keyboard(ownEventSource(), modifierKey_, true);
    event.setType(mac::EventType::flagsChanged);
    event.setFlags(modifierFlag_);
    mac::postEvent(event);
    // Set only after the press has gone out, so that releaseModifier() lets go exactly what was
    // pressed.
    modifierHeld_ = true;
    pause(0.05);
}

// Unlike holdModifier() this doesn't look at stopped(): a stop in mid-step must not leave the key
// down for the whole session. A call with nothing held does nothing.
void AltTabTest::releaseModifier() {
    if (!modifierHeld_)
        return;
    auto event = mac::Event::keyboard(ownEventSource(), modifierKey_, false);
    event.setType(mac::EventType::flagsChanged);
    // No flags at all, as when the last held modifier comes up; this is the change that makes the
    // switcher act on its selection.
    event.setFlags(0);
    mac::postEvent(event);
    modifierHeld_ = false;
    pause(0.05);
}

// Needs `folder_` and `textEdit_`, which run() sets before the first call.
void AltTabTest::open(const std::string& name) {
    TextEditDocuments::open(textEdit_, folder_ / name);
}

void AltTabTest::run(const fs::path& folder) {
    TestOperations& ops = app_.selfTest.operations();
    // The steps below close TextEdit's windows and finally quit it, so a TextEdit that someone is
    // already using is left alone and the whole part is skipped.
    if (TextEditDocuments::textEditRuns()) {
        report("SKIP  Alt-Tab: TextEdit is already open");
        return;
    }
    auto location = TextEditDocuments::textEditLocation();
    if (!location)
        return;
    folder_ = folder;
    textEdit_ = *location;
    // A named local, so that it lasts until run() returns and covers every step below.
    ExclusionLift lift(app_.core.excludedApps, TestOperations::textEditID);
    app_.selfTest.panel().step("Testing Alt-Tab between windows");
    TextEditDocuments::write(folder, "window-a.txt", "Window A");
    TextEditDocuments::write(folder, "window-b.txt", "Window B");
    // The order of opening matters: window-b comes second and ends up in front, which makes
    // window-a the previous window that one Tab should reach.
    open("window-a.txt");
    ops.waitFor(8.0, TextEditDocuments::textEditRuns);
    textEditApp_ = TestOperations::runningApp(TestOperations::textEditID);
    // waitFor() may also end by running out of time, so the application is looked up afresh and
    // its absence is logged as a failure.
    if (!textEditApp_) {
        check("TextEdit opened for Alt-Tab", false);
        return;
    }
    pause(1.5);
    open("window-b.txt");
    pause(1.5);
    ops.ensureFront(*textEditApp_, "before Alt-Tab");
    // The accessibility element is tied to this process; every later look at TextEdit's windows
    // goes through it.
    element_ = mac::AXElement::application(textEditApp_->processIdentifier());

    // The order is part of the test. This step reads the modifier that all later ones press, the
    // Finder window must be minimised before it is looked for, and windowlessApp() goes near the
    // end because it closes every TextEdit window.
    switchToPrevious();
    typeToSearch();
    picturesAsChosen();
    samePlace();
    snapAssist();
    closeFromSwitcher();
    minimiseFinderWindow(folder);
    layoutAndMinimised(folder);
    windowlessApp();
    cleanUp();
}

void AltTabTest::switchToPrevious() {
    TestOperations& ops = app_.selfTest.operations();
    const std::string before = frontTitle();
    std::vector<std::string> list;
    // The first four windows as Alt-Tab would list them, each cut to 40 characters. They only go
    // into the detail, and are taken before the keys because switching changes the order.
    for (const auto& entry : WindowList::current({})) {
        if (list.size() == 4)
            break;
        list.push_back(
            mac::leadingCharacters(entry.app.localizedName().value_or("?") + ": " + entry.title, 40));
    }
    // The modifier is read once: every key and click of the test carries it.
    useCommand_ = WindowSwitcher::useCommand();
    // Key code and flag must name the same modifier: the code goes on the press and release, the
    // flag on everything sent in between.
    modifierKey_ = useCommand_ ? mac::KeyCode::leftCommand : leftOption;
    modifierFlag_ = useCommand_ ? commandFlag : optionFlag;
    // A starting entry, so that the detail still says something if the switcher records no step.
    app_.switcher.setTrace({"nothing seen"});
    // Made before the keys go out, because the use to be counted is the one they cause.
    const CountedUse use(app_.core.usage, Fix::altTab);
    // One Tab between press and release is the shortest use of Alt-Tab: it should land on the
    // window before the current one.
    holdModifier();
    ops.press(mac::KeyCode::tab, modifierFlag_);
    releaseModifier();
    pause(0.8);
    const std::string after = frontTitle();
    // Being on another window isn't enough: it must be a test window, and the use must have been
    // counted. From window-b.txt the expected result is window-a.txt.
    check(useCommand_ ? switchNameCommand : switchName,
          after != before && after.starts_with("window-") && use.counted(),
          before + " → " + after + ", " + use.detail() + "; list: " + DetailText::list(list) +
              "; steps: " + DetailText::list(app_.switcher.trace()));
}

void AltTabTest::typeToSearch() {
    TestOperations& ops = app_.selfTest.operations();
    WindowSwitcher& switcher = app_.switcher;
    app_.selfTest.panel().step("Testing typing in Alt-Tab");
    // The window to find is the one that isn't in front, so the switch can be seen. With
    // window-b.txt in front, `a` is true and window-a.txt is wanted.
    const std::string before = frontTitle();
    const bool a = before != "window-a.txt";
    const std::string wanted = a ? "window-a.txt" : "window-b.txt";
    // A user who switched typing off has it on for this test alone.
    const bool wasOn = WindowSwitcher::typeToSearch();
    if (!wasOn)
        WindowSwitcher::setTypeToSearch(true);
    holdModifier();
    ops.press(mac::KeyCode::tab, modifierFlag_);
    const bool shown = ops.waitFor(2.0, [&] { return switcher.panelShowing(); });
    // Types "a.t" or "b.t" with the modifier still down. The letter followed by the start of the
    // extension singles out one test document, where a lone "a" would match many titles.
    for (uint16_t code : {a ? mac::KeyCode::a : mac::KeyCode::b, mac::KeyCode::period, mac::KeyCode::t})
        ops.press(code, modifierFlag_);
    // What the panel shows: the typed text above the windows that match it.
    const std::string typed = std::string("\u201C") + (a ? "a" : "b") + ".t\u201D";
    std::string shownLine;
    // Both signs must hold at the same moment: the typed text is on show and exactly one window is
    // left. `shownLine` keeps the last text seen, so a failure can report it.
    const bool narrowed = ops.waitFor(1.0, [&] {
        // The search line may be absent, for instance before anything is typed; that reads as
        // empty text and the wait goes on.
        const mac::TextField* line = switcher.panel().searchLine();
        shownLine = line ? line->stringValue() : "";
        return shownLine.starts_with(typed) && switcher.windowCount() == 1;
    });
    // Letting go is what chooses the window; no Return is pressed.
    releaseModifier();
    const bool switched = ops.waitFor(1.0, [&] { return frontTitle() == wanted; });
    // The setting goes back before the result is logged, whether or not the steps above worked.
    if (!wasOn)
        WindowSwitcher::setTypeToSearch(false);
    check(typingName, shown && narrowed && switched,
          "shown '" + shownLine + "', " + before + " → " + frontTitle());
}

// The tiles show the windows' pictures with previews on and their icons alone with previews off,
// whatever the user chose: each setting in turn, the user's own put back after.
void AltTabTest::picturesAsChosen() {
    TestOperations& ops = app_.selfTest.operations();
    WindowSwitcher& switcher = app_.switcher;
    // Without the Screen Recording permission the windows' pictures can't be had, so the "on" half
    // could not pass and the check is skipped.
    if (!WindowPreviews::permitted()) {
        report("SKIP  " + std::string(picturesName) + "  (Screen Recording isn't allowed)");
        return;
    }
    app_.selfTest.panel().step("Testing Alt-Tab's pictures");
    // One tile with a visible preview is enough; some windows may have no picture to give.
    const auto pictureShown = [&switcher] {
        const auto& tiles = switcher.panel().tiles();
        return std::any_of(tiles.begin(), tiles.end(),
                           [](const auto& t) { return !t->preview().isHidden(); });
    };
    // Holds the user's own value while the loop sets its own, until putBack() below.
    SetAside own(mac::Preferences::standard(), WindowPreviews::enabledKey);
    bool passed = true;
    std::string detail;
    for (const bool on : {false, true}) {
        own.lift(mac::PrefValue(on));
        holdModifier();
        ops.press(mac::KeyCode::tab, modifierFlag_);
        const bool shown = ops.waitFor(2.0, [&] { return switcher.panelShowing(); });
        // Off, no picture may come in the time one takes to come when on.
        const bool pictures = ops.waitFor(on ? 2.0 : 0.5, pictureShown);
        // Escape comes before the release, because letting go with the panel open would switch
        // windows and change what is in front for the next steps.
        ops.press(mac::KeyCode::escape, modifierFlag_);
        releaseModifier();
        // The panel must be gone before the next round, or that round would take the old one for
        // its own.
        ops.waitFor(1.0, [&] { return !switcher.panelShowing(); });
        // Each round must show the panel and agree with its setting: pictures when on, none when
        // off. One wrong round fails the check, and the detail still covers both.
        passed = passed && shown && pictures == on;
        detail += std::string(on ? "; on: " : "off: ") + (!shown     ? "no panel"
                                                          : pictures ? "pictures"
                                                                     : "icons only");
    }
    own.putBack();
    check(picturesName, passed, detail);
}

void AltTabTest::samePlace() {
    app_.selfTest.panel().step("Testing two windows in the same place");
    std::vector<mac::AXElement> windows;
    for (const auto& window : windowsOf(element_))
        if (window.get<std::string>("AXTitle").value_or("").starts_with("window-"))
            windows.push_back(window);
    std::optional<mac::Rect> a, b;
    // With one window there is nothing to confuse, and with three the pair would be arbitrary. In
    // both cases the frames stay empty and the check is skipped.
    if (windows.size() == 2) {
        a = axFrame(windows[0]);
        b = axFrame(windows[1]);
    }
    if (!a || !b) {
        report("SKIP  " + std::string(samePlaceName) + "  (needs the two test windows)");
        return;
    }
    // The second window is laid exactly over the first, so position and size can no longer tell
    // them apart and only the window IDs can.
    WindowFrames::setFrame(windows[1], *a);
    pause(0.5);
    size_t mine = 0;
    std::vector<uint32_t> ids;
    for (const auto& entry : WindowList::current({})) {
        if (entry.app.processIdentifier() != textEditApp_->processIdentifier())
            continue;
        // Counted before the ID is looked at, so that a window without an ID still shows: "2
        // listed, IDs [41]" means that one of the two couldn't be identified.
        ++mine;
        if (entry.windowID)
            ids.push_back(*entry.windowID);
    }
    check(samePlaceName, ids.size() == 2 && ids[0] != ids[1],
          std::to_string(mine) + " listed, IDs " + numberList(ids));
    // Back to its own place, so that the next steps find the two windows apart again.
    WindowFrames::setFrame(windows[1], *b);
    pause(0.3);
}

void AltTabTest::snapAssist() {
    TestOperations& ops = app_.selfTest.operations();
    app_.selfTest.panel().step("Testing Snap Assist");
    const auto screens = mac::Screens::all();
    // A step that can't run still writes a line for each of its four checks, so none of them goes
    // missing from the log.
    if (!app_.core.switches.isOn(Fix::snapAssist) || screens.empty()) {
        for (const char* name : {offersName, choosingName, byMouseName, layoutName})
            report("SKIP  " + std::string(name) + "  (switched off)");
        return;
    }
    SnapAssist& assist = app_.placement.snapAssist;
    // Turned on for this step alone; both ways out below turn it off again and hide the panel.
    assist.allowDuringSelfTest = true;
    ops.ensureFront(*textEditApp_, "before Snap Assist");
    const std::string front = frontTitle();
    const std::string other = front == "window-a.txt" ? "window-b.txt" : "window-a.txt";
    auto otherWin = testWindow(element_, other);
    auto frontWin = testWindow(element_, front);
    // The frames from before any snapping. putBack() returns to them between rounds, so each round
    // starts from the same layout.
    const std::optional<mac::Rect> saved[2] = {frontWin ? axFrame(*frontWin) : std::nullopt,
                                               otherWin ? axFrame(*otherWin) : std::nullopt};
    auto putBack = [&] {
        if (frontWin && saved[0])
            WindowFrames::setFrame(*frontWin, *saved[0]);
        if (otherWin && saved[1])
            WindowFrames::setFrame(*otherWin, *saved[1]);
        pause(0.4);
    };
    // Snaps the front window into the left half, after which Snap Assist should offer the other
    // windows for the right one.
    ops.press(mac::KeyCode::left, controlOption);
    ops.waitFor(2.0, [&] { return assist.isShowing(); });
    const bool showing = assist.isShowing();
    const auto offered = assist.offeredTitles();
    const auto found = std::find(offered.begin(), offered.end(), other);
    const auto [looksRight, look] = showing ? assistLook(assist) : std::pair{false, std::string("not shown")};
    // The other test window must be among those offered, not necessarily first, as the user's own
    // windows may be listed too. The detail shows at most four titles.
    check(offersName, showing && found != offered.end() && looksRight,
          "offered " +
              DetailText::list(
                  {offered.begin(), offered.begin() + std::min<std::ptrdiff_t>(4, offered.size())}) +
              "; " + look);
    // Measured now, while the panel from the real shortcut is up, and logged much later together
    // with the two layouts shown for checks only.
    const auto [laidOut, layout] =
        showing ? assistLayout(assist) : std::pair{false, std::string("not shown")};
    const auto frontFrame = frontWin ? axFrame(*frontWin) : std::nullopt;
    // Choosing needs an offered window and both frames. Without them each remaining check gets its
    // failure or SKIP line, and the windows and the panel are put back before leaving.
    if (!showing || found == offered.end() || !otherWin || !frontFrame) {
        check(choosingName, false, "Snap Assist didn't offer " + other);
        report("SKIP  " + std::string(byMouseName) + "  (nothing offered)");
        check(layoutName, false, layout);
        putBack();
        assist.allowDuringSelfTest = false;
        assist.hide();
        return;
    }
    // The snapped window's centre tells which screen it is on, since the test may run with
    // several. If no screen contains it, the first one stands.
    const mac::Point centre = Coordinates::flip(mac::Point{frontFrame->midX(), frontFrame->midY()});
    const mac::ScreenInfo* scr = &screens.front();
    for (const auto& s : screens)
        if (ScreenOrder::mouseIn(centre, s.frame)) {
            scr = &s;
            break;
        }
    const mac::Rect target = DragSnap::rect(DragSnap::Zone::right, DragSnap::area(*scr));
    // The chosen window fills the other half and comes forward; the keys that chose it stay with
    // the panel, their releases too.
    auto chosen = [&](const std::string& how) {
        auto frame = axFrame(*otherWin);
        // The frame may differ from the target by up to the 30 that near() is given, because an
        // application may round or limit the size it is asked for.
        const bool placed = frame && near(*frame, target, 30);
        return std::pair{placed && frontTitle() == other, (frame ? DetailText::rect(*frame) : "?") +
                                                              ", wanted " + DetailText::rect(target) +
                                                              ", front " + frontTitle() + how};
    };
    {
        // Watches key-downs and key-ups that get past the panel, for as long as this block lasts.
        // The check passes only if it saw none, which includes the releases.
        TailWatch keys(mac::eventMaskBit(mac::EventType::keyDown) | mac::eventMaskBit(mac::EventType::keyUp));
        // The panel opens with its first tile highlighted, so the title's index is the number of
        // presses: index 0 needs none, index 2 needs two.
        for (auto n = found - offered.begin(); n > 0; --n)
            ops.press(mac::KeyCode::right, none);
        ops.press(mac::KeyCode::returnKey, none);
        ops.waitFor(1.0, [&] { return chosen("").first; });
        auto [passed, detail] = chosen("; " + std::to_string(keys.seen().size()) + " keys reached TextEdit");
        check(choosingName, passed && keys.seen().empty(), detail);
    }
    putBack();

    // By mouse: a click outside closes the panel, a click on a window's tile chooses it. The
    // first window comes forward again, so the same one is offered.
    auto frontAgain = [&] {
        // Raising orders the window within TextEdit and ensureFront() brings TextEdit itself
        // forward; both are needed before the shortcut can act on this window.
        frontWin->performAction("AXRaise");
        ops.ensureFront(*textEditApp_, "before Snap Assist by mouse");
        ops.waitFor(1.0, [&] { return frontTitle() == front; });
    };
    frontAgain();
    ops.press(mac::KeyCode::left, controlOption);
    const bool shownAgain = ops.waitFor(2.0, [&] { return assist.isShowing(); });
    pause(0.3);
    // The middle of the snapped window lies in the left half, away from the panel in the right
    // one, so it serves as the click outside.
    if (auto snapped = axFrame(*frontWin))
        ops.click(Coordinates::flip(mac::Point{snapped->midX(), snapped->midY()}));
    const bool closedByClick = ops.waitFor(1.0, [&] { return !assist.isShowing(); });
    putBack();
    frontAgain();
    ops.press(mac::KeyCode::left, controlOption);
    ops.waitFor(2.0, [&] { return assist.isShowing(); });
    pause(0.3);
    // Asked again after the second opening, because the order of the windows may have changed
    // since the keyboard round. A missing title gives an index past the end, for which
    // tileCentre() returns nothing, and the check fails.
    const auto titles = assist.offeredTitles();
    const auto index = static_cast<size_t>(std::find(titles.begin(), titles.end(), other) - titles.begin());
    const auto tile = tileCentre(assist, index);
    if (tile)
        ops.click(*tile);
    ops.waitFor(1.0, [&] { return chosen("").first; });
    auto [passed, detail] = chosen("");
    check(
        byMouseName, shownAgain && closedByClick && tile && passed,
        "closed by a click outside " + DetailText::boolean(closedByClick) + "; chose by its tile: " + detail);
    putBack();

    // Every window offered at once, on this screen and on one whose half is narrow: in rows of two
    // here, in one column there, inside the panel either way.
    // A window whose title is too long for its tile joins them: its title is cut with "…".
    TextEditDocuments::write(folder_, longTitle, "Long");
    open(longTitle);
    ops.waitFor(4.0, [&] { return testWindow(element_, longTitle).has_value(); });
    std::string cut = "not offered";
    bool cutWithMark = false;
    // Shows the panel for a given area, measures it and hides it again. The verdict on the long
    // title comes from the last area in which it was offered; if it was offered in none, "not
    // offered" stands and the check fails.
    auto offeredOn = [&](const mac::Rect& area) {
        assist.showForChecks(area);
        auto laid = assistLayout(assist);
        const auto titles = assist.offeredTitles();
        const auto at = std::find(titles.begin(), titles.end(), longTitle);
        if (at != titles.end()) {
            std::tie(cutWithMark, cut) = titleEndsWithMark(assist, static_cast<size_t>(at - titles.begin()));
        }
        assist.hide();
        return laid;
    };
    const mac::Rect whole = DragSnap::area(*scr);
    const auto [allLaidOut, allLayout] = offeredOn(whole);
    // At most 760 points wide, so half of it is 380, well under the 520 at which assistLayout()
    // expects two columns. A screen that is narrower already keeps its own width.
    const auto [narrowLaidOut, narrowLayout] =
        offeredOn({whole.minX(), whole.minY(), std::min(whole.width(), 760.0), whole.height()});
    // The long-titled document is closed and seen to be gone before the next steps, which list
    // TextEdit's windows again.
    if (auto window = testWindow(element_, longTitle))
        if (auto button = window->get<mac::AXElement>("AXCloseButton"))
            button->performAction("AXPress");
    ops.waitFor(2.0, [&] { return !testWindow(element_, longTitle).has_value(); });
    // All three layouts must hold: the one from the shortcut, the one on the full screen and the
    // one on the narrow area. The detail gives them in that order.
    check(layoutName, laidOut && allLaidOut && narrowLaidOut && cutWithMark,
          layout + "; all offered: " + allLayout + "; on a narrow screen: " + narrowLayout +
              "; a long title " + cut);
    assist.allowDuringSelfTest = false;
    assist.hide();
}

void AltTabTest::closeFromSwitcher() {
    TestOperations& ops = app_.selfTest.operations();
    WindowSwitcher& switcher = app_.switcher;
    app_.selfTest.panel().step("Testing closing windows from Alt-Tab");
    TextEditDocuments::write(folder_, "window-c.txt", "Window C");
    open("window-c.txt");
    ops.waitFor(4.0, [this] { return testWindows().size() == 3; });
    ops.ensureFront(*textEditApp_, "before closing from Alt-Tab");
    const size_t n = testWindows().size();
    // The checks below count from three windows down to two and then one, so any other start would
    // make their numbers meaningless.
    if (n != 3) {
        report("SKIP  The red ✕ on an Alt-Tab preview closes that window  (needs three test windows, found " +
               std::to_string(n) + ")");
        report("SKIP  " + std::string(deleteName) + "  (needs three test windows)");
        return;
    }
    // The modifier stays down until both closings are done, because they must happen within one
    // showing of the panel.
    holdModifier();
    ops.press(mac::KeyCode::tab, modifierFlag_);
    const bool shown = ops.waitFor(2.0, [&] { return switcher.panelShowing(); });
    const size_t count0 = switcher.windowCount();

    bool closedOK = false;
    // A negative index means that nothing is highlighted; it has to be caught before the cast to
    // an unsigned type, which would make it huge.
    auto points = shown && switcher.selectedIndex() >= 0
                      ? switcher.tilePoints(static_cast<size_t>(switcher.selectedIndex()))
                      : std::nullopt;
    if (points) {
        // The pointer goes to the tile's middle first and then on to the ✕, as a hand would, with
        // time for the panel to handle each move.
        mouse(mac::EventType::mouseMoved, points->centre);
        ops.pumpEvents(0.3);
        mouse(mac::EventType::mouseMoved, points->close);
        ops.pumpEvents(0.2);
        // Asked once for the whole click. mouse() posts nothing after a stop, so the button-up is
        // posted directly: once the button is down it must come up again.
        if (!stopped()) {
            mouse(mac::EventType::leftMouseDown, points->close);
            ops.pumpEvents(0.08);
            // The button-up always follows its button-down.
            auto up = mac::Event::mouse(ownEventSource(), mac::EventType::leftMouseUp, points->close,
                                        mac::MouseButton::left);
            up.setFlags(modifierFlag_);
            mac::postEvent(up);
            ops.pumpEvents(0.08);
        }
        // Up to 15 rounds of 0.2 seconds, about 3 seconds in all; once both counts have changed,
        // the remaining rounds do nothing.
        for (int pass = 0; pass < 15; ++pass)
            if (!(testWindows().size() == 2 && switcher.windowCount() != count0))
                ops.pumpEvents(0.2);
        // One window fewer in TextEdit, exactly one fewer in the switcher, and the switcher still
        // active: a panel that closed along with the window would fail.
        closedOK = testWindows().size() == 2 && switcher.windowCount() == count0 - 1 && switcher.active();
    }
    // The windows left after the ✕ are the starting point from which the Delete check counts.
    after1_ = testWindows();
    check(redCrossName, closedOK,
          "shown " + DetailText::boolean(shown) + "; 3 → " + std::to_string(after1_.size()) +
              " windows; still open " + DetailText::boolean(switcher.active()) +
              "; steps: " + lastLines(switcher.trace(), 3));

    // Tabs on until a test window is highlighted, so that Delete is aimed at a test document and
    // not at one of the user's windows. One full round of the list is the limit.
    for (size_t pass = switcher.windowCount(); pass > 0; --pass)
        if (!switcher.selectedTitle().starts_with("window-")) {
            ops.press(mac::KeyCode::tab, modifierFlag_);
            pause(0.15);
        }
    // Taken just before the key, as the number of windows in the switcher has changed since
    // count0.
    const size_t count1 = switcher.windowCount();
    ops.press(mac::KeyCode::forwardDelete, modifierFlag_);
    // The one is added to the new count instead of taken from the old: the sizes are unsigned, and
    // 0 minus 1 would wrap round.
    const bool deleted = ops.waitFor(3.0, [&] {
        return testWindows().size() + 1 == after1_.size() && switcher.windowCount() + 1 == count1;
    });
    // Read before the modifier is let go, because the release ends the switcher in any case.
    const bool stillOpen = switcher.active();
    releaseModifier();
    pause(0.6);
    check(deleteName, deleted && stillOpen,
          std::to_string(after1_.size()) + " → " + std::to_string(testWindows().size()) +
              " TextEdit windows, " + std::to_string(count1) + " → " +
              std::to_string(switcher.windowCount()) + " in the switcher; still open until ⌥ was let go " +
              DetailText::boolean(stillOpen) + "; steps: " + lastLines(switcher.trace(), 4));
}

void AltTabTest::minimiseFinderWindow(const fs::path& folder) {
    TestOperations& ops = app_.selfTest.operations();
    app_.selfTest.panel().step("Minimising a window for Alt-Tab");
    auto finder = TestOperations::runningApp(TestOperations::finderID);
    if (!finder) {
        check(minimisesName, false, "Finder isn't running");
        return;
    }
    const mac::AXElement finderElement = mac::AXElement::application(finder->processIdentifier());
    // Opening the test's own folder gives a Finder window titled with the folder's name, by which
    // it is found here and again in layoutAndMinimised().
    mac::Workspace::openFiles({folder.string()});
    const std::string name = folder.filename().string();
    ops.waitFor(5.0, [&] { return testWindow(finderElement, name).has_value(); });
    auto win = testWindow(finderElement, name);
    if (!win) {
        check(minimisesName, false, "Finder window '" + name + "' didn't open");
        return;
    }
    std::string how;
    // The window's own button is pressed, as a person would; setting the attribute is the way out
    // when the button can't be had. The detail says which one was used.
    if (auto button = win->get<mac::AXElement>("AXMinimizeButton")) {
        button->performAction("AXPress");
        how = "yellow button";
    } else {
        win->setAttribute("AXMinimized", true);
        how = "attribute";
    }
    const bool ok = ops.waitFor(3.0, [&] { return win->get<bool>("AXMinimized") == true; });
    check(minimisesName, ok, how);
    // Kept only once the window has reported itself minimised. The later steps and cleanUp() take
    // a value here to mean a window that has to be brought back and closed.
    if (ok)
        minimised_ = win;
    pause(1.5);
}

void AltTabTest::layoutAndMinimised(const fs::path& folder) {
    TestOperations& ops = app_.selfTest.operations();
    app_.selfTest.panel().step("Checking the Alt-Tab layout");
    app_.selfTest.log().reportLayoutChecks(SwitcherLayoutChecks::run(app_.switcher));
    const std::string name = folder.filename().string();
    std::optional<SwitchableWindow> entry;
    // Both the title and the minimised state must fit, so another window that happens to share the
    // folder's name isn't taken for it.
    for (const auto& candidate : WindowList::current({}))
        if (candidate.minimised && candidate.title == name) {
            entry = candidate;
            break;
        }
    std::string detail;
    if (entry) {
        detail = entry->title;
    } else if (minimised_) {
        // When the window was minimised but isn't listed, the detail describes every Finder
        // window, so the log shows whether its title, subrole or state kept it out.
        std::vector<std::string> finderWindows;
        if (auto finder = TestOperations::runningApp(TestOperations::finderID))
            for (const auto& window : windowsOf(mac::AXElement::application(finder->processIdentifier()))) {
                auto minimised = window.get<bool>("AXMinimized");
                auto frame = axFrame(window);
                finderWindows.push_back(window.get<std::string>("AXTitle").value_or("?") + " [" +
                                        window.get<std::string>("AXSubrole").value_or("none") +
                                        ", minimised " + (minimised ? DetailText::boolean(*minimised) : "?") +
                                        ", " + (frame ? frameText(frame) : "no frame") + "]");
            }
        detail = "not listed; Finder windows: " + DetailText::list(finderWindows);
    } else {
        detail = "nothing minimised";
    }
    check(listsName, entry.has_value(), detail);
    if (entry) {
        // As a person does: ⌥Tab on to it, then let go.
        WindowSwitcher& switcher = app_.switcher;
        holdModifier();
        ops.press(mac::KeyCode::tab, modifierFlag_);
        ops.waitFor(2.0, [&] { return switcher.panelShowing(); });
        // The first Tab may already have landed on it; otherwise Tab goes on for at most as many
        // presses as there are windows, which ends the loop even if the title never comes up.
        for (size_t pass = switcher.windowCount(); pass > 0 && switcher.selectedTitle() != name; --pass)
            ops.press(mac::KeyCode::tab, modifierFlag_);
        // Read while the panel is still up, since the release ends the selection.
        const std::string highlighted = switcher.selectedTitle();
        releaseModifier();
        // Success is the window itself reporting that it is no longer minimised; a state that
        // can't be read doesn't count as that.
        check(bringsBackName,
              ops.waitFor(3.0, [&] { return entry->element.get<bool>("AXMinimized") == false; }),
              "highlighted " + highlighted);
    } else {
        report("SKIP  " + std::string(bringsBackName) + "  (nothing minimised)");
    }
}

// TextEdit with each of its windows closed, still running: Alt-Tab offers it as an app of its own
// when the user lists apps without windows, and leaves it out when not; each setting in turn, the
// user's own put back after.
void AltTabTest::windowlessApp() {
    TestOperations& ops = app_.selfTest.operations();
    WindowSwitcher& switcher = app_.switcher;
    app_.selfTest.panel().step("Testing Alt-Tab with TextEdit's windows closed");
    for (const auto& window : windowsOf(element_))
        if (auto button = window.get<mac::AXElement>("AXCloseButton"))
            button->performAction("AXPress");
    // The point is an app that runs without windows, so a single window left open, such as one
    // that asks to save, makes the check impossible and it is skipped.
    if (!ops.waitFor(3.0, [&] { return windowsOf(element_).empty(); })) {
        report("SKIP  " + std::string(windowlessName) + "  (TextEdit kept a window open)");
        return;
    }
    const int32_t textEdit = textEditApp_->processIdentifier();
    SetAside own(mac::Preferences::standard(), WindowList::windowlessKey);
    bool passed = true;
    std::string detail;
    for (const bool on : {true, false}) {
        own.lift(mac::PrefValue(on));
        holdModifier();
        ops.press(mac::KeyCode::tab, modifierFlag_);
        const bool shown = ops.waitFor(2.0, [&] { return switcher.panelShowing(); });
        // A reference to the switcher's own list, so it is searched before Escape closes the
        // panel.
        const auto& offered = switcher.windows();
        // The entry must stand for the app alone and belong to this TextEdit process; a listed
        // window of TextEdit wouldn't satisfy it.
        const bool listed = std::any_of(offered.begin(), offered.end(), [&](const SwitchableWindow& w) {
            return w.appOnly && w.app.processIdentifier() == textEdit;
        });
        // Leaves without choosing, so that TextEdit isn't brought forward, which could give it a
        // new window before the second round.
        ops.press(mac::KeyCode::escape, modifierFlag_);
        releaseModifier();
        ops.waitFor(1.0, [&] { return !switcher.panelShowing(); });
        passed = passed && shown && listed == on;
        detail += std::string(on ? "on: " : "; off: ") + (!shown   ? "no panel"
                                                          : listed ? "offered"
                                                                   : "left out");
    }
    own.putBack();
    check(windowlessName, passed, detail);
}

void AltTabTest::cleanUp() {
    // Empty when minimising failed or was not reached; then there is no Finder window of this
    // test's to close.
    if (minimised_) {
        // The window comes back first and is closed after a pause, because the close button is
        // pressed on a window that is on screen.
        minimised_->setAttribute("AXMinimized", false);
        pause(0.5);
        if (auto button = minimised_->get<mac::AXElement>("AXCloseButton"))
            button->performAction("AXPress");
        pause(0.5);
    }
    app_.selfTest.operations().quitTextEdit();
}

}  // namespace cv
