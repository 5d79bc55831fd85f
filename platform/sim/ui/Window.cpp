/*
 * Holds a window's frame, visibility, key and main standing, fade, child windows and first
 * responder, and routes key and mouse events to the view tree. Frame changes made through setFrame
 * move the children, resize the content view, save the frame and tell the delegate, in that order.
 * AppWindows is told of ordering and display changes and answers which window is key or main, so
 * that state is not kept here. Events reach views by hit testing from the content view or along
 * the superview chain from the first responder. Raw pointers to views must be cleared through
 * viewWillLeave before a view leaves the tree.
 */
#include "platform/ui/Window.h"

#include "platform/ui/EventMonitor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TableView.h"

namespace mac {

namespace {

// The preference key of an autosaved frame.
std::string frameKey(const std::string& name) {
    return "NSWindow Frame " + name;
}

// A saved frame is four numbers, "x y width height", in screen coordinates.
std::string frameText(const Rect& r) {
    char buffer[128];
    // Ten significant digits keep fractions of a point, so 100.5 is written as "100.5". Four such
    // numbers with their spaces stay well below the buffer's 128 bytes even in exponent form.
    std::snprintf(buffer, sizeof buffer, "%.10g %.10g %.10g %.10g", r.minX(), r.minY(), r.width(),
                  r.height());
    return buffer;
}

// The frame in a saved text; none when the text is not four finite numbers with a positive size.
std::optional<Rect> parseFrameText(std::string_view text) {
    double v[4];
    const char* p = text.data();
    const char* end = text.data() + text.size();
    // Takes exactly one space between numbers: "10 20 300 400" passes, while a doubled space fails
    // because from_chars does not skip blanks.
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (p == end || *p != ' ')
                return std::nullopt;
            ++p;
        }
        auto [next, ec] = std::from_chars(p, end, v[i]);
        // from_chars also accepts "inf" and "nan", so the finite check is needed as well as the
        // error check.
        if (ec != std::errc() || !std::isfinite(v[i]))
            return std::nullopt;
        p = next;
    }
    // Text left over after the fourth number makes the whole frame unreadable.
    if (p != end || v[2] <= 0 || v[3] <= 0)
        return std::nullopt;
    return Rect{v[0], v[1], v[2], v[3]};
}

}  // namespace

Window::Window(const Rect& contentRect, uint64_t styleMask, bool isPanel)
    : number_(AppWindows::newWindowNumber()), panel_(isPanel), styleMask_(styleMask) {
    // Depends on styleMask_ being set already, since the style decides whether a title bar is
    // added to the content's height.
    frame_ = frameRectForContent(contentRect);
    // A panel stays when closed and leaves the screen while its application is inactive, unless
    // its owner says otherwise.
    if (isPanel) {
        releasedWhenClosed_ = false;
        hidesOnDeactivate_ = true;
    }
    // The starting point for appearanceMayHaveChanged, which does nothing while the appearance
    // equals the last one noted.
    lastAppearance_ = effectiveAppearance();
    setContentView(make<View>());
    // Follow the application's appearance while this window has none of its own.
    appearanceToken_ = AppearanceCenter::observe([this](Appearance) { appearanceMayHaveChanged(); });
}

// The content view is shared and may outlive the window, so its tree must drop its pointer to this
// window.
Window::~Window() {
    if (contentView_)
        contentView_->setWindowForTree(nullptr);
}

void Window::setStyleMask(uint64_t mask) {
    // The content rectangle is worked out under the old mask and the frame under the new one, so
    // the content keeps its place on screen. Going from borderless to titled, the frame gains
    // titleBarHeight at the top. Reading it after the mask changed would shift the content's size
    // instead.
    Rect content = contentRectForFrame(frame_);
    styleMask_ = mask;
    frame_ = frameRectForContent(content);
    updateContentFrame();
}

Rect Window::contentRectForFrame(const Rect& frame) const {
    // With y upwards the title bar lies above the content, so the origin is shared and the height
    // alone differs. A frame shorter than the title bar gives a content height of 0, not a
    // negative one.
    if (hasStyle(StyleMask::titled) && !hasStyle(StyleMask::fullSizeContentView))
        return {frame.minX(), frame.minY(), frame.width(), std::max(0.0, frame.height() - titleBarHeight)};
    return frame;
}

