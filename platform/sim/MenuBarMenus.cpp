/*
 * Lays the frontmost application's menus out as titles on the bar, paints the bar and the open
 * menu's window, and turns mouse input and Escape into opening, highlighting, choosing and
 * closing. Nothing of an application's menus is kept between calls: titles() and menuBar() are
 * asked afresh, so the stored index open_ is checked against the current size before use. A press
 * sets tracking_, moves update the highlight or switch menus, and the release consumes tracking_
 * and may run an item. The popup's painter calls back into paintMenu(), which reads open_ and
 * highlighted_, so those must be current whenever the window is redrawn.
 */
#include "platform/sim/MenuBarMenus.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>

#include "platform/Events.h"
#include "platform/KeyCodes.h"
#include "platform/RunLoop.h"
#include "platform/WindowList.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/HidSystem.h"
#include "platform/sim/SimApp.h"
#include "platform/sim/apps/AppPainting.h"
#include "platform/ui/Appearance.h"

namespace mac::sim {

namespace {

constexpr double menuTitleSize = 13;
constexpr double menuRowHeight = 22;
constexpr double menuPadding = 5;

// The key equivalent as a menu shows it ("⌥⌘⎋", "⌘Q").
std::string menuShortcutText(const MenuItem& item) {
    // Without a key there is nothing to show, whatever modifiers are set.
    if (item.keyEquivalent.empty())
        return "";
    std::string text;
    if (item.modifiers & MenuItemModifier::control)
        text += "⌃";
    if (item.modifiers & MenuItemModifier::option)
        text += "⌥";
    if (item.modifiers & MenuItemModifier::shift)
        text += "⇧";
    // Command is implied: an item with key "q" and no modifier bits reads "⌘Q", and only noCommand
    // takes the sign away.
    if (!(item.modifiers & MenuItemModifier::noCommand))
        text += "⌘";
    if (item.keyEquivalent == "\x1B")
        return text + "⎋";
    std::string key = item.keyEquivalent;
    // The cast to unsigned char is needed because toupper() is undefined for negative values,
    // which bytes of UTF-8 text can be.
    for (char& c : key)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text + key;
}

// Layout needs text widths outside any painting, so a throwaway 1 × 1 surface supplies the cairo
// context to measure with.
double menuTextWidth(const std::string& text, bool bold) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(s);
    const double width = AppPainting::textWidth(cr, text, menuTitleSize, bold);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return width;
}

bool menuBarDark() {
    return AppearanceCenter::system() == Appearance::darkAqua;
}

}  // namespace

MenuBarMenus::MenuBarMenus(Desktop& desktop) : desktop_(desktop) {
    // While a menu is open it has the keyboard: Escape closes it and goes no further.
    desktop_.hid().addSystemKeyHandler([this, alive = std::weak_ptr<bool>(alive_)](const Event& e) {
        // The weak pointer is tested first, so that no member is touched through `this` once the
        // object is gone.
        if (alive.expired() || !open_ || e.type() != EventType::keyDown || e.keyCode() != KeyCode::escape)
            return false;
        // Dropping the press as well makes released() answer false for the button release that may
        // still follow.
        tracking_ = false;
        close();
        return true;
    });
}

MenuBarMenus::~MenuBarMenus() {
    // The timer's callback holds a plain `this`, so it must not fire after destruction.
    if (clockTimer_)
        clockTimer_->invalidate();
}

void MenuBarMenus::scheduleClock() const {
    // One timer at most is pending, however often the bar is painted. A virtual clock gets none.
    if ((clockTimer_ && clockTimer_->isValid()) || RunLoop::main().clock().isVirtual())
        return;
    const double now = RunLoop::main().now().sinceEpoch;
    // At 20 seconds past the minute this waits 40.05 seconds; the extra 0.05 lands the repaint
    // just after the turn, when clockText() already gives the new minute.
    const double untilNextMinute = 60 - std::fmod(now, 60) + 0.05;
    clockTimer_ = RunLoop::main().scheduleTimer(
        untilNextMinute, false,
        [this](Timer&) {
            // Cleared before the bar is damaged, so that the paint that follows finds no timer and
            // schedules the next minute.
            clockTimer_.reset();
            const Rect screen =
                desktop_.screens().empty() ? Rect{0, 0, 1440, 900} : desktop_.screens().front().frame;
            desktop_.windowServer().damageArea(
                {screen.minX(), screen.minY(), screen.width(), Desktop::menuBarHeight});
        },
        RunLoopMode::common, 1);
}

