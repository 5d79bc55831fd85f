/*
 * Keeps an image as a handle on a shared record holding a bitmap, a drawing callback or a symbol
 * name, plus its size and rendering hints. Copies share one record until a setter or resizable()
 * is about to write; detach() then gives the writer its own, so the other copies keep what they
 * had. An image may also have no record: getters then answer empty, zero or default values and
 * setters do nothing.
 */
#include "platform/ui/Image.h"

namespace mac {

struct Image::Impl {
    std::optional<Bitmap> bitmap;
    DrawHandler handler;
    bool flipped = false;
    std::string symbol;
    std::string description;
    Size size;
    bool isTemplate = false;
    EdgeInsets capInsets;
    ResizingMode mode = ResizingMode::stretch;
};

Image::Image(Bitmap pixels, std::optional<Size> points) : impl_(std::make_shared<Impl>()) {
    // The size is in points and may differ from the pixel count: 40 by 20 pixels given as 20 by 10
    // points makes two pixels per point. It is read before the bitmap is moved away.
    impl_->size = points.value_or(Size{double(pixels.width()), double(pixels.height())});
    impl_->bitmap = std::move(pixels);
}

Image Image::drawn(Size size, DrawHandler handler, bool flipped) {
    Image i;
    i.impl_ = std::make_shared<Impl>();
    i.impl_->size = size;
    i.impl_->handler = std::move(handler);
    i.impl_->flipped = flipped;
    return i;
}

std::optional<Image> Image::fromFile(const std::string& path) {
    auto bitmap = Bitmap::readPNG(path);
    if (!bitmap)
        return std::nullopt;
    return Image(std::move(*bitmap));
}

// Must run before each write to a record that may be shared. A sole owner keeps its record and is
// written in place.
void Image::detach() {
    if (impl_ && impl_.use_count() > 1)
        impl_ = std::make_shared<Impl>(*impl_);
}

Size Image::size() const {
    return impl_ ? impl_->size : Size{};
}

void Image::setSize(Size s) {
    if (!impl_)
        return;
    detach();
    impl_->size = s;
}

bool Image::isTemplate() const {
    return impl_ && impl_->isTemplate;
}

void Image::setTemplate(bool t) {
    if (!impl_)
        return;
    detach();
    impl_->isTemplate = t;
}

// Returns a reference into the record, so the static empty string gives an image without one
// something to refer to.
const std::string& Image::symbolName() const {
    static const std::string none;
    return impl_ ? impl_->symbol : none;
}

const std::string& Image::accessibilityDescription() const {
    static const std::string none;
    return impl_ ? impl_->description : none;
}

void Image::setAccessibilityDescription(const std::string& d) {
    if (!impl_)
        return;
    detach();
    impl_->description = d;
}

EdgeInsets Image::capInsets() const {
    return impl_ ? impl_->capInsets : EdgeInsets{};
}

Image::ResizingMode Image::resizingMode() const {
    return impl_ ? impl_->mode : ResizingMode::stretch;
}

Image Image::resizable(EdgeInsets capInsets, ResizingMode mode) const {
    Image copy = *this;
    if (!copy.impl_)
        return copy;
    copy.detach();
    copy.impl_->capInsets = capInsets;
    copy.impl_->mode = mode;
    return copy;
}

int Image::pixelWidth() const {
    return impl_ && impl_->bitmap ? impl_->bitmap->width() : 0;
}

int Image::pixelHeight() const {
    return impl_ && impl_->bitmap ? impl_->bitmap->height() : 0;
}

const Bitmap* Image::pixels() const {
    return impl_ && impl_->bitmap ? &*impl_->bitmap : nullptr;
}

const Image::DrawHandler* Image::handler() const {
    return impl_ && impl_->handler ? &impl_->handler : nullptr;
}

bool Image::handlerFlipped() const {
    return impl_ && impl_->flipped;
}

// Carries just the name, so pixels() and handler() answer null and the pixel dimensions are 0.
std::optional<Image> Image::symbol(const std::string& name, const std::string& accessibilityDescription) {
    if (!hasSymbol(name))
        return std::nullopt;
    Image i;
    i.impl_ = std::make_shared<Impl>();
    i.impl_->symbol = name;
    i.impl_->description = accessibilityDescription;
    i.impl_->size = {16, 16};
    i.impl_->isTemplate = true;
    return i;
}

}  // namespace mac