Rect Window::frameRectForContent(const Rect& content) const {
    if (hasStyle(StyleMask::titled) && !hasStyle(StyleMask::fullSizeContentView))
        return {content.minX(), content.minY(), content.width(), content.height() + titleBarHeight};
    return content;
}

void Window::setFrame(const Rect& frame, bool display) {
    Rect old = frame_;
    frame_ = frame;
    // Children move by the same distance as the origin: when x goes from 100 to 130, a child at
    // 150 goes to 180. A resize that keeps the origin leaves them where they are.
    for (auto& c : children_) {
        Rect cf = c->frame();
        c->setFrameOrigin({cf.minX() + frame.minX() - old.minX(), cf.minY() + frame.minY() - old.minY()});
    }
    updateContentFrame();
    saveFrame();
    // The delegate is called once the frame, children, content view and saved text are all up to
    // date, so it can read any of them.
    if (old.size != frame.size && delegate_.didResize)
        delegate_.didResize();
    if (old.origin != frame.origin && delegate_.didMove)
        delegate_.didMove();
    if (display)
        layoutIfNeeded();
    AppWindows::noteChanged(*this);
}

// For example, a frame at y 100 with height 400 has its top at 500; if the new frame height is
// 300, y becomes 200.
void Window::setContentSize(Size size) {
    Rect content = contentRectForFrame(frame_);
    Rect f = frameRectForContent({content.origin, size});
    // The top edge stays where it was, as on the platform.
    f.origin.y = frame_.maxY() - f.height();
    setFrame(f);
}

void Window::setContentMinSize(Size s) {
    Rect f = frameRectForContent({0, 0, s.width, s.height});
    // The minimum is kept as a frame size, title bar included, not as the content size passed in.
    minSize_ = f.size;
}

void Window::updateContentFrame() {
    if (!contentView_)
        return;
    Rect content = contentRectForFrame(frame_);
    // The content view sits at (0, 0) with the content's size, whatever the window's place on
    // screen.
    contentView_->setFrame({0, 0, content.width(), content.height()});
}

void Window::center() {
    Rect v = AppWindows::mainScreenVisibleFrame();
    double x = v.minX() + (v.width() - frame_.width()) / 2;
    // Two thirds of the free height go below the window, which puts it above the middle: 900
    // visible less 300 leaves 600, so 400 below and 200 above. The result is floored to whole
    // points.
    double y = v.minY() + (v.height() - frame_.height()) * 2 / 3;
    setFrameOrigin({std::floor(x), std::floor(y)});
}

bool Window::setFrameAutosaveName(const std::string& name) {
    // The name is set before the frame is restored, so the setFrame below already saves under it.
    autosaveName_ = name;
    if (name.empty())
        return true;
    // A saved frame that cannot be read is left alone until the next save replaces it.
    std::optional<std::string> saved = Preferences::standard().text(frameKey(name));
    // A readable saved frame wins over the current one; otherwise the current frame is written at
    // once.
    if (std::optional<Rect> frame = saved ? parseFrameText(*saved) : std::nullopt)
        setFrame(*frame);
    else
        saveFrame();
    return true;
}

void Window::saveFrame() {
    if (autosaveName_.empty())
        return;
    Preferences defaults = Preferences::standard();
    std::string key = frameKey(autosaveName_), text = frameText(frame_);
    // Writes only on a difference, as setFrame calls this even when the frame is the same.
    if (defaults.text(key) != text)
        defaults.set(key, text);
}

void Window::setContentView(std::shared_ptr<View> view) {
    if (contentView_) {
        // Must come before the tree loses its window, so that the first responder resigns while
        // its view still belongs here.
        viewWillLeave(*contentView_);
        contentView_->setWindowForTree(nullptr);
    }
    contentView_ = std::move(view);
    if (!contentView_)
        return;
    // The new view may still sit in another tree; it is taken out of there before this window
    // claims it.
    contentView_->removeFromSuperview();
    contentView_->setWindowForTree(this);
    updateContentFrame();
    contentView_->setNeedsLayout();
    for (View* v : allViews(contentView_.get())) {
        v->viewDidMoveToWindow();
        v->effectiveAppearanceMayHaveChanged();
    }
}

