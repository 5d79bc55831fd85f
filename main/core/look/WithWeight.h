#pragma once

#include "platform/ui/Font.h"

namespace cv {

// The system font at `font`'s point size with the given weight.
mac::Font withWeight(const mac::Font& font, mac::FontWeight weight);

}  // namespace cv
