#pragma once

#include <memory>
#include <optional>

#include "platform/ui/Picture.h"
#include "platform/ui/View.h"

namespace mac {

// Materials, blending and states of a visual-effect view, with the platform's raw values.
enum class Material {
    titlebar = 3,
    selection = 4,
    menu = 5,
    popover = 6,
    sidebar = 7,
    headerView = 10,
    sheet = 11,
    windowBackground = 12,
    hudWindow = 13,
    fullScreenUI = 15,
    toolTip = 17,
    contentBackground = 18,
    underWindowBackground = 21,
    underPageBackground = 22
};
enum class BlendingMode { behindWindow = 0, withinWindow = 1 };
enum class VisualEffectState { followsWindowActiveState = 0, active = 1, inactive = 2 };

// A translucent material behind content, shaped by an optional mask image (a stretchable
// rounded rectangle gives it rounded corners).
class VisualEffectView : public View {
  public:
    explicit VisualEffectView(Rect frame = {});

    Material material() const { return material_; }
    void setMaterial(Material m) {
        material_ = m;
        setNeedsDisplay();
    }
    BlendingMode blendingMode() const { return blending_; }
    void setBlendingMode(BlendingMode b) {
        blending_ = b;
        setNeedsDisplay();
    }
    VisualEffectState state() const { return state_; }
    void setState(VisualEffectState s) {
        state_ = s;
        setNeedsDisplay();
    }
    const std::optional<Picture>& maskImage() const { return mask_; }
    void setMaskImage(std::optional<Picture> m) {
        mask_ = std::move(m);
        drawnMask_.reset();
        setNeedsDisplay();
    }
    // The material's colour in an appearance.
    RGBA materialColour(Appearance a) const;

    void draw(GraphicsContext& context, const Rect& dirty) override;
    std::string className() const override { return "VisualEffectView"; }

  private:
    Material material_ = Material::windowBackground;
    BlendingMode blending_ = BlendingMode::behindWindow;
    VisualEffectState state_ = VisualEffectState::followsWindowActiveState;
    std::optional<Picture> mask_;
    // The mask's coverage for the parts of the view drawn lately, kept for the next draw of the
    // same part at the same size and scale.
    struct DrawnMask;
    std::shared_ptr<DrawnMask> drawnMask_;
};

}  // namespace mac
