#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Appearance.h"
#include "platform/ui/Color.h"
#include "platform/ui/Event.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Path.h"

namespace mac {

class GraphicsContext;
class Window;

// A shape drawn over a view's own drawing, in the view's coordinates (a dashed outline, say).
struct ShapeLayer {
    Path path;
    std::optional<RGBA> fillColor;
    std::optional<RGBA> strokeColor;
    double lineWidth = 1;
    std::vector<double> lineDashPattern;
    bool hidden = false;
};

// An animation added to a layer: the key path it animates, the transforms it runs between, its
// length in seconds and its timing curve. The view shows its final state at once; the animation
// only makes the change look gradual, so it is kept for the renderer and for tests to read.
struct LayerAnimation {
    enum class Timing { linear, easeIn, easeOut, easeInEaseOut };
    std::string keyPath;
    AffineTransform from;
    AffineTransform to;
    double duration = 0.25;
    Timing timing = Timing::linear;
};

// The layer of a layer-backed view. Colours are fixed values, as layer colours are: resolve a
// dynamic colour for an appearance before setting it.
struct Layer {
    std::optional<RGBA> backgroundColor;
    std::optional<RGBA> borderColor;
    double borderWidth = 0;
    double cornerRadius = 0;
    bool masksToBounds = false;
    // Applied about the centre of the view's bounds.
    AffineTransform transform;
    std::optional<RGBA> shadowColor;
    double shadowOpacity = 0;
    double shadowRadius = 3;
    std::vector<std::shared_ptr<ShapeLayer>> sublayers;
    // Animations by key; adding one under a key replaces the one there.
    std::map<std::string, LayerAnimation> animations;
    void addAnimation(const std::string& key, LayerAnimation animation) {
        animations[key] = std::move(animation);
    }
};

// Options of a tracking area, with the platform's bit values.
namespace TrackingOption {
inline constexpr uint32_t mouseEnteredAndExited = 0x01;
inline constexpr uint32_t mouseMoved = 0x02;
inline constexpr uint32_t cursorUpdate = 0x04;
inline constexpr uint32_t activeWhenFirstResponder = 0x10;
inline constexpr uint32_t activeInKeyWindow = 0x20;
inline constexpr uint32_t activeInActiveApp = 0x40;
inline constexpr uint32_t activeAlways = 0x80;
inline constexpr uint32_t assumeInside = 0x100;
inline constexpr uint32_t inVisibleRect = 0x200;
inline constexpr uint32_t enabledDuringMouseDrag = 0x400;
}  // namespace TrackingOption

struct TrackingArea {
    Rect rect;  // in the view's coordinates; ignored with inVisibleRect
    uint32_t options = 0;
    bool inside = false;
};

// How a view follows its superview's size, with the platform's bit values.
namespace Autoresizing {
inline constexpr uint32_t none = 0;
inline constexpr uint32_t minXMargin = 1;
inline constexpr uint32_t widthSizable = 2;
inline constexpr uint32_t maxXMargin = 4;
inline constexpr uint32_t minYMargin = 8;
inline constexpr uint32_t heightSizable = 16;
inline constexpr uint32_t maxYMargin = 32;
}  // namespace Autoresizing

enum class LayoutAxis { horizontal = 0, vertical = 1 };

// Accessibility roles, named as the platform names them.
namespace Role {
inline const char* const group = "AXGroup";
inline const char* const button = "AXButton";
inline const char* const checkBox = "AXCheckBox";
inline const char* const radioButton = "AXRadioButton";
inline const char* const staticText = "AXStaticText";
inline const char* const textField = "AXTextField";
inline const char* const textArea = "AXTextArea";
inline const char* const popUpButton = "AXPopUpButton";
inline const char* const slider = "AXSlider";
inline const char* const radioGroup = "AXRadioGroup";
inline const char* const progressIndicator = "AXProgressIndicator";
inline const char* const image = "AXImage";
inline const char* const scrollArea = "AXScrollArea";
inline const char* const splitter = "AXSplitter";
inline const char* const window = "AXWindow";
inline const char* const link = "AXLink";
inline const char* const menuButton = "AXMenuButton";
}  // namespace Role

// A rectangle of a view's own coordinate space, with everything drawn in it, its subviews and
// their events. Views form a tree owned from the top: a view holds its subviews, a window its
// content view. Main thread only.
class View : public std::enable_shared_from_this<View> {
  public:
    explicit View(Rect frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // --- Geometry. The frame is in the superview's coordinates; the bounds are the view's own.
    const Rect& frame() const { return frame_; }
    void setFrame(const Rect& frame);
    void setFrameOrigin(Point origin) { setFrame({origin, frame_.size}); }
    void setFrameSize(Size size) { setFrame({frame_.origin, size}); }
    Rect bounds() const { return {boundsOrigin_, frame_.size}; }
    void setBoundsOrigin(Point origin);
    virtual bool isFlipped() const { return flipped_; }
    void setFlipped(bool flipped) { flipped_ = flipped; }

    // --- Tree.
    View* superview() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, size_t index);
    void removeFromSuperview();
    void removeAllSubviews();
    // Moves a subview to the top (drawn last, hit first).
    void bringSubviewToFront(View& view);
    Window* window() const;
    bool isDescendantOf(const View& other) const;

