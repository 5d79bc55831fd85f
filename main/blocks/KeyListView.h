#pragma once

#include <memory>

#include "main/blocks/KeyList.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

namespace cv {

// Draws a key table: the intro, then for each group its heading in capitals and a grid of key
// caps (painted so that they follow the appearance) beside what the keys do.
namespace KeyListView {

// The widths of the grid: the key cap column and the gap after it.
inline constexpr double capColumn = 132;
inline constexpr double columnGap = 8;

// A new view of `list` for a text column `width` wide; every text in the tertiary label colour
// when `dimmed`.
std::shared_ptr<mac::View> make(const KeyList& list, double width, bool dimmed);

// The key caps' fill and border, light and dark.
const mac::Color& keyCapFill();
const mac::Color& keyCapBorder();

}  // namespace KeyListView

}  // namespace cv