SimApp* MenuBarMenus::front() const {
    return desktop_.app(desktop_.frontmostPid());
}

std::vector<MenuBarMenus::Title> MenuBarMenus::titles() const {
    std::vector<Title> out;
    SimApp* app = front();
    if (!app)
        return out;
    const Rect screen = desktop_.screens().empty() ? Rect{0, 0, 1440, 900} : desktop_.screens().front().frame;
    // Titles abut, each starting where the last ended. On a screen at x 0 the system mark takes 8
    // to 32; a next title whose text is 40 wide gets 58 points, and the third starts at 90.
    double x = screen.minX() + 8;
    const std::vector<Menu> menus = app->menuBar();
    for (size_t i = 0; i < menus.size(); ++i) {
        Title t;
        t.text = menus[i].title;
        t.systemMark = i == 0 && menus[i].title == "Apple";
        t.bold = i == 1;
        const double width = t.systemMark ? 24 : menuTextWidth(t.text, t.bold) + 18;
        t.frame = {x, screen.minY(), width, Desktop::menuBarHeight};
        x += width;
        out.push_back(std::move(t));
    }
    return out;
}

std::string MenuBarMenus::clockText() const {
    const Date now = RunLoop::main().now();
    // Rounds down, where a plain cast would round times before 1970 towards zero.
    const time_t t = static_cast<time_t>(std::floor(now.sinceEpoch));
    tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%a %-d %b %H:%M", &local);
    return text;
}

void MenuBarMenus::paintBar(cairo_t* cr, double width, double height) const {
    const bool dark = menuBarDark();
    AppPainting::setColour(cr, dark ? 0x1E1E22 : 0xF6F6F6, dark ? 0.88 : 0.92);
    cairo_paint(cr);
    const uint32_t ink = dark ? 0xF2F2F2 : 0x1F1F1F;
    const Rect screen =
        desktop_.screens().empty() ? Rect{0, 0, width, height} : desktop_.screens().front().frame;
    const std::vector<Title> shown = titles();
    for (size_t i = 0; i < shown.size(); ++i) {
        const Title& t = shown[i];
        // Title frames are in window-server coordinates but the painter draws from the bar's own
        // left edge: on a screen starting at 1440, a title at 1448 is drawn at 8.
        const double x = t.frame.minX() - screen.minX();
        if (open_ == i) {
            AppPainting::setColour(cr, dark ? 0xFFFFFF : 0x000000, 0.14);
            AppPainting::roundedRect(cr, x + 2, 3, t.frame.width() - 4, height - 6, 5);
            cairo_fill(cr);
        }
        if (t.systemMark) {
            // The system menu's mark.
            AppPainting::setColour(cr, ink);
            cairo_arc(cr, x + t.frame.width() / 2, height / 2, 6, 0, 2 * M_PI);
            cairo_fill(cr);
        } else {
            // The 9 points are half of the 18 that titles() adds to the text's width, which
            // centres the text in its frame.
            AppPainting::text(cr, t.text, x + 9, height / 2, t.frame.width() - 9, menuTitleSize, ink, false,
                              t.bold);
        }
    }
    // Each paint on the real clock makes sure a repaint for the next minute is pending; this is
    // what keeps the clock turning.
    scheduleClock();
    const std::string clock = clockText();
    const double clockWidth = AppPainting::textWidth(cr, clock, menuTitleSize);
    AppPainting::text(cr, clock, width - clockWidth - 12, height / 2, clockWidth + 2, menuTitleSize, ink);
}