// Carries the change on to the children but does not report this window itself to AppWindows; the
// callers do that.
void Window::setVisible(bool v) {
    visible_ = v;
    for (auto& c : children_)
        if (v)
            c->orderFrontRegardless();
        else
            c->orderOut();
}

void Window::orderFront() {
    miniaturized_ = false;
    setVisible(true);
    // Layout is done before the window is announced as in front.
    layoutIfNeeded();
    AppWindows::noteOrderedFront(*this);
}

void Window::orderFrontRegardless() {
    orderFront();
}

void Window::makeKeyAndOrderFront() {
    orderFront();
    makeKeyWindow();
}

void Window::makeKeyWindow() {
    if (!canBecomeKeyWindow())
        return;
    AppWindows::noteKey(this);
    if (canBecomeMainWindow())
        AppWindows::noteMain(this);
}

void Window::orderOut() {
    // A minimised window is not visible either, so both flags are tested; otherwise it could not
    // be ordered out.
    if (!visible_ && !miniaturized_)
        return;
    // A minimised window ordered out leaves the Dock too.
    miniaturized_ = false;
    setVisible(false);
    AppWindows::noteOrderedOut(*this);
}

void Window::close() {
    // The delegate or the parent may drop the last shared reference, and removeChildWindow still
    // reads the child after erasing it. This reference keeps the window alive until the method
    // returns.
    auto keep = weak_from_this().lock();
    if (delegate_.willClose)
        delegate_.willClose();
    orderOut();
    if (parent_)
        parent_->removeChildWindow(*this);
}

// Unlike close, asks the delegate first, and beeps when it refuses.
void Window::performClose() {
    if (delegate_.shouldClose && !delegate_.shouldClose()) {
        AppWindows::beep();
        return;
    }
    close();
}

bool Window::isKeyWindow() const {
    return AppWindows::keyWindow() == this;
}

bool Window::isMainWindow() const {
    return AppWindows::mainWindow() == this;
}

bool Window::canBecomeKeyWindow() const {
    // An explicit choice by the owner overrides the style in either direction.
    if (canBecomeKey_)
        return *canBecomeKey_;
    // Borderless windows cannot become key unless they say so; titled ones and panels can.
    return hasStyle(StyleMask::titled);
}

bool Window::canBecomeMainWindow() const {
    return !panel_ && hasStyle(StyleMask::titled);
}

namespace {

// The selected rows of the window's tables are emphasized only while it is key.
void restyleTables(View* view) {
    if (!view)
        return;
    if (auto* table = dynamic_cast<TableView*>(view))
        table->updateBackgroundStyles();
    for (const auto& child : view->subviews())
        restyleTables(child.get());
}

}  // namespace

void Window::becomeKey() {
    restyleTables(contentView());
    if (delegate_.didBecomeKey)
        delegate_.didBecomeKey();
}

void Window::resignKey() {
    restyleTables(contentView());
    if (delegate_.didResignKey)
        delegate_.didResignKey();
}

void Window::miniaturize() {
    if (!visible_ || miniaturized_)
        return;
    setVisible(false);
    // Not visible but miniaturized is the state that deminiaturize and orderOut recognise. The
    // flag is set before the delegate is called.
    miniaturized_ = true;
    AppWindows::noteOrderedOut(*this);
    if (delegate_.didMiniaturize)
        delegate_.didMiniaturize();
}

void Window::deminiaturize() {
    if (!miniaturized_)
        return;
    orderFront();
    makeKeyWindow();
    if (delegate_.didDeminiaturize)
        delegate_.didDeminiaturize();
}

bool Window::isZoomed() const {
    // Judged by the frame alone, so a window sized by hand to fill the screen counts as zoomed
    // too.
    return frame_ == AppWindows::mainScreenVisibleFrame();
}

