/*
 * Implements the view tree: its links, geometry, layout, appearance, hit testing, event passing
 * and the search for accessibility elements. A parent shares ownership of its subviews while each
 * child points back with a plain pointer, so code that changes one side must change the other. The
 * window is stored at the root, and a view finds it by climbing there. Changes set layout or
 * display flags and in many cases notify the window; a later layout pass clears the layout flags
 * from parent to child.
 */
#include "platform/ui/View.h"

#include <algorithm>

#include "platform/ui/Window.h"

namespace mac {

View::View(Rect frame) : frame_(frame) {}

View::~View() {
    // Subviews are shared and may outlive their parent, so their plain back pointers must be
    // cleared.
    for (auto& s : subviews_)
        s->superview_ = nullptr;
}

void View::setFrame(const Rect& frame) {
    // The old size is kept because resizeSubviews needs it after frame_ already holds the new one.
    // A pure move sets no flag on the view and just tells the window.
    Size old = frame_.size;
    Point oldOrigin = frame_.origin;
    frame_ = frame;
    if (old != frame.size) {
        resizeSubviews(old);
        needsLayout_ = true;
        needsDisplay_ = true;
        ++displayCount_;
    }
    if (old != frame.size || oldOrigin != frame.origin)
        if (Window* w = window())
            w->contentChanged();
}

void View::setNeedsDisplay() {
    needsDisplay_ = true;
    ++displayCount_;
    if (Window* w = window())
        w->contentChanged();
}

void View::setNeedsLayout() {
    needsLayout_ = true;
    if (Window* w = window())
        w->contentChanged();
}

void View::setBoundsOrigin(Point origin) {
    boundsOrigin_ = origin;
    // Subview frames stay as they are; the new origin enters through coordinate conversion and
    // painting, so a redraw is enough and no layout is asked for.
    setNeedsDisplay();
}

void View::resizeSubviews(Size old) {
    double dw = frame_.size.width - old.width, dh = frame_.size.height - old.height;
    for (auto& s : subviews_) {
        uint32_t m = s->autoresizingMask_;
        if (m == Autoresizing::none)
            continue;
        Rect f = s->frame_;
        // Share the change between the flexible parts, as the platform does.
        auto share = [](double delta, bool a, bool b, bool c, double& pa, double& pb) {
            // With a delta of 30 and two of the three parts flexible, each gets 15. The third part
            // is the far margin, which has no output: its share is simply the space left over
            // after the position and size are set.
            int n = int(a) + int(b) + int(c);
            if (n == 0)
                return;
            double part = delta / n;
            pa = a ? part : 0;
            pb = b ? part : 0;
        };
        double dx = 0, dwSelf = 0, dy = 0, dhSelf = 0;
        share(dw, m & Autoresizing::minXMargin, m & Autoresizing::widthSizable, m & Autoresizing::maxXMargin,
              dx, dwSelf);
        // In a flipped parent y grows downward, so the margin on the low-y side is the one the
        // mask calls maxY. Swapping the two keeps each flag tied to the same physical edge.
        bool lowEdge = isFlipped() ? (m & Autoresizing::maxYMargin) : (m & Autoresizing::minYMargin);
        bool highEdge = isFlipped() ? (m & Autoresizing::minYMargin) : (m & Autoresizing::maxYMargin);
        share(dh, lowEdge, m & Autoresizing::heightSizable, highEdge, dy, dhSelf);
        // Going through setFrame passes the resize on to the subview's own subviews. The size
        // stops at zero when the parent shrinks by more than the view can give.
        s->setFrame({f.minX() + dx, f.minY() + dy, std::max(0.0, f.width() + dwSelf),
                     std::max(0.0, f.height() + dhSelf)});
    }
}

void View::addSubview(std::shared_ptr<View> view) {
    insertSubview(std::move(view), subviews_.size());
}

void View::insertSubview(std::shared_ptr<View> view, size_t index) {
    if (!view || view.get() == this)
        return;
    // Must be read before the removal, which cuts the path to the old root.
    Window* oldWindow = view->window();
    view->removeFromSuperview();
    view->superview_ = this;
    // The index is limited after the removal because moving a view within the same parent shortens
    // the list: with three subviews, index 3 becomes 2.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + long(index), view);
    needsLayout_ = true;
    // The callbacks run after the insertion, so each view in the moved subtree already finds its
    // new window and can inherit an appearance from it.
    if (window() != oldWindow)
        for (View* v : allViews(view.get())) {
            v->viewDidMoveToWindow();
            v->effectiveAppearanceMayHaveChanged();
        }
}

void View::removeFromSuperview() {
    if (!superview_)
        return;
    View* parent = superview_;
    Window* w = window();
    // Erasing the parent's pointer may drop the last owner while this method still uses its
    // members. If no shared pointer owns the view, the lock just gives null.
    auto self = weak_from_this().lock();  // keep alive until the end of this call
    // The window is told while the view is still attached; the views themselves are told further
    // down, once window() no longer leads to the old one.
    if (w)
        w->viewWillLeave(*this);
    auto& list = parent->subviews_;
    list.erase(std::remove_if(list.begin(), list.end(), [this](auto& s) { return s.get() == this; }),
               list.end());
    superview_ = nullptr;
    parent->needsLayout_ = true;
    if (w)
        for (View* v : allViews(this))
            v->viewDidMoveToWindow();
}

void View::removeAllSubviews() {
    // Each removal edits subviews_, so the loop needs its own list, which also keeps the subviews
    // alive meanwhile.
    auto copy = subviews_;
    for (auto& s : copy)
        s->removeFromSuperview();
}

void View::bringSubviewToFront(View& view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == &view; });
    if (it == subviews_.end())
        return;
    // Holds a reference across the erase, which could otherwise destroy the view. The end of the
    // list is the front: it is painted last and hit first.
    auto keep = *it;
    subviews_.erase(it);
    subviews_.push_back(keep);
}

