#pragma once

#include <memory>
#include <optional>

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

namespace mac {

// The system's glass background (from macOS 26): a rounded, tinted pane that shows its content
// view on top. The style keeps the platform's raw value (0 regular, 1 clear).
class GlassEffectView : public View {
  public:
    explicit GlassEffectView(Rect frame = {});

    int style() const { return style_; }
    void setStyle(int s) {
        style_ = s;
        setNeedsDisplay();
    }
    const std::optional<RGBA>& tintColor() const { return tint_; }
    void setTintColor(std::optional<RGBA> c) {
        tint_ = c;
        setNeedsDisplay();
    }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r) {
        cornerRadius_ = r;
        setNeedsDisplay();
    }
    // The view shown on the glass; it fills the glass view's bounds.
    View* contentView() const { return content_.get(); }
    void setContentView(std::shared_ptr<View> view);

    void draw(GraphicsContext& context, const Rect& dirty) override;
    void layout() override;
    std::string className() const override { return "GlassEffectView"; }

  private:
    int style_ = 0;
    std::optional<RGBA> tint_;
    double cornerRadius_ = 0;
    std::shared_ptr<View> content_;
};

}  // namespace mac
