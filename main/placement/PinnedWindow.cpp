/*
 * Lays a panel over another application's window and feeds it pictures from a capture stream.
 * Calls to update place the panel, start or resize the stream and decide whether the copy shows;
 * frames are converted on the pin's queue and reach the view through the main loop. A click or
 * scroll on the copy takes the other path: the copy goes, the real window is raised, and after a
 * short delay the input is posted again if that window is then under the point. Work put off to
 * later holds the pin weakly or not at all, since a pin can end while it is pending.
 */
#include "main/placement/PinnedWindow.h"

#include <cmath>

#include "main/core/app/BreakTable.h"
#include "main/core/app/Coordinates.h"
#include "main/core/app/WindowAtPoint.h"
#include "main/core/keys/PostedEvents.h"
#include "main/placement/KeepOnTop.h"
#include "platform/Cursor.h"
#include "platform/Events.h"
#include "platform/Screens.h"
#include "platform/System.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace cv {

namespace {

double cornerRadius() {
    return mac::System::majorVersion() >= 26 ? 16 : 10;
}

}  // namespace

// The pin's content: the copy of the window inset by the border, and the border ring around
// it. The copy lies exactly over the real window.
class PinView : public mac::View {
  public:
    PinView() {
        setWantsLayer(true);
        copy_ = std::make_shared<mac::ImageView>();
        // Stretches the last picture to fill the frame when its proportions differ, as happens
        // while the window is being resized.
        copy_->setImageScaling(mac::ImageScaling::axesIndependently);
        copy_->setWantsLayer(true);
        copy_->layer()->cornerRadius = cornerRadius();
        copy_->layer()->masksToBounds = true;
        copy_->setHidden(true);
        addSubview(copy_);
        border_ = std::make_shared<mac::View>();
        border_->setWantsLayer(true);
        // Added after the copy, so the ring is drawn above it.
        addSubview(border_);
        updateStyle();
    }

    std::function<void()> onClick;
    std::function<void(const mac::MouseEvent&)> onScroll;

    void updateStyle() {
        const double width = KeepOnTop::border();
        border_->layer()->borderWidth = width;
        // The ring's outer radius is the copy's plus the border, which keeps both curves
        // concentric: 10 + 4 = 14 with a medium border.
        border_->layer()->cornerRadius = cornerRadius() + width;
        border_->layer()->borderColor =
            KeepOnTop::colour(KeepOnTop::borderColour()).resolved(effectiveAppearance());
        setNeedsLayout();
        setNeedsDisplay();
    }

    void layout() override {
        View::layout();
        const mac::Rect b = bounds();
        // The panel is the window's frame grown by this same width, so the inset brings the copy
        // back to the window's size: a 408-point view with a 4-point border gives a 400-point
        // copy. The clamp to 0 avoids negative sizes before the panel has been placed.
        const double inset = KeepOnTop::border();
        if (!BreakTable::isBroken(FeatureBreak::keepOnTopBorder))
            border_->setFrame(b);
        copy_->setFrame({b.minX() + inset, b.minY() + inset, std::max(0.0, b.width() - 2 * inset),
                         std::max(0.0, b.height() - 2 * inset)});
    }

    // A layer holds a resolved colour that does not follow the appearance, so it is resolved again
    // here.
    void viewDidChangeEffectiveAppearance() override { updateStyle(); }
    // This application is usually inactive when the copy is clicked; without this the first click
    // would not reach mouseDown.
    bool acceptsFirstMouse() const override { return true; }
    void mouseDown(const mac::MouseEvent&) override {
        if (onClick)
            onClick();
    }
    void scrollWheel(const mac::MouseEvent& e) override {
        if (onScroll)
            onScroll(e);
    }
    std::string className() const override { return "PinView"; }

    void setPicture(const mac::Picture& picture) {
        picture_ = picture;
        copy_->setImage(picture);
    }
    void setShowsCopy(bool shows) {
        showsCopy_ = shows;
        copy_->setHidden(!shows);
    }
    bool showsCopy() const { return showsCopy_; }
    const mac::View& borderLayer() const { return *border_; }
    const mac::ImageView& copyLayer() const { return *copy_; }

  private:
    std::shared_ptr<mac::ImageView> copy_;
    std::shared_ptr<mac::View> border_;
    std::optional<mac::Picture> picture_;
    bool showsCopy_ = false;
};

