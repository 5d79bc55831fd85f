#pragma once

#include <functional>
#include <string>

#include "main/onboarding/PasteboardImage.h"
#include "platform/ui/TextView.h"

namespace cv {

// A plain multi-line text view that shows a placeholder while it is empty and hands an image
// pasted into it to a callback instead of inserting it. The callback gets where the picture is,
// not the decoded picture, so the decode can run off the main thread.
class PlaceholderTextView : public mac::TextView {
  public:
    PlaceholderTextView() = default;

    std::string placeholder;
    std::function<void(PasteboardImage::Source)> onPasteImage;

    // Text pastes as usual; an image alone goes to `onPasteImage`, and nothing is inserted.
    void paste() override;
    void didChangeText() override;
    void draw(mac::GraphicsContext& context, const mac::Rect& dirty) override;
    std::string className() const override { return "PlaceholderTextView"; }
};

}  // namespace cv