void Window::zoom() {
    if (isZoomed() && unzoomedFrame_) {
        // The stored frame is emptied before setFrame runs, so delegate calls made from there find
        // no stale frame to return to.
        setFrame(*std::exchange(unzoomedFrame_, std::nullopt));
        return;
    }
    unzoomedFrame_ = frame_;
    setFrame(AppWindows::mainScreenVisibleFrame());
}

void Window::setTitle(std::string title) {
    title_ = std::move(title);
    AppWindows::noteChanged(*this);
}

void Window::setLevel(int level) {
    level_ = level;
    AppWindows::noteChanged(*this);
}

void Window::setOpaque(bool o) {
    opaque_ = o;
    AppWindows::noteChanged(*this);
}

void Window::setHidesOnDeactivate(bool h) {
    hidesOnDeactivate_ = h;
    AppWindows::noteChanged(*this);
}

void Window::setIgnoresMouseEvents(bool i) {
    ignoresMouse_ = i;
    AppWindows::noteChanged(*this);
}

void Window::setHasShadow(bool s) {
    hasShadow_ = s;
    AppWindows::noteChanged(*this);
}

void Window::contentChanged() {
    AppWindows::noteChanged(*this);
}

void Window::setAlphaValue(double a) {
    // A new generation makes the timer of a fade under way stop at its next tick.
    ++*fadeGeneration_;
    alpha_ = std::clamp(a, 0.0, 1.0);
    AppWindows::noteChanged(*this);
    // An interrupted fade still reports its end. The callback is taken out before it runs, so it
    // can start another fade without being called twice.
    if (auto done = std::exchange(fadeDone_, nullptr))
        done();
}

void Window::animateAlpha(double target, double duration, std::function<void()> done) {
    setAlphaValue(alpha_);  // ends a fade under way
    target = std::clamp(target, 0.0, 1.0);
    // Without a duration the target is reached and done is called before this method returns; this
    // also keeps zero out of the division below.
    if (duration <= 0) {
        alpha_ = target;
        AppWindows::noteChanged(*this);
        if (done)
            done();
        return;
    }
    fadeDone_ = std::move(done);
    int generation = *fadeGeneration_;
    // The counter doubles as a sign of life: the timer captures a bare this, and a failed lock
    // tells it that the window is gone before it touches a member.
    std::weak_ptr<int> alive = fadeGeneration_;
    double start = alpha_;
    Date begin = RunLoop::main().now();
    RunLoop::main().scheduleTimer(
        1.0 / 60, true,
        [this, alive, generation, start, target, duration, begin](Timer& timer) {
            auto gen = alive.lock();
            if (!gen || *gen != generation) {
                timer.invalidate();
                return;
            }
            // Progress comes from elapsed time, not from ticks, so late ticks do not lengthen the
            // fade. From 1 to 0 over 0.25 s, at 0.1 s t is 0.4 and alpha 0.6.
            double t = std::clamp((RunLoop::main().now() - begin) / duration, 0.0, 1.0);
            alpha_ = start + (target - start) * t;
            AppWindows::noteChanged(*this);
            if (t >= 1) {
                // The timer is stopped before the callback, which may start a new fade or release
                // the window.
                timer.invalidate();
                if (auto d = std::exchange(fadeDone_, nullptr))
                    d();
            }
        },
        RunLoopMode::common);
}

void Window::setAppearance(std::optional<Appearance> a) {
    appearance_ = a;
    appearanceMayHaveChanged();
}

Appearance Window::effectiveAppearance() const {
    // The window's own appearance comes first, then the system's for a window that follows the
    // menu bar, then the application's.
    if (followsMenuBar_ && !appearance_)
        return AppearanceCenter::system();
    return appearance_.value_or(AppearanceCenter::effective());
}

void Window::appearanceMayHaveChanged() {
    Appearance now = effectiveAppearance();
    if (now == lastAppearance_)
        return;
    // Noted before views and delegate are told, so a nested call from one of them returns early.
    lastAppearance_ = now;
    for (View* v : allViews(contentView_.get())) {
        v->effectiveAppearanceMayHaveChanged();
        v->setNeedsDisplay();
    }
    if (delegate_.didChangeEffectiveAppearance)
        delegate_.didChangeEffectiveAppearance();
}

