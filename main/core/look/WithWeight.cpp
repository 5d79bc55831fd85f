/*
 * Takes only the size from the given font; its family is not carried over.
 */
#include "main/core/look/WithWeight.h"

namespace cv {

mac::Font withWeight(const mac::Font& font, mac::FontWeight weight) {
    return mac::Font::system(font.pointSize(), weight);
}

}  // namespace cv
