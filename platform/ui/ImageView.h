#pragma once

#include <memory>
#include <optional>

#include "platform/ui/Picture.h"
#include "platform/ui/View.h"

namespace mac {

// Scaling of an image view, with the platform's raw values.
enum class ImageScaling {
    proportionallyDown = 0,
    axesIndependently = 1,
    none = 2,
    proportionallyUpOrDown = 3
};

// Shows an image, scaled into the view's bounds and centred.
class ImageView : public View {
  public:
    explicit ImageView(Rect frame = {});
    static std::shared_ptr<ImageView> make(const Picture& image);

    const Picture& image() const { return image_; }
    void setImage(Picture image);
    ImageScaling imageScaling() const { return scaling_; }
    void setImageScaling(ImageScaling s) {
        scaling_ = s;
        setNeedsDisplay();
    }
    std::optional<Color> contentTintColor() const { return tint_; }
    void setContentTintColor(std::optional<Color> c) {
        tint_ = std::move(c);
        setNeedsDisplay();
    }
    // The rectangle the image is drawn in.
    Rect imageRect() const;

    Size intrinsicContentSize() const override;
    void draw(GraphicsContext& context, const Rect& dirty) override;
    bool isAccessibilityElement() const override { return !image_.empty(); }
    std::string accessibilityRole() const override { return Role::image; }
    std::string accessibilityLabel() const override;
    std::string className() const override { return "ImageView"; }

  private:
    Picture image_;
    ImageScaling scaling_ = ImageScaling::proportionallyDown;
    std::optional<Color> tint_;
};

}  // namespace mac
