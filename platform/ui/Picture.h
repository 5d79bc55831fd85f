#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Bitmap.h"
#include "platform/ui/Geometry.h"

namespace mac {

class GraphicsContext;

// A picture with a size in points: pixels, or a drawing handler run at the size it is drawn at,
// or one of the platform's symbol images. Copies share the picture.
class Picture {
  public:
    using DrawHandler = std::function<void(GraphicsContext&, Rect)>;
    enum class ResizingMode { tile, stretch };

    Picture() = default;  // no picture
    explicit Picture(Bitmap pixels, std::optional<Size> points = std::nullopt);
    // A window capture or other byte-ordered picture.
    explicit Picture(const Image& image, std::optional<Size> points = std::nullopt)
        : Picture(Bitmap::fromImage(image), points) {}
    // A picture drawn by `handler` into a rectangle of the drawn size (origin at the bottom left,
    // y upwards, unless flipped).
    static Picture drawn(Size size, DrawHandler handler, bool flipped = false);
    static std::optional<Picture> fromFile(const std::string& path);
    // A symbol image of the platform's own set; empty for names it does not know.
    static std::optional<Picture> symbol(const std::string& name,
                                         const std::string& accessibilityDescription = "");
    static bool hasSymbol(const std::string& name);

    bool empty() const { return !impl_; }
    Size size() const;
    void setSize(Size s);
    bool isTemplate() const;
    void setTemplate(bool t);
    const std::string& symbolName() const;
    const std::string& accessibilityDescription() const;
    void setAccessibilityDescription(const std::string& d);
    // Stretching: the edges inside the insets keep their size.
    EdgeInsets capInsets() const;
    ResizingMode resizingMode() const;
    Picture resizable(EdgeInsets capInsets, ResizingMode mode) const;

    // The first pixel representation's size; 0 for drawn and symbol images.
    int pixelWidth() const;
    int pixelHeight() const;
    const Bitmap* pixels() const;
    const DrawHandler* handler() const;
    bool handlerFlipped() const;

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
    void detach();
};

}  // namespace mac
