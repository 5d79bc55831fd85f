/*
 * Covers each screen with a window, collects what is typed and takes the windows down on Return.
 * The window list is itself the locked state: `lock()` fills it, and `unlock()` and
 * `windowClosed()` empty it. Keys come to this app through the key focus override that `lock()`
 * sets, and each accepted key changes the shared text and has every window painted again.
 */
#include "platform/sim/apps/LockScreen.h"

#include <cctype>
#include <cmath>
#include <ctime>

#include "platform/FileLocations.h"
#include "platform/KeyCodes.h"
#include "platform/RunLoop.h"
#include "platform/Utf8.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/apps/AppPainting.h"

namespace mac::sim {

namespace {

// Other bits in an event's flags are masked off with this, so they do not stop a plain Return from
// counting as plain.
constexpr uint64_t kLockMods = EventFlag::shift | EventFlag::control | EventFlag::option | EventFlag::command;

// Takes the time from the run loop's clock, not the system's, so the screen shows the simulation's
// time, in the local time zone.
std::string lockClockText(const char* format) {
    const time_t t = static_cast<time_t>(std::floor(RunLoop::main().now().sinceEpoch));
    tm local{};
    localtime_r(&t, &local);
    char text[64];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

}  // namespace

LockScreen::LockScreen() : SimApp(bundleID, "Lock Screen", ActivationPolicy::accessory) {}

void LockScreen::lock() {
    Desktop& d = desktop();
    if (isLocked())
        return;
    typed_.clear();
    for (const SimScreen& s : d.screens()) {
        WindowSpec spec;
        spec.title = "Lock Screen";
        spec.frame = s.frame;
        spec.layer = layer;
        spec.titled = false;
        spec.canFullScreen = false;
        spec.allSpaces = true;
        spec.axSubrole = "AXSystemDialog";
        // Copied for the painter, which runs later, when the loop's `s` is gone.
        const uint32_t display = s.displayID;
        spec.painter = [this, display](cairo_t* cr, double w, double h) { paint(cr, w, h, display); };
        windows_.push_back(openWindow(spec));
    }
    d.setKeyFocusOverride(pid());
}

void LockScreen::unlock() {
    // The loop runs over a copy because `windowClosed()` erases from `windows_`, which would upset
    // a loop over the list itself. Clearing first also makes `isLocked()` false before the first
    // window closes.
    const auto windows = windows_;
    windows_.clear();
    for (uint32_t n : windows)
        desktop().windowServer().close(n);
    // The override is dropped only while it is still this app's; one that another app has set
    // since stays.
    if (desktop().keyFocusPid() == pid())
        desktop().setKeyFocusOverride(std::nullopt);
}

void LockScreen::windowClosed(uint32_t window) {
    SimApp::windowClosed(window);
    std::erase(windows_, window);
}

void LockScreen::keyEvent(const Event& event) {
    if (event.type() != EventType::keyDown || !isLocked())
        return;
    const uint64_t mods = event.flags() & kLockMods;
    if ((event.keyCode() == mac::KeyCode::returnKey || event.keyCode() == mac::KeyCode::enter) && mods == 0) {
        unlock();
        return;
    }
    // Text is taken with Shift or Option held but not with Command or Control. The first byte is
    // compared as unsigned so that UTF-8 bytes from 0x80 up pass the test for control characters.
    if (event.keyCode() == mac::KeyCode::backspace && mods == 0)
        removeLastCharacter(typed_);
    else if ((mods & (EventFlag::command | EventFlag::control)) == 0 && !event.text().empty() &&
             static_cast<unsigned char>(event.text()[0]) >= 0x20 && event.text() != "\x7F")
        typed_ += event.text();
    else
        return;
    for (uint32_t n : windows_)
        desktop().windowServer().contentChanged(n);
}

void LockScreen::paint(cairo_t* cr, double w, double h, uint32_t displayID) const {
    using namespace AppPainting;
    // The desktop picture, dimmed, as the lock screen shows it.
    DesktopRenderer::wallpaperPainter(static_cast<int>(displayID))(cr, w, h);
    fillRect(cr, 0, 0, w, h, 0x000000, 0.35);
    text(cr, lockClockText("%A %-d %B"), 0, h * 0.12, w, 20, 0xFFFFFF, true, true);
    text(cr, lockClockText("%H:%M"), 0, h * 0.12 + 60, w, 72, 0xFFFFFF, true, true);
    // The person's picture (the first letter of their name), their name and the password field.
    const std::string name = FileLocations::home().filename().string();
    // The lower group hangs from `cy`. In a window 900 high it is 558: the circle spans 522 to
    // 594, the name is at 614, and the field spans 634 to 664 with its text at 649.
    const double cx = w / 2, cy = h * 0.62;
    setColour(cr, 0xFFFFFF, 0.3);
    cairo_arc(cr, cx, cy, 36, 0, 2 * M_PI);
    cairo_fill(cr);
    text(cr, name.empty() ? "?" : std::string(1, char(std::toupper(static_cast<unsigned char>(name[0])))),
         cx - 36, cy, 72, 32, 0xFFFFFF, true, true);
    text(cr, name, 0, cy + 56, w, 15, 0xFFFFFF, true, true);
    setColour(cr, 0xFFFFFF, 0.25);
    roundedRect(cr, cx - 110, cy + 76, 220, 30, 15);
    cairo_fill(cr);
    // One dot for each character, not each byte, so an accented letter stored as two bytes shows
    // one dot.
    std::string dots;
    for (size_t i = 0; i < characterCount(typed_); ++i)
        dots += "\u2022";
    text(cr, typed_.empty() ? "Enter Password" : dots, cx - 96, cy + 91, 192, 13,
         typed_.empty() ? 0xDDDDDD : 0xFFFFFF);
    text(cr, "This simulated Mac has no password: press Return to unlock.", 0, cy + 126, w, 12, 0xEEEEEE,
         true);
}

}  // namespace mac::sim
