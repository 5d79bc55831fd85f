#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace cv {

// The product font, registered from the application's resources on first use, its wordmark and
// the product blue.
namespace BrandFont {

// The brand font at `size` with its weight axis at `weight`; the bold system font of that size
// when the font file is missing or the system does not take it.
mac::Font title(double size, double weight = 800);
// The product name in the brand font: the first part in the label colour, the rest in the
// product blue.
mac::AttributedString name(double size);
// sRGB (26, 140, 255).
const mac::Color& corvalenBlue();

}  // namespace BrandFont

// The accent of selected rows, default buttons and links in Corvalen's windows.
const mac::Color& brandBlue();
// Link text of 11 to 13 points: darker in light and lighter in dark appearance than the stock
// link colour, so it reaches 4.5:1 on Corvalen's pages and cards.
const mac::Color& readableLink();

}  // namespace cv
