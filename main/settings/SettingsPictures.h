#pragma once

#include <filesystem>

#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace cv {

// Draws `view` off screen at `size` points into a PNG of twice as many pixels, its background
// filled with the window background colour first. A file that cannot be written is skipped.
void renderToPNG(mac::View& view, mac::Size size, const std::filesystem::path& file);

// The pictures' file name of a settings page: "settings-", the title in lower case, ".png".
std::string settingsPictureName(std::string_view title);

}  // namespace cv