// Connects the view's callbacks here because the constructor has no shared pointer to take a weak
// one from. The pin owns the view, so a strong capture would form a cycle and the destructor would
// never run.
std::shared_ptr<PinnedWindow> PinnedWindow::make(mac::AXElement element, uint32_t windowID,
                                                 mac::RunningApplication app, mac::RunLoop& loop) {
    auto pin = std::make_shared<PinnedWindow>(std::move(element), windowID, std::move(app), loop);
    std::weak_ptr<PinnedWindow> weak = pin;
    pin->view_->onClick = [weak] {
        if (auto self = weak.lock())
            self->bringForward();
    };
    pin->view_->onScroll = [weak](const mac::MouseEvent& e) {
        if (auto self = weak.lock())
            self->passScroll(e);
    };
    return pin;
}

PinnedWindow::PinnedWindow(mac::AXElement element, uint32_t windowID, mac::RunningApplication app,
                           mac::RunLoop& loop)
    : element(std::move(element)), windowID(windowID), app(std::move(app)), loop_(loop) {
    // Starts with an empty frame and out of sight; the first update places it and orders it in.
    panel_ = std::make_shared<mac::Window>(
        mac::Rect{}, mac::StyleMask::borderless | mac::StyleMask::nonactivatingPanel, true);
    panel_->setLevel(mac::WindowLevel::floating);
    panel_->setOpaque(false);
    panel_->setBackgroundColor(mac::Color::clear());
    panel_->setHasShadow(false);
    // Matches showingCopy_ starting false: update changes this setting only when that flag
    // changes.
    panel_->setIgnoresMouseEvents(true);
    // The shared pointer owns the panel, so closing it must not release it as well.
    panel_->setReleasedWhenClosed(false);
    panel_->setCanBecomeKey(false);
    // The pinned windows belong to other applications, so the panel has to stay up while this one
    // is inactive.
    panel_->setHidesOnDeactivate(false);
    panel_->setCollectionBehavior(mac::CollectionBehavior::transient | mac::CollectionBehavior::ignoresCycle |
                                  mac::CollectionBehavior::fullScreenAuxiliary);
    view_ = std::make_shared<PinView>();
    panel_->setContentView(view_);
}

PinnedWindow::~PinnedWindow() {
    close();
}

void PinnedWindow::update(const mac::Rect& frame, bool covered) {
    if (closed_)
        return;
    if (frame != frame_) {
        frame_ = frame;
        panel_->setFrame(KeepOnTop::panelFrame(frame), false);
    }
    // Compares with the size the stream was set to, not with the previous frame, so small steps
    // add up: from 800 points wide, 802 leaves the stream alone and 803 resizes it.
    if (!stream_ || std::abs(streamSize_.width - frame.width()) > resizeSlack ||
        std::abs(streamSize_.height - frame.height()) > resizeSlack)
        startOrResizeStream();

    // The time test covers the moments after showReal, when the real window may still count as
    // covered and the copy would come straight back. Raised at 10.0 seconds, the copy stays away
    // until after 10.6.
    const bool show = covered && loop_.now() > raisingUntil_ && hasPicture_;
    if (show != showingCopy_) {
        showingCopy_ = show;
        view_->setShowsCopy(show);
        panel_->setIgnoresMouseEvents(!show);
        panel_->setHasShadow(show);
        if (stream_)
            setFrameRate(show ? shownRate : hiddenRate);
    }
    if (!visible_) {
        visible_ = true;
        panel_->orderFrontRegardless();
    }
}

// Leaves the stream's size alone. The next update finds frame_ already current, skips the placing
// and still catches a size change through streamSize_.
void PinnedWindow::move(const mac::Rect& frame) {
    if (closed_ || frame == frame_ || BreakTable::isBroken(FeatureBreak::keepOnTopFollow))
        return;
    frame_ = frame;
    panel_->setFrame(KeepOnTop::panelFrame(frame), false);
}

void PinnedWindow::hide() {
    if (!visible_)
        return;
    visible_ = false;
    panel_->orderOut();
}

void PinnedWindow::close() {
    if (closed_)
        return;
    // Set first and never cleared: pending stream callbacks and late frames test it and give up.
    // It also makes a second close, such as the destructor's, do nothing.
    closed_ = true;
    hide();
    panel_->close();
    if (stream_) {
        stream_->stop();
        stream_.reset();
    }
}

