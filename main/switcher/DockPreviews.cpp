/*
 * Turns pointer moves over the Dock into a panel of window tiles beside the hovered icon, and
 * takes it away when the pointer leaves. A move is tested against the panel, then the cached Dock
 * frame; over the Dock, the item there is looked up, and a running application starts the show
 * timer. That timer, or a recheck after a window was opened, leads to show, which lists windows,
 * lays out tiles and starts pictures. The hover application, two timers and showing_ hold the
 * state, which hide returns to idle. Later picture deliveries rely on tile i standing for window
 * i.
 */
#include "main/switcher/DockPreviews.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "main/core/app/AXHelpers.h"
#include "main/core/app/BreakTable.h"
#include "main/core/app/Coordinates.h"
#include "main/core/look/DarkPanel.h"
#include "main/core/look/RoundedMask.h"
#include "main/switcher/SwitcherPanel.h"
#include "main/windows/WindowList.h"
#include "platform/Cursor.h"
#include "platform/Preferences.h"
#include "platform/Screens.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/VisualEffectView.h"

namespace cv {

// One window in the Dock panel: its picture (when the panel shows pictures), the application's
// icon and the window's title. A click runs the action; the pointer over it lightens it.
class DockTile : public mac::View {
  public:
    // With previews, the picture view leaves 26 points below for the title row and 8 above, so a
    // 220 × 170 tile gives it 204 × 136. Without them picture_ stays null and the icon and title
    // are centred vertically: in a 200 × 64 tile the icon sits at y 12 and the title at y 24, 134
    // wide.
    DockTile(const mac::Rect& frame, const std::string& title, const mac::Picture& icon, bool previews,
             std::function<void()> action)
        : View(frame), action_(std::move(action)), previews_(previews) {
        setWantsLayer(true);
        layer()->cornerRadius = 10;
        const double w = frame.width(), h = frame.height();
        title_ = mac::TextField::label(title);
        title_->setFont(mac::Font::system(12, mac::FontWeight::medium));
        title_->setTextColor(mac::Color::whiteColor());
        title_->setLineBreakMode(mac::LineBreakMode::byTruncatingTail);
        icon_ = std::make_shared<mac::ImageView>();
        icon_->setImage(icon);
        icon_->setImageScaling(mac::ImageScaling::proportionallyUpOrDown);
        if (previews) {
            picture_ = std::make_shared<mac::ImageView>(mac::Rect{8, 26, w - 16, h - 34});
            picture_->setImageScaling(mac::ImageScaling::proportionallyDown);
            picture_->setImage(icon);
            addSubview(picture_);
            alignTitleRow();
        } else {
            icon_->setFrame({10, (h - 40) / 2, 40, 40});
            title_->setFrame({58, (h - 16) / 2, w - 66, 16});
        }
        addSubview(icon_);
        addSubview(title_);
        updateTrackingAreas();
    }

    // Does nothing in a tile built without previews, which has no picture view. The image and the
    // flag are set before the row is aligned, because alignTitleRow measures where the new image
    // is drawn.
    void setPicture(const mac::Picture& picture) {
        if (!picture_)
            return;
        picture_->setImage(picture);
        hasPicture_ = true;
        alignTitleRow();
    }
    // The icon and title start where the window's picture is drawn, which its shape may narrow;
    // at the tile's margin while the application's icon stands in for it.
    void alignTitleRow() {
        const double left =
            hasPicture_ ? std::max(8.0, picture_->frame().minX() + picture_->imageRect().minX()) : 8;
        const double w = frame().width();
        icon_->setFrame({left, 4, 18, 18});
        // The 28 points are 20 for the icon and its gap plus 8 for the right margin. If the
        // picture starts 68 points into its view, left is 76 and the title in a 220-wide tile gets
        // 116. The width is held at 0 or more for a picture drawn far to the right.
        title_->setFrame({left + 20, 6, std::max(0.0, w - left - 28), 16});
    }
    bool hasPicture() const { return hasPicture_; }
    std::string title() const { return title_->stringValue(); }

