/*
 * Fills the free half of the screen after a left or right snap by letting the user pick another
 * window for it. An offer waits on a timer, checks that its moment still holds, stores the
 * candidates with their target, and builds one tile for each; a key or a press on a tile then
 * leads to the choice, which hides the panel and snaps the window. Tiles and candidates are
 * matched by index alone, so both must keep the same order. Work that runs later holds a weak
 * reference to `alive_` and does nothing once the object is gone.
 */
#include "main/placement/SnapAssist.h"

#include <algorithm>
#include <cmath>

#include "main/core/app/BreakTable.h"
#include "main/core/app/Coordinates.h"
#include "main/core/keys/EventFlags.h"
#include "main/core/look/DarkPanel.h"
#include "main/core/look/RoundedMask.h"
#include "main/placement/KeepOnTop.h"
#include "main/placement/WindowFrames.h"
#include "main/placement/WindowMemory.h"
#include "main/windows/WindowList.h"
#include "main/windows/WindowPreviews.h"
#include "main/windows/WindowRaiser.h"
#include "platform/KeyCodes.h"
#include "platform/Sound.h"
#include "platform/Workspace.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextField.h"
#include "platform/ui/VisualEffectView.h"
#include "platform/ui/Window.h"

namespace cv {

void AssistTile::mouseDown(const mac::MouseEvent&) {
    if (action)
        action();
}

namespace {

mac::Picture appIcon(const mac::RunningApplication& app) {
    if (const auto& path = app.bundlePath())
        if (auto image = mac::Workspace::icon(*path, 64))
            return mac::Picture(*image, mac::Size{32, 32});
    // An application without a bundle path, or whose icon cannot be had, gets an empty picture, so
    // its tile is built all the same.
    return mac::Picture();
}

// The windows an offer shows: at most `SnapAssist::maxWindows` of the user's other windows, in
// window-list order, the snapped one and those of excluded applications left out.
std::vector<SwitchableWindow> snapAssistOfferable(const mac::AXElement* snapped,
                                                  const InputEnvironment& env) {
    std::vector<SwitchableWindow> offered;
    for (SwitchableWindow& w : WindowList::current({})) {
        // A window known only from the window server (on another Space, or of an application that
        // does not answer) has only its application's element: a frame written there would go
        // nowhere, so it is left out like a minimised one.
        if (w.minimised || w.appOnly || w.ownWindow || w.windowServerOnly() ||
            (snapped && w.element == *snapped))
            continue;
        if (!env.isOnForApp(Fix::snapAssist, w.app.bundleIdentifier()))
            continue;
        offered.push_back(std::move(w));
        // Counted after the filters, so skipped windows use up no places: of eight windows with
        // two minimised, the other six are all offered.
        if (offered.size() == SnapAssist::maxWindows)
            break;
    }
    return offered;
}

}  // namespace

SnapAssist::SnapAssist(mac::RunLoop& loop, InputEnvironment& env, WindowMemory& memory, WindowRaiser& raiser,
                       WindowPreviews& previews)
    : loop_(loop), env_(env), memory_(memory), raiser_(raiser), previews_(previews) {}

SnapAssist::~SnapAssist() {
    *alive_ = false;
    // A pending offer must not fire into an object that is being destroyed.
    if (timer_)
        timer_->invalidate();
    if (panel_)
        panel_->orderOut();
}

std::optional<mac::Rect> SnapAssist::freeHalf(DragSnap::Zone zone, const mac::Rect& area) {
    if (zone == DragSnap::Zone::left)
        return DragSnap::rect(DragSnap::Zone::right, area);
    if (zone == DragSnap::Zone::right)
        return DragSnap::rect(DragSnap::Zone::left, area);
    // The top zone and the quarters end here, and `offer` takes the empty result as nothing to do.
    return std::nullopt;
}

void SnapAssist::offer(DragSnap::Zone zone, const mac::AXElement& snapped, const mac::Rect& area) {
    cancel();
    if (!env_.isOn(Fix::snapAssist))
        return;
    if (env_.selfTestRunning() && !allowDuringSelfTest)
        return;
    const std::optional<mac::Rect> free = freeHalf(zone, area);
    if (!free)
        return;
    // The values are captured by copy because the caller's references may be gone when the timer
    // fires, a quarter of a second later.
    timer_ = loop_.scheduleTimer(
        delay, false,
        [this, alive = std::weak_ptr(alive_), zone, area, target = *free, snapped](mac::Timer&) {
            if (alive.lock())
                offerNow(zone, snapped, area, target);
        });
}

void SnapAssist::offerNow(DragSnap::Zone zone, const mac::AXElement& snapped, const mac::Rect& area,
                          const mac::Rect& target) {
    timer_ = nullptr;
    // The offer belongs to the moment of the snap. When that has passed (the fix no longer
    // applies, another application came to the front, the snapped window is no longer its front
    // window) nothing shows; the windows offered are those there are now.
    if (!env_.isOn(Fix::snapAssist))
        return;
    const auto front = KeepOnTop::frontWindow();
    if (!front || !(front->element == snapped))
        return;
    std::vector<SwitchableWindow> offered = snapAssistOfferable(&snapped, env_);
    if (offered.empty())
        return;
    // Kept for `choose`, which runs later and snaps to them. The zone, the area and the target
    // rectangle must describe the same half, so they are set together.
    targetZone_ = zone == DragSnap::Zone::left ? DragSnap::Zone::right : DragSnap::Zone::left;
    area_ = area;
    candidates_ = std::move(offered);
    target_ = target;
    if (!BreakTable::isBroken(FeatureBreak::snapAssistOffer))
        show(candidates_, target);
}

void SnapAssist::showForChecks(const mac::Rect& area) {
    cancel();
    targetZone_ = DragSnap::Zone::right;
    area_ = area;
    candidates_ = snapAssistOfferable(nullptr, env_);
    target_ = DragSnap::rect(DragSnap::Zone::right, area);
    show(candidates_, *target_);
}

void SnapAssist::show(const std::vector<SwitchableWindow>& windows, const mac::Rect& target) {
    // The target counts y downwards from the top, the panel's frame upwards from the bottom, hence
    // the flip. The inset is taken off at both ends: a half of 720 by 875 gives a panel of 700 by
    // 855.
    const mac::Rect flipped = Coordinates::flip(target);
    const mac::Rect frame{flipped.minX() + inset, flipped.minY() + inset, flipped.width() - 2 * inset,
                          flipped.height() - 2 * inset};
    const double w = frame.width(), h = frame.height();
    // The panel is made once and used again for later offers; its content is built anew each time.
    if (!panel_) {
        panel_ = makeDarkPanel({}, mac::WindowLevel::floating);
        // Another application is normally in front while the offer shows, and a panel that hides
        // on deactivation would not stay visible then.
        panel_->setHidesOnDeactivate(false);
    }
    auto content = std::make_shared<mac::VisualEffectView>(mac::Rect{0, 0, w, h});
    content->setMaterial(mac::Material::hudWindow);
    content->setBlendingMode(mac::BlendingMode::behindWindow);
    content->setState(mac::VisualEffectState::active);
    content->setMaskImage(roundedMask(16));

    auto label = mac::TextField::label(heading);
    label->setFont(mac::Font::system(13, mac::FontWeight::semibold));
    label->setTextColor(mac::Color::white(1, 0.75));
    label->setFrame({20, h - 34, w - 40, 18});
    content->addSubview(label);

    const int n = static_cast<int>(windows.size());
    const int columns = w > 520 ? 2 : 1;
    // Rounds up, so five windows in two columns take three rows.
    const int rows = (n + columns - 1) / columns;
    const double tw = (w - 40 - 14 * (columns - 1)) / columns;
    // A tile is at most three quarters as high as it is wide, and lower when the rows would not
    // fit between the heading's 46 points and the bottom margin of 20. In a 700 by 855 panel with
    // three rows, the width is (700 - 40 - 14) / 2 = 323 and the height 242.25, as the rows could
    // have had about 253. In a panel only 555 high the rows decide, at about 153.
    const double th = std::min(0.75 * tw, (h - 46 - 20 - 14 * (rows - 1)) / rows);
    tiles_.clear();
    for (int i = 0; i < n; ++i) {
        const int column = columns == 2 ? i % 2 : 0;
        const int row = columns == 2 && !BreakTable::isBroken(FeatureBreak::snapAssistLayout) ? i / 2 : i;
        // Rows are laid from the top down while y counts from the bottom, so a tile's own height
        // is taken off too. With a height of 855 and tiles of 242.25, the first row starts at
        // 566.75 and the second at 310.5, which leaves the gap of 14 between them.
        auto tile = std::make_shared<AssistTile>(
            mac::Rect{20 + column * (tw + 14), h - 46 - (row + 1) * th - row * 14, tw, th});
        tile->setWantsLayer(true);
        tile->layer()->cornerRadius = 12;
        tile->layer()->borderColor = mac::RGBA{1, 1, 1, 0.6};
        // The tile keeps its position and not the window; `choose` looks that position up in
        // `candidates_`, so `windows` must be in the same order.
        tile->action = [this, alive = std::weak_ptr(alive_), i] {
            if (alive.lock())
                choose(static_cast<size_t>(i));
        };
        const mac::Picture icon = appIcon(windows[i].app);
        tile->picture = std::make_shared<mac::ImageView>(mac::Rect{10, 30, tw - 20, th - 40});
        tile->picture->setImageScaling(mac::ImageScaling::proportionallyUpOrDown);
        tile->picture->setImage(icon);
        tile->addSubview(tile->picture);
        auto small = std::make_shared<mac::ImageView>(mac::Rect{10, 6, 20, 20});
        small->setImage(icon);
        tile->addSubview(small);
        auto title = mac::TextField::label(windows[i].title);
        title->setFont(mac::Font::system(12, mac::FontWeight::medium));
        title->setTextColor(mac::Color::whiteColor());
        title->setLineBreakMode(mac::LineBreakMode::byTruncatingTail);
        // A long title ends with "…"; the tool tip holds all of it.
        title->setToolTip(windows[i].title);
        title->setFrame({34, 8, tw - 44, 16});
        if (!BreakTable::isBroken(FeatureBreak::snapAssistTileTitle))
            tile->addSubview(title);
        content->addSubview(tile);
        tiles_.push_back(tile);
    }

    panel_->setContentView(content);
    panel_->setFrame(frame, true);
    panel_->setAlphaValue(0);
    // Brings the panel up without making this application active, so the snapped window keeps the
    // focus. Keys therefore reach the offer through `handleKey` and not through the panel.
    panel_->orderFrontRegardless();
    panel_->animateAlpha(1, fadeIn);
    // `markKeys` asks for keys only while this is set, so it must change before `keysChanged` is
    // called.
    showing_ = true;
    keysChanged();
    select(0);

    // Without pictures turned on and permitted, the tiles simply keep the application icons set
    // above.
    if (WindowPreviews::enabled() && WindowPreviews::permitted()) {
        previews_.capture(windows, {2 * tw, 2 * th},
                          [this, alive = std::weak_ptr(alive_)](size_t index, const WindowPicture& picture) {
                              // A picture can arrive after the panel has hidden and its tiles were
                              // cleared, or come back empty; in those cases there is nothing to
                              // replace.
                              if (!alive.lock() || !showing_ || index >= tiles_.size() || !picture)
                                  return;
                              // The icon may be enlarged to fill its place, but a window's picture
                              // is only ever shrunk, so a small window is not blown up.
                              tiles_[index]->picture->setImageScaling(mac::ImageScaling::proportionallyDown);
                              tiles_[index]->picture->setImage(*picture);
                          });
    }
}

void SnapAssist::select(int index) {
    // A queued arrow key can run after the panel has hidden and no tiles are left. This also keeps
    // the remainder below from dividing by zero.
    if (tiles_.empty())
        return;
    const int count = static_cast<int>(tiles_.size());
    // Wraps round at both ends. The remainder of a negative number is negative in C++, so the
    // count is added before the second one: with four tiles, -1 becomes 3 and 4 becomes 0.
    selected_ = ((index % count) + count) % count;
    for (int i = 0; i < count; ++i) {
        AssistTile& tile = *tiles_[i];
        tile.isSelected = i == selected_;
        tile.layer()->backgroundColor = mac::RGBA{1, 1, 1, tile.isSelected ? 0.16 : 0.05};
        tile.layer()->borderWidth = tile.isSelected ? 2 : 0;
        tile.setNeedsDisplay();
    }
}

void SnapAssist::cancel() {
    if (timer_) {
        timer_->invalidate();
        timer_ = nullptr;
    }
    if (showing_)
        hide();
}

// Answers at once whether the key is taken and leaves the work itself to the queue, so the caller
// is not held up by changes to the panel or by a snap.
bool SnapAssist::handleKey(int64_t code, uint64_t flags) {
    if (!showing_)
        return false;
    std::function<void()> work;
    bool taken = true;
    // Shift is not counted, so an arrow held with Shift still moves the selection.
    const bool commandKey = (flags & (Flag::control | Flag::option | Flag::command)) != 0;
    // A key held with one of those modifiers is looked up as -1, which matches no case below, so
    // it lands in the default whatever key it is.
    switch (commandKey ? int64_t{-1} : code) {
        case mac::KeyCode::left:
        case mac::KeyCode::up:
            work = [this] { select(selected_ - 1); };
            break;
        case mac::KeyCode::right:
        case mac::KeyCode::down:
        case mac::KeyCode::tab:
            work = [this] { select(selected_ + 1); };
            break;
        case mac::KeyCode::returnKey:
        case mac::KeyCode::enter:
            // `selected_` is read when the work runs and not when the key is pressed, so a Return
            // queued behind an arrow picks the tile that arrow moved to.
            work = [this] { choose(static_cast<size_t>(selected_)); };
            break;
        case mac::KeyCode::escape:
            work = [this] { hide(); };
            break;
        default:
            // Any other key, and every key held with Control, Option or Command, dismisses the
            // panel and goes on.
            work = [this] { hide(); };
            taken = false;
            break;
    }
    env_.queue([alive = std::weak_ptr(alive_), work = std::move(work)] {
        if (alive.lock())
            work();
    });
    return taken;
}

KeyDecision SnapAssist::decide(const KeyPress& key, KeyContext&, InputEnvironment&) {
    // The work is queued by handleKey itself, so a key that goes on still hides the panel.
    return handleKey(key.code, key.flags) ? KeyDecision::swallow() : KeyDecision::next();
}

void SnapAssist::markKeys(KeyInterest& keys, InputEnvironment&) {
    if (showing_)
        keys.addEveryKey();
}

// The press is let through in every case: one on a tile still reaches `mouseDown`, and one outside
// still reaches whatever lies there. The work attached to it only settles whether the panel hides.
PressDecision SnapAssist::pressed(const ButtonPress& press, InputEnvironment&) {
    if (press.button != 0 || !showing_ || BreakTable::isBroken(FeatureBreak::snapAssistClickOutside))
        return PressDecision::pass();
    return PressDecision::pass([this, alive = std::weak_ptr(alive_), at = press.at] {
        if (alive.lock())
            clicked(at);
    });
}

void SnapAssist::clicked(mac::Point at) {
    // The panel may have hidden between the press and this queued call.
    if (!showing_ || !panel_)
        return;
    // A press inside the frame is left to the tiles, so one in the gap between two tiles keeps the
    // panel open.
    if (!panel_->frame().contains(Coordinates::flip(at)))
        hide();
}

void SnapAssist::choose(size_t index) {
    if (index >= candidates_.size())
        return;
    const SwitchableWindow chosen = candidates_[index];
    // Hidden before the check below, so the panel goes away even when the choice can no longer be
    // used and only a beep follows.
    hide();
    // Chosen perhaps a while after it was offered: a window closed, minimised or hidden since
    // is not brought back.
    const std::vector<SwitchableWindow> now = WindowList::current({});
    // The list is read afresh, since the candidates are as old as the offer. A window now on
    // another Space is refused too, as is one whose application has been excluded in the meantime.
    if (std::none_of(now.begin(), now.end(), [&](const SwitchableWindow& w) {
            return w.sameEntry(chosen) && !w.minimised && !w.otherSpace &&
                   env_.isOnForApp(Fix::snapAssist, w.app.bundleIdentifier());
        })) {
        mac::beep();
        return;
    }
    // Counted only here, so an offer that was skipped or ended in a beep is not recorded as a use.
    env_.used(Fix::snapAssist, loop_.now());
    raiser_.bringForward(chosen);
    // `target_` has a value here: both places that fill `candidates_` also set it, and an index
    // within the candidates was required above.
    WindowFrames::snap(chosen.element, targetZone_, *target_, area_, true,
                       [this, alive = std::weak_ptr(alive_), key = WindowKey::of(chosen.element),
                        zone = targetZone_](const mac::Rect& ended) {
                           // The frame the window ended at is stored, not the one asked for,
                           // because an application may settle on another size. `SnapMove::snap`
                           // compares a window with such a record to tell its zone.
                           if (alive.lock())
                               memory_.setLastSnap(key, {zone, ended});
                       });
}

// Ends the panel but leaves the candidates and the target in place, because `choose` still needs
// the target after hiding. Calling it with nothing showing does no harm.
void SnapAssist::hide() {
    if (panel_)
        panel_->orderOut();
    showing_ = false;
    keysChanged();
    tiles_.clear();
}

std::vector<std::string> SnapAssist::offeredTitles() const {
    std::vector<std::string> out;
    for (const SwitchableWindow& w : candidates_)
        out.push_back(w.title);
    return out;
}

}  // namespace cv