void PinnedWindow::styleChanged() {
    view_->updateStyle();
    // An empty frame means the pin was never placed; growing it by the border would give a small
    // stray panel.
    if (frame_ != mac::Rect{})
        panel_->setFrame(KeepOnTop::panelFrame(frame_), true);
}

// Turns points into pixels, cutting fractions off: 800 × 600 at scale 2 and 10 frames a second
// gives 1600 × 1200 and an interval of 0.1 seconds. An empty size becomes 1 × 1.
mac::StreamConfiguration PinnedWindow::configuration(mac::Size size, double scale, double fps) {
    mac::StreamConfiguration c;
    c.width = std::max(1, static_cast<int>(size.width * scale));
    c.height = std::max(1, static_cast<int>(size.height * scale));
    c.minimumFrameInterval = 1.0 / fps;
    c.queueDepth = 3;
    c.showsCursor = false;
    return c;
}

double PinnedWindow::panelScale() const {
    // frame_ is in window-server coordinates and the screens' frames are not, hence the flip. A
    // window across two screens takes the scale of the one holding its centre, and 2 when none
    // does.
    const mac::Point centre = Coordinates::flip(mac::Point{frame_.midX(), frame_.midY()});
    for (const mac::ScreenInfo& s : mac::Screens::all())
        if (s.frame.contains(centre))
            return s.backingScaleFactor;
    return 2;
}

void PinnedWindow::setFrameRate(double fps) {
    if (!stream_ || BreakTable::isBroken(FeatureBreak::keepOnTopFrameRate))
        return;
    ++reconfigurations_;
    stream_->update(configuration(streamSize_, panelScale(), fps));
}

void PinnedWindow::startOrResizeStream() {
    // Starting is asynchronous and update keeps calling meanwhile; the flag prevents a second
    // stream for the same pin.
    if (starting_ || closed_)
        return;
    const mac::Size size = frame_.size;
    const double scale = panelScale();
    if (stream_) {
        streamSize_ = size;
        ++reconfigurations_;
        stream_->update(configuration(size, scale, showingCopy_ ? shownRate : hiddenRate));
        return;
    }
    starting_ = true;
    std::weak_ptr<PinnedWindow> weak = weak_from_this();
    const uint32_t number = windowID;
    mac::RunLoop* loop = &loop_;
    mac::WindowCapture::shareableWindows(false, true, [weak, number, size, scale, loop](auto content) {
        // Returns to the main loop before locking the weak pointer, so the pin is used, and
        // possibly destroyed, only there.
        loop->async([weak, number, size, scale, content = std::move(content)] {
            auto self = weak.lock();
            if (!self)
                return;
            bool found = false;
            if (content)
                for (const auto& w : *content)
                    found = found || w.number == number;
            if (!found || self->closed_) {
                // Clearing the flag lets a later update try again; a failed listing counts as a
                // window not found.
                self->starting_ = false;
                return;
            }
            // The size from when the request was made. If the window has changed since, the next
            // update sees the difference and resizes the stream.
            self->streamSize_ = size;
            const auto config = configuration(size, scale, self->showingCopy_ ? shownRate : hiddenRate);
            std::weak_ptr<PinnedWindow> again = self;
            mac::RunLoop* l = &self->loop_;
            auto stream = mac::WindowStream::create(
                number, config, self->queue_, [again, l](const mac::CaptureFrame& frame) {
                    // On the pin's queue: only complete frames become pictures, and the
                    // conversion to pixels happens here, off the main thread.
                    if (frame.status != mac::FrameStatus::complete || frame.image.isEmpty())
                        return;
                    auto pixels = std::make_shared<mac::Bitmap>(mac::Bitmap::fromImage(frame.image));
                    // The shared pointer lets the closure carry the bitmap without copying its
                    // pixels; received then moves them out.
                    l->async([again, pixels] {
                        if (auto pin = again.lock())
                            pin->received(std::move(*pixels));
                    });
                });
            self->starting_ = false;
            if (!stream)
                return;
            self->streamReady(std::move(stream));
        });
    });
}