    void mouseEntered(const mac::MouseEvent&) override {
        layer()->backgroundColor = mac::RGBA{1, 1, 1, 0.16};
        setNeedsDisplay();
    }
    void mouseExited(const mac::MouseEvent&) override {
        layer()->backgroundColor.reset();
        setNeedsDisplay();
    }
    void mouseDown(const mac::MouseEvent&) override {
        if (action_)
            action_();
    }
    // The panel cannot become key, so a click on a tile lands in an inactive window; accepting it
    // lets that one click run the action.
    bool acceptsFirstMouse() const override { return true; }
    void updateTrackingAreas() override {
        // Old areas go first, so a repeated call does not stack them. The empty rectangle is
        // enough because inVisibleRect follows the view's visible part, and activeAlways keeps the
        // hover working while another application is in front.
        removeAllTrackingAreas();
        addTrackingArea({{},
                         mac::TrackingOption::mouseEnteredAndExited | mac::TrackingOption::activeAlways |
                             mac::TrackingOption::inVisibleRect});
    }
    std::string className() const override { return "DockTile"; }

  private:
    std::function<void()> action_;
    std::shared_ptr<mac::ImageView> picture_;
    std::shared_ptr<mac::ImageView> icon_;
    std::shared_ptr<mac::TextField> title_;
    bool previews_ = false;
    bool hasPicture_ = false;
};

namespace {

struct SizeRow {
    DockPreviews::Size size;
    const char* raw;
    const char* title;
    double scale;
};
// The rows must keep the order of the Size enum, since row() uses the enum's value as the index
// without a range check. A new size needs its row at the same position.
constexpr SizeRow sizeRows[] = {{DockPreviews::Size::small, "small", "Small", 1.0},
                                {DockPreviews::Size::medium, "medium", "Medium", 1.5},
                                {DockPreviews::Size::large, "large", "Large", 2.25}};

const SizeRow& row(DockPreviews::Size size) {
    return sizeRows[static_cast<size_t>(size)];
}

// Absent when the attribute cannot be read, which is not the same as an empty list. A time-out
// belongs to one element and is not inherited from its parent, so each child gets the short one
// before anybody asks it something.
std::optional<std::vector<mac::AXElement>> children(const mac::AXElement& element) {
    auto list = element.get<std::vector<mac::AXElement>>("AXChildren");
    if (list)
        for (const mac::AXElement& child : *list)
            child.setMessagingTimeout(DockPreviews::dockMessagingTimeout);
    return list;
}

// An element that gives no subrole compares unequal and so counts as no application item.
bool isApplicationItem(const mac::AXElement& element) {
    return element.get<std::string>("AXSubrole") == "AXApplicationDockItem";
}

mac::Rect grown(const mac::Rect& r, double by) {
    return {r.minX() - by, r.minY() - by, r.width() + 2 * by, r.height() + 2 * by};
}

}  // namespace

const std::vector<DockPreviews::Size>& DockPreviews::allSizes() {
    static const std::vector<Size> all = {Size::small, Size::medium, Size::large};
    return all;
}

std::string DockPreviews::rawValue(Size size) {
    return row(size).raw;
}

std::string DockPreviews::title(Size size) {
    return row(size).title;
}

double DockPreviews::scale(Size size) {
    return row(size).scale;
}

DockPreviews::Size DockPreviews::size() {
    const auto raw = mac::Preferences::standard().text(sizeKey);
    // With this break on, the answer is medium even when "large" is stored, because this test
    // comes first.
    if (raw == "medium" || BreakTable::isBroken(FeatureBreak::dockPreviewSize))
        return Size::medium;
    if (raw == "large")
        return Size::large;
    return Size::small;
}

void DockPreviews::setSize(Size size) {
    mac::Preferences::standard().set(sizeKey, mac::PrefValue(rawValue(size)));
}

mac::Size DockPreviews::tileSize(bool previews, Size size) {
    if (!previews)
        return {200, 64};
    const double s = scale(size);
    // Medium gives 330 × 255 and large 495 × 383, the height rounded from 382.5.
    return {220 * s, std::round(170 * s)};
}

// Here y grows upwards, so adding to icon.maxY() places the panel above a bottom Dock. The sums
// assume at least one window, which show makes sure of before calling. Windows that do not fit are
// left out, and count tells the caller how many to keep.
DockPreviews::Layout DockPreviews::layout(const mac::Rect& icon, const mac::Rect& area,
                                          std::string_view orientation, size_t windows, mac::Size tile) {
    Layout out;
    const bool left = orientation == "left", right = orientation == "right";
    out.side = left || right;
    // The panel keeps as far from the screen's edges as from its icon.
    constexpr double edge = 8;
    // Along the Dock, n tiles need n times the tile plus 8, less the last gap of 8, plus 20 of
    // padding and both edges; this is that sum solved for n. On an area 1440 wide with tiles of
    // 220 it is 1412 / 228 = 6.19, so six fit.
    const double room = out.side ? (area.height() - 20 - 2 * edge + 8) / (tile.height + 8)
                                 : (area.width() - 20 - 2 * edge + 8) / (tile.width + 8);
    // At least one tile is kept, even on an area too small for it.
    const size_t fit = static_cast<size_t>(std::max(1.0, std::trunc(room)));
    out.count = std::min(fit, windows);
    const double n = static_cast<double>(out.count);
    const double width = out.side ? tile.width + 20 : n * tile.width + (n - 1) * 8 + 20;
    const double height = out.side ? n * tile.height + (n - 1) * 8 + 20 : tile.height + 20;
    // Tiles run left to right over a bottom Dock and top to bottom beside a side one. Three tiles
    // of 200 × 64 at the side make a panel 228 high, with the tiles at y 154, 82 and 10.
    for (size_t i = 0; i < out.count; ++i) {
        const double k = static_cast<double>(i);
        out.tiles.push_back(
            out.side ? mac::Rect{10, height - 10 - (k + 1) * tile.height - k * 8, tile.width, tile.height}
                     : mac::Rect{10 + k * (tile.width + 8), 10, tile.width, tile.height});
    }
    double x, y;
    if (left) {
        x = icon.maxX() + 8;
        y = icon.midY() - height / 2;
    } else if (right) {
        x = icon.minX() - 8 - width;
        y = icon.midY() - height / 2;
    } else {
        x = icon.midX() - width / 2;
        y = icon.maxY() + 30;
    }
    // An icon near a corner would push the centred panel off the area, so it is moved back inside.
    // The upper limit is applied last and wins when the panel is larger than the area.
    x = std::min(std::max(x, area.minX() + edge), area.maxX() - width - edge);
    y = std::min(std::max(y, area.minY() + edge), area.maxY() - height - edge);
    out.panel = {x, y, width, height};
    return out;
}

DockPreviews::DockPreviews(InputEnvironment& env, WindowPreviews& previews, WindowRaiser& raiser,
                           mac::RunLoop& loop)
    : env_(env), previews_(previews), raiser_(raiser), loop_(loop) {}

DockPreviews::~DockPreviews() {
    *alive_ = false;
    // Stops the timers and the live pictures while the members they use still exist.
    hide();
    if (panel_)
        panel_->close();
}

void DockPreviews::moved(mac::Point at, mac::Date now, InputEnvironment& env) {
    // Whatever the fix's state, a pointer that leaves the icon or the Dock ends what was started
    // for it; only an idle state waits for the fix.
    if (env.isOn(Fix::dockPreviews) || showing_ || hoverApp_ || showTimer_)
        mouseMoved(at, now);
}

// The press itself is passed on in either case; only the closing of the panel is attached to it. A
// press on a tile lies inside the panel, so clicked leaves it alone and the tile's own mouseDown
// handles it.
PressDecision DockPreviews::pressed(const ButtonPress& press, InputEnvironment&) {
    if (press.button != 0 || !showing_)
        return PressDecision::pass();
    // The callback may run after this object is gone. The weak pointer expires together with
    // alive_, so a failed lock means `this` must not be touched; the timers and queued work below
    // use the same guard.
    std::weak_ptr<bool> alive = alive_;
    return PressDecision::pass([this, alive, at = press.at] {
        if (alive.lock())
            clicked(at);
    });
}

// The process is looked up on each call and not kept, so a Dock that restarted under a new process
// identifier is found again.
std::optional<mac::AXElement> DockPreviews::dockApp() const {
    auto docks = mac::RunningApplication::withBundleIdentifier(dockBundle);
    if (docks.empty())
        return std::nullopt;
    mac::AXElement element = mac::AXElement::application(docks.front().processIdentifier());
    element.setMessagingTimeout(dockMessagingTimeout);
    return element;
}

std::optional<mac::AXElement> DockPreviews::iconList() const {
    auto dock = dockApp();
    if (!dock)
        return std::nullopt;
    for (const auto& child : children(*dock).value_or(std::vector<mac::AXElement>{}))
        if (child.get<std::string>("AXRole") == "AXList")
            return child;
    return std::nullopt;
}

void DockPreviews::refreshDockFrame(mac::Date now) {
    // A Dock that is not running (restarting, say) is looked for again after the same time,
    // not on every move of the pointer.
    dockCheckedAt_ = now;
    if (!dockApp())
        return;
    // A failed read leaves the last known frame in place, while the check time set above still
    // delays the next attempt.
    if (auto list = iconList())
        if (auto frame = axFrame(*list))
            dockFrame_ = *frame;
}

std::optional<mac::Rect> DockPreviews::findDockQuickly() {
    if (const mac::Date now = loop_.now(); now - dockCheckedAt_ > frameCacheTime)
        refreshDockFrame(now);
    // An empty frame means none was read since the start or since findDock cleared it.
    if (dockFrame_ == mac::Rect{})
        return std::nullopt;
    return dockFrame_;
}

std::optional<mac::Rect> DockPreviews::findDock() {
    // Clearing the time makes the cache count as expired, and clearing the frame keeps an old one
    // from being returned if the new read fails.
    dockCheckedAt_ = {};
    dockFrame_ = {};
    return findDockQuickly();
}

std::vector<mac::AXElement> DockPreviews::dockAppItems() {
    std::vector<mac::AXElement> out;
    auto list = iconList();
    if (!list)
        return out;
    for (const auto& item : children(*list).value_or(std::vector<mac::AXElement>{}))
        if (isApplicationItem(item))
            out.push_back(item);
    return out;
}

mac::Window* DockPreviews::showForChecks() {
    for (const auto& item : dockAppItems()) {
        auto url = item.get<std::string>("AXURL");
        auto frame = axFrame(item);
        auto app = url ? runningApplication(*url) : std::nullopt;
        if (!frame || !app || windows(*app).empty())
            continue;
        show(*app, *frame);
        // show lists the windows again and hides the panel if they have gone meanwhile, so its
        // outcome is checked here.
        return showing_ ? panel_.get() : nullptr;
    }
    return nullptr;
}

void DockPreviews::openDockApp(int index) {
    auto items = dockAppItems();
    if (index >= 0 && static_cast<size_t>(index) < items.size())
        items[static_cast<size_t>(index)].performActionAsync("AXPress");
}

std::string DockPreviews::standardPath(std::string url) {
    constexpr std::string_view scheme = "file://";
    if (url.rfind(scheme, 0) == 0)
        url.erase(0, scheme.size());
    std::string decoded;
    for (size_t i = 0; i < url.size(); ++i) {
        // Both digits must exist and be hexadecimal, so stoi cannot throw; a stray or cut-off "%"
        // is copied as it stands. The casts matter because isxdigit is undefined for negative char
        // values.
        if (url[i] == '%' && i + 2 < url.size() && std::isxdigit(static_cast<unsigned char>(url[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(url[i + 2]))) {
            decoded += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += url[i];
        }
    }
    url = decoded;
    std::string path = std::filesystem::path(url).lexically_normal().string();
    // Stopping at one character keeps the root "/" from becoming empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::optional<mac::RunningApplication> DockPreviews::runningApplication(const std::string& url) {
    const std::string path = standardPath(url);
    for (const auto& app : mac::Workspace::runningApplications())
        if (app.bundlePath() && standardPath(*app.bundlePath()) == path)
            return app;
    return std::nullopt;
}

std::optional<mac::AXElement> DockPreviews::dockItemAt(mac::Point at) const {
    auto dock = dockApp();
    if (!dock)
        return std::nullopt;
    auto element = dock->elementAtPosition({static_cast<float>(at.x), static_cast<float>(at.y)});
    if (!element)
        return std::nullopt;
    // The element came from a lookup and does not carry the time-out set on the Dock's element.
    element->setMessagingTimeout(dockMessagingTimeout);
    return *element;
}

// Yields a hit only for an application item whose URL and frame can be read and whose application
// runs. Over a separator, a folder or an application that is not running, overDock therefore
// treats the pointer as having left.
std::optional<DockPreviews::Hit> DockPreviews::dockItem(mac::Point at) const {
    auto element = dockItemAt(at);
    if (!element || !isApplicationItem(*element))
        return std::nullopt;
    auto url = element->get<std::string>("AXURL");
    auto frame = axFrame(*element);
    if (!url || !frame)
        return std::nullopt;
    if (auto app = runningApplication(*url))
        return Hit{*app, *frame};
    return std::nullopt;
}

std::optional<int32_t> DockPreviews::hoverApp() const {
    if (!hoverApp_)
        return std::nullopt;
    return hoverApp_->processIdentifier();
}

void DockPreviews::mouseMoved(mac::Point at, mac::Date now) {
    // Every move of the pointer comes here: the common case, away from the Dock with nothing
    // shown, compares a few numbers and calls nothing.
    if (showing_ && overPanel(at))
        return;
    if (now - dockCheckedAt_ > frameCacheTime)
        refreshDockFrame(now);
    if (!grown(dockFrame_, dockSlack).contains(at)) {
        leftDockItem();
        return;
    }
    overDock(at, now);
}

bool DockPreviews::overPanel(mac::Point at) {
    // The pointer comes in window-server coordinates and the panel's frame is in screen
    // coordinates, hence the flip. Cancelling the hide timer here is what lets the pointer cross
    // the gap between icon and panel within hideDelay.
    if (!panel_ || !grown(panel_->frame(), panelSlack).contains(Coordinates::flip(at)))
        return false;
    if (hideTimer_)
        hideTimer_->invalidate();
    hideTimer_.reset();
    return true;
}

void DockPreviews::overDock(mac::Point at, mac::Date now) {
    // Moves that come within 0.08 seconds of the last lookup are dropped, as each lookup is a call
    // into the Dock's process.
    if (now - lastLookup_ <= lookupInterval)
        return;
    lastLookup_ = now;
    auto hit = dockItem(at);
    if (!hit) {
        leftDockItem();
        return;
    }
    // Still the same icon: a running show timer is left to finish, since restarting it on each
    // move would keep the panel from appearing while the pointer trembles.
    if (hoverApp_ && hoverApp_->processIdentifier() == hit->app.processIdentifier()) {
        if (hideTimer_)
            hideTimer_->invalidate();
        hideTimer_.reset();
        return;
    }
    hoverApp_ = hit->app;
    hoverIcon_ = hit->icon;
    if (showTimer_)
        showTimer_->invalidate();
    std::weak_ptr<bool> alive = alive_;
    // With a panel already up, the next icon takes over after 0.05 seconds instead of 0.45. The
    // lambda holds its own copies of the application and icon, so it does not depend on the hover
    // fields when it fires.
    showTimer_ = loop_.scheduleTimer(showing_ ? switchDelay : showDelay, false,
                                     [this, alive, app = hit->app, icon = hit->icon](mac::Timer&) {
                                         if (alive.lock())
                                             showTimerFired(app, icon);
                                     });
}

void DockPreviews::showTimerFired(const mac::RunningApplication& app, const mac::Rect& icon) {
    // The fired timer is dropped first, as a set showTimer_ means a pending show to moved and
    // leftDockItem.
    showTimer_.reset();
    // The panel comes only while the fix applies and the pointer still rests on the icon;
    // otherwise the hover is over.
    if (!env_.isOn(Fix::dockPreviews) || !grown(icon, dockSlack).contains(mac::Cursor::location())) {
        leftDockItem();
        return;
    }
    show(app, icon);
}

// Ends the hover at once but lets a shown panel stay for hideDelay. A hide timer that already runs
// is not restarted, so further moves away from the Dock cannot put the hiding off.
void DockPreviews::leftDockItem() {
    if (!showTimer_ && !hoverApp_ && !showing_)
        return;
    if (showTimer_)
        showTimer_->invalidate();
    showTimer_.reset();
    hoverApp_.reset();
    if (showing_ && !hideTimer_) {
        std::weak_ptr<bool> alive = alive_;
        hideTimer_ = loop_.scheduleTimer(hideDelay, false, [this, alive](mac::Timer&) {
            if (alive.lock())
                hide();
        });
    }
}

void DockPreviews::clicked(mac::Point at) {
    if (showing_ && panel_ && !panel_->frame().contains(Coordinates::flip(at)))
        hide();
}

void DockPreviews::windowOpened(const mac::RunningApplication& app) {
    const int32_t pid = app.processIdentifier();
    std::weak_ptr<bool> alive = alive_;
    for (double delay : recheckTimes)
        loop_.asyncAfter(delay, [this, alive, pid] {
            if (alive.lock())
                recheck(pid);
        });
}

// Acts only while the pointer still hovers over the same application. The panel is rebuilt when it
// is not up for this process or the number of windows differs, so an unchanged one does not
// flicker.
void DockPreviews::recheck(int32_t pid) {
    if (!hoverApp_ || hoverApp_->processIdentifier() != pid)
        return;
    const auto list = windows(*hoverApp_);
    if (list.empty())
        return;
    if (!showing_ || shownFor_ != pid || shownCount_ != list.size())
        show(*hoverApp_, hoverIcon_);
}

std::vector<SwitchableWindow> DockPreviews::windows(const mac::RunningApplication& app) {
    std::vector<SwitchableWindow> out;
    for (auto& w : WindowList::current({}))
        if (w.app.processIdentifier() == app.processIdentifier() && !w.appOnly)
            out.push_back(std::move(w));
    return out;
}

// Builds the panel anew for the application, or hides it when there are no windows. Also called
// while the panel is up, to switch applications or to catch up with a new window. `icon` is in
// window-server coordinates.
void DockPreviews::show(const mac::RunningApplication& app, const mac::Rect& icon) {
    auto list = windows(app);
    if (list.empty()) {
        hide();
        return;
    }
    // Taken before the list is cut to what fits: with nine windows and six tiles it holds 9, so
    // recheck compares like with like.
    shownCount_ = list.size();
    if (hideTimer_)
        hideTimer_->invalidate();
    hideTimer_.reset();

    bool pictures = WindowPreviews::enabled() && WindowPreviews::permitted();
    if (WindowPreviews::enabled() && !WindowPreviews::permitted()) {
        std::weak_ptr<bool> alive = alive_;
        // Put off to a later turn of the run loop, so the panel, without pictures for now, is
        // built before the permission is looked into.
        loop_.async([this, alive] {
            if (alive.lock())
                previews_.checkPermission();
        });
    }
    const mac::Size tile = tileSize(pictures, size());

    const mac::Rect iconOnScreen = Coordinates::flip(icon);
    mac::Rect area;
    bool found = false;
    for (const mac::ScreenInfo& s : mac::Screens::all())
        if (s.frame.intersects(iconOnScreen)) {
            area = s.visibleFrame;
            found = true;
            break;
        }
    if (!found)
        if (auto main = mac::Screens::main())
            area = main->visibleFrame;
    std::string orientation = "bottom";
    if (auto dock = mac::Preferences::suite(dockBundle))
        orientation = dock->text("orientation").value_or("bottom");
    const Layout place = layout(iconOnScreen, area, orientation, list.size(), tile);
    // From here on the list, the tiles and the indexes passed to deliver all match one to one.
    list.resize(place.count);

    // The window is made once and reused; later calls replace its content. It never becomes key,
    // so typing stays with the window in use, and it does not vanish when this application is
    // inactive.
    if (!panel_) {
        panel_ = makeDarkPanel({}, mac::WindowLevel::popUpMenu);
        panel_->setHidesOnDeactivate(false);
        panel_->setCanBecomeKey(false);
    }
    const mac::Rect bounds{0, 0, place.panel.width(), place.panel.height()};
    auto content = std::make_shared<mac::VisualEffectView>(bounds);
    content->setMaterial(mac::Material::hudWindow);
    content->setBlendingMode(mac::BlendingMode::behindWindow);
    content->setState(mac::VisualEffectState::active);
    content->setMaskImage(roundedMask(14));

    tiles_.clear();
    std::weak_ptr<bool> alive = alive_;
    const mac::Picture appIcon = SwitcherPanel::iconFor(app);
    for (size_t i = 0; i < list.size(); ++i) {
        const SwitchableWindow& w = list[i];
        auto tileView =
            std::make_shared<DockTile>(place.tiles[i], w.title + (w.minimised ? " (minimised)" : ""), appIcon,
                                       pictures, [this, alive, w] {
                                           if (!alive.lock())
                                               return;
                                           raiser_.bringForward(w);
                                           hide();
                                       });
        content->addSubview(tileView);
        tiles_.push_back(tileView);
    }
    panel_->setContentView(content);
    panel_->setContentSize(bounds.size);
    panel_->setFrameOrigin(place.panel.origin);
    panel_->orderFrontRegardless();

    const int32_t pid = app.processIdentifier();
    // Must be tested before the two fields below are set. A rebuild for the same application, as
    // from recheck, is not counted as another use.
    if (!showing_ || shownFor_ != pid)
        env_.used(Fix::dockPreviews, loop_.now());
    showing_ = true;
    shownFor_ = pid;

    if (!pictures)
        return;
    const mac::Size pictureSize{2 * tile.width, 2 * tile.height};
    auto deliver = [this, alive, pid](size_t index, const WindowPicture& picture) {
        // Pictures can arrive after the panel was hidden, switched to another application or
        // rebuilt with fewer tiles; those are dropped here.
        if (!alive.lock() || !showing_ || shownFor_ != pid || index >= tiles_.size() || !picture)
            return;
        tiles_[index]->setPicture(*picture);
    };
    previews_.capture(list, pictureSize, deliver);
    // A stopped LivePreviews cannot be started again, so each panel gets a new one, and the old
    // one must stop first or both would deliver.
    if (live_)
        live_->stop();
    live_ = LivePreviews::make(loop_);
    live_->start(list, pictureSize, deliver);
}

void DockPreviews::hide() {
    if (live_) {
        live_->stop();
        live_.reset();
    }
    for (auto* timer : {&showTimer_, &hideTimer_}) {
        if (*timer)
            (*timer)->invalidate();
        timer->reset();
    }
    if (panel_)
        panel_->orderOut();
    showing_ = false;
    shownFor_.reset();
    // Without this, the next move over the same icon would pass for the same hover and start no
    // show timer.
    hoverApp_.reset();
}

std::string DockPreviews::tileTitle(size_t index) const {
    return index < tiles_.size() ? tiles_[index]->title() : std::string();
}

mac::Point DockPreviews::tileCentre(size_t index) const {
    if (index >= tiles_.size() || !panel_)
        return {};
    const mac::Rect f = tiles_[index]->frame();
    const mac::Rect p = panel_->frame();
    // The tile's frame is relative to the panel's content, so the panel's origin is added before
    // the result is flipped to window-server coordinates.
    return Coordinates::flip(mac::Point{p.minX() + f.midX(), p.minY() + f.midY()});
}

mac::Rect DockPreviews::tileFrame(size_t index) const {
    return index < tiles_.size() ? tiles_[index]->frame() : mac::Rect{};
}

bool DockPreviews::tileHasPicture(size_t index) const {
    return index < tiles_.size() && tiles_[index]->hasPicture();
}

}  // namespace cv
