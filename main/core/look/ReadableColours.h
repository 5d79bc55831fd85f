#pragma once

#include "platform/ui/Color.h"

namespace cv {

// Colours of symbols and flags that must stay readable on Corvalen's pages, cards, sidebars and
// table rows, with a light and a dark value each, made once on first use. The stock system
// colours they replace are too pale in light appearance (green, orange) or too deep in dark
// (the brand blue) to reach 3:1 as a symbol or 4.5:1 as text.
namespace ReadableColours {

// A done or sent mark: a deeper green in light appearance, the system green in dark.
const mac::Color& done();
// A symbol in the accent: the brand blue in light appearance, a lighter blue in dark.
const mac::Color& accentSymbol();
// A symbol in grey beside secondary text (a gear, a lock): opaque, and darker (lighter in dark)
// than the secondary text grey, as a thin symbol shows less of its colour than text does.
const mac::Color& secondarySymbol();
// Secondary text (descriptions, notes, captions): greyer than the label colour, yet 4.5:1 on
// the pages, cards and sidebars in both appearances, where the stock secondary grey reads
// about 4:1 and less on a dark card.
const mac::Color& secondaryText();
// A warning flag's text ("Not responding"): a deeper orange in light appearance that reads as
// small text, the system orange in dark.
const mac::Color& warning();

}  // namespace ReadableColours

}  // namespace cv