Window* View::window() const {
    const View* v = this;
    while (v->superview_)
        v = v->superview_;
    return v->window_;
}

void View::setWindowForTree(Window* window) {
    // Setting this one view is enough when it is the root, since window() reads the pointer there
    // and nowhere else.
    window_ = window;
}

// A view counts as its own descendant.
bool View::isDescendantOf(const View& other) const {
    for (const View* v = this; v; v = v->superview_)
        if (v == &other)
            return true;
    return false;
}

void View::setHidden(bool hidden) {
    if (hidden_ == hidden)
        return;
    hidden_ = hidden;
    // The parent is marked because its layout may depend on which subviews are showing.
    if (superview_)
        superview_->needsLayout_ = true;
    if (Window* w = window()) {
        if (hidden)
            w->viewWillLeave(*this);
        w->contentChanged();
    }
}

bool View::isHiddenOrHasHiddenAncestor() const {
    for (const View* v = this; v; v = v->superview_)
        if (v->hidden_)
            return true;
    return false;
}

void View::setWantsLayer(bool wants) {
    // Asking again for a layer keeps the present one with its settings; turning it off discards
    // them.
    if (wants && !layer_)
        layer_ = std::make_unique<Layer>();
    else if (!wants)
        layer_.reset();
}

void View::draw(GraphicsContext& context, const Rect& dirty) {
    if (drawHandler_)
        drawHandler_(*this, context, dirty);
}

void View::effectiveAppearanceMayHaveChanged() {
    viewDidChangeEffectiveAppearance();
    if (appearanceObserver_)
        appearanceObserver_();
}

void View::setAppearance(std::optional<Appearance> a) {
    appearance_ = a;
    // The whole subtree is told, including views with an appearance of their own, for which
    // nothing changes.
    for (View* v : allViews(this))
        v->effectiveAppearanceMayHaveChanged();
}

// The nearest setting wins: the view's own, then its ancestors', then the window's, and last the
// shared one.
Appearance View::effectiveAppearance() const {
    for (const View* v = this; v; v = v->superview_)
        if (v->appearance_)
            return *v->appearance_;
    if (Window* w = window())
        return w->effectiveAppearance();
    return AppearanceCenter::effective();
}

void View::layout() {}

void View::layoutSubtreeIfNeeded() {
    if (needsLayout_) {
        // Cleared before layout() runs, so a request made during the layout stays set for the next
        // pass.
        needsLayout_ = false;
        layout();
    }
    // Works on a copy because a layout may add or remove subviews. Parents go first, so that
    // children lay out within the frames they were just given.
    for (auto& s : std::vector<std::shared_ptr<View>>(subviews_))
        s->layoutSubtreeIfNeeded();
}

Size View::fittingSize() const {
    // A negative intrinsic size means none in that direction, and a fixed size beats both others.
    // A 100 by 40 frame with intrinsic (-1, 22) and a fixed width of 80 gives 80 by 22.
    Size intrinsic = intrinsicContentSize();
    Size s = frame_.size;
    if (intrinsic.width >= 0)
        s.width = intrinsic.width;
    if (intrinsic.height >= 0)
        s.height = intrinsic.height;
    if (fixedWidth_)
        s.width = *fixedWidth_;
    if (fixedHeight_)
        s.height = *fixedHeight_;
    return s;
}

double View::heightForWidth(double) const {
    return fittingSize().height;
}

Point View::convertFromSuperview(Point p) const {
    bool superFlipped = superview_ ? superview_->isFlipped() : false;
    double ox = p.x - frame_.minX(), oy = p.y - frame_.minY();
    // The vertical offset is mirrored within the frame when the two views count y in opposite
    // directions. For a frame at (10, 20) of size 100 by 50, the point (15, 30) gives (5, 10),
    // mirrored to (5, 40). Above the root, y counts upward.
    if (superFlipped != isFlipped())
        oy = frame_.height() - oy;
    return {ox + boundsOrigin_.x, oy + boundsOrigin_.y};
}

Point View::convertToSuperview(Point p) const {
    bool superFlipped = superview_ ? superview_->isFlipped() : false;
    // Undoes convertFromSuperview step by step in reverse order; the two must stay exact inverses,
    // since conversions between views chain them.
    double ox = p.x - boundsOrigin_.x, oy = p.y - boundsOrigin_.y;
    if (superFlipped != isFlipped())
        oy = frame_.height() - oy;
    return {ox + frame_.minX(), oy + frame_.minY()};
}