    // --- Display.
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    bool isHiddenOrHasHiddenAncestor() const;
    double alphaValue() const { return alpha_; }
    void setAlphaValue(double alpha) { alpha_ = alpha; }
    // A layer-backed view has a layer (background, border, corners, transform, shapes).
    bool wantsLayer() const { return layer_ != nullptr; }
    void setWantsLayer(bool wants);
    Layer* layer() { return layer_.get(); }
    const Layer* layer() const { return layer_.get(); }
    // A view's own drawing: override `draw`, or set a handler.
    using DrawHandler = std::function<void(View&, GraphicsContext&, Rect dirty)>;
    void setDrawHandler(DrawHandler handler) { drawHandler_ = std::move(handler); }
    virtual void draw(GraphicsContext& context, const Rect& dirty);
    // Marks the view for drawing again; its window tells the screen.
    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }
    // How many times the view has been marked for drawing: a picture kept of the view's window
    // is drawn again where this changed since it was made.
    uint64_t displayCount() const { return displayCount_; }
    // Whether drawing of the view and its subviews stays inside its bounds.
    virtual bool clipsToBounds() const { return false; }

    // --- Appearance: a view's own, its window's, or the application's.
    std::optional<Appearance> appearance() const { return appearance_; }
    void setAppearance(std::optional<Appearance> a);
    Appearance effectiveAppearance() const;
    // Called when the effective appearance may have changed.
    virtual void viewDidChangeEffectiveAppearance() {}
    // Observes the view's effective appearance for as long as the view lives: `handler` runs
    // after every possible change (the view joins a window, or its own, its window's or the
    // application's appearance changes). One observer per view: a later one replaces it.
    void observeEffectiveAppearance(std::function<void()> handler) {
        appearanceObserver_ = std::move(handler);
    }
    // Tells the view and its observer that the effective appearance may have changed.
    void effectiveAppearanceMayHaveChanged();

    // --- Layout. No constraint solver: views size themselves by fitting sizes and lay out their
    // subviews in `layout`.
    virtual void layout();
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    void layoutSubtreeIfNeeded();
    // The size the view wants from its content; a negative dimension means it has no opinion.
    virtual Size intrinsicContentSize() const { return {-1, -1}; }
    // The size that fits the content: fixed width or height first, then intrinsic size, then the
    // frame.
    virtual Size fittingSize() const;
    // The height the view needs at a given width (wrapping text grows as the width shrinks).
    virtual double heightForWidth(double width) const;
    // Tells the layout above that the intrinsic size changed.
    void invalidateIntrinsicContentSize() {
        if (superview_)
            superview_->setNeedsLayout();
        setNeedsLayout();
    }
    void setFixedWidth(std::optional<double> w) { fixedWidth_ = w; }
    void setFixedHeight(std::optional<double> h) { fixedHeight_ = h; }
    std::optional<double> fixedWidth() const { return fixedWidth_; }
    std::optional<double> fixedHeight() const { return fixedHeight_; }
    // Content hugging: views of lower priority take the free space in a stack.
    float huggingPriority(LayoutAxis axis) const { return hugging_[int(axis)]; }
    void setHuggingPriority(float p, LayoutAxis axis) { hugging_[int(axis)] = p; }
    uint32_t autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(uint32_t mask) { autoresizingMask_ = mask; }

    // --- Coordinates.
    Point convertFromSuperview(Point p) const;
    Point convertToSuperview(Point p) const;
    // Between this view and `other`, or the window's coordinates when `other` is null.
    Point convertFrom(Point p, const View* other) const;
    Point convertTo(Point p, const View* other) const;
    Rect convertTo(const Rect& r, const View* other) const;
    // The part of the bounds not clipped away by scroll views above.
    Rect visibleRect() const;

