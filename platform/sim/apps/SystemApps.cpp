/*
 * Runs small system panels that share one life cycle, and an app that only opens Mission Control
 * and quits. `show()` opens the window or reuses it, empties the field and takes the keyboard;
 * typing and accessibility both change the field and then call `fieldChanged()` before a redraw.
 * Closing is finished in `windowClosed()`, which forgets the window and gives the focus back.
 * `ForceQuitPanel` and `ScreenshotTool` draw over the base's painting, and `ForceQuitPanel` passes
 * the keys it does not use on to the base.
 */
#include "platform/sim/apps/SystemApps.h"
#include "platform/KeyCodes.h"
#include "platform/Utf8.h"

#include <algorithm>

#include "platform/sim/Desktop.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/SystemUI.h"
#include "platform/sim/WorkspaceIcons.h"
#include "platform/sim/apps/AppPainting.h"

namespace mac::sim {

namespace {

constexpr uint64_t kMods = EventFlag::shift | EventFlag::control | EventFlag::option | EventFlag::command;
// Force Quit's list: rows below the heading, the button at the bottom right.
constexpr double kForceQuitTop = 44, kForceQuitRow = 26, kButtonWidth = 96, kButtonHeight = 26;

}  // namespace

SystemPanel::SystemPanel(std::string bundleIdentifier, std::string name, Style style)
    : SimApp(std::move(bundleIdentifier), std::move(name), ActivationPolicy::accessory),
      style_(std::move(style)) {}

void SystemPanel::show() {
    Desktop& d = desktop();
    if (!window_) {
        // The fallback size serves a desktop without screens. The top edge is a quarter of the way
        // down whatever the panel's height: on a 1440 by 900 screen at the origin, a panel 680
        // wide starts at x 380, y 225.
        Rect screen = d.screens().empty() ? Rect{0, 0, 1440, 900} : d.screens().front().frame;
        WindowSpec spec;
        spec.title = style_.windowTitle;
        spec.frame = {screen.midX() - style_.size.width / 2, screen.minY() + screen.height() / 4,
                      style_.size.width, style_.size.height};
        spec.layer = style_.layer;
        spec.titled = style_.titled;
        spec.canFullScreen = false;
        spec.allSpaces = true;
        spec.axSubrole = style_.titled ? "AXStandardWindow" : "AXSystemDialog";
        // Calls the virtual `paint()`, so a derived panel's drawing is used. The painter holds
        // `this`, so the panel must outlive its window.
        spec.painter = [this](cairo_t* cr, double width, double height) { paint(cr, width, height); };
        window_ = openWindow(spec);
    }
    field_.clear();
    // Comes after the window is opened because an override may resize it, as Spotlight's does. For
    // a panel already open, this also drops the results of the earlier text.
    fieldChanged();
    // Activating makes this the frontmost app. The override takes only the keys and leaves the
    // frontmost app as it is.
    if (style_.focus == Focus::activates)
        d.activate(pid());
    else
        d.setKeyFocusOverride(pid());
    d.windowServer().raise(window_);
}

// Leaves `window_` set: `windowClosed()` clears it and does the rest, so a window closed by other
// means is cleaned up the same way.
void SystemPanel::close() {
    if (window_)
        desktop().windowServer().close(window_);
}

// A panel that was activated stays open when the press lands elsewhere.
void SystemPanel::pressedElsewhere() {
    if (window_ && style_.focus == Focus::keyOnly)
        close();
}

void SystemPanel::redraw() const {
    if (window_)
        desktop().windowServer().contentChanged(window_);
}

void SystemPanel::setHeight(double height) {
    auto& ws = desktop().windowServer();
    // The origin is kept, so the top edge stays still and the panel grows or shrinks at the
    // bottom.
    if (const SimWindow* w = ws.window(window_))
        ws.setFrame(window_, {w->frame.origin, {w->frame.width(), height}});
}

// Measured from the style's size and not the window's current one. For a 680 by 56 panel it is 656
// by 40 at (12, 8).
Rect SystemPanel::fieldFrame() const {
    return {12, 8, style_.size.width - 24, style_.size.height - 16};
}

void SystemPanel::paintMaterial(cairo_t* cr, double width, double height) {
    using namespace AppPainting;
    const SystemInk& ink = systemInk();
    setColour(cr, ink.menu, 0.97);
    // The half-unit inset puts the one-wide outline on whole pixels at normal scale. The fill
    // preserves the path because the stroke needs it again.
    roundedRect(cr, 0.5, 0.5, width - 1, height - 1, 12);
    cairo_fill_preserve(cr);
    setColour(cr, ink.frameLine, ink.frameAlpha);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void SystemPanel::paint(cairo_t* cr, double width, double height) const {
    using namespace AppPainting;
    const SystemInk& ink = systemInk();
    // A titled panel has the window's own background under its title bar; the others are
    // rounded panels of the menu's material floating over the screen.
    if (style_.titled) {
        fillRect(cr, 0, 0, width, height, ink.window);
        return;
    }
    paintMaterial(cr, width, height);
    if (!style_.hasField)
        return;
    const Rect f = fieldFrame();
    // A magnifying glass, then what was typed or the field's prompt.
    setColour(cr, ink.secondary);
    cairo_set_line_width(cr, 2);
    // For a field 40 high at (12, 8), the glass has radius 12 and its centre at (34, 26), the text
    // size is 22 and the text starts at x 64. The cap of 40 keeps the glass from growing with a
    // taller field.
    const double glass = std::min(f.height(), 40.0) * 0.3, cx = f.minX() + 10 + glass, cy = f.midY() - 2;
    cairo_arc(cr, cx, cy, glass, 0, 2 * M_PI);
    // Moving first starts a new sub-path; otherwise a line would join the circle's end to the
    // handle.
    cairo_move_to(cr, cx + glass * 0.7, cy + glass * 0.7);
    cairo_line_to(cr, cx + glass * 1.6, cy + glass * 1.6);
    cairo_stroke(cr);
    const double textSize = f.height() >= 36 ? 22 : 13, left = f.minX() + 20 + 2 * glass + 8;
    if (field_.empty())
        text(cr, style_.windowTitle + " Search", left, f.midY(), f.maxX() - left, textSize, ink.disabled);
    else
        text(cr, field_, left, f.midY(), f.maxX() - left, textSize, ink.fieldText);
    // The insertion point after the text.
    const double caretX = std::round(left + (field_.empty() ? 0 : textWidth(cr, field_, textSize))) + 0.5;
    // The caret's x was rounded and moved by a half so that a line one wide fills a single column.
    // In an empty field it stands before the prompt.
    setColour(cr, ink.caret);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, caretX, f.midY() - textSize * 0.6);
    cairo_line_to(cr, caretX, f.midY() + textSize * 0.6);
    cairo_stroke(cr);
}

void SystemPanel::windowClosed(uint32_t window) {
    SimApp::windowClosed(window);
    if (window != window_)
        return;
    // Cleared before anything else, so that `close()` and `redraw()` do nothing from here on.
    window_ = 0;
    releaseFocus();
    if (style_.quitsWhenClosed)
        quit();
}

void SystemPanel::releaseFocus() {
    Desktop& d = desktop();
    // A frontmost app has its focus from being activated, so there is no override of its own to
    // drop. An override that belongs to another app is left alone.
    if (d.keyFocusPid() == pid() && d.frontmostPid() != pid())
        d.setKeyFocusOverride(std::nullopt);
}

void SystemPanel::keyEvent(const Event& event) {
    if (event.type() != EventType::keyDown || !window_)
        return;
    uint64_t mods = event.flags() & kMods;
    if (event.keyCode() == mac::KeyCode::escape && mods == 0) {
        // The first Escape clears the text and the next one closes. A panel without a field has no
        // text, so its first Escape closes it.
        if (field_.empty()) {
            close();
            return;
        }
        field_.clear();
        fieldChanged();
        redraw();
        return;
    }
    // Stands after the Escape handling so that panels without a field can still be closed from the
    // keyboard.
    if (!style_.hasField)
        return;
    if (event.keyCode() == mac::KeyCode::backspace && mods == 0) {
        removeLastCharacter(field_);
    } else if ((mods & (EventFlag::command | EventFlag::control)) == 0 && !event.text().empty() &&
               static_cast<unsigned char>(event.text()[0]) >= 0x20 && event.text() != "\x7F") {
        field_ += event.text();
    } else {
        return;
    }
    // Runs before the redraw so that what depends on the text is up to date when it is painted.
    fieldChanged();
    redraw();
}

// Element 0 is the window itself and element 1 the text field, the only child there is.
std::vector<uint32_t> SystemPanel::axChildren(uint32_t window, uint32_t element) const {
    if (element == 0 && style_.hasField)
        return {1};
    return {};
}

AXResult<AXValue> SystemPanel::axAttribute(uint32_t window, uint32_t element, std::string_view name) const {
    if (element != 1 || !style_.hasField)
        return AXError::invalidUIElement;
    if (name == "AXRole")
        return AXValue(std::string("AXTextField"));
    if (name == "AXValue")
        return AXValue(field_);
    if (name == "AXFocused")
        return AXValue(true);
    return AXError::attributeUnsupported;
}

bool SystemPanel::axIsSettable(uint32_t window, uint32_t element, std::string_view name) const {
    return element == 1 && style_.hasField && name == "AXValue";
}

AXError SystemPanel::axSetAttribute(uint32_t window, uint32_t element, std::string_view name,
                                    const AXValue& value) {
    if (!axIsSettable(window, element, name))
        return AXError::attributeUnsupported;
    // A value that is not a string gives null here and is refused with the field unchanged. A
    // string follows the same path as typing, so a search runs for it too.
    const std::string* s = std::get_if<std::string>(&value);
    if (!s)
        return AXError::illegalArgument;
    field_ = *s;
    fieldChanged();
    redraw();
    return AXError::success;
}

ForceQuitPanel::ForceQuitPanel()
    : SystemPanel(
          "com.apple.loginwindow", SystemUI::forceQuitOwner,
          {"Force Quit Applications", {420, 360}, 3, true, false, SystemPanel::Focus::activates, false}) {}

// Built afresh on each call, as apps come and go. `chosen_` is an index into this list, not a
// process identifier, so it has to be checked against the current length before use.
std::vector<int32_t> ForceQuitPanel::listed() const {
    std::vector<int32_t> out;
    for (const auto& a : desktop().apps())
        if (a->activationPolicy() == ActivationPolicy::regular && a->pid() != pid())
            out.push_back(a->pid());
    return out;
}

void ForceQuitPanel::paint(cairo_t* cr, double width, double height) const {
    using namespace AppPainting;
    SystemPanel::paint(cr, width, height);
    const SystemInk& ink = systemInk();
    text(cr, "If an app doesn't respond for a while, select its name and click Force Quit.", 16, 22,
         width - 32, 11, ink.label);
    // The 56 kept free at the bottom holds the button: 26 high, 16 below it and 14 above.
    fillRect(cr, 16, kForceQuitTop, width - 32, height - kForceQuitTop - 56, ink.field);
    const auto apps = listed();
    for (size_t i = 0; i < apps.size(); ++i) {
        const SimApp* a = desktop().app(apps[i]);
        const double y = kForceQuitTop + 2 + kForceQuitRow * double(i);
        // A row that would not fit whole is not drawn. At a height of 360 the list ends at 304, so
        // nine rows show: the ninth ends at 280 and a tenth would end at 306.
        if (!a || y + kForceQuitRow > height - 56)
            break;
        if (i == chosen_)
            fillRect(cr, 16, y, width - 32, kForceQuitRow, ink.accent);
        // An app the workspace does not know as installed still gets its row, without an icon.
        if (const InstalledApp* installed = desktop().workspace().installed(a->bundleIdentifier()))
            IconArt::paint(cr, WorkspaceIcons::forApplication(*installed, IconArt::devicePixels(cr, 18)), 22,
                           y + 4, 18);
        text(cr, a->name(), 48, y + kForceQuitRow / 2, width - 80, 12, i == chosen_ ? 0xFFFFFF : ink.label);
    }
    const double bx = width - 16 - kButtonWidth, by = height - 16 - kButtonHeight;
    setColour(cr, ink.accent);
    roundedRect(cr, bx, by, kButtonWidth, kButtonHeight, 6);
    cairo_fill(cr);
    text(cr, "Force Quit", bx, by + kButtonHeight / 2, kButtonWidth, 12, 0xFFFFFF, true);
}

void ForceQuitPanel::forceQuitChosen() {
    const auto apps = listed();
    // With no apps listed, index 0 fails this test and nothing is ended.
    if (chosen_ < apps.size())
        desktop().workspace().forceTerminate(apps[chosen_]);
    chosen_ = 0;
    redraw();
}

void ForceQuitPanel::keyEvent(const Event& event) {
    if (event.type() == EventType::keyDown && (event.flags() & kMods) == 0 && isShowing()) {
        const size_t count = listed().size();
        switch (event.keyCode()) {
            case mac::KeyCode::up:
                chosen_ = chosen_ > 0 ? chosen_ - 1 : 0;
                redraw();
                return;
            case mac::KeyCode::down:
                // The test for zero keeps `count - 1` from wrapping around. The minimum also pulls
                // back a choice left past the end of a shorter list: with 4 chosen and 3 apps left
                // it becomes 2.
                chosen_ = count ? std::min(chosen_ + 1, count - 1) : 0;
                redraw();
                return;
            case mac::KeyCode::returnKey:
                forceQuitChosen();
                return;
            default:
                break;
        }
    }
    SystemPanel::keyEvent(event);
}

void ForceQuitPanel::mouseEvent(uint32_t window, Point local, const Event& event) {
    const SimWindow* w = desktop().windowServer().window(window);
    if (!w || event.type() != EventType::leftMouseDown)
        return;
    // The event's position counts from the top of the window, title bar included, while `paint()`
    // draws from below the bar, so the bar's height is taken off first.
    const Point content{local.x, local.y - WindowServer::titleBarHeight};
    const double width = w->frame.width(), height = w->frame.height() - WindowServer::titleBarHeight;
    if (content.x >= width - 16 - kButtonWidth && content.x < width - 16 &&
        content.y >= height - 16 - kButtonHeight && content.y < height - 16) {
        forceQuitChosen();
        return;
    }
    if (content.y >= kForceQuitTop && content.x >= 16 && content.x < width - 16) {
        // At y = 100 this is (100 - 46) / 26, cut down to row 2. In the two units above the first
        // row the result is a fraction above -1, which is cut to row 0.
        const size_t row = size_t((content.y - kForceQuitTop - 2) / kForceQuitRow);
        if (row < listed().size()) {
            chosen_ = row;
            redraw();
        }
    }
}

ScreenshotTool::ScreenshotTool()
    : SystemPanel(bundleID, "Screenshot",
                  {"Screenshot", {620, 56}, 101, false, false, SystemPanel::Focus::keyOnly, true}) {}

void ScreenshotTool::paint(cairo_t* cr, double width, double height) const {
    SystemPanel::paint(cr, width, height);
    AppPainting::text(cr, "Screenshot: Shift-Command-4 captures an area of the screen · Esc closes", 16,
                      height / 2, width - 32, 13, AppPainting::systemInk().label, true);
}

void MissionControlLauncher::didFinishLaunching() {
    // The call is a toggle, so without this test a launch while Mission Control is showing would
    // close it.
    if (!desktop().systemUI().missionControlShowing())
        desktop().systemUI().toggleMissionControl();
    quit();
}

}  // namespace mac::sim