Point View::convertFrom(Point p, const View* other) const {
    // Up from `other` to the window, then down to this view.
    for (const View* v = other; v; v = v->superview_)
        p = v->convertToSuperview(p);
    // Collected from this view upward and then walked backward, since the way down has to start at
    // the root.
    std::vector<const View*> chain;
    for (const View* v = this; v; v = v->superview_)
        chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        p = (*it)->convertFromSuperview(p);
    return p;
}

Point View::convertTo(Point p, const View* other) const {
    for (const View* v = this; v; v = v->superview_)
        p = v->convertToSuperview(p);
    if (!other)
        return p;
    std::vector<const View*> chain;
    for (const View* v = other; v; v = v->superview_)
        chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        p = (*it)->convertFromSuperview(p);
    return p;
}

// Converts two opposite corners. A flip swaps which one is lower, so the minimum and the absolute
// difference rebuild a rectangle with a positive size.
Rect View::convertTo(const Rect& r, const View* other) const {
    Point a = convertTo(r.origin, other);
    Point b = convertTo({r.maxX(), r.maxY()}, other);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

Rect View::visibleRect() const {
    Rect visible = bounds();
    for (const View* v = this; v->superview_; v = v->superview_) {
        const View* s = v->superview_;
        // Each round carries the part still visible up to one ancestor, cuts it to that ancestor's
        // bounds and brings it back, so the result stays in this view's coordinates. Every
        // ancestor cuts, whether or not it clips its drawing.
        Rect inSuper = convertTo(visible, s);
        Rect clipped = inSuper.intersection(s->bounds());
        if (clipped.isEmpty())
            return {};
        Point a = convertFrom(clipped.origin, s);
        Point b = convertFrom({clipped.maxX(), clipped.maxY()}, s);
        visible = Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
    }
    return visible;
}

View* View::hitTest(Point pointInSuperview) {
    if (hidden_ || alpha_ <= 0)
        return nullptr;
    // A point outside the frame rules out the whole subtree, so a subview that sticks out cannot
    // be hit there.
    if (!frame_.contains(pointInSuperview))
        return nullptr;
    Point local = convertFromSuperview(pointInSuperview);
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
        if (View* hit = (*it)->hitTest(local))
            return hit;
    return this;
}

// Unhandled mouse events go up to the superview, as they do on the platform.
void View::mouseDown(const MouseEvent& e) {
    if (superview_)
        superview_->mouseDown(e);
}
void View::mouseUp(const MouseEvent& e) {
    if (superview_)
        superview_->mouseUp(e);
}
void View::mouseDragged(const MouseEvent& e) {
    if (superview_)
        superview_->mouseDragged(e);
}
// Unlike the other mouse events, a move is not passed up.
void View::mouseMoved(const MouseEvent& e) {}
void View::rightMouseDown(const MouseEvent& e) {
    if (superview_)
        superview_->rightMouseDown(e);
}
void View::scrollWheel(const MouseEvent& e) {
    if (superview_)
        superview_->scrollWheel(e);
}

bool View::keyDown(const KeyEvent&) {
    return false;
}

// Offers the key depth first through the visible subviews and stops at the first that takes it.
// The copied list allows a handler to change the subviews.
bool View::performKeyEquivalent(const KeyEvent& e) {
    for (auto& s : std::vector<std::shared_ptr<View>>(subviews_))
        if (!s->isHidden() && s->performKeyEquivalent(e))
            return true;
    return false;
}

bool View::isAccessibilityElement() const {
    return accessibilityElement_.value_or(false);
}

std::string View::accessibilityRole() const {
    return role_.empty() ? Role::group : role_;
}

bool View::accessibilityPerformPress() {
    return false;
}

// Finds the nearest elements below this view. A plain container is looked through, an element is
// listed but not entered, and a hidden view drops out with everything in it. A container holding
// buttons A and B, followed by a label C, gives A, B, C if those three are elements.
std::vector<View*> View::accessibilityChildren() const {
    std::vector<View*> out;
    std::vector<View*> stack;
    // Pushed in reverse so that the stack hands them back in subview order.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        View* v = stack.back();
        stack.pop_back();
        if (v->isHidden())
            continue;
        if (v->isAccessibilityElement()) {
            out.push_back(v);
            continue;
        }
        for (auto it = v->subviews_.rbegin(); it != v->subviews_.rend(); ++it)
            stack.push_back(it->get());
    }
    return out;
}

// Lists each parent before its subviews, hidden ones included. The list is complete before a
// caller runs callbacks over it, but it holds plain pointers that do not keep the views alive.
std::vector<View*> allViews(View* root) {
    std::vector<View*> out;
    if (!root)
        return out;
    std::vector<View*> stack{root};
    while (!stack.empty()) {
        View* v = stack.back();
        stack.pop_back();
        out.push_back(v);
        auto& subs = v->subviews();
        for (auto it = subs.rbegin(); it != subs.rend(); ++it)
            stack.push_back(it->get());
    }
    return out;
}

}  // namespace mac