void Window::addChildWindow(std::shared_ptr<Window> child) {
    if (!child || child.get() == this)
        return;
    // A window has at most one parent. The child is held by the argument here, so leaving the old
    // parent cannot destroy it.
    if (child->parent_)
        child->parent_->removeChildWindow(*child);
    // The parent is a bare pointer while the parent's list owns its children, which avoids a cycle
    // of ownership.
    child->parent_ = this;
    children_.push_back(child);
    if (visible_)
        child->orderFrontRegardless();
}

void Window::removeChildWindow(Window& child) {
    // The caller must hold its own reference to the child: erasing may drop the last one in the
    // list, and the child is read again below.
    std::erase_if(children_, [&](auto& c) { return c.get() == &child; });
    if (child.parent_ == this)
        child.parent_ = nullptr;
}

std::vector<Window*> Window::childWindows() const {
    std::vector<Window*> out;
    for (auto& c : children_)
        out.push_back(c.get());
    return out;
}

bool Window::makeFirstResponder(View* view) {
    if (view == firstResponder_)
        return true;
    // The view must accept the role and already be in this window; null skips these checks and
    // just clears the responder.
    if (view && (!view->acceptsFirstResponder() || view->window() != this))
        return false;
    if (firstResponder_ && !firstResponder_->resignFirstResponder())
        return false;
    // If the old responder refuses to resign, nothing changes. If the new one refuses after that,
    // the window is left with no first responder.
    firstResponder_ = nullptr;
    if (view && !view->becomeFirstResponder())
        return false;
    firstResponder_ = view;
    return true;
}

void Window::viewWillLeave(View& view) {
    if (firstResponder_ && firstResponder_->isDescendantOf(view)) {
        // The answer is ignored because the view leaves in any case, and keeping the pointer could
        // leave it dangling.
        firstResponder_->resignFirstResponder();
        firstResponder_ = nullptr;
    }
    if (mouseDownView_ && mouseDownView_->isDescendantOf(view))
        mouseDownView_ = nullptr;
}

bool Window::sendKeyEvent(const KeyEvent& event) {
    if (!event.isDown)
        return false;
    // The application's local monitors see the key first and may take it.
    const std::optional<KeyEvent> offered = EventMonitor::offer(event);
    // A key taken by a monitor counts as handled, so no beep follows. Otherwise the event the
    // monitors return is used from here on, not the original.
    if (!offered)
        return true;
    const KeyEvent& e = *offered;
    View* root = contentView_.get();
    // Command keys go to the key equivalents first; then the first responder and the views
    // above it; then key equivalents again (Return and Escape buttons).
    if (e.has(ModifierFlag::command) && root && root->performKeyEquivalent(e))
        return true;
    if (e.has(ModifierFlag::command))
        if (auto menu = Menu::mainMenu(); menu && menu->performKeyEquivalent(e))
            return true;
    for (View* v = firstResponder_; v; v = v->superview())
        if (v->keyDown(e))
            return true;
    // Command keys had their turn above, so they are not offered to the content view's equivalents
    // twice.
    if (!e.has(ModifierFlag::command) && root && root->performKeyEquivalent(e))
        return true;
    AppWindows::beep();
    return false;
}

View* Window::mouseTarget(Point p) {
    if (!contentView_)
        return nullptr;
    Rect content = contentRectForFrame({0, 0, frame_.width(), frame_.height()});
    // Both cases of contentRectForFrame keep the origin, so here zero is subtracted and window and
    // content coordinates agree.
    Point inContent{p.x - content.minX(), p.y - content.minY()};
    // The content view's frame origin is its window position, so hit test in window terms.
    return contentView_->hitTest(inContent);
}

