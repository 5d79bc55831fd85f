#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace mac {

// The view a scroll view shows its document through; its bounds origin is the scroll position.
class ClipView : public View {
  public:
    bool isFlipped() const override;
    bool clipsToBounds() const override { return true; }
    std::string className() const override { return "ClipView"; }
};

// Shows part of a larger document view and scrolls over it. With a flipped document view the
// top of the document is at scroll position 0.
class ScrollView : public View {
  public:
    explicit ScrollView(Rect frame = {});

    View* documentView() const { return document_.get(); }
    void setDocumentView(std::shared_ptr<View> view);
    ClipView& contentView() { return *clip_; }
    bool hasVerticalScroller() const { return vertical_; }
    void setHasVerticalScroller(bool v) {
        vertical_ = v;
        setNeedsDisplay();
    }
    bool hasHorizontalScroller() const { return horizontal_; }
    void setHasHorizontalScroller(bool h) {
        horizontal_ = h;
        setNeedsDisplay();
    }
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool d) {
        drawsBackground_ = d;
        setNeedsDisplay();
    }
    const Color& backgroundColor() const { return background_; }
    void setBackgroundColor(Color c) {
        background_ = std::move(c);
        setNeedsDisplay();
    }

    // Scrolls so that this document point is at the clip view's origin, within the document.
    void scrollTo(Point documentPoint);
    Point scrollPosition() const;
    // The part of the document shown, in the document's coordinates.
    Rect documentVisibleRect() const;

    void layout() override;
    void draw(GraphicsContext& context, const Rect& dirty) override;
    void scrollWheel(const MouseEvent& e) override;
    bool isAccessibilityElement() const override { return true; }
    std::string accessibilityRole() const override { return Role::scrollArea; }
    std::string className() const override { return "ScrollView"; }

  private:
    std::shared_ptr<ClipView> clip_;
    std::shared_ptr<View> document_;
    bool vertical_ = false;
    bool horizontal_ = false;
    bool drawsBackground_ = true;
    Color background_ = Color::controlBackground();
};

// The scroll view a view lies in, if any.
ScrollView* enclosingScrollView(const View& view);

}  // namespace mac