void MenuBarMenus::paintMenu(cairo_t* cr, double width, double height) const {
    SimApp* app = front();
    if (!app || !open_)
        return;
    const std::vector<Menu> menus = app->menuBar();
    // The application may have changed its menus since this one was opened.
    if (*open_ >= menus.size())
        return;
    const bool dark = menuBarDark();
    AppPainting::setColour(cr, dark ? 0x2A2A2E : 0xF4F4F4, 0.96);
    AppPainting::roundedRect(cr, 0, 0, width, height, 7);
    cairo_fill_preserve(cr);
    AppPainting::setColour(cr, 0x000000, dark ? 0.5 : 0.18);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    const std::vector<MenuItem>& items = menus[*open_].items;
    for (size_t i = 0; i < items.size(); ++i) {
        // Row 0 starts at 5 and row 2 at 49. rowAt() inverts this sum, so the two must change
        // together.
        const double y = menuPadding + i * menuRowHeight;
        // A disabled row under the pointer stays unlit, though highlighted_ holds its index.
        const bool lit = static_cast<int>(i) == highlighted_ && items[i].enabled;
        if (lit) {
            AppPainting::setColour(cr, 0x2F6FEB);
            AppPainting::roundedRect(cr, 5, y, width - 10, menuRowHeight, 4);
            cairo_fill(cr);
        }
        const uint32_t ink = lit ? 0xFFFFFF : !items[i].enabled ? 0x9A9A9A : dark ? 0xF2F2F2 : 0x1F1F1F;
        AppPainting::text(cr, items[i].title, 16, y + menuRowHeight / 2, width - 80, menuTitleSize, ink);
        const std::string shortcut = menuShortcutText(items[i]);
        if (!shortcut.empty()) {
            const double w = AppPainting::textWidth(cr, shortcut, menuTitleSize);
            AppPainting::text(cr, shortcut, width - 14 - w, y + menuRowHeight / 2, w + 2, menuTitleSize, ink);
        }
    }
}

void MenuBarMenus::openAt(size_t index) {
    const std::vector<Title> shown = titles();
    SimApp* app = front();
    if (!app || index >= shown.size())
        return;
    const std::vector<Menu> menus = app->menuBar();
    if (index >= menus.size() || menus[index].items.empty()) {
        // close() empties open_, so the index is stored after it.
        close();
        open_ = index;  // a menu without items still shows its title pressed
        desktop_.windowServer().damageArea(shown[index].frame);
        return;
    }
    close();
    // At least 180 points wide; a title of 100 with a shortcut of 40 asks for 204. Three items
    // make the window 3 × 22 + 10 = 76 high.
    double width = 180;
    for (const MenuItem& item : menus[index].items)
        width = std::max(
            width, menuTextWidth(item.title, false) + menuTextWidth(menuShortcutText(item), false) + 64);
    WindowSpec spec;
    spec.title = menus[index].title;
    spec.frame = {shown[index].frame.minX(), shown[index].frame.maxY() + 1, width,
                  menus[index].items.size() * menuRowHeight + 2 * menuPadding};
    spec.layer = WindowLayer::popUpMenu;
    spec.titled = false;
    spec.canFullScreen = false;
    spec.allSpaces = true;
    spec.axRole = "AXMenu";
    spec.painter = [this](cairo_t* cr, double w, double h) { paintMenu(cr, w, h); };
    spec.backdrop = [this] {
        // The window is looked up at each call because its number is not known until open()
        // returns, after this function is made.
        const SimWindow* w = desktop_.windowServer().window(window_);
        return w ? std::vector<Rect>{{0, 0, w->frame.width(), w->frame.height()}} : std::vector<Rect>{};
    };
    // Set before the window exists, since paintMenu() draws nothing while open_ is empty.
    open_ = index;
    highlighted_ = -1;
    window_ = desktop_.windowServer().open(Desktop::windowServerPid, "Window Server", spec);
    desktop_.windowServer().damageArea(shown[index].frame);
}

