/*
 * Implements an image whose copies share one Impl until a setter runs. Setters call detach()
 * before they write, so a change to one copy doesn't show in the others. The factories fill the
 * Impl from one source, either pixels, a drawing handler or a symbol name, and the accessors of
 * the other sources then answer null, zero or an empty string. Without an Impl, getters answer
 * defaults and setters do nothing.
 */
#include "platform/ui/Picture.h"

#include "platform/sim/ui/ScaledCopies.h"

namespace mac {

struct Picture::Impl {
    std::optional<Bitmap> bitmap;
    DrawHandler handler;
    bool flipped = false;
    std::string symbol;
    std::string description;
    Size size;
    bool isTemplate = false;
    EdgeInsets capInsets;
    ResizingMode mode = ResizingMode::stretch;

    Impl() = default;
    // detach() clones through this. It has to be declared along with the default constructor,
    // which declaring any constructor would otherwise suppress.
    Impl(const Impl&) = default;
    // Scaled copies of the pixels go with them.
    ~Impl() {
        // The bitmap is named by its address. The destructor body runs before the members go, so
        // the address still belongs to this bitmap and no later one can have taken it.
        if (bitmap)
            sim::scaledCopies::forget(&*bitmap);
    }
};

Picture::Picture(Bitmap pixels, std::optional<Size> points) : impl_(std::make_shared<Impl>()) {
    // Must read the pixel counts before the move below. Without `points`, one pixel counts as one
    // point: 32 by 16 pixels give a size of 32 by 16.
    impl_->size = points.value_or(Size{double(pixels.width()), double(pixels.height())});
    impl_->bitmap = std::move(pixels);
}

Picture Picture::drawn(Size size, DrawHandler handler, bool flipped) {
    Picture i;
    i.impl_ = std::make_shared<Impl>();
    i.impl_->size = size;
    i.impl_->handler = std::move(handler);
    i.impl_->flipped = flipped;
    return i;
}

std::optional<Picture> Picture::fromFile(const std::string& path) {
    auto bitmap = Bitmap::readPNG(path);
    if (!bitmap)
        return std::nullopt;
    return Picture(std::move(*bitmap));
}

void Picture::detach() {
    // A sole owner keeps its Impl. Otherwise the clone copies the bitmap too, and pointers given
    // out earlier by pixels() or handler() still lead into the shared Impl.
    if (impl_ && impl_.use_count() > 1)
        impl_ = std::make_shared<Impl>(*impl_);
}

Size Picture::size() const {
    return impl_ ? impl_->size : Size{};
}

void Picture::setSize(Size s) {
    if (!impl_)
        return;
    detach();
    impl_->size = s;
}

bool Picture::isTemplate() const {
    return impl_ && impl_->isTemplate;
}

void Picture::setTemplate(bool t) {
    if (!impl_)
        return;
    detach();
    impl_->isTemplate = t;
}

const std::string& Picture::symbolName() const {
    static const std::string none;
    return impl_ ? impl_->symbol : none;
}

const std::string& Picture::accessibilityDescription() const {
    static const std::string none;
    return impl_ ? impl_->description : none;
}

void Picture::setAccessibilityDescription(const std::string& d) {
    if (!impl_)
        return;
    detach();
    impl_->description = d;
}

EdgeInsets Picture::capInsets() const {
    return impl_ ? impl_->capInsets : EdgeInsets{};
}

Picture::ResizingMode Picture::resizingMode() const {
    return impl_ ? impl_->mode : ResizingMode::stretch;
}

Picture Picture::resizable(EdgeInsets capInsets, ResizingMode mode) const {
    Picture copy = *this;
    if (!copy.impl_)
        return copy;
    // `copy` and this picture share the Impl here, so detach() clones it and this picture keeps
    // its own insets and mode.
    copy.detach();
    copy.impl_->capInsets = capInsets;
    copy.impl_->mode = mode;
    return copy;
}

int Picture::pixelWidth() const {
    return impl_ && impl_->bitmap ? impl_->bitmap->width() : 0;
}

int Picture::pixelHeight() const {
    return impl_ && impl_->bitmap ? impl_->bitmap->height() : 0;
}

const Bitmap* Picture::pixels() const {
    // Points into the shared Impl, so it holds only while some picture still owns that Impl.
    return impl_ && impl_->bitmap ? &*impl_->bitmap : nullptr;
}

const Picture::DrawHandler* Picture::handler() const {
    return impl_ && impl_->handler ? &impl_->handler : nullptr;
}

bool Picture::handlerFlipped() const {
    return impl_ && impl_->flipped;
}

std::optional<Picture> Picture::symbol(const std::string& name, const std::string& accessibilityDescription) {
    if (!hasSymbol(name))
        return std::nullopt;
    Picture i;
    i.impl_ = std::make_shared<Impl>();
    i.impl_->symbol = name;
    i.impl_->description = accessibilityDescription;
    i.impl_->size = {16, 16};
    i.impl_->isTemplate = true;
    return i;
}

}  // namespace mac