void Window::updateTracking(const MouseEvent& e) {
    for (View* v : allViews(contentView_.get())) {
        if (v->trackingAreas().empty())
            continue;
        bool shown = !v->isHiddenOrHasHiddenAncestor();
        Point local = v->convertFrom(e.locationInWindow, nullptr);
        for (auto& area : v->trackingAreas()) {
            Rect r = (area.options & TrackingOption::inVisibleRect) ? v->visibleRect() : area.rect;
            // A hidden view counts as not containing the pointer, so hiding it under the pointer
            // leads to an exit at the next update.
            bool inside = shown && r.contains(local);
            if (inside == area.inside)
                continue;
            // The state is stored before the view is called, and even for areas that do not ask
            // for enter and exit events, so each crossing is reported once.
            area.inside = inside;
            if (area.options & TrackingOption::mouseEnteredAndExited) {
                if (inside)
                    v->mouseEntered(e);
                else
                    v->mouseExited(e);
            }
        }
    }
}

bool Window::sendMouseEvent(const MouseEvent& e) {
    // The ignore flag is tested here alone; sendRoutedMouseEvent delivers regardless of it.
    return !ignoresMouse_ && sendRoutedMouseEvent(e);
}

bool Window::sendRoutedMouseEvent(const MouseEvent& e) {
    // Hit testing relies on view frames, so pending layout has to be done first.
    layoutIfNeeded();
    switch (e.type) {
        case MouseEventType::leftDown: {
            View* target = mouseTarget(e.locationInWindow);
            // Read before makeKeyWindow, as the first-mouse test below needs to know whether this
            // very click made the window key.
            bool wasKey = isKeyWindow();
            if (!wasKey && canBecomeKeyWindow() && !hasStyle(StyleMask::nonactivatingPanel))
                makeKeyWindow();
            if (!target)
                return false;
            // A click that makes the window key reaches the view only if it accepts first mouse.
            if (!wasKey && isKeyWindow() && !target->acceptsFirstMouse())
                return true;
            if (target->acceptsFirstResponder())
                makeFirstResponder(target);
            // Remembered before mouseDown runs; later drags and the release go to this view even
            // when the pointer has left it.
            mouseDownView_ = target;
            target->mouseDown(e);
            return true;
        }
        case MouseEventType::leftDragged:
            updateTracking(e);
            if (mouseDownView_)
                mouseDownView_->mouseDragged(e);
            return mouseDownView_ != nullptr;
        case MouseEventType::leftUp: {
            // Cleared before mouseUp is called, so the press is over by the time the view handles
            // its release.
            View* target = std::exchange(mouseDownView_, nullptr);
            if (target)
                target->mouseUp(e);
            // Comes after mouseUp so that enter and exit reflect whatever the handler moved, hid
            // or showed.
            updateTracking(e);
            return target != nullptr;
        }
        case MouseEventType::moved:
            updateTracking(e);
            if (View* target = mouseTarget(e.locationInWindow))
                target->mouseMoved(e);
            return true;
        case MouseEventType::rightDown:
            if (View* target = mouseTarget(e.locationInWindow)) {
                target->rightMouseDown(e);
                return true;
            }
            return false;
        case MouseEventType::scrollWheel:
            if (View* target = mouseTarget(e.locationInWindow)) {
                target->scrollWheel(e);
                return true;
            }
            return false;
        default:
            return false;
    }
}

CursorShape Window::cursorAt(Point p) {
    View* target = mouseTarget(p);
    for (View* v = target; v; v = v->superview()) {
        // Cursor rectangles are rebuilt at each query, from the view under the pointer upwards.
        // The first match wins, so an inner view's cursor hides that of its superviews.
        v->discardCursorRects();
        v->resetCursorRects();
        Point local = v->convertFrom(p, nullptr);
        for (auto& cr : v->cursorRects())
            if (cr.rect.contains(local))
                return cr.cursor;
    }
    return CursorShape::arrow;
}

std::string Window::toolTipAt(Point p) {
    // The nearest view with a non-empty tip wins, so a view without one shows its superview's.
    for (View* v = mouseTarget(p); v; v = v->superview())
        if (!v->toolTip().empty())
            return v->toolTip();
    return {};
}

void Window::layoutIfNeeded() {
    if (contentView_)
        contentView_->layoutSubtreeIfNeeded();
}

}  // namespace mac