void PinnedWindow::streamReady(std::shared_ptr<mac::WindowStream> stream) {
    // Stored before the start has succeeded, so an update in between finds a stream and does not
    // request another.
    stream_ = stream;
    std::weak_ptr<PinnedWindow> weak = weak_from_this();
    mac::RunLoop* loop = &loop_;
    // Captures the stream itself so that it can still be stopped when the pin has gone or closed
    // in the meantime.
    stream->start([weak, loop, stream](bool ok) {
        loop->async([weak, stream, ok] {
            auto self = weak.lock();
            if (!self || self->closed_) {
                stream->stop();
                return;
            }
            // A stream that could not start would never give a picture: drop it, so that the
            // next pass of the watch sets up a new one.
            if (!ok && self->stream_ == stream)
                self->stream_.reset();
        });
    });
}

void PinnedWindow::received(mac::Bitmap pixels) {
    if (closed_)
        return;
    ++framesDelivered_;
    // Only permits the copy; the next update decides whether to show it.
    hasPicture_ = true;
    view_->setPicture(mac::Picture(std::move(pixels), mac::Size{frame_.width(), frame_.height()}));
}

void PinnedWindow::showReal() {
    // Begins the raising period, during which update keeps the copy hidden and passScroll still
    // forwards scrolls.
    raisingUntil_ = loop_.now() + raisingPeriod;
    showingCopy_ = false;
    view_->setShowsCopy(false);
    panel_->setIgnoresMouseEvents(true);
    if (!BreakTable::isBroken(FeatureBreak::keepOnTopShadow))
        panel_->setHasShadow(false);
}

void PinnedWindow::activateRealWindow() {
    element.setAttributeAsync("AXMain", mac::AXValue(true));
    element.performActionAsync("AXRaise");
    mac::RunningApplication::current().yieldActivation(app);
    app.activate();
    std::weak_ptr<PinnedWindow> weak = weak_from_this();
    loop_.asyncAfter(secondActivation, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // Tries again only when the application has not come to the front, so one that is already
        // there is not activated twice.
        auto front = mac::Workspace::frontmostApplication();
        if (front && front->processIdentifier() == self->app.processIdentifier())
            return;
        mac::RunningApplication::current().yieldActivation(self->app);
        self->element.performActionAsync("AXRaise");
        self->app.activate();
    });
}

namespace {

// Whether the pinned window is the window under a point, so that input replayed there reaches it
// and no other application's window.
bool frontmostAt(uint32_t windowID, mac::Point at) {
    const auto w = WindowAtPoint::window(at);
    return w && w->number == windowID;
}

}  // namespace

void PinnedWindow::bringForward() {
    showReal();
    activateRealWindow();
    // Taken now, because the pointer may move before the click is replayed.
    const mac::Point at = mac::Cursor::location();
    std::weak_ptr<PinnedWindow> weak = weak_from_this();
    const uint32_t number = windowID;
    // The delay of 0.15 seconds is longer than the 0.12 before the second activation, giving that
    // attempt its turn first. Press and release are posted together, so a press on the copy
    // arrives as a whole click and never as a drag.
    loop_.asyncAfter(clickDelay, [weak, number, at] {
        if (!weak.lock() || !frontmostAt(number, at))
            return;
        for (auto type : {mac::EventType::leftMouseDown, mac::EventType::leftMouseUp})
            mac::postEvent(mac::Event::mouse(ownEventSource(), type, at, mac::MouseButton::left));
    });
}

void PinnedWindow::passScroll(const mac::MouseEvent& event) {
    // Once the first scroll has hidden the copy, further events of the same movement can still
    // arrive here. They are forwarded during the raising period without raising the window again,
    // and ignored after it.
    if (!showingCopy_ && !(loop_.now() < raisingUntil_))
        return;
    if (!event.systemEvent)
        return;
    mac::Event copy = *event.systemEvent;
    if (showingCopy_) {
        showReal();
        activateRealWindow();
    }
    ++scrollsPassed_;
    copy.setIntegerValue(mac::EventField::sourceUserData, KeepOnTop::passedScrollMark);
    const uint32_t number = windowID;
    // Holds only the event: it goes even when the pin is gone, to the window still under it.
    loop_.asyncAfter(scrollDelay, [copy, number] {
        // Checks the place where the scroll happened, not where the pointer is now.
        if (frontmostAt(number, copy.location()))
            mac::postEvent(copy);
    });
}

}  // namespace cv
