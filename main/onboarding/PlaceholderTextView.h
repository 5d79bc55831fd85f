#pragma once

#include <functional>
#include <string>

#include "platform/ui/Picture.h"
#include "platform/ui/TextView.h"

namespace cv {

// A plain multi-line text view that shows a placeholder while it is empty and hands an image
// pasted into it to a callback instead of inserting it.
class PlaceholderTextView : public mac::TextView {
  public:
    PlaceholderTextView() = default;

    std::string placeholder;
    std::function<void(const mac::Picture&)> onPasteImage;

    // Text pastes as usual; an image alone goes to `onPasteImage`, and nothing is inserted.
    void paste() override;
    void didChangeText() override;
    void draw(mac::GraphicsContext& context, const mac::Rect& dirty) override;
    std::string className() const override { return "PlaceholderTextView"; }
};

}  // namespace cv