// Leaves tracking_ alone on purpose of the press in progress: when pressed() closes a menu, the
// release that follows is still claimed by released().
void MenuBarMenus::close() {
    // window_ is zeroed before the call, so anything that runs during the closing finds no menu
    // window.
    if (window_)
        desktop_.windowServer().close(std::exchange(window_, 0));
    if (open_) {
        // The title's frame is needed to repaint it unpressed, so this comes before open_ is
        // reset.
        const std::vector<Title> shown = titles();
        if (*open_ < shown.size())
            desktop_.windowServer().damageArea(shown[*open_].frame);
    }
    open_.reset();
    highlighted_ = -1;
    opening_ = false;
}

int MenuBarMenus::rowAt(Point at) const {
    const SimWindow* w = desktop_.windowServer().window(window_);
    if (!w || !w->frame.contains(at))
        return -1;
    // A point 30 below the window's top gives (30 - 5) / 22, row 1. The bottom padding can give
    // one row past the last: with three items, 73 gives row 3. Callers must check the upper bound.
    const double y = at.y - w->frame.minY() - menuPadding;
    // Negative offsets are sorted out first, as the cast would round -0.5 to row 0.
    return y < 0 ? -1 : static_cast<int>(y / menuRowHeight);
}

bool MenuBarMenus::pressed(Point at) {
    const SimWindow* under = desktop_.windowServer().window(desktop_.windowServer().windowAt(at));
    // The press counts as the menu's own only on a window-server window that is the bar or the
    // open popup.
    const bool onOwn = under && under->ownerPid == Desktop::windowServerPid &&
                       (under->spec.layer == WindowLayer::mainMenu || under->number == window_);
    if (!onOwn) {
        close();
        return false;
    }
    tracking_ = true;
    if (under->number == window_)
        return true;  // chosen on the release
    const std::vector<Title> shown = titles();
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i].frame.contains(at)) {
            if (open_ == i) {
                close();
            } else {
                openAt(i);
                // Set after openAt(), whose call to close() clears it.
                opening_ = true;
            }
            return true;
        }
    // A press on the bar beside the titles closes the menu but is still claimed.
    close();
    return true;
}

void MenuBarMenus::moved(Point at) {
    if (!open_)
        return;
    const int row = rowAt(at);
    if (row != highlighted_ && window_) {
        highlighted_ = row;
        desktop_.windowServer().contentChanged(window_);
    }
    // With a menu open, the pointer on another title opens that one.
    const std::vector<Title> shown = titles();
    for (size_t i = 0; i < shown.size(); ++i)
        if (i != open_ && shown[i].frame.contains(at)) {
            // This also clears opening_ through close(), so dragging from one title to another and
            // letting go there closes the menu.
            openAt(i);
            return;
        }
}

bool MenuBarMenus::released(Point at) {
    // Claims only a release whose press was claimed, and only once.
    if (!std::exchange(tracking_, false))
        return false;
    const bool wasOpening = std::exchange(opening_, false);
    const int row = rowAt(at);
    if (row < 0 || !open_) {
        // A click on a title leaves its menu open; a release anywhere else after a drag closes it.
        if (!wasOpening && open_)
            close();
        return true;
    }
    SimApp* app = front();
    if (!app)
        return true;
    std::vector<Menu> menus = app->menuBar();
    // Refuses the row past the last that rowAt() can give for the bottom padding, and menus that
    // shrank since the opening.
    if (*open_ >= menus.size() || static_cast<size_t>(row) >= menus[*open_].items.size())
        return true;
    MenuItem item = menus[*open_].items[static_cast<size_t>(row)];
    // Letting go on a disabled row leaves the menu open.
    if (!item.enabled)
        return true;
    // Closed before the action runs: the action may bring another application to the front, and
    // close() would then look up the wrong titles.
    close();
    if (item.action)
        item.action();
    return true;
}

}  // namespace mac::sim
