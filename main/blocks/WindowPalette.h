#pragma once

#include "main/blocks/SidebarColour.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Color.h"

namespace cv {

// The window palette shared by Corvalen's windows: dynamic colours with a light and a dark
// value, each made once on first use. The sidebar grey lives in SidebarColour.h.

// Whether an appearance counts as dark for the palette.
bool isDark(mac::Appearance appearance);

// The settings window's background.
const mac::Color& pageColour();
// Card fills and borders.
const mac::Color& cardColour();
const mac::Color& cardBorder();
// Group headings in every window.
const mac::Color& headingOrange();
// The options area of a fix card.
const mac::Color& optionBackground();

}  // namespace cv