    // --- Events. `hitTest` takes a point in the superview's coordinates.
    virtual View* hitTest(Point pointInSuperview);
    virtual void mouseDown(const MouseEvent& e);
    virtual void mouseUp(const MouseEvent& e);
    virtual void mouseDragged(const MouseEvent& e);
    virtual void mouseMoved(const MouseEvent& e);
    virtual void mouseEntered(const MouseEvent& e) {}
    virtual void mouseExited(const MouseEvent& e) {}
    virtual void rightMouseDown(const MouseEvent& e);
    virtual void scrollWheel(const MouseEvent& e);
    virtual bool acceptsFirstMouse() const { return false; }
    // Keys reach the first responder and travel up its superviews until one answers true.
    virtual bool keyDown(const KeyEvent& e);
    // Key equivalents are offered to every view of the window, depth first; true takes the key.
    virtual bool performKeyEquivalent(const KeyEvent& e);
    virtual bool acceptsFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return true; }
    virtual bool resignFirstResponder() { return true; }

    // Tracking areas and cursor rectangles.
    void addTrackingArea(const TrackingArea& area) { trackingAreas_.push_back(area); }
    void removeAllTrackingAreas() { trackingAreas_.clear(); }
    std::vector<TrackingArea>& trackingAreas() { return trackingAreas_; }
    virtual void updateTrackingAreas() {}
    virtual void resetCursorRects() {}
    void addCursorRect(const Rect& r, CursorShape c) { cursorRects_.push_back({r, c}); }
    void discardCursorRects() { cursorRects_.clear(); }
    struct CursorRect {
        Rect rect;
        CursorShape cursor;
    };
    const std::vector<CursorRect>& cursorRects() const { return cursorRects_; }

    const std::string& toolTip() const { return toolTip_; }
    void setToolTip(std::string t) { toolTip_ = std::move(t); }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }

    // --- Accessibility. A view that is an element is found by the system's Accessibility; plain
    // views are not elements, and their elements show as children of the nearest element above.
    virtual bool isAccessibilityElement() const;
    void setAccessibilityElement(bool e) { accessibilityElement_ = e; }
    virtual std::string accessibilityRole() const;
    void setAccessibilityRole(std::string role) { role_ = std::move(role); }
    virtual std::string accessibilityLabel() const { return label_; }
    void setAccessibilityLabel(std::string l) { label_ = std::move(l); }
    virtual std::string accessibilityValue() const { return value_; }
    void setAccessibilityValue(std::string v) { value_ = std::move(v); }
    const std::string& accessibilityIdentifier() const { return identifier_; }
    void setAccessibilityIdentifier(std::string id) { identifier_ = std::move(id); }
    virtual bool isAccessibilityEnabled() const { return true; }
    // The press action; false when the element has none or refuses it.
    virtual bool accessibilityPerformPress();
    // The elements directly under this one.
    std::vector<View*> accessibilityChildren() const;
    // A name for the type of view, for logs and for finding a view's kind.
    virtual std::string className() const { return "View"; }

    // Called when the view moves into another window (or out of one).
    virtual void viewDidMoveToWindow() {}

  protected:
    // The window a content view lives in; set on the top view only.
    friend class Window;
    void setWindowForTree(Window* window);
    virtual void resizeSubviews(Size oldSize);
    bool needsDisplay_ = true;

  private:
    uint64_t displayCount_ = 0;
    Rect frame_;
    Point boundsOrigin_;
    bool flipped_ = false;
    View* superview_ = nullptr;
    Window* window_ = nullptr;  // set on a window's content view
    std::vector<std::shared_ptr<View>> subviews_;
    bool hidden_ = false;
    double alpha_ = 1;
    std::unique_ptr<Layer> layer_;
    DrawHandler drawHandler_;
    std::optional<Appearance> appearance_;
    std::function<void()> appearanceObserver_;
    bool needsLayout_ = true;
    std::optional<double> fixedWidth_;
    std::optional<double> fixedHeight_;
    float hugging_[2] = {250, 250};
    uint32_t autoresizingMask_ = Autoresizing::none;
    std::vector<TrackingArea> trackingAreas_;
    std::vector<CursorRect> cursorRects_;
    std::string toolTip_;
    int tag_ = 0;
    std::optional<bool> accessibilityElement_;
    std::string role_;
    std::string label_;
    std::string value_;
    std::string identifier_;
};

// Makes a view of type T and answers it as a shared pointer.
template <class T, class... Args>
std::shared_ptr<T> make(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
}

// Every view under `root`, `root` first, in depth-first pre-order.
std::vector<View*> allViews(View* root);

}  // namespace mac
